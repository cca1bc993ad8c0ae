/*
 * Manages the files behind a replace: the temporary work files that the passes read and write in
 * turn, and the commit that puts new content over a destination. A commit is PrepareAtomicWrite,
 * FinishSyncing, RenamePrepared and SyncFolder, in that order, with the status check between sync
 * and rename; WriteFileAtomically runs them all for one file. Between the steps PreparedWrite owns
 * the descriptor and the temporary file, and removes the latter unless the rename was done.
 * PassFiles owns the source and work files, and its in and out pointers only borrow them.
 */
#include "searchtool/engine/files/WorkFiles.h"

#include "searchtool/engine/host/RunState.h"
#include "searchtool/engine/output/ResultsWriter.h"

#include "platform/files/FileStatus.h"
#include "platform/files/FileWrite.h"
#include "platform/files/TempNames.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace searchtool {

namespace {

// One hook for the whole process, made on first use; an empty one means that no faults are
// injected.
WriteFaultHook& faultHook()
{
    static WriteFaultHook hook;
    return hook;
}

CommitPointHook& pointHook()
{
    static CommitPointHook hook;
    return hook;
}

constexpr uint32_t kWorkFileMode =
    CDownLoadFile::modeCreate | CDownLoadFile::modeReadWrite | CDownLoadFile::typeBinary;

// Failure is a null result, not an exception, and a name that cannot be opened is unlinked so that
// it does not stay behind.
std::unique_ptr<CSrchFile> makeWorkFile(ResultsWriter* results, CDownLoadFile* output)
{
    const std::string name = files::makeTempFile(files::runTempPrefix("QV"));
    if (name.empty())
        return nullptr;
    try {
        return std::make_unique<CSrchFile>(name, kWorkFileMode, results, output);
    } catch (const CFileException&) {
        ::unlink(name.c_str());
        return nullptr;
    }
}

// Accepts a null pointer, so a set of work files that was only half made can be dropped the same
// way.
void dropWorkFile(std::unique_ptr<CSrchFile>& file)
{
    if (file)
        file->DeleteTemp();
    file.reset();
}

// Takes the error as an argument, so callers can save errno before their cleanup changes it.
CFileException fileError(int err, const std::string& name, const char* what)
{
    return CFileException(err, name, std::string(what) + " " + name + ": " + std::strerror(err));
}

// Copies the extended attributes of `from` onto the open file; failures are ignored (a file system
// without them, or a name the process may not set).
void copyExtendedAttributes(const std::string& from, int toFd)
{
    // A size of 0 asks only for the length of the list; the second call fetches it.
    const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    if (got <= 0)
        return;
    std::vector<char> value;
    // The list is a run of NUL-terminated names: "user.a" and "user.b" take 14 bytes, so the loop
    // stands at 0, then 7, and ends at 14.
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        const ssize_t len = ::getxattr(from.c_str(), name, nullptr, 0);
        // An attribute that is gone or unreadable by now is skipped and the others are still
        // copied.
        if (len < 0)
            continue;
        value.resize(static_cast<std::size_t>(len));
        const ssize_t read = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (read >= 0)
            ::fsetxattr(toFd, name, value.data(), static_cast<std::size_t>(read), 0);
    }
}

// "/data/a.txt" gives "/data", "/a.txt" gives "/" and "a.txt" gives ".", so the result can always
// be opened or joined with a "/".
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The descriptor of an open file object, for the kernel's file-to-file copy.
struct DescriptorOf : CDownLoadFile
{
    // Naming the member through the derived struct gives access to it, while the pointer's type
    // still belongs to the base. It therefore applies to any CDownLoadFile without a cast.
    static int get(const CDownLoadFile& f) { return f.*(&DescriptorOf::m_fd); }
};

// The fallback for content that the kernel cannot copy itself. `fail` must throw: the code after
// each call relies on not being reached.
template <class Fail>
void copyThroughBuffer(CDownLoadFile& content, int fd, const std::string& destination, Fail& fail)
{
    std::vector<char> buffer;
    try {
        buffer.resize(CSrchFile::kCopyBlock);
    } catch (const std::bad_alloc&) {
        fail(ENOMEM, "No memory to copy to");
    }
    content.SeekToBegin();
    uint64_t offset = 0;
    while (true) {
        std::size_t n = 0;
        try {
            n = content.Read(buffer.data(), buffer.size());
        } catch (const CFileException& e) {
            fail(e.m_lOsError, "Cannot read the content for");
        }
        // The hook returns the errno of a pretended write failure, or 0 to go on.
        if (faultHook()) {
            if (const int err = faultHook()(destination, offset, n))
                fail(err, "Cannot write to");
        }
        if (!files::writeAll(fd, buffer.data(), n))
            fail(errno, "Cannot write to");
        offset += n;
        // A short read marks the end. Content that is an exact multiple of the block takes one
        // more read, of 0 bytes.
        if (n < buffer.size())
            break;
    }
}

} // namespace

// A closed file or a failed fstat gives an identity that is not known, which Matches then leaves
// out of the comparison.
FileIdentity FileIdentity::Of(const CDownLoadFile& file)
{
    const int fd = DescriptorOf::get(file);
    if (fd < 0)
        return {};
    const std::optional<ExpectedStatus> status = ExpectedStatus::OfDescriptor(fd);
    return status ? status->identity : FileIdentity{};
}

// The time is converted to local time here, so it compares only with times converted the same way.
ExpectedStatus ExpectedStatus::OfStat(const struct ::stat& st)
{
    return ExpectedStatus{
        static_cast<uint64_t>(st.st_size), files::utcToLocal(files::fileTimeFromTimespec(st.st_mtim)),
        FileIdentity{true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}};
}

std::optional<ExpectedStatus> ExpectedStatus::OfPath(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return OfStat(st);
}

std::optional<ExpectedStatus> ExpectedStatus::OfDescriptor(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return OfStat(st);
}

// Not symmetric: identity counts only when this side knows it, and then an unknown identity on the
// other side is a mismatch. Equal size and time with inode 5 expected and 6 found gives false.
bool ExpectedStatus::Matches(const ExpectedStatus& actual) const
{
    return actual.size == size && actual.lastWriteTime == lastWriteTime &&
           (!identity.known || (actual.identity.known && actual.identity.device == identity.device &&
                                actual.identity.inode == identity.inode));
}

// A file that is gone, or cannot be looked at, counts as changed.
bool ExpectedStatus::StillAt(const std::string& path) const
{
    const std::optional<ExpectedStatus> now = OfPath(path);
    return now && Matches(*now);
}

void SetWriteFaultHookForTesting(WriteFaultHook hook)
{
    faultHook() = std::move(hook);
}

int WriteFaultFor(const std::string& destination, uint64_t offset, std::size_t count)
{
    return faultHook() ? faultHook()(destination, offset, count) : 0;
}

void SetCommitPointHookForTesting(CommitPointHook hook)
{
    pointHook() = std::move(hook);
}

// All or nothing: when one of the needed work files cannot be made, the other is dropped too. A
// search needs none and succeeds at once.
bool PassFiles::OpenWorkFiles(bool replace, bool twoWorkFiles, CDownLoadFile* output)
{
    if (!replace)
        return true;
    m_pWorkFile1 = makeWorkFile(m_pResults, output);
    if (m_pWorkFile1 && twoWorkFiles)
        m_pWorkFile2 = makeWorkFile(m_pResults, output);
    if (!m_pWorkFile1 || (twoWorkFiles && !m_pWorkFile2)) {
        // Saved first, because dropping the files closes and unlinks, which can change errno.
        const int err = errno;
        dropWorkFile(m_pWorkFile1);
        dropWorkFile(m_pWorkFile2);
        if (m_pResults) {
            std::string line = std::string(kErrorOpeningTempFile) + ": " + std::strerror(err);
            m_pResults->AddLine(output, line);
        }
        return false;
    }
    return true;
}

// Sets up pass `l` of one file. Pass 0 opens the source and resets the per-file state, so it has
// to come first. In a replace, even passes write work file 1 and odd ones work file 2, each
// reading what the pass before wrote: three passes go source to 1, 1 to 2, 2 to 1.
bool PassFiles::OpenPassFiles(int l, const std::string& path, bool replace, CDownLoadFile* output,
                              RunState& rs)
{
    if (l == 0) {
        // Dropped before the open, so that a failed open leaves no pointer to the previous file.
        m_pSourceFile.reset();
        m_sourceIdentity = FileIdentity();
        m_pInFile = m_pOutFile = nullptr;
        rs.m_bBinaryFile = 0;
        rs.m_bReplaceRest = 0;
        rs.m_bSkipRestOfFile = 0;
        rs.m_nSizeChange = 0;
        try {
            m_pSourceFile = std::make_unique<CSrchFile>(
                path, CDownLoadFile::modeRead | CDownLoadFile::shareDenyNone | CDownLoadFile::typeBinary,
                m_pResults, output);
        } catch (const CFileException& e) {
            ReportFileError(m_errors, path, output, kErrorOpening, e.m_lOsError);
            return false;
        }
        m_pInFile = m_pSourceFile.get();
        // Taken from the open descriptor and not from the path, so it belongs to the file actually
        // read even if another is renamed into its place.
        if (replace) // what the commit checks the file against; a search commits nothing
            m_sourceIdentity = FileIdentity::Of(*m_pSourceFile);
    }
    rs.StartPass();
    try {
        if (!replace) {
            // Every pass of a search reads the source itself, from its start.
            if (l > 0 && m_pSourceFile) {
                m_pInFile = m_pSourceFile.get();
                m_pInFile->SeekToBegin();
            }
            return true;
        }
        // Pass 0 needs only work file 1, each later pass needs both. The throw goes to the handler
        // below, which reports it like a failed seek.
        if (!m_pWorkFile1 || (l > 0 && !m_pWorkFile2 && l % 2 == 0) || (l % 2 == 1 && !m_pWorkFile2))
            throw fileError(EBADF, path, "No work file for");
        if (l % 2 == 0) {
            m_pOutFile = m_pWorkFile1.get();
            if (l > 0) {
                m_pInFile = m_pWorkFile2.get();
                m_pInFile->SeekToBegin();
            }
        } else {
            m_pInFile = m_pWorkFile1.get();
            m_pInFile->SeekToBegin();
            m_pOutFile = m_pWorkFile2.get();
        }
        m_pOutFile->SeekToBegin();
        // Work files are used again for later passes and files. Without the cut, a shorter output
        // would keep the tail of the longer one before it.
        m_pOutFile->SetLength(0);
    } catch (const CFileException& e) {
        ReportFileError(m_errors, path, output, kErrorSeeking, e.m_lOsError);
        return false;
    }
    return true;
}

// Leaves the work files open for the next file. The borrowed pointers go with the source, as the
// input may be that very object.
void PassFiles::CloseSourceFile()
{
    if (m_pSourceFile)
        m_pSourceFile->Abort();
    m_pSourceFile.reset();
    m_pInFile = m_pOutFile = nullptr;
}

void PassFiles::CloseWorkFiles()
{
    dropWorkFile(m_pWorkFile1);
    dropWorkFile(m_pWorkFile2);
    // Also clears the borrowed pointers, which may still point at the work files just dropped.
    CloseSourceFile();
}

PreparedWrite::PreparedWrite(PreparedWrite&& other) noexcept
    : destination(std::move(other.destination)), target(std::move(other.target)), temp(std::move(other.temp)),
      fd(std::exchange(other.fd, -1))
{
    // A moved-from string may keep its text, and the old object's destructor would then unlink the
    // file that now belongs to this one.
    other.temp.clear();
}

PreparedWrite& PreparedWrite::operator=(PreparedWrite&& other) noexcept
{
    // Without this test a self-assignment would discard its own temporary file.
    if (this != &other) {
        Discard();
        destination = std::move(other.destination);
        target = std::move(other.target);
        temp = std::move(other.temp);
        other.temp.clear();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

PreparedWrite::~PreparedWrite()
{
    Discard();
}

// Sets both members to "nothing held", so it can be called repeatedly, as when `fail` calls it and
// the destructor follows.
void PreparedWrite::Discard()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!temp.empty())
        ::unlink(temp.c_str());
    temp.clear();
}

// Leaves a complete but unsynced temporary file beside the target, with the old target's
// attributes, owner and mode where there was one. The destination is not touched, so a throw at
// any step leaves it as it was.
PreparedWrite PrepareAtomicWrite(CDownLoadFile& content, const std::string& destination)
{
    content.SeekToBegin();
    PreparedWrite w;
    w.destination = destination;
    w.target = destination;
    struct stat linkStat
    {
    };
    // A rename onto a symbolic link would replace the link, so the work moves to the file that it
    // leads to.
    if (::lstat(destination.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
        char* real = ::realpath(destination.c_str(), nullptr);
        if (!real)
            throw fileError(errno, destination, "Cannot follow the link");
        w.target = real;
        std::free(real);
    }
    struct stat old
    {
    };
    const bool existed = ::stat(w.target.c_str(), &old) == 0;

    // In the target's own folder, because a rename works only within one file system.
    std::string temp = folderOf(w.target) + "/." + files::runTempPrefix("QV") + "XXXXXX";
    // mkostemp writes the final name over the six X characters, so it needs a writable,
    // NUL-terminated buffer.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw fileError(errno, destination, "Cannot create a temporary file beside");
    w.temp.assign(name.data());
    w.fd = fd;
    auto fail = [&](int err, const char* what) {
        w.Discard();
        throw fileError(err, destination, what);
    };

    // The kernel copies file to file where it can; otherwise the bytes pass through a buffer here.
    bool copied = false;
    const int inFd = DescriptorOf::get(content);
    if (inFd >= 0) {
        constexpr std::size_t kChunk = 1 << 20;
        uint64_t offset = 0;
        copied = true;
        for (;;) {
            if (faultHook()) {
                if (const int err = faultHook()(destination, offset, kChunk))
                    fail(err, "Cannot write to");
            }
            // With an offset of its own the call does not move the input's file position; the
            // output goes on at its descriptor's position.
            loff_t from = static_cast<loff_t>(offset);
            const ssize_t c = ::copy_file_range(inFd, &from, fd, nullptr, kChunk, 0);
            if (c < 0) {
                if (errno == EINTR)
                    continue;
                // Falling back is possible only while nothing has been copied. Later, the buffered
                // copy would start from the first byte again behind those already written.
                if (offset == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                                    errno == EOPNOTSUPP || errno == EPERM)) {
                    copied = false;
                    break;
                }
                fail(errno, "Cannot write to");
            }
            if (c == 0)
                break;
            offset += static_cast<uint64_t>(c);
        }
    }
    if (!copied)
        copyThroughBuffer(content, fd, destination, fail);

    if (existed) {
        copyExtendedAttributes(w.target, fd);
        // The owner only where the process may give it; the group alone often works when the owner does not.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // Set after the fchown, since a change of owner can clear the set-user-ID and set-group-ID
    // bits. A new file gets the usual default: under umask 022, 0666 becomes 0644.
    const mode_t mode = existed ? (old.st_mode & 07777) : [] {
        // umask can only be read by setting it, so the old mask is put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    if (::fchmod(fd, mode) != 0)
        fail(errno, "Cannot set the permissions of");
    return w;
}

// Offset 0 with length 0 covers the whole file. The call starts the writing without waiting for
// it, and its result is not used.
void StartSyncing(PreparedWrite& w)
{
    // Only a hint that lets the writes of a batch go out together; the fsync that follows decides.
    if (w.fd >= 0)
        ::sync_file_range(w.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Has to come before the rename; otherwise a crash could leave the target's name on a file whose
// data never reached the disk. A second call finds no descriptor and returns.
void FinishSyncing(PreparedWrite& w)
{
    if (w.fd < 0)
        return;
    if (::fsync(w.fd) != 0) {
        const int err = errno;
        w.Discard();
        throw fileError(err, w.destination, "Cannot write to");
    }
    const int closed = ::close(w.fd);
    // Cleared before the result is looked at: Linux releases the descriptor even when close fails,
    // so Discard must not close that number again.
    w.fd = -1;
    if (closed != 0) {
        const int err = errno;
        w.Discard();
        throw fileError(err, w.destination, "Cannot write to");
    }
}

bool StillAsExpected(const PreparedWrite& w, const ExpectedStatus& expected)
{
    return expected.StillAt(w.target);
}

// The step that makes the new content visible, in one go. A failure removes the temporary file and
// leaves the target as it was.
void RenamePrepared(PreparedWrite& w)
{
    if (pointHook())
        pointHook()(CommitPoint::BeforeRename, w.destination);
    if (::rename(w.temp.c_str(), w.target.c_str()) != 0) {
        const int err = errno;
        w.Discard();
        throw fileError(err, w.destination, "Cannot replace");
    }
    // The temporary name is gone after the rename, so Discard must have nothing left to unlink.
    w.temp.clear();
    if (pointHook())
        pointHook()(CommitPoint::AfterRename, w.destination);
}

// Returns no result: the rename has already taken place by the time this is called.
void SyncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::string FolderOfTarget(const PreparedWrite& w)
{
    return folderOf(w.target);
}

void WriteFileAtomically(CDownLoadFile& content, const std::string& destination,
                         const std::optional<ExpectedStatus>& expected,
                         const std::function<void(const std::string& target)>& beforeRename)
{
    PreparedWrite w = PrepareAtomicWrite(content, destination);
    FinishSyncing(w);
    // Throwing here destroys `w`, which deletes the temporary file.
    if (expected && !StillAsExpected(w, *expected))
        throw FileChangedError(destination);
    // Runs after the check and directly before the rename; an exception from it stops the commit
    // with the destination unchanged.
    if (beforeRename)
        beforeRename(w.target);
    RenamePrepared(w);
    // The rename itself reaches the disk with the folder.
    SyncFolder(folderOf(w.target));
}

} // namespace searchtool
