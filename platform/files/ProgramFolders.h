#pragma once
// Where a program finds its read-only files and where it may write its own.
//
// The program folder is the folder of the running executable. Read-only companions (help file,
// report pictures, language pack) are looked up there. Files a program writes "in its folder"
// go there only when the user can write it (a portable install); otherwise they go to the
// per-user data folder $XDG_DATA_HOME/<program> (default ~/.local/share/<program>), made 0700.
//
//   std::string dir = files::writableProgramFolder("Tessaron21");
//   std::string parse = files::userDataFolder("Tessaron21") + "/parse.tmp";
#include <string>

namespace files {

// Folder of the running executable, without a trailing "/".
std::string programFolder();

// Overrides programFolder() (tests, and programs started from a build tree that want another folder).
void setProgramFolder(const std::string& folder);

// $XDG_DATA_HOME/<program>, created with mode 0700 when missing. Empty when it cannot be made.
std::string userDataFolder(const std::string& program);

// The program folder when the user may write it, else userDataFolder(program).
std::string writableProgramFolder(const std::string& program);

// $XDG_CONFIG_HOME (default ~/.config), without a trailing "/".
std::string userConfigFolder();

// True when the folder exists and this user may create files in it.
bool isWritableFolder(const std::string& folder);

// True when `path` is an absolute path to a regular file that no other user can replace: the file (links
// followed) and its folder belong to root or to this user, and neither is writable by group or others (a
// folder with the sticky bit may be). For code named by settings that others could change, before it is
// loaded (isProtectedFile) or started (isProtectedProgram, which also wants it runnable by this user).
bool isProtectedFile(const std::string& path);
bool isProtectedProgram(const std::string& path);

// mkdir -p with the given mode for the folders it makes. False when the folder is not there afterwards.
bool makeFolders(const std::string& folder, unsigned mode = 0700);

} // namespace files
