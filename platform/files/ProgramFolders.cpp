#include "platform/files/ProgramFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

std::string& programFolderOverride()
{
    static std::string folder;
    return folder;
}

std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    if (v && *v)
        return v;
    return fallback;
}

std::string homeFolder()
{
    return envOr("HOME", "/tmp");
}

} // namespace

std::string programFolder()
{
    if (!programFolderOverride().empty())
        return programFolderOverride();
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return exe.substr(0, slash);
}

void setProgramFolder(const std::string& folder)
{
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    programFolderOverride() = f;
}

bool makeFolders(const std::string& folder, unsigned mode)
{
    if (folder.empty())
        return false;
    std::string partial;
    size_t pos = 0;
    while (pos <= folder.size()) {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos)
            next = folder.size();
        partial = folder.substr(0, next);
        if (!partial.empty()) {
            if (::mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
                return false;
        }
        pos = next + 1;
    }
    struct stat st
    {
    };
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string userConfigFolder()
{
    return envOr("XDG_CONFIG_HOME", homeFolder() + "/.config");
}

std::string userDataFolder(const std::string& program)
{
    std::string base = envOr("XDG_DATA_HOME", homeFolder() + "/.local/share");
    std::string folder = base + "/" + program;
    if (!makeFolders(folder, 0700))
        return {};
    return folder;
}

bool isWritableFolder(const std::string& folder)
{
    struct stat st
    {
    };
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool isProtectedFile(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real))
        return false;
    const uid_t me = ::geteuid();
    auto ownedByUs = [me](const struct stat& st) { return st.st_uid == 0 || st.st_uid == me; };
    struct stat st
    {
    };
    if (::stat(real, &st) != 0 || !S_ISREG(st.st_mode) || !ownedByUs(st) ||
        (st.st_mode & (S_IWGRP | S_IWOTH)))
        return false;
    std::string folder(real);
    const auto slash = folder.rfind('/');
    folder = slash == 0 ? "/" : folder.substr(0, slash);
    struct stat fst
    {
    };
    if (::stat(folder.c_str(), &fst) != 0 || !ownedByUs(fst))
        return false;
    return !(fst.st_mode & (S_IWGRP | S_IWOTH)) || (fst.st_mode & S_ISVTX);
}

bool isProtectedProgram(const std::string& path)
{
    return isProtectedFile(path) && ::access(path.c_str(), X_OK) == 0;
}

std::string writableProgramFolder(const std::string& program)
{
    std::string folder = programFolder();
    if (isWritableFolder(folder))
        return folder;
    return userDataFolder(program);
}

} // namespace files
