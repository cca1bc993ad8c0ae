#include "platform/files/TempNames.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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

} // namespace files
