#include "platform/shell/SpecialFolders.h"

#include <cstdlib>

namespace shell {

namespace {
// XDG ignores a relative value; so do we.
std::string absoluteEnv(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || v[0] != '/')
        return {};
    std::string s = v;
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}
} // namespace

std::string startMenuFolder()
{
    std::string data = absoluteEnv("XDG_DATA_HOME");
    if (data.empty()) {
        const std::string home = absoluteEnv("HOME");
        if (home.empty())
            return {};
        data = (home == "/" ? std::string() : home) + "/.local/share";
    }
    return (data == "/" ? std::string() : data) + "/applications";
}

} // namespace shell
