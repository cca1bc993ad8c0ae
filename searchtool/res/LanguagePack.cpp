#include "searchtool/res/LanguagePack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace searchtool {

namespace {
constexpr off_t kMaxPackSize = 16 * 1024 * 1024;

std::string trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}
} // namespace

LanguagePack parseLanguagePack(const char* data, size_t size)
{
    LanguagePack pack;
    std::map<std::string, std::string> header;
    parseStringLines(data, size, pack.strings, &header);
    for (const auto& [key, value] : header) {
        if (key == "version" || key == "VERSION" || key == "Version") {
            std::string v = trimmed(value);
            if (!v.empty())
                pack.version = v;
        }
    }
    return pack;
}

bool readLanguagePack(const std::string& path, LanguagePack& out)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxPackSize) {
        ::close(fd);
        return false;
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buf, size_t(n));
        if (bytes.size() > size_t(kMaxPackSize)) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    out = parseLanguagePack(bytes.data(), bytes.size());
    return true;
}

} // namespace searchtool
