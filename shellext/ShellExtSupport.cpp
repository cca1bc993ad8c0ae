/*
 * Gives the menu handler its settings, work folder and path script, and starts the program.
 * Registry reads go through openHive, which builds a new store for each value. GetShellWorkFolder
 * decides where the script goes, WritePathScript puts it there, and LaunchMainProgram, called
 * last, picks an executable that passes the protection check and spawns it with the finished
 * switches. Missing text values and folders come back as empty strings, which callers test for.
 */
#include "shellext/ShellExtSupport.h"

#include "platform/com/Com.h"
#include "platform/files/DriveType.h"
#include "platform/files/FileWrite.h"
#include "platform/files/ProgramFolders.h"
#include "platform/files/TempNames.h"
#include "platform/registry/Store.h"
#include "platform/shell/CommandLine.h"
#include "platform/shell/UserFolders.h"
#include "shellext/Module.h"

#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace shellext {

namespace {

registry::Store openHive(RegRoot root)
{
    if (root == RegRoot::CurrentUser)
        return registry::Store(registry::userHivePath(), "HKEY_CURRENT_USER", true);
    return registry::Store(registry::machineHivePathIn(ModuleFolder()), "HKEY_LOCAL_MACHINE", true);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string withSlash(std::string folder)
{
    // An empty folder stays empty, so an unknown folder does not turn into the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// "Install Path" + QV32 when that may be started, else QV32 beside the library when that may.
std::string programToStart()
{
    std::string folder = ReadRegString(RegRoot::CurrentUser, kFlagsKey, "Install Path");
    // The machine's value is read only when the user's is empty. A user value that is refused
    // below leads straight to the library's folder, without a try of the machine's value.
    if (folder.empty())
        folder = ReadRegString(RegRoot::LocalMachine, kFlagsKey, "Install Path");
    if (!folder.empty()) {
        const std::string program = withSlash(folder) + kProgramName;
        if (files::isProtectedProgram(program))
            return program;
        com::OutputDebugStringA("LaunchMainProgram: Install Path refused\r\n");
    }
    const std::string own = ModuleFolder();
    if (!own.empty() && files::isProtectedProgram(own + kProgramName))
        return own + kProgramName;
    return {};
}

} // namespace

std::string ReadRegString(RegRoot root, const std::string& key, const std::string& name,
                          std::optional<size_t> limit)
{
    registry::Store store = openHive(root);
    std::optional<std::string> v = store.string(key, name);
    // The 1 is the terminator: with a limit of 64, a text of 63 bytes passes and one of 64 is
    // dropped whole, not cut.
    if (!v || (limit && v->size() + 1 > *limit))
        return {};
    return *v;
}

std::string ReadFindMenuText()
{
    return ReadRegString(RegRoot::LocalMachine, kFindMenuKey, "", 64);
}

std::optional<uint32_t> ReadFlagValue(const std::string& name)
{
    registry::Store store = openHive(RegRoot::CurrentUser);
    // The optional keeps a missing value apart from a stored 0, which InvokeCommand needs for
    // "Case_sensitive".
    return store.dword(kFlagsKey, name);
}

std::string GetShellWorkFolder(const char* settingsKey, const std::string* fallbackPath)
{
    std::string folder;
    if (settingsKey)
        folder = ReadRegString(RegRoot::CurrentUser, settingsKey, "Work Path");
    if (folder.empty()) {
        const std::string path = fallbackPath ? *fallbackPath : ModulePath();
        // An unknown or relative path leaves own empty and so leads to the temporary folder.
        // "/opt/qv/ext.so" gives "/opt/qv", which is used when it is on a fixed drive and
        // writable.
        const std::string own = (!path.empty() && path[0] == '/') ? folderOf(path) : std::string();
        if (!own.empty() && files::isFixedDrive(own))
            folder = files::isWritableFolder(own) ? own : files::userDataFolder(kProgramName);
        else
            folder = files::privateTempFolder(kProgramName);
    }
    if (folder.empty())
        return {};
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The root is taken as it is; another folder that does not exist yet is made with mode 0700,
    // open to its owner alone.
    if (folder.size() > 1 && !isFolder(folder) && !files::makeFolders(folder, 0700))
        return {};
    return withSlash(folder);
}

bool GetSpecialFolderPath(void*, int folderId, std::string& path)
{
    path.clear();
    if (folderId != CSIDL_STARTMENU)
        return false;
    path = shell::startMenuFolder();
    return !path.empty();
}

bool FitsCommandLine(const std::string& path)
{
    // The bytes must be unsigned: where char is signed, the bytes of a non-ASCII UTF-8 name would
    // be negative, fall below 0x20 and be refused.
    for (unsigned char c : path)
        if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool WritePathScript(const std::string& scriptPath, const std::vector<std::string>& items, bool& sawFolder)
{
    sawFolder = false;
    std::string text = "[Script for Tolvane]\r\n";
    for (const std::string& item : items) {
        struct stat st
        {
        };
        // The script is read by lines, so a name with a line break would add lines of its own.
        // With no usable item the script is just its header and end line.
        if (item.empty() || item.find_first_of("\r\n") != std::string::npos || ::stat(item.c_str(), &st) != 0)
            continue;
        text += "[Path]\r\n";
        if (S_ISDIR(st.st_mode)) {
            sawFolder = true;
            text += withSlash(item) + "*.*";
        } else {
            text += item;
        }
        text += "\r\n";
    }
    text += "[End of Tolvane Script]\r\n";

    if (scriptPath.empty() || scriptPath[0] != '/')
        return false;
    // A script that cannot be written must not leave the last selection's script for the program to read.
    files::ReplaceOptions replace;
    // The temporary file lies in the script's own folder because a rename cannot cross file
    // systems.
    replace.tempPrefix = folderOf(scriptPath) + "/.EXPLORER.QVS.";
    if (files::replaceFile(scriptPath, text, replace) != files::Replaced) {
        ::unlink(scriptPath.c_str());
        return false;
    }
    return true;
}

void LaunchMainProgram(const std::string& parameters)
{
    const std::string program = programToStart();
    if (program.empty()) {
        com::OutputDebugStringA("LaunchMainProgram: no program to start\r\n");
        return;
    }
    std::vector<std::string> args = shell::splitCommandLine(parameters);
    // argv only borrows pointers into program and args, so neither may change until posix_spawn
    // returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Its own session, the default signal handling and no terminal input: the program outlives the
    // short-lived host that starts it, which ends right after (the system then reaps it).
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawnattr_init(&attr);
    // A spawned process inherits the host's blocked and ignored signals unless told otherwise. The
    // empty mask unblocks them and the full set restores the default actions, but both take effect
    // only through the matching flags set below.
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ) != 0)
        com::OutputDebugStringA("LaunchMainProgram: the program could not be started\r\n");
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
}

} // namespace shellext
