#include "platform/shell/UserFolders.h"

#include <cstdlib>
#include <fstream>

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

std::string desktopFolder()
{
    const std::string home = absoluteEnv("HOME");
    std::string config = absoluteEnv("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty())
        config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (!config.empty() && std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = home.empty() ? std::string() : home + value.substr(5);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return home.empty() ? std::string() : home + "/Desktop";
}

} // namespace shell
