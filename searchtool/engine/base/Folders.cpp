/*
 * Makes the folders above a path, finds the work folder, splits "folder + mask" texts and deletes
 * the folder trees of a run. Deletion rests on one list kept for the life of the process:
 * MakeRunFolder and NoteFolderMadeByRun add to it, IsFolderMadeByRun reads it, and
 * DeleteDirectoryTree refuses whatever is not in it. A folder must therefore be noted before it
 * can be deleted. The list has no lock of its own.
 */
#include "searchtool/engine/base/Folders.h"

#include "platform/files/DriveType.h"
#include "platform/files/ProgramFolders.h"
#include "platform/files/TempNames.h"
#include "searchtool/engine/base/ProgramKey.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace searchtool {
namespace {

bool exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string realPath(const std::string& path)
{
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Device and inode are kept beside the path, because the path alone would also match another
// folder put in its place later.
struct MadeFolder
{
    std::string path; // resolved
    dev_t dev;
    ino_t ino;
};

std::vector<MadeFolder>& madeFolders()
{
    static std::vector<MadeFolder> folders;
    return folders;
}

std::string currentFolder()
{
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

} // namespace

bool CreateDirectoryPath(const std::string& path)
{
    // Something already at the path proves that its parents exist.
    if (exists(path))
        return true;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return true;
    // For "/a.txt" the parent is "/", not the empty text before the slash.
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    if (isFolder(parent))
        return true;
    return files::makeFolders(parent, 0777);
}

bool EnsureFolderPath(const std::string& filePath)
{
    return CreateDirectoryPath(filePath);
}

std::string MakeRunFolder(const std::string& parent, const std::string& prefix)
{
    std::string folder = files::makeTempFolder(prefix, parent);
    if (!folder.empty())
        NoteFolderMadeByRun(folder);
    return folder;
}

bool NoteFolderMadeByRun(const std::string& folder)
{
    struct stat st
    {
    };
    // The resolved path is stored, so a folder reached through a link and the same folder named
    // directly make one entry.
    const std::string real = realPath(folder);
    if (real.empty() || ::lstat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (!IsFolderMadeByRun(real))
        madeFolders().push_back({real, st.st_dev, st.st_ino});
    return true;
}

bool IsFolderMadeByRun(const std::string& folder)
{
    const std::string real = realPath(folder);
    struct stat st
    {
    };
    if (real.empty() || ::lstat(real.c_str(), &st) != 0)
        return false;
    for (const auto& m : madeFolders())
        if (m.path == real && m.dev == st.st_dev && m.ino == st.st_ino)
            return true;
    return false;
}

int DeleteDirectoryTree(const std::string& folder)
{
    if (folder.empty())
        return -1;
    struct stat st
    {
    };
    // lstat looks at the name itself, so a link is seen as a link. Only ENOENT counts as already
    // gone; a folder that cannot be examined is an error.
    if (::lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : -1;
    const std::string real = realPath(folder);
    const char* home = std::getenv("HOME");
    if (real.empty() || real == "/" || (home && *home && real == realPath(home)))
        return -1;
    // The link test uses the name as given, since `real` already points at the target: a link to a
    // noted folder is refused.
    if (S_ISLNK(st.st_mode) || !IsFolderMadeByRun(real))
        return -1;
    // O_NOFOLLOW makes the open fail if the last component has become a link since the checks
    // above.
    const int fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const bool emptied = files::emptyFolderAt(fd);
    if (::rmdir(real.c_str()) != 0)
        return -1;
    // The entry is dropped with the folder, so a new folder at the same path has to be noted again
    // before it can be deleted.
    std::erase_if(madeFolders(), [&](const MadeFolder& m) { return m.path == real; });
    return emptied ? 0 : -1;
}

int DeleteFolder(const std::string& folder)
{
    std::string f = folder;
    // The size test keeps "/" from turning into the empty name.
    if (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return DeleteDirectoryTree(f);
}

std::string ReadRegistryString(registry::Store& store, const std::string& keyPath,
                               const std::string& valueName)
{
    return store.string(keyPath, valueName).value_or("");
}

bool GetWorkPath(std::string& out, registry::Store& store, const std::string& keyPath,
                 const std::string& programPath, const std::string& programName)
{
    const std::string key = keyPath.empty() ? std::string(kProgramRegistryKey) + "\\Settings" : keyPath;
    std::string folder = ReadRegistryString(store, key, "Work Path");
    if (folder.empty()) {
        std::string programFolder;
        // A given program path without a "/" leaves programFolder empty, which leads to the
        // private temporary folder below.
        if (!programPath.empty()) {
            const auto slash = programPath.rfind('/');
            if (slash != std::string::npos)
                programFolder = slash == 0 ? "/" : programPath.substr(0, slash);
        } else {
            programFolder = files::programFolder();
        }
        if (!programFolder.empty() && files::isFixedDrive(programFolder))
            folder =
                files::isWritableFolder(programFolder) ? programFolder : files::userDataFolder(programName);
        else
            folder = files::privateTempFolder(programName);
    }
    if (folder.empty())
        return false;
    // The slash is taken off for the checks and put back at the end, so the result has one whether
    // or not the setting did.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.size() > 1 && !isFolder(folder) && !files::makeFolders(folder, 0700))
        return false;
    if (folder.back() != '/')
        folder += '/';
    // Written only on success; on every false return the caller's string is unchanged.
    out = folder;
    return true;
}

bool MakeTempFileName(std::string& out)
{
    std::string name = files::makeTempFile(files::runTempPrefix("QVP"));
    if (name.empty())
        return false;
    out = name;
    return true;
}

void SplitPathMask(std::string& path, std::string& mask)
{
    size_t split = path.find(';');
    if (split == std::string::npos)
        split = path.find('*');
    if (split == std::string::npos)
        split = path.find('?');
    if (split == std::string::npos)
        split = path.rfind('.');
    if (split == std::string::npos)
        split = path.rfind('/');
    // rfind includes the split position itself, so when the split is the last "/" it finds that
    // same "/".
    const size_t slash = split == std::string::npos ? std::string::npos : path.rfind('/', split);

    std::string folder;
    if (slash == std::string::npos) {
        mask = path;
        folder = currentFolder();
    } else {
        folder = path.substr(0, slash + 1);
        if (slash + 1 < path.size())
            mask = path.substr(slash + 1);
    }
    if (!folder.empty() && folder[0] != '/') {
        // Resolved as the system would after changing into it, without changing the current folder.
        const std::string joined = currentFolder() + "/" + folder;
        // Search permission is what entering a folder needs, so access with X_OK stands in for a
        // real change of folder, which would affect the whole process.
        folder = (isFolder(joined) && ::access(joined.c_str(), X_OK) == 0) ? realPath(joined) : std::string();
    }
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    if (!mask.empty() && mask[0] == ';')
        mask.erase(0, 1);
    path = folder;
}

} // namespace searchtool
