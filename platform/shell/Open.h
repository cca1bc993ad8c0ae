#pragma once
// Opening files and web addresses with the desktop's chosen program, and starting helper programs.
//
// Everything starts from an argument vector with posix_spawnp: no shell ever sees a file name, so blanks,
// quotes, ";" or "$" in a name are just bytes of that name. The started program is not waited for.
//
//   std::string error;
//   if (!shell::openDocument("/home/me/report.txt", &error)) show(error);
//   shell::startProgram({"hexviewer", "--offset=42", path});
#include <string>
#include <vector>

namespace shell {

// Runs `xdg-open <target>`. False, with the reason in `error`, when the opener cannot be started.
bool openDocument(const std::string& target, std::string* error = nullptr);

// Starts argv[0] (looked up in PATH) with the given arguments. False when it cannot be started; then
// `errorCode`, when given, holds the errno of the failure (ENOENT: no such program).
bool startProgram(const std::vector<std::string>& argv, std::string* error = nullptr,
                  int* errorCode = nullptr);

} // namespace shell
