#include "linktest/ui/TempFiles.h"

#include <filesystem>
#include <system_error>

namespace linktest {

bool isProgramTempFile(const std::string& name)
{
    if (name == "parse.tmp")
        return true;
    const std::string prefix = kTempFilePrefix;
    const std::string suffix = ".tmp";
    return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int DeleteTempFiles(const std::string& folder)
{
    namespace fs = std::filesystem;
    if (folder.empty())
        return 0;
    int deleted = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        const fs::file_status st = it->symlink_status(e2);
        if (e2 || !(fs::is_regular_file(st) || fs::is_symlink(st)))
            continue;
        if (!isProgramTempFile(it->path().filename().string()))
            continue;
        // remove() takes a link away, never what it points to.
        if (fs::remove(it->path(), e2))
            ++deleted;
    }
    return deleted;
}

} // namespace linktest
