#pragma once
// The link-test program's own settings, beside the test settings each test database keeps: a small INI
// file read at start-up (FinishSetUp). A missing file, a missing key or a value that is no number in
// range leaves the default; the program never writes the file.
//
//   $XDG_CONFIG_HOME/Tessaron21/Tessaron21.ini (default ~/.config/Tessaron21/Tessaron21.ini):
//   [Network]
//   NewsServer=www.tessaron.com   ; the web server the news check asks for "/tessnews.txt"
//   AnswerDeadline=300            ; seconds one answer may take from its connection to its end
//   MaxAnswerBytes=67108864       ; the most bytes of one answer the parse file keeps
//
//   linktest::LoadProgramSettings();
//   int seconds = linktest::programSettings().AnswerDeadline;
#include <cstdint>
#include <string>

namespace linktest {

struct ProgramSettings
{
    std::string NewsServer = "www.tessaron.com";
    int AnswerDeadline = 300;
    std::uint64_t MaxAnswerBytes = 64ull * 1024 * 1024;
};

ProgramSettings& programSettings();

std::string ProgramSettingsPath();

// Sets programSettings() to the defaults, then to what the file at `path` (ProgramSettingsPath() when
// empty) says.
void LoadProgramSettings(const std::string& path = {});

} // namespace linktest
