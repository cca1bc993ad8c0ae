#pragma once
// Item preparation: turns a search/replace item as the user typed it into what the block search needs,
// plus the file macros, environment macros and HTML-entity routines that preparation and the run use.
//
// After PrepareSearchItem() an item is either a literal search (no compiled pattern) or carries a compiled
// CSearchPattern. Binary-mode blocks are resolved, the two "add the replace block" blocks and the reformat
// directive become the item's special operations, environment macros are expanded (escaped inside patterns
// so their values stay literal), and ignore-white-space and HTML-mode searches become patterns.
//
// Macros:
//   %%QVPATH%%          the current file's folder, ending with "/"        (file macros, per file)
//   %%QVFILE%%          the current file's name without its folder
//   %%ENVVAR=NAME%%     the value of the environment variable NAME        (at preparation)
// Names are found without regard to case; the value of a macro is never scanned again, so a file name or a
// variable that itself holds "%%QVFILE%%" comes out as written. File macros are expanded in replacement
// text only (a literal item's replace text, a pattern's own literal pieces), never in text taken from a file.
//
// HTML entities: a table of 104 entries (character, entity text) in a fixed order; "&" then a decimal
// number and ";" (no "#") is the character of that number. In a UTF-8 locale a table character is the UTF-8
// form of its Latin-1 code point.
//
//   searchtool::PatternState st;
//   searchtool::PrepareContext ctx{&st};
//   item.m_strSearch = "a<b"; item.m_bHtmlMode = 1;
//   if (searchtool::PrepareSearchItem(item, ctx)) ... // item now holds a pattern matching "a&lt;b"
#include "searchtool/engine/pattern/PatternCompiler.h"
#include "searchtool/engine/records/SearchItem.h"

#include <functional>
#include <string>
#include <string_view>

namespace searchtool {

// The characters that have a meaning in a pattern; escaped where typed text must stay literal.
inline constexpr std::string_view kPatternSpecials = "\\+*?[]()!|-$^";
// The characters that have a meaning in a replacement.
inline constexpr std::string_view kReplacementSpecials = "\\%<>";

// What preparation needs from the run around it.
struct PrepareContext
{
    PatternState* state = nullptr; // case flag already set from the item; receives PatternParseError
    bool quietMode = false;        // no "Error parsing" box
    // The results list's hit box: 1 for a binary block search (hits drawn boxed), 0 for a text search.
    std::function<void(int hitBox)> setHitBox;
    // Called when a compile error makes the file-list cache stale.
    std::function<void()> clearFileListCache;
    // Whether entity characters are UTF-8 (default: the locale's character set).
    int utf8 = -1; // -1 ask the locale, 0 single-byte, 1 UTF-8
};

// Prepares the item in place. True when it is ready; false on a pattern error (then the error was shown
// unless quiet, state->PatternParseError holds it and the item has no pattern).
bool PrepareSearchItem(CSearchItem& item, PrepareContext& ctx);

// Replaces %%QVPATH%% and %%QVFILE%% of `text` with the parts of `filePath`, in one pass.
void ExpandFileMacros(std::string& text, std::string_view filePath);
// Replaces each %%ENVVAR=NAME%%; with `escapeSet` a backslash goes before each of its characters in a value.
// An unclosed %%ENVVAR= is removed. Values are cut at 10,240 bytes; an undefined variable gives "".
void ExpandEnvVars(std::string& text, const std::string_view* escapeSet);
// Escapes the pattern specials and turns every run of the (escape-coded) white-space characters into one
// class that takes one or more of them. Returns the number of runs; 0 leaves `text` unchanged.
int BuildWhitespacePattern(std::string& text, std::string_view whitespaceChars);

// The entity table: {character bytes, entity text}, in table order.
struct HtmlEntity
{
    unsigned char character;
    const char* entity;
};
const HtmlEntity* HtmlEntityTable(); // ended by {0, nullptr}
inline constexpr int kHtmlEntityCount = 104;

// Decodes the entity at the front of `t` (which begins with "&"): the character's bytes, or "" when `t`
// does not begin with a known entity. On success the entity is removed from `t`.
std::string HtmlDecodeEntity(std::string& t, bool utf8);
std::string HtmlDecodeEntity(std::string& t);
// Decodes every entity of the text in place.
void HtmlDecode(std::string& text, bool utf8);
void HtmlDecode(std::string& text);
// Replaces each table character by a pattern taking any entity; returns how many were replaced.
int BuildEntityPattern(std::string& text, bool utf8);
// Replaces each table character by its (first) entity text; returns how many were replaced.
int EncodeHtmlEntities(std::string& text, bool utf8);
// Whether `matched`, its entities decoded, equals the typed text (case-blind by the one rule unless
// case sensitive).
bool HtmlMatchEquals(std::string_view matched, std::string_view typed, bool caseSensitive, bool utf8);

// Whether the locale's character set is UTF-8.
bool LocaleIsUtf8();

} // namespace searchtool
