#pragma once
// Which program the desktop opens a file with, and whether a file may be handed to the desktop's opener at
// all.
//
// The desktop's choice comes from xdg-mime (the file's type, then the default application of that type),
// run from an argument vector like every other program here, with its output read back and a time limit
// so a hanging helper cannot hold the window.
//
// "Opening" a file that is itself a program would run it. isLaunchable() tells such files apart: anything
// with an execute permission, anything that starts like a program (a "#!" line, an ELF or DOS/Windows
// executable header), desktop launchers and shortcuts, and the types and name endings of scripts and
// executables. Callers hand only the other files to openDocument() and show launchable ones as text.
//
//   std::string type = shell::mimeTypeOf("/data/a.pdf");          // "application/pdf"
//   std::string app = shell::defaultApplicationFor(type);        // "org.gnome.Evince.desktop", "" when none
//   if (!shell::isLaunchable("/data/a.pdf", type)) shell::openDocument("/data/a.pdf");
#include <string>
#include <vector>

namespace shell {

// Runs argv (looked up in PATH), collects what it writes on standard output (at most `limit` bytes), and
// waits for it at most `timeoutMs` (then it is killed). True when it ran and ended with status 0.
bool readProgramOutput(const std::vector<std::string>& argv, std::string& output, int timeoutMs = 5000,
                       std::size_t limit = 64 * 1024);

// The MIME type xdg-mime gives the file ("" when it cannot tell).
std::string mimeTypeOf(const std::string& path);
// The desktop file of the type's default application ("" when none is set, or xdg-mime is missing).
std::string defaultApplicationFor(const std::string& mimeType);

// True when handing the file to the opener could run it (see the file comment). `mimeType` may be "".
// A file that cannot be read counts as launchable.
bool isLaunchable(const std::string& path, const std::string& mimeType);

} // namespace shell
