/*
 * Decides where the backup of each file goes, makes the folders for it and can place a backup as a
 * hard link to the file. BackupPlan remembers a run's answers: BackupPathFor returns a noted
 * backup first, then a path it handed out earlier, and only then works out a new one. Linking
 * takes two steps, a link under a temporary name and a rename onto the backup, and both report
 * failure by CFileException. LinkBackup does not repeat the tests of CanLinkBackup. ResolvedPath
 * and FolderHolds compare places through links, also for paths that do not exist yet.
 */
#include "searchtool/engine/files/Backups.h"

#include "searchtool/engine/base/Folders.h"
#include "searchtool/engine/files/RunFiles.h"
#include "searchtool/engine/files/WorkFiles.h"
#include "searchtool/engine/walk/FileList.h"

#include "platform/files/TempNames.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include <sys/stat.h>

namespace searchtool {

namespace {

bool exists(const std::string& path)
{
    struct stat st
    {
    };
    // lstat makes a link with a missing target count as a name in use.
    return ::lstat(path.c_str(), &st) == 0;
}

// The part of `path` below folder `folder`, without a leading "/"; false when `path` is not below it.
bool below(const std::string& path, const std::string& folder, std::string& rest)
{
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    if (f.empty())
        return false;
    if (f == "/") {
        rest = path.substr(1);
        return path.size() > 1 && path[0] == '/';
    }
    // The "/" right after the folder is required, so "/ab/x" is not below "/a"; something must
    // follow it as well.
    if (path.size() <= f.size() + 1 || path.compare(0, f.size(), f) != 0 || path[f.size()] != '/')
        return false;
    rest = path.substr(f.size() + 1);
    return true;
}

std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Joins `name` to the resolved folder `base` lexically ("." and ".." handled).
std::string joinPart(const std::string& base, const std::string& name)
{
    if (name.empty() || name == ".")
        return base;
    // Going up by text alone is right only because `base` is already resolved and holds no links.
    if (name == "..")
        return parentOf(base);
    return base == "/" ? "/" + name : base + "/" + name;
}

// Resolves a path whose end may not exist. realpath handles an existing one; otherwise a dangling
// link is followed by hand, or the parent is resolved and the last name joined to it. With only
// "/data" present, "/data/new/x.txt" goes up to "/data" and gets "new" and "x.txt" back on the way
// out. The depth limit stops link loops and counts missing levels as well.
std::string resolve(const std::string& path, int depth)
{
    if (path.empty() || depth > 40)
        return {};
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string out = real;
        std::free(real);
        return out;
    }
    struct stat st
    {
    };
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Some file systems report size 0 for a link, hence the 4096. readlink adds no terminator,
        // so the text is built from the length it returns.
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
        const ssize_t n = ::readlink(p.c_str(), target.data(), target.size() - 1);
        if (n < 0)
            return {};
        std::string to(target.data(), static_cast<std::size_t>(n));
        // A relative target is meant from the folder of the link, not from the current folder.
        if (to.empty() || to[0] != '/')
            to = parentOf(p) + "/" + to;
        return resolve(to, depth + 1);
    }
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string parent = resolve(slash == 0 ? "/" : p.substr(0, slash), depth + 1);
    return parent.empty() ? std::string() : joinPart(parent, p.substr(slash + 1));
}

} // namespace

std::string ResolvedPath(const std::string& path)
{
    if (path.empty())
        return {};
    if (path[0] == '/')
        return resolve(path, 0);
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return {};
    const std::string absolute = std::string(cwd) + "/" + path;
    std::free(cwd);
    return resolve(absolute, 0);
}

bool FolderHolds(const std::string& folder, const std::string& path)
{
    // A path that cannot be resolved gives an empty text and the answer false, so false does not
    // prove that the path lies outside.
    const std::string f = ResolvedPath(folder), p = ResolvedPath(path);
    if (f.empty() || p.empty())
        return false;
    if (f == "/" || f == p)
        return true;
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

bool CanLinkBackup(const std::string& file, const std::string& backup)
{
    struct stat f
    {
    }, d{};
    // A hard link cannot cross file systems, so the file and the backup's folder must be on the
    // same device; that folder must already exist. A file that has other names is turned down.
    return ::stat(file.c_str(), &f) == 0 && S_ISREG(f.st_mode) && f.st_nlink == 1 &&
           ::stat(parentOf(backup).c_str(), &d) == 0 && d.st_dev == f.st_dev;
}

std::string LinkBackupTemp(const std::string& file, const std::string& backup)
{
    const std::string folder = parentOf(backup);
    if (const int err = WriteFaultFor(backup, 0, 0))
        throw CFileException(err, backup, "Cannot link the backup " + backup + ": " + std::strerror(err));
    // A run-tagged name nobody else uses: tried until one is free, with no file made first to find it.
    static unsigned long counter = 0;
    const std::string prefix = folder + "/." + files::runTempPrefix("QV");
    int err = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        // The counter runs on across calls, so names go L00001, L00002 and so on, and start over
        // after 99999.
        std::snprintf(suffix, sizeof suffix, "L%05lu", ++counter % 100000);
        const std::string name = prefix + suffix;
        if (::link(file.c_str(), name.c_str()) == 0)
            return name;
        err = errno;
        // Only a taken name is worth another try; any other error would come back each time.
        if (err != EEXIST)
            break;
    }
    throw CFileException(err, backup, "Cannot link the backup " + backup + ": " + std::strerror(err));
}

void PlaceLinkedBackup(const std::string& temp, const std::string& backup)
{
    // rename replaces an older backup in one step, so there is no moment without a file under that
    // name.
    if (::rename(temp.c_str(), backup.c_str()) != 0) {
        // Saved first, because unlink may change errno.
        const int err = errno;
        ::unlink(temp.c_str());
        throw CFileException(err, backup, "Cannot link the backup " + backup + ": " + std::strerror(err));
    }
}

void LinkBackup(const std::string& file, const std::string& backup)
{
    PlaceLinkedBackup(LinkBackupTemp(file, backup), backup);
}

std::string MirrorBackupPath(const std::string& backupFolder, const std::string& path,
                             const std::string& pathText)
{
    std::string rest;
    // With backup folder "/bk" and path "/src/a/b.txt", a pathText of "/src" gives "/bk/a/b.txt".
    // When the file is not below pathText, its full path is mirrored: "/bk/src/a/b.txt".
    if (!below(path, pathText, rest)) {
        rest = path;
        while (!rest.empty() && rest.front() == '/')
            rest.erase(0, 1);
    }
    std::string out = backupFolder;
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    return out + rest;
}

bool MakeBackupPath(const std::string& backupFolder, std::string& path, const std::string& pathText)
{
    // `path` goes in as the file and comes out as its backup, even when making the folders then
    // fails.
    path = MirrorBackupPath(backupFolder, path, pathText);
    return CreateDirectoryPath(path);
}

bool BackupPlan::MakeFolderOf(const std::string& backup)
{
    // Each folder is made (or found) once per run, not once for every file that goes into it.
    const std::string folder = parentOf(backup);
    if (m_made.count(folder))
        return true;
    if (!CreateDirectoryPath(backup))
        return false;
    // Only success is remembered, so a folder that could not be made is tried again for the next
    // file.
    m_made.insert(folder);
    return true;
}

BackupPlan::BackupPlan(std::string root, const std::string& pathText)
{
    SetRoot(std::move(root), pathText);
}

// Starts the path search afresh, but keeps the backups noted, the paths assigned and the names
// used so far.
void BackupPlan::SetRoot(std::string root, const std::string& pathText)
{
    m_root = std::move(root);
    m_pathText = pathText;
    SplitPathList(pathText, m_pairs);
    m_position = 0;
}

bool BackupPlan::WasBackedUp(const std::string& path, std::string* backup) const
{
    const auto it = m_done.find(path);
    if (it == m_done.end())
        return false;
    if (backup)
        *backup = it->second;
    return true;
}

void BackupPlan::NoteBackedUp(const std::string& path, const std::string& backup)
{
    m_done[path] = backup;
}

bool BackupPlan::BackupPathFor(const std::string& path, std::string& backup)
{
    if (WasBackedUp(path, &backup))
        return true;
    const auto given = m_assigned.find(path);
    // A file asked about twice before its backup is noted must get the same path. Without this it
    // would find its own name in m_used and be given a numbered one.
    if (given != m_assigned.end()) {
        backup = given->second;
        return MakeFolderOf(backup);
    }
    std::string folder = m_root;
    std::string pathText = m_pathText;
    if (!m_pairs.empty()) {
        // The search starts at the last match, which saves work when files arrive in list order.
        int64_t k = FindPathInList(path, m_pairs, m_position);
        if (k < 0)
            k = FindPathInList(path, m_pairs, 0); // files come in path order, but never trust it
        if (k >= 0) {
            m_position = k;
            pathText = m_pairs[static_cast<std::size_t>(k)];
            if (folder.empty() || folder.back() != '/')
                folder.push_back('/');
            // Each path takes two entries of the list, so index 0 gives "Path1/" and index 2 gives
            // "Path2/". Files from different paths thus stay apart.
            folder += "Path" + std::to_string(k / 2 + 1) + "/";
        }
    }
    std::string candidate = MirrorBackupPath(folder, path, pathText);
    // Only a name used in this run forces a number; a backup already on disk under the plain name
    // does not. If "/bk/a.txt" is used, "/bk/a.txt.1" is tried next, and a numbered name must be
    // free on disk too.
    if (m_used.count(candidate)) {
        for (int n = 1;; ++n) {
            const std::string numbered = candidate + "." + std::to_string(n);
            if (!m_used.count(numbered) && !exists(numbered)) {
                candidate = numbered;
                break;
            }
        }
    }
    if (!MakeFolderOf(candidate))
        return false;
    // What a killed run left in this backup folder goes, once per folder per run.
    if (const std::string folder = parentOf(candidate); m_swept.insert(folder).second)
        files::removeStaleRunTemps(folder);
    // Recorded only once the folder exists, so a failed call leaves the name free and the file
    // unassigned.
    m_used.insert(candidate);
    m_assigned[path] = candidate;
    backup = candidate;
    return true;
}

} // namespace searchtool
