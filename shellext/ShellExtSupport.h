#pragma once
// What the context-menu handler reads and does outside itself: the registry values, the program's work
// folder, the path script EXPLORER.QVS, the user's desktop and launcher folders and starting the program.
//
// The extension shares no code with the search-and-replace program. It reads the program's settings from
// the same registry hives (read-only) and works out the work folder by the program's own rule, with the
// library's folder in place of the program's, so both arrive at the same folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shellext {

enum class RegRoot {
    LocalMachine, // the machine hive beside the installed programs (and this library)
    CurrentUser,  // the user's hive, where the program keeps its settings
};

inline constexpr const char* kFindMenuKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FindExtensions\\Static\\QvExt\\0";
inline constexpr const char* kFlagsKey = "Software\\Brenvik Software Inc.\\QV32\\Flags";
inline constexpr const char* kSettingsKey = "Software\\Brenvik Software Inc.\\QV32\\Settings";
inline constexpr const char* kScriptName = "EXPLORER.QVS";
inline constexpr const char* kProgramName = "QV32";

// A string value, opened read-only. Empty when the value is missing, is not a string value, or (with a
// limit) would not fit a buffer of `limit` bytes with its terminator.
std::string ReadRegString(RegRoot root, const std::string& key, const std::string& name,
                          std::optional<size_t> limit = std::nullopt);
// The Find-menu key's default value, the command's text (at most 63 bytes).
std::string ReadFindMenuText();
// A DWORD value of the program's Flags key; nothing when missing or of another type.
std::optional<uint32_t> ReadFlagValue(const std::string& name);

// The program's work folder, ending with "/", created when missing: "Work Path" from `settingsKey` of the
// current user when given and set; otherwise the folder of `fallbackPath` (default: this library) when it
// lies on a fixed drive, if the user may write it, else the per-user data folder of the program; on any
// other drive a private folder of the user in the temporary folder. Empty when no folder can be had.
std::string GetShellWorkFolder(const char* settingsKey, const std::string* fallbackPath = nullptr);

inline constexpr int CSIDL_STARTMENU = 11;
// The path of a special folder (only the Start Menu here), without a trailing "/"; false when unknown.
bool GetSpecialFolderPath(void* window, int folderId, std::string& path);

// Writes the path script for the items into `scriptPath` under a temporary name renamed into place: the
// header, "[Path]" and the item for each item whose status can be read (a folder as folder + "/*.*"),
// and the end line, lines ending in CR LF. A path holding CR or LF is left out. `sawFolder` tells whether
// a folder was written. False when it cannot be written; then no older script is left under that name.
bool WritePathScript(const std::string& scriptPath, const std::vector<std::string>& items, bool& sawFolder);

// True when a path can go on the command line as it is: no double quote, no backslash (the program's
// parser reads \" as a quote) and no control character.
bool FitsCommandLine(const std::string& path);

// Starts the program with the parameter text, detached, without a shell: its argument vector is what the
// program's command-line rules make of the text. The program is "Install Path" (the current user's Flags
// key, else the machine's, which installation writes) + "QV32" when that is a protected program (see
// files::isProtectedProgram), else QV32 in the library's folder under the same check; nothing starts
// otherwise. Nothing is reported either way.
void LaunchMainProgram(const std::string& parameters);

} // namespace shellext
