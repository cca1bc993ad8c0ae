#pragma once
// The string table of the search-and-replace program: every text the program shows by number.
//
// The table is strings.txt, compiled into the program. A language pack (LanguagePack.h) may lay its own
// texts over it; while a pack is in use its texts win, and numbers the pack does not carry fall back to the
// built-in text. Lookups of numbers nobody knows give nothing (text() gives ""), never a crash.
//
// The text form (shared by strings.txt and the language pack): one string a line, the decimal number, one
// blank or tab, then the text to the end of the line. In the text "\n", "\r", "\t" and "\\" are line feed,
// carriage return, tab and a backslash; any other backslash stands for itself. Empty lines and lines
// beginning with "#" are skipped, and so is any line that does not begin with a number.
//
//   searchtool::StringTable& t = searchtool::strings();
//   std::string msg = t.text(2041);                       // "Please enter a valid path!"
//   QString label = searchtool::loadString(2117);         // "Search Res&ults:"
#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace searchtool {

using StringMap = std::map<int, std::string>;

// Reads the text form from `size` bytes at `data` (no terminator needed) into `out`; lines that are not
// strings go to `other` as (line text) when given (the language pack keeps its header there).
void parseStringLines(const char* data, size_t size, StringMap& out,
                      std::map<std::string, std::string>* other);

class StringTable
{
public:
    StringTable();

    // The pack's text, else the built-in one, else nothing.
    std::optional<std::string> find(int id) const;
    std::string text(int id) const { return find(id).value_or(std::string()); }
    std::optional<std::string> builtIn(int id) const;

    // Lays texts over the built-in table (a language pack); an empty map takes the overlay away.
    void setOverlay(StringMap overlay) { m_overlay = std::move(overlay); }
    bool hasOverlay() const { return !m_overlay.empty(); }

    // Installs this table as the engine's text lookup, so the engine's messages speak the same language.
    void installEngineLookup() const;

private:
    StringMap m_builtIn;
    StringMap m_overlay;
};

// The program's one table.
StringTable& strings();
// The text of `id` as a widget text (UTF-8 decoded); "" when missing.
QString loadString(int id);
// The text of `id` with "%1", "%2" ... replaced by the arguments, in one pass (a "%1" inside an argument
// stays as it is).
std::string formatString(int id, std::initializer_list<std::string> args);

} // namespace searchtool
