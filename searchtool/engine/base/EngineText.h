#pragma once
// Texts of the string table as the engine sees them, and the one way the engine shows a message box.
//
// The engine names every user-visible text by its string-table number and carries the English text as
// its fallback. The program installs the lookup of its string table (which the language pack may replace);
// until then, and for numbers the lookup does not know, the fallback serves. Messages go to the installed
// handler (the program's prompter); without one they are written to standard error.
//
//   searchtool::setTextLookup([](int id) -> std::optional<std::string> { return table.find(id); });
//   std::string t = searchtool::engineText(2122, "Invalid date");
//   searchtool::showEngineMessage(t);
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace searchtool {

using TextLookup = std::function<std::optional<std::string>(int id)>;
void setTextLookup(TextLookup lookup);
// The table's text of `id`, or nothing when no table is installed or it has no such string.
std::optional<std::string> lookupEngineText(int id);
std::string engineText(int id, const char* fallback);

using MessageHandler = std::function<void(const std::string& text)>;
void setMessageHandler(MessageHandler handler);
void showEngineMessage(const std::string& text);

// A file name as result lines and messages show it: every control byte (0x00-0x1F, 0x7F) becomes "?", so
// that no name can break a line, pose as a result-line marker or hide what follows it. The file itself
// keeps its real name.
std::string ShownName(std::string_view name);

// Fills each "%ld" (also "%3ld", "%-6lx" and the like: flags, width, l/ll, d/u/x) of a string-table format
// with the next value, and "%%" with "%". Anything else after "%" is kept as it is, so a translated text
// can never make the formatting read what is not there.
std::string FormatCounts(std::string_view format, std::initializer_list<int64_t> values);

} // namespace searchtool
