// qvext-host: what a Linux file manager runs (through its desktop action) with the selected paths. It
// loads the extension library and drives it as the Windows file manager drives a context-menu handler:
// the selection goes in, the command is chosen, and the handler starts QV32.
//
//   qvext-host [--menu-text] [--] [PATH...]
//
// Relative paths are taken from the current folder. Without paths the command comes from the Find menu,
// whose selection is the Start Menu folder. --menu-text prints the command's text and chooses nothing.
#include "platform/files/ProgramFolders.h"
#include "platform/registry/Store.h"
#include "platform/shell/UserFolders.h"
#include "shellext/host/HandlerLoader.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: qvext-host [--menu-text] [--] [PATH...]\n");
    return 2;
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    const std::string base = cwd;
    if (path == ".")
        return base;
    return (base == "/" ? std::string() : base) + "/" + path;
}

} // namespace

int main(int argc, char** argv)
{
    bool menuText = false;
    std::vector<std::string> selection;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--menu-text") {
            menuText = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            return usage();
        } else if (!a.empty()) {
            selection.push_back(absolute(a));
        }
    }
    if (selection.empty()) {
        // The Find menu hands over the Start Menu folder, which the desktop may not have made yet.
        const std::string startMenu = shell::startMenuFolder();
        if (startMenu.empty() || !files::makeFolders(startMenu, 0700)) {
            std::fprintf(stderr, "qvext-host: no applications folder for the Find command\n");
            return 1;
        }
        selection.push_back(startMenu);
    }

    qvexthost::Handler handler;
    std::string error;
    if (!handler.load(qvexthost::findHandler(registry::localMachine(), files::programFolder() + "/"),
                      error)) {
        std::fprintf(stderr, "qvext-host: %s\n", error.c_str());
        return 1;
    }
    std::string text;
    const com::HRESULT hr = handler.run(selection, !menuText, menuText ? &text : nullptr);
    if (com::FAILED(hr)) {
        std::fprintf(stderr, "qvext-host: the handler refused the selection (0x%08X)\n",
                     static_cast<unsigned>(hr));
        return 1;
    }
    if (menuText)
        std::printf("%s\n", qvexthost::withoutAccessKey(text).c_str());
    return 0;
}
