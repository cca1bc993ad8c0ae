#include "platform/files/TempNames.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace files {

std::string tempFolder()
{
    const char* v = std::getenv("TMPDIR");
    std::string t = (v && *v) ? v : "/tmp";
    while (t.size() > 1 && t.back() == '/')
        t.pop_back();
    return t;
}

namespace {

// The writable template mkostemp and mkdtemp fill in: <folder or the temp folder>/<prefix>XXXXXX.
std::vector<char> nameTemplate(const std::string& prefix, const std::string& folder)
{
    std::string base = folder.empty() ? tempFolder() : folder;
    if (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string tmpl = base + "/" + prefix + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    return name;
}

} // namespace

std::string makeTempFile(const std::string& prefix, const std::string& folder)
{
    std::vector<char> name = nameTemplate(prefix, folder);
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    ::close(fd);
    return name.data();
}

std::string makeTempFolder(const std::string& prefix, const std::string& folder)
{
    std::vector<char> name = nameTemplate(prefix, folder);
    if (!::mkdtemp(name.data()))
        return {};
    return name.data();
}

std::string privateTempFolder(const std::string& program)
{
    const std::string path = tempFolder() + "/" + program + "-" + std::to_string(::getuid());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return makeTempFolder(program + "-");
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
        if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
            return makeTempFolder(program + "-");
        return path;
    }
    return makeTempFolder(program + "-");
}

namespace {

std::string bootId()
{
    static const std::string id = [] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string text, out;
        std::getline(in, text);
        for (const char c : text) {
            if (out.size() == 8)
                break;
            if (std::isxdigit(static_cast<unsigned char>(c)))
                out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        return out.size() == 8 ? out : std::string("0");
    }();
    return id;
}

// The start time of process `pid` in clock ticks after boot (field 22 of /proc/<pid>/stat); "" when there
// is no such process.
std::string startTime(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return {};
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
            return field;
    return {};
}

bool allDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::string runTag()
{
    static long taggedPid = -1;
    static std::string tag;
    const long pid = static_cast<long>(::getpid());
    if (pid != taggedPid) {
        const std::string start = startTime(pid);
        tag = bootId() + "." + std::to_string(pid) + "." + (start.empty() ? "0" : start);
        taggedPid = pid;
    }
    return tag;
}

std::string runTempPrefix(const std::string& prefix)
{
    return prefix + "~" + runTag() + "~";
}

bool isRunTempName(const char* name, std::string* tag)
{
    std::string_view n(name);
    if (!n.empty() && n[0] == '.')
        n.remove_prefix(1);
    if (n.size() < 2 || n[0] != 'Q' || n[1] != 'V')
        return false;
    n.remove_prefix(2);
    while (!n.empty() && n[0] >= 'A' && n[0] <= 'Z')
        n.remove_prefix(1);
    if (n.empty() || n[0] != '~')
        return false;
    n.remove_prefix(1);
    const std::size_t end = n.find('~');
    if (end == std::string_view::npos || n.size() - end - 1 < 6)
        return false;
    const std::string_view t = n.substr(0, end);
    const std::size_t dot1 = t.find('.'), dot2 = t.rfind('.');
    if (dot1 == std::string_view::npos || dot1 == dot2 || dot1 == 0 || dot1 > 8 ||
        !allDigits(t.substr(dot1 + 1, dot2 - dot1 - 1)) || !allDigits(t.substr(dot2 + 1)))
        return false;
    for (const char c : t.substr(0, dot1))
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
            return false;
    if (tag)
        tag->assign(t);
    return true;
}

bool runIsGone(const std::string& tag)
{
    const std::size_t dot1 = tag.find('.'), dot2 = tag.rfind('.');
    if (dot1 == std::string::npos || dot1 == dot2 || bootId() == "0")
        return false;
    if (tag.compare(0, dot1, bootId()) != 0)
        return true; // made before this boot
    const long pid = std::strtol(tag.c_str() + dot1 + 1, nullptr, 10);
    const std::string start = startTime(pid);
    return start.empty() || start != tag.substr(dot2 + 1);
}

bool emptyFolderAt(int rootFd)
{
    struct Level
    {
        DIR* dir;
        std::string name; // its name in the level above
    };
    DIR* root = ::fdopendir(rootFd);
    if (!root) {
        ::close(rootFd);
        return false;
    }
    bool ok = true;
    std::vector<Level> stack{{root, {}}};
    while (!stack.empty()) {
        DIR* d = stack.back().dir;
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) {
            std::string name = std::move(stack.back().name);
            ::closedir(d);
            stack.pop_back();
            if (!stack.empty() && ::unlinkat(::dirfd(stack.back().dir), name.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
            continue;
        }
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const int fd = ::dirfd(d);
        struct stat st
        {
        };
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            DIR* cd = child >= 0 ? ::fdopendir(child) : nullptr;
            if (!cd) {
                if (child >= 0)
                    ::close(child);
                ok = false;
                continue;
            }
            stack.push_back({cd, name});
        } else if (::unlinkat(fd, name, 0) != 0) {
            ok = false;
        }
    }
    return ok;
}

bool removeIfStaleRunTemp(int dirFd, const char* name)
{
    std::string tag;
    if (!isRunTempName(name, &tag) || !runIsGone(tag))
        return false;
    struct stat st
    {
    };
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
        return false;
    if (S_ISREG(st.st_mode))
        return ::unlinkat(dirFd, name, 0) == 0;
    if (!S_ISDIR(st.st_mode))
        return false;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    emptyFolderAt(fd);
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

int removeStaleRunTemps(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        std::string tag;
        if (isRunTempName(e->d_name, &tag) && runIsGone(tag))
            stale.emplace_back(e->d_name);
    }
    int removed = 0;
    for (const std::string& name : stale)
        removed += removeIfStaleRunTemp(::dirfd(dir), name.c_str());
    ::closedir(dir);
    return removed;
}

} // namespace files
