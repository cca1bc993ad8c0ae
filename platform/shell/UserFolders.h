#pragma once
// The user's desktop and launcher folders, by the XDG rules.
//
// The Start Menu is the user's applications folder, where the desktop's launcher entries live:
// $XDG_DATA_HOME/applications (default ~/.local/share/applications). The desktop is XDG_DESKTOP_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else ~/Desktop. Nothing is created here.
//
//   std::string menu = shell::startMenuFolder();      // "/home/me/.local/share/applications"
//   std::string desk = shell::desktopFolder();        // "/home/me/Desktop"
#include <string>

namespace shell {

// Without a trailing "/"; empty when neither XDG_DATA_HOME nor HOME gives an absolute folder.
std::string startMenuFolder();
// Without a trailing "/"; empty when HOME gives no absolute folder and user-dirs.dirs names none.
std::string desktopFolder();

} // namespace shell
