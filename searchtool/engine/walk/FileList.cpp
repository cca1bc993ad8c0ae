/*
 * Walks folder trees depth first and gathers the full paths of the matching files into one string
 * pool, from which the rest of a run reads them. The Build functions share one path: StartBuild
 * empties the list, SetMasks compiles the masks, WalkRoot appends the files of one root after
 * another, and FinishBuild rewinds and sorts. Records run parallel to the pool and point into it
 * by offset, so sorting has to rewrite both. A stop is latched in one member that the walk and the
 * build loops look at, and a companion list is filled, finished and let go within the same build.
 */
#include "searchtool/engine/walk/FileList.h"

#include "platform/files/FileStatus.h"
#include "platform/files/TempNames.h"
#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/base/TextEscapes.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace searchtool {

// Copies the limits unconverted: the dates stay local times, and WalkRoot turns a file's time into
// local time when it compares them.
FileFilter FileFilter::FromOptions(const CSearchOptions& options)
{
    FileFilter f;
    f.minDate = options.m_nMinDateFilter;
    f.maxDate = options.m_nMaxDateFilter;
    f.minSize = options.m_nMinSizeFilter;
    f.maxSize = options.m_nMaxSizeFilter;
    f.skipMask = options.m_nSkipFilesMask;
    return f;
}

namespace {

// The classic attribute bits of a file from what one stat gave, as files::readStatus works them out. The
// stored bits (hidden, system, archive in the extended attribute) are read only when `readStored` is set:
// one more system call per file, which only an attribute filter that asks for those bits needs.
uint32_t attributesOf(const struct stat& st, std::string_view name, const std::string& path, bool readStored)
{
    uint32_t a = 0;
    const bool regular = S_ISREG(st.st_mode);
    // One byte of the buffer is held back for the terminator that strtoul needs. A longer stored
    // value makes getxattr fail, which counts as no stored value.
    if (readStored) {
        char buf[32];
        const ssize_t n =
            ::getxattr(files::ReachablePath(path).c_str(), files::kDosAttributeName, buf, sizeof buf - 1);
        bool have = false;
        if (n > 0) {
            buf[n] = '\0';
            char* end = nullptr;
            // Base 0 lets the text be decimal or hexadecimal: "0x20" and "32" give the same bits.
            const unsigned long v = std::strtoul(buf, &end, 0);
            // Text without a leading number leaves `have` false and so falls back to the default
            // below. A stored 0 does count as a value, and the file then has no archive bit.
            if (end != buf) {
                a = static_cast<uint32_t>(v) & (files::AttrHidden | files::AttrSystem | files::AttrArchive);
                have = true;
            }
        }
        if (!have && regular)
            a = files::AttrArchive;
    } else if (regular) {
        // Here the archive bit is the default for a regular file and says nothing about what is
        // stored.
        a = files::AttrArchive;
    }
    // A dot name is hidden whatever the stored bits say, so this comes after them and only adds.
    if (!name.empty() && name[0] == '.')
        a |= files::AttrHidden;
    if (!(st.st_mode & S_IWUSR))
        a |= files::AttrReadOnly;
    if (S_ISDIR(st.st_mode))
        a |= files::AttrDirectory;
    // The normal bit stands alone: it is set only when no other bit is, as for a writable file
    // without a leading dot whose stored value is 0.
    if (a == 0)
        a = files::AttrNormal;
    return a;
}

const unsigned char* upper()
{
    return upperTable();
}

// Case-blind three-way comparison by the one folding rule.
int compareNoCase(std::string_view a, std::string_view b)
{
    const unsigned char* up = upper();
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast keeps bytes above 127 from becoming negative indexes into the table where char
        // is signed.
        const unsigned char x = up[static_cast<unsigned char>(a[i])];
        const unsigned char y = up[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With the common part equal the shorter text comes first: "ab" before "abc".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Gives the part after the last "/", or the whole text when there is none; `hasSlash` tells the
// two cases apart for callers that rank them.
std::string_view nameOf(std::string_view path, bool& hasSlash)
{
    const std::size_t slash = path.rfind('/');
    hasSlash = slash != std::string_view::npos;
    return hasSlash ? path.substr(slash + 1) : path;
}

// Ascending comparisons of the sort keys; each returns <0, 0 or >0.
int compareNames(std::string_view a, std::string_view b)
{
    bool sa = false, sb = false;
    const std::string_view na = nameOf(a, sa), nb = nameOf(b, sb);
    if (sa != sb)
        return sa ? 1 : -1; // a path without a folder comes first
    return compareNoCase(na, nb);
}

// The extension runs from the last dot of the name, so "a.tar.gz" sorts under ".gz" and a name
// such as ".profile" is all extension. Dots in folder names do not count because the folder is cut
// off first. Two names without an extension are equal here.
int compareExtensions(std::string_view a, std::string_view b)
{
    bool sa = false, sb = false;
    const std::string_view na = nameOf(a, sa), nb = nameOf(b, sb);
    const std::size_t da = na.rfind('.'), db = nb.rfind('.');
    const bool ha = da != std::string_view::npos, hb = db != std::string_view::npos;
    if (ha != hb)
        return ha ? 1 : -1; // a name without an extension comes first
    if (!ha)
        return 0;
    return compareNoCase(na.substr(da), nb.substr(db));
}

int comparePaths(const FileRecord& ra, std::string_view a, const FileRecord& rb, std::string_view b)
{
    const bool da = ra.attributes & files::AttrDirectory, db = rb.attributes & files::AttrDirectory;
    if (da != db)
        return da ? -1 : 1;
    const std::size_t sa = a.rfind('/'), sb = b.rfind('/');
    const bool ha = sa != std::string_view::npos, hb = sb != std::string_view::npos;
    if (ha != hb)
        return ha ? 1 : -1;
    if (!ha)
        return compareNoCase(a, b);
    // The folder parts keep their closing "/", so "/a/" and "/ab/" differ at the third character,
    // where the separator meets the "b" and puts "/a/" first.
    const std::string_view fa = a.substr(0, sa + 1), fb = b.substr(0, sb + 1);
    if (fa.size() == fb.size())
        return compareNoCase(a, b);
    const unsigned char* up = upper();
    const std::size_t n = std::min(fa.size(), fb.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = up[static_cast<unsigned char>(fa[i])];
        const unsigned char y = up[static_cast<unsigned char>(fb[i])];
        if (x == y)
            continue;
        if (x == '/')
            return -1; // a folder separator ranks before any other character
        if (y == '/')
            return 1;
        return x < y ? -1 : 1;
    }
    return fa.size() < fb.size() ? -1 : 1; // the file in the shorter folder comes first
}

} // namespace

// Watches by identity alone, which makes WalkRoot read the status of the files it takes. The
// device must be in the form files::deviceNumber gives, because the walk compares it with that.
void CFileList::SetWatchedFile(uint64_t device, uint64_t inode)
{
    m_bWatch = true;
    m_bWatchByName = false;
    m_watchDevice = device;
    m_watchInode = inode;
}

// Drops the old watch first, so a path without a file leaves nothing watched. The identity is
// registered next, and the cheaper watch by folder and name is added only when all the conditions
// below hold.
bool CFileList::WatchPath(const std::string& path)
{
    ClearWatchedFile();
    struct stat st
    {
    };
    if (::stat(files::ReachablePath(path).c_str(), &st) != 0)
        return false;
    SetWatchedFile(files::deviceNumber(st.st_dev), st.st_ino);
    // One name and no link on the way to it: the folder that holds that name is the only place the walk
    // can meet the file.
    struct stat own
    {
    };
    // A path without "/" lies in the current folder, hence "."; otherwise the folder keeps its
    // closing "/" and the name is the rest.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat dir
    {
    };
    // A link count of 1 rules out a second hard link, and lstat rules out that the path itself is
    // a symbolic link. If one test fails, the watch by identity set above stays in force.
    if (S_ISREG(st.st_mode) && st.st_nlink == 1 && !name.empty() && name != "." && name != ".." &&
        ::lstat(files::ReachablePath(path).c_str(), &own) == 0 && S_ISREG(own.st_mode) &&
        ::stat(files::ReachablePath(folder).c_str(), &dir) == 0 && S_ISDIR(dir.st_mode)) {
        m_bWatchByName = true;
        m_watchFolderDevice = files::deviceNumber(dir.st_dev);
        m_watchFolderInode = dir.st_ino;
        m_strWatchName = name;
    }
    return true;
}

// The masks are compiled into the companion at once, and StartBuild leaves them alone. The pointer
// is only borrowed, so the companion must live until the next build has finished.
void CFileList::SetCompanion(CFileList* companion, std::string_view masks)
{
    m_pCompanion = companion;
    if (companion)
        companion->SetMasks(masks);
}

void CFileList::SetMasks(std::string_view masks)
{
    m_masks.clear();
    std::size_t start = 0;
    while (start <= masks.size()) {
        std::size_t end = masks.find(';', start);
        if (end == std::string_view::npos)
            end = masks.size();
        std::string element(masks.substr(start, end - start));
        // Moved on before the tests below, so that skipping an empty element still advances. After
        // the last element it lies past the end of the text and ends the loop.
        start = end + 1;
        bool include = true;
        // The "~" is removed before the short forms are expanded, so "~c" excludes "*.c". A lone
        // "~" becomes empty and is dropped.
        if (!element.empty() && element[0] == '~') {
            include = false;
            element.erase(0, 1);
        }
        if (element.empty())
            continue;
        // Only one to three characters count as a bare extension: "htm" becomes "*.htm", while
        // "html" stays a plain name and "a.c" is left alone for its dot.
        if (element.size() < 4 && element.find('.') == std::string::npos &&
            element.find('*') == std::string::npos)
            element.insert(0, "*.");
        if (element[0] == '.')
            element.insert(0, "*");
        m_masks.push_back({CMaskPattern(element, include), include});
        if (end == masks.size())
            break;
    }
}

// Only a mask that could change the current answer is tried, which gives the same result as
// letting the last match decide. For "*.htm;~index.htm" and index.htm the first mask sets the
// answer to true and the second back to false. An exclude mask is not even matched while nothing
// is taken, and a list without masks takes nothing.
bool CFileList::MasksTake(std::string_view path, std::string_view root) const
{
    bool taken = false;
    for (const Mask& m : m_masks) {
        if (m.include != taken && m.pattern.Match(path, root))
            taken = m.include;
    }
    return taken;
}

// The answer is latched: after one stop the pump is not run again, and later calls return true
// until StartBuild resets it. The flag is read after the pump because the messages handled there
// may be what sets it.
bool CFileList::StopNow()
{
    if (m_bStopped)
        return true;
    if (m_pump && !m_pump())
        m_bStopped = true;
    if (m_pStop && *m_pStop)
        m_bStopped = true;
    return m_bStopped;
}

// Resets the results but keeps the settings: masks, sort key, stop flag and watched file survive.
// The companion has to be emptied too, since WalkRoot only appends to it.
void CFileList::StartBuild()
{
    if (m_pCompanion)
        m_pCompanion->StartBuild();
    m_pool.Clear();
    m_records.clear();
    m_nFolders = 0;
    m_walkedRoots.clear();
    m_bStopped = false;
    m_bWatchedTaken = false;
    m_bAttributesKnown = false;
}

// Runs once after the last WalkRoot of a build. The companion did not walk itself, so it gets the
// folder count and the stop state from here. The exchange detaches it, so the next build does not
// fill it again. It is sorted as a whole, because the pair ends count the files of this list and
// not its own.
void CFileList::FinishBuild(const std::vector<int64_t>* pairEnds)
{
    m_pool.Rewind();
    SortRanges(pairEnds);
    if (CFileList* companion = std::exchange(m_pCompanion, nullptr)) {
        companion->m_nFolders = m_nFolders;
        companion->m_bStopped = m_bStopped;
        companion->FinishBuild(nullptr);
    }
}

// Appends the files below one root to the list; StartBuild and the masks must come first.
// `enumerate` reads a single folder completely, and the loop at the end keeps the open levels on a
// stack of its own, so deep trees cost no call depth. Statuses are read as late as possible: a
// plain file may be listed without one.
void CFileList::WalkRoot(const std::string& rootText, bool subfolders, const FileFilter* filter,
                         const WalkStatus& status)
{
    if (rootText.empty())
        return;
    std::string root = rootText;
    // The closing "/" lets a path be built as folder plus name, and makes "/data" and "/data/" the
    // same root in the search below.
    if (root.back() != '/')
        root.push_back('/');
    // A root walked again in the same build (one folder with several masks) adds no folders to the count.
    const bool countFolders =
        std::find(m_walkedRoots.begin(), m_walkedRoots.end(), root) == m_walkedRoots.end();
    if (countFolders)
        m_walkedRoots.push_back(root);

    const bool useFilter = filter && !filter->IsEmpty();
    const bool readStored =
        useFilter && (filter->skipMask & (files::AttrHidden | files::AttrSystem | files::AttrArchive));
    // Without a filter, a sort key or a watch by identity nothing needs size, time or inode, and
    // the walk saves a system call for each plain file.
    const bool needStat = useFilter || m_nSortKey != SortNone || (m_bWatch && !m_bWatchByName);
    CFileList* const companion = m_pCompanion;
    const bool companionStat = companion && companion->m_nSortKey != SortNone;
    // Looked up once per root instead of once per file.
    const std::string statusFormat =
        status ? engineText(2114, "Found %ld files in %ld directories") : std::string();

    // One open level of the walk. `next` is the index of the subfolder to enter next. The struct
    // has no destructor, so the descriptor can be moved along with the frame and must be closed by
    // hand when the frame is popped.
    struct Frame
    {
        std::string folder; // ends with "/"
        std::vector<std::string> subfolders;
        std::size_t next = 0;
        dev_t device = 0;
        ino_t inode = 0;
        int fd = -1; // held while the subfolders are walked: each is opened below it
    };
    std::vector<Frame> stack;
    std::string path; // reused for every entry: folder + name

    auto unreadable = [&](const std::string& folder, int err) {
        if (m_unreadable)
            m_unreadable(folder, err);
    };
    // Reads one folder (the root by its path, any other below its parent's descriptor): takes its files and
    // remembers its subfolders. False when nothing was read.
    auto enumerate = [&](const std::string& folder, int parentFd, const std::string& name,
                         Frame& frame) -> bool {
        // Counted before the folder is opened, so one that turns out to be unreadable is part of
        // the number as well.
        if (countFolders)
            ++m_nFolders;
        // Below the root O_NOFOLLOW makes the open fail if a folder was replaced by a link after
        // its name was read. The root is opened without it, so a link to a folder can serve as the
        // root.
        const int fd =
            parentFd < 0 ? files::openPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                         : ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // A folder that is not there (or turned into a link meanwhile) is simply empty.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
                unreadable(folder, errno);
            return false;
        }
        struct stat dirStat
        {
        };
        if (::fstat(fd, &dirStat) != 0) {
            ::close(fd);
            return false;
        }
        // The stack holds just the chain of folders above this one, so only a loop is caught. A
        // folder that shows up in two separate branches is walked in both.
        for (const Frame& above : stack) {
            if (above.device == dirStat.st_dev && above.inode == dirStat.st_ino) {
                ::close(fd); // the same folder again further down: a mount looping back
                return false;
            }
        }
        // On success the stream owns the descriptor and closedir closes it; until then each early
        // return has to close it. The error number is saved first because close may change it.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            const int err = errno;
            ::close(fd);
            unreadable(folder, err);
            return false;
        }
        frame.folder = folder;
        frame.device = dirStat.st_dev;
        frame.inode = dirStat.st_ino;
        const int dfd = ::dirfd(dir);
        path.assign(folder);
        while (true) {
            if (StopNow())
                break;
            // readdir returns null both at the end and on an error, and only errno tells them
            // apart, so it must be 0 before the call.
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    unreadable(folder, errno);
                break;
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            // The program's own temporaries are never the user's files: those of a run that is gone are
            // removed, those of a run still going are left to it.
            if ((name[0] == 'Q' || name[0] == '.') && files::isRunTempName(name)) {
                files::removeIfStaleRunTemp(dfd, name);
                continue;
            }
            unsigned char type = entry->d_type;
            struct stat st
            {
            };
            bool haveStat = false;
            // Some file systems do not report the type with the entry. The status is read without
            // following links, so that a link still shows up as one.
            if (type == DT_UNKNOWN) {
                if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISLNK(st.st_mode) ? DT_LNK
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : 0;
                // Kept only for a regular file: for a link this status describes the link itself,
                // and the one of its target is read below.
                haveStat = type == DT_REG;
            }
            if (type == DT_DIR) {
                // Only remembered here and entered after the whole folder has been read, which
                // puts a folder's files before those of its subfolders.
                if (subfolders && name[0] != '.')
                    frame.subfolders.emplace_back(name);
                continue;
            }
            if (type == DT_LNK) {
                // Links to files are taken; links to folders are never followed.
                if (::fstatat(dfd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                    continue;
                // This is the status of the target, so a link is filtered, sorted and compared
                // with the watched file by what it points to.
                haveStat = true;
            } else if (type != DT_REG) {
                continue; // FIFOs, sockets and devices
            }
            const std::size_t nameLength = std::strlen(name);
            path.resize(folder.size());
            path.append(name, nameLength);
            // The masks come before any further status call, so a file nobody wants costs only the
            // match. Both lists are asked, since either may take a file the other leaves.
            const bool forMain = MasksTake(path, root);
            const bool forCompanion = companion && companion->MasksTake(path, root);
            if (!forMain && !forCompanion)
                continue;
            bool statFailed = false;
            // Reads the status at most once per entry for both lists and remembers a failure. A
            // file that has gone, or is no longer regular, since the folder was read counts as
            // failed.
            auto ensureStat = [&] {
                if (!haveStat && !statFailed) {
                    if (::fstatat(dfd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                        statFailed = true;
                    else
                        haveStat = true;
                }
                return haveStat;
            };
            // The order matters: the status comes first if the companion sorts, then the path is
            // stored, and only then may a record use LastOffset(). This stands ahead of the
            // filter, which applies to the main list alone. A record that finds no memory leaves
            // the counts unequal, and the companion then keeps walk order.
            if (forCompanion && (!companionStat || ensureStat()) &&
                companion->m_pool.Add(folder, std::string_view(name, nameLength)) && companionStat) {
                try {
                    // Its own build reads no stored attributes: the plain ones, as there.
                    companion->m_records.push_back(
                        {attributesOf(st, std::string_view(name, nameLength), path, false),
                         files::fileTimeFromTimespec(st.st_mtim), static_cast<uint64_t>(st.st_size), 0,
                         companion->m_pool.LastOffset()});
                } catch (const std::bad_alloc&) {
                }
            }
            if (!forMain)
                continue;
            if (needStat && !ensureStat())
                continue;
            // The zeros stand only where no filter or sort key is set, so they reach neither a
            // limit test nor a record.
            const files::FileTime lastWrite = haveStat ? files::fileTimeFromTimespec(st.st_mtim) : 0;
            const uint64_t size = haveStat ? static_cast<uint64_t>(st.st_size) : 0;
            uint32_t attributes = 0;
            if (haveStat)
                attributes = attributesOf(st, std::string_view(name, nameLength), path, readStored);
            if (useFilter) {
                // The limits are local calendar values, so the entry's time is compared in local time too.
                const files::FileTime local =
                    (filter->minDate || filter->maxDate) ? files::utcToLocal(lastWrite) : 0;
                if (filter->minDate && local < filter->minDate)
                    continue;
                if (filter->maxDate && local > filter->maxDate)
                    continue;
                // A file exactly at a limit stays: with a minimum of 100, size 100 is taken and 99
                // is not. A minimum of 1 leaves out empty files.
                if (filter->minSize && size < static_cast<uint64_t>(filter->minSize))
                    continue;
                if (filter->maxSize && size > static_cast<uint64_t>(filter->maxSize))
                    continue;
                // One shared bit is enough to leave the file out.
                if (static_cast<uint32_t>(filter->skipMask) & attributes)
                    continue;
            }
            if (m_bWatch) {
                // A link reaches this point with a status and is compared by identity, so a link
                // to the watched file is found under any name. Folder and name are compared only
                // for a plain file whose status was not needed.
                if (haveStat ? files::deviceNumber(st.st_dev) == m_watchDevice && st.st_ino == m_watchInode
                             : files::deviceNumber(frame.device) == m_watchFolderDevice &&
                                   frame.inode == m_watchFolderInode && m_strWatchName == name)
                    m_bWatchedTaken = true;
            }
            if (!m_pool.Add(folder, std::string_view(name, nameLength)))
                continue; // no room: the path is not stored and the walk goes on
            if (m_nSortKey != SortNone) {
                try {
                    m_records.push_back({attributes, lastWrite, size, 0, m_pool.LastOffset()});
                } catch (const std::bad_alloc&) {
                    // Without all records the list cannot be sorted; Sort() then keeps walk order.
                }
            }
            if (status)
                status(statusFormat, m_pool.Count(), m_nFolders);
        }
        if (!frame.subfolders.empty()) {
            // closedir below closes the stream's own descriptor, so the subfolders need a
            // duplicate that outlives it. A folder without subfolders keeps none.
            frame.fd = ::fcntl(dfd, F_DUPFD_CLOEXEC, 0);
            if (frame.fd < 0) {
                // No descriptor to open them below (too many levels open): each says so.
                const int err = errno;
                for (const std::string& sub : frame.subfolders)
                    unreadable(folder + sub + "/", err);
                frame.subfolders.clear();
            }
        }
        ::closedir(dir);
        return true;
    };

    Frame first;
    if (enumerate(root, -1, std::string(), first) && subfolders)
        stack.push_back(std::move(first));
    else if (first.fd >= 0)
        ::close(first.fd);
    // Each round either enters the next subfolder of the deepest level or drops that level. With
    // "a" and "b" in the root and "x" in "a", the order is root, a, x, b.
    while (!stack.empty()) {
        Frame& top = stack.back();
        // A stop does not leave the loop at once: the levels are popped one per round, so that
        // their descriptors are closed. The flag is read directly here, without running the pump.
        if (m_bStopped || (m_pStop && *m_pStop) || top.next >= top.subfolders.size()) {
            if (m_pStop && *m_pStop)
                m_bStopped = true;
            if (top.fd >= 0)
                ::close(top.fd);
            stack.pop_back();
            continue;
        }
        std::string name;
        name.swap(top.subfolders[top.next]); // walked folders keep no name
        ++top.next;
        std::string sub = top.folder;
        sub += name;
        sub.push_back('/');
        const int parentFd = top.fd;
        Frame child;
        // push_back may move the frames, so `top` must not be used after this line.
        if (enumerate(sub, parentFd, name, child))
            stack.push_back(std::move(child));
    }
}

int64_t CFileList::Build(const std::string& folders, std::string_view masks, bool subfolders,
                         const FileFilter* filter, const WalkStatus& status)
{
    StartBuild();
    SetMasks(masks);
    std::vector<std::string> pairs;
    if (SplitPathList(folders, pairs)) {
        // Only the folder entries are used; the "*.*" beside them is ignored in favour of `masks`.
        for (std::size_t i = 0; i + 1 < pairs.size() && !m_bStopped; i += 2)
            WalkRoot(pairs[i], subfolders, filter, status);
    } else {
        WalkRoot(folders, subfolders, filter, status);
    }
    FinishBuild(nullptr);
    return Count();
}

// The ends are running totals: pairs that give 3 and 2 files yield 3 and 5, so a pair's files run
// from the previous end up to its own. A last entry without a partner is ignored.
int64_t CFileList::BuildFromPaths(const std::vector<std::string>& pairs, std::string_view masks,
                                  bool subfolders, const FileFilter* filter, const WalkStatus& status,
                                  std::vector<int64_t>* pairEnds)
{
    StartBuild();
    SetMasks(masks);
    if (pairEnds)
        pairEnds->assign(pairs.size() / 2, 0);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        // After a stop the loop still runs on, so that the remaining pairs get the current count
        // as their end and with it an empty range.
        if (!m_bStopped)
            WalkRoot(pairs[i], subfolders, filter, status);
        if (pairEnds)
            (*pairEnds)[i / 2] = m_pool.Count();
    }
    FinishBuild(pairEnds);
    return Count();
}

// Compiles the masks anew before each root, so the list is left with those of the last pair
// walked. WalkRoot does not look for a path already listed: a file taken by two pairs is added
// twice.
int64_t CFileList::BuildFromPathMasks(const std::vector<std::string>& pairs, bool subfolders,
                                      const FileFilter* filter, const WalkStatus& status,
                                      std::vector<int64_t>* pairEnds)
{
    StartBuild();
    if (pairEnds)
        pairEnds->assign(pairs.size() / 2, 0);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (!m_bStopped) {
            SetMasks(pairs[i + 1]);
            WalkRoot(pairs[i], subfolders, filter, status);
        }
        if (pairEnds)
            (*pairEnds)[i / 2] = m_pool.Count();
    }
    FinishBuild(pairEnds);
    return Count();
}

// Only the masks of `pairs` matter; the paths are overwritten in a copy and the caller's list
// stays as it is.
int64_t CFileList::BuildFromMasks(const std::string& folder, const std::vector<std::string>& pairs,
                                  bool subfolders, const FileFilter* filter, const WalkStatus& status,
                                  std::vector<int64_t>* pairEnds)
{
    // Every mask of the list walks the same folder.
    std::vector<std::string> rooted = pairs;
    for (std::size_t i = 0; i + 1 < rooted.size(); i += 2)
        rooted[i] = folder;
    return BuildFromPathMasks(rooted, subfolders, filter, status, pairEnds);
}

// Sorts across the whole list, so pair ends from an earlier build no longer hold afterwards. It
// needs the records of the walk: setting a key after a build without one changes nothing.
void CFileList::Sort()
{
    SortRanges(nullptr);
}

// Orders the records first and then copies the paths into a new pool in that order. With `ends`
// null the list is one range.
void CFileList::SortRanges(const std::vector<int64_t>* ends)
{
    // A record lost to a failed allocation would drop its file from the sorted list: keep walk order then.
    if (m_nSortKey == SortNone || m_records.empty() ||
        static_cast<int64_t>(m_records.size()) != m_pool.Count())
        return;
    const CStringPool& pool = m_pool;
    const int32_t key = m_nSortKey;
    auto ascending = [&](const FileRecord& ra, const FileRecord& rb) -> int {
        const std::string_view a = pool.At(ra.offset), b = pool.At(rb.offset);
        switch (key) {
        case SortName:
            return compareNames(a, b);
        case SortExtension:
            return compareExtensions(a, b);
        case SortTime:
            return ra.lastWrite < rb.lastWrite ? -1 : (ra.lastWrite > rb.lastWrite ? 1 : 0);
        case SortSize:
            return ra.size < rb.size ? -1 : (ra.size > rb.size ? 1 : 0);
        case SortPath:
            return comparePaths(ra, a, rb, b);
        default:
            return 0;
        }
    };
    // Descending order swaps the arguments instead of negating the result, so equal files still
    // compare as not less in both directions, which std::sort requires. Their order among
    // themselves is not fixed.
    const bool up = m_bAscending != 0;
    auto less = [&](const FileRecord& ra, const FileRecord& rb) {
        return up ? ascending(ra, rb) < 0 : ascending(rb, ra) < 0;
    };
    if (!ends) {
        std::sort(m_records.begin(), m_records.end(), less);
    } else {
        // Each pair's files stay in the pair's range, so the pair ends still say where each pair ends.
        int64_t from = 0;
        for (const int64_t end : *ends) {
            // The clamp keeps the range within the records and its end from falling before its
            // start. Ends of 3 and 5 sort records 0 to 2 and then 3 to 4.
            const int64_t to = std::clamp<int64_t>(end, from, static_cast<int64_t>(m_records.size()));
            std::sort(m_records.begin() + from, m_records.begin() + to, less);
            from = to;
        }
    }

    // The old offsets point into the present pool, so it has to stay untouched until the last path
    // is copied. Then the new pool replaces it, and the rewritten offsets fit.
    CStringPool sorted;
    for (FileRecord& r : m_records) {
        if (!sorted.Add(pool.At(r.offset)))
            return; // no room for the sorted copy: the list stays in walk order
        r.offset = sorted.LastOffset();
    }
    m_pool.TakeOver(sorted);
}

// The settings (sort key, stop flag, watched file) and the folder count stay.
void CFileList::Clear()
{
    m_masks.clear();
    m_records.clear();
    m_pool.Clear();
    m_bAttributesKnown = false;
}

void CFileList::TakeOver(CFileList& other)
{
    // Without this test the clearing below would empty the list itself.
    if (&other == this)
        return;
    m_nSortKey = other.m_nSortKey;
    m_bAscending = other.m_bAscending;
    m_nFolders = other.m_nFolders;
    m_pStop = other.m_pStop;
    m_masks = std::move(other.m_masks);
    other.m_masks.clear();
    m_pool.TakeOver(other.m_pool);
    // Dropped on both sides, as their offsets belong to the pools before the move. A later Sort()
    // therefore leaves the order as it is.
    m_records.clear();
    other.m_records.clear();
    m_bAttributesKnown = false;
}

// The settings and masks are already replaced when the pool copy fails, so after false the list is
// not what it was before.
bool CFileList::CopyFrom(const CFileList& other)
{
    if (&other == this)
        return true;
    m_nSortKey = other.m_nSortKey;
    m_bAscending = other.m_bAscending;
    m_nFolders = other.m_nFolders;
    m_pStop = other.m_pStop;
    m_masks = other.m_masks;
    m_records.clear();
    m_bAttributesKnown = false;
    return m_pool.CopyFrom(other.m_pool);
}

// Steps through the pool by offset, where each path ends with a null byte, and so leaves the read
// position of Next() alone. The result is cached until the list is built, cleared or replaced;
// sorting keeps it, since the files are the same.
void CFileList::ComputeAttributes() const
{
    if (m_bAttributesKnown)
        return;
    uint32_t orBits = 0, andBits = ~0u;
    std::size_t offset = 0;
    for (int64_t i = 0; i < m_pool.Count(); ++i) {
        const char* text = m_pool.At(offset);
        const std::size_t length = std::strlen(text);
        offset += length + 1;
        files::FileStatus st;
        // A file whose status cannot be read has no say in either value.
        if (!files::readStatus(std::string(text, length), st))
            continue;
        orBits |= st.attributes;
        // Starts from all ones, so the first file sets the value: 0x21 and 0x20 give 0x20 here and
        // 0x21 for the OR.
        andBits &= st.attributes;
    }
    m_nAttributesOr = orBits;
    m_nAttributesAnd = m_pool.Count() ? andBits : 0;
    m_bAttributesKnown = true;
}

uint32_t CFileList::AttributesOr() const
{
    ComputeAttributes();
    return m_nAttributesOr;
}

uint32_t CFileList::AttributesAnd() const
{
    ComputeAttributes();
    return m_nAttributesAnd;
}

// Spaces around a folder are trimmed and empty elements dropped: "/a; /b/" gives "/a/", "*.*",
// "/b/", "*.*".
bool SplitPathList(std::string_view text, std::vector<std::string>& pairs)
{
    pairs.clear();
    if (!text.empty() && text[0] == ';')
        return false;
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(';', start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = text.size();
        std::string_view element = text.substr(start, end - start);
        while (!element.empty() && element.front() == ' ')
            element.remove_prefix(1);
        while (!element.empty() && element.back() == ' ')
            element.remove_suffix(1);
        if (!element.empty()) {
            std::string folder(element);
            if (folder.back() != '/')
                folder.push_back('/');
            folders.push_back(std::move(folder));
        }
        if (last)
            break;
        start = end + 1;
    }
    if (folders.size() == 1)
        return false; // a single folder: the caller walks the text as it is
    for (std::string& f : folders) {
        pairs.push_back(std::move(f));
        pairs.emplace_back("*.*");
    }
    return true;
}

// Compares bytes, so case counts here, unlike in the masks. `start` must be even, since the odd
// entries are masks; a negative one means 0, and one past the end gives -1.
int64_t FindPathInList(std::string_view path, const std::vector<std::string>& pairs, int64_t start)
{
    if (start < 0)
        start = 0;
    for (std::size_t i = static_cast<std::size_t>(start); i < pairs.size(); i += 2) {
        std::string_view folder = pairs[i];
        if (folder.empty())
            continue;
        if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0)
            continue;
        // The match must end at a folder boundary: "/data" holds "/data/x" but not "/database/x".
        // The length test comes before the index so that nothing is read past the end of `path`.
        if (folder.back() == '/' || path.size() == folder.size() || path[folder.size()] == '/')
            return static_cast<int64_t>(i);
    }
    return -1;
}

} // namespace searchtool
