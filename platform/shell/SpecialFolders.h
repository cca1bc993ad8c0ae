#pragma once
// The desktop's special folders, by the XDG rules.
//
// The Start Menu is the user's applications folder, where the desktop's launcher entries live:
// $XDG_DATA_HOME/applications (default ~/.local/share/applications). Nothing is created here.
//
//   std::string menu = shell::startMenuFolder();      // "/home/me/.local/share/applications"
#include <string>

namespace shell {

// Without a trailing "/"; empty when neither XDG_DATA_HOME nor HOME gives an absolute folder.
std::string startMenuFolder();

} // namespace shell
