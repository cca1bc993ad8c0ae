#pragma once
// Command lines in the single-string form that Windows programs pass and parse, and back.
//
// splitCommandLine() reads a command-line text into arguments by the usual rules of that form: blanks and
// tabs separate arguments outside double quotes; 2n backslashes before a quote give n backslashes and the
// quote opens or closes a quoted stretch; 2n+1 backslashes before a quote give n backslashes and a literal
// quote; backslashes elsewhere stand for themselves; inside a quoted stretch "" is one literal quote.
// joinCommandLine() writes arguments so that splitCommandLine() gives them back exactly, blanks, quotes and
// trailing backslashes included. Both take any bytes; nothing here runs a shell.
//
//   auto args = shell::splitCommandLine(R"(/p"C:\My Docs\*.txt" /d)");   // {"/pC:\My Docs\*.txt", "/d"}
//   std::string line = shell::joinCommandLine(args);
#include <string>
#include <string_view>
#include <vector>

namespace shell {

std::vector<std::string> splitCommandLine(std::string_view text);
// One argument in the form splitCommandLine() reads back; quoted only when it must be.
std::string quoteArgument(std::string_view arg);
std::string joinCommandLine(const std::vector<std::string>& args);

} // namespace shell
