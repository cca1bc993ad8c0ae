#pragma once
// The URL store and the link queue of a test database.
//
// The URL store numbers every URL text a table refers to: UpdateLongURLTable turns a text into the
// LongNumber of its LongURL row (adding the row the first time) and a number back into its text.
// The link queue is SiteTable, one row per link occurrence (page, reference, target), which is the
// reports' site map and the engine's work list at once: GetNextURLToTest walks the rows still to test.
//
// Guarantees:
//   - A text is stored once and found again exactly (letter case included; an http URL's scheme
//     and host are lower-cased first, the #name part kept apart in URLName). Looking a text up,
//     or a number up, marks the row as used in this run.
//   - Outside text never ends the program or the run: a URL longer than the store holds
//     (1,275 characters without its #name part, 255 for the #name part) is stored cut to fit,
//     without a box, and the caller is told (`cut`), so it can give the URL its own result. Titles,
//     reference texts and types are cut to their columns with "...".
//   - Every value from outside reaches SQL only as a bound parameter.
//   - A text lookup uses an index on the first URL part (made once per connection when the file
//     lacks it), so the cost per URL stays flat however many the test holds: about 0.1 ms to
//     number a text, 0.2 ms to queue a link and 0.16 ms to take one back and mark it done, alike
//     at 10,000 and 100,000 URLs (bench/testdb_store, release build).
//   - Failures follow the test database convention: one critical box, the database closed, false.
//     URL texts in boxes have their passwords masked.
//
// The routines use the run recordsets of OpenAllTables (TestDatabase.h).
//
//   std::string url = "HTTP://WWW.Example.test/Dir/Page.htm#Top";
//   long number = -1;
//   linktest::UpdateLongURLTable(url, number);   // url == "http://www.example.test/Dir/Page.htm#Top"
//
//   linktest::SiteEntry e;
//   e.PageURL = " "; e.PageTitle = "This is a starting URL"; e.ReferenceType = "start";
//   e.ReferenceURL = e.FullRefURL = "http://www.example.test/";
//   linktest::NewSiteEntry(e);                   // queued; LeftCount + 1
//   linktest::SiteEntry next;
//   linktest::GetNextURLToTest(next);            // next.RecNumber == 0 once the queue is empty
#include "platform/dao/Value.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace linktest {

// What the store holds of one text: five parts without the #name part, and the #name part.
constexpr std::size_t kURLPartLength = 255;
constexpr std::size_t kURLParts = 5;
constexpr std::size_t kMaxStoredURLLength = kURLPartLength * kURLParts; // 1,275
constexpr std::size_t kMaxStoredNameLength = 255;

using URLParts = std::array<std::string, kURLParts>;

// One SiteTable row in memory, with both URLs as text.
struct SiteEntry
{
    long RecNumber = 0;        // 0 for a new entry; 0 from GetNextURLToTest: the queue is empty
    std::string PageURL;       // " " for a start URL
    std::string PageTitle;     // stored cut to 253
    std::string ReferenceType; // stored cut to 40
    std::string ReferenceURL;  // stored cut to 253
    std::string FullRefURL;
    bool FromBase = false;
    std::int32_t RefCount = 0;
    bool Tested = false;
    bool DoTest = false;
};

// number -1: finds or adds `url` (normalised in place by NormalizeURLCase) and gives its number.
// Any other number: gives its stored text in `url` and marks the row used; a number without a row
// is the store's logic-error box and false. `cut`, when given, is set to whether the text was too
// long and was stored (and left in `url`) cut to fit.
bool UpdateLongURLTable(std::string& url, long& number, bool* cut = nullptr);

// Adds a link occurrence to the queue, or counts it on its existing row; changes runCounters().
bool NewSiteEntry(SiteEntry& entry);
// Adds a row from the entry (the table gives its RecNumber; the entry's is not changed).
bool InsertIntoSiteTable(SiteEntry& entry);
// Writes the entry back to the row with its RecNumber; no such row is a consistency failure.
bool UpdateSiteTable(SiteEntry& entry);
// The next queued row (DoTest set), or RecNumber 0 when none is left. Rows queued while the
// selection is open are met after its last row, by the next selection.
bool GetNextURLToTest(SiteEntry& entry);

// Cuts `text` into parts of 255 characters. False when it is longer than 1,275: the parts then
// hold its first 1,275 characters.
bool SplitURL(std::string_view text, URLParts& parts);
// An http URL the parser accepts with its scheme and host in lower case; any other text unchanged.
std::string NormalizeURLCase(std::string_view url);
// For an accepted http URL with a name anchor: the text before the "#" and "#" + name; else the
// whole text and an empty name.
void SplitFragment(std::string_view url, std::string& base, std::string& name);
// True when the store keeps `url` whole (no cut).
bool URLFitsStore(std::string_view url);

// A condition on one text column with its bound value: "[Field] = ?" or "[Field] like ?".
struct MatchCondition
{
    std::string sql;
    dao::Value param;
};
// The comparison for a stored text: the text without trailing blanks (a leading blank is part of
// it); empty: "= ''"; with any of the special characters (WildcardSpecialChars) or a "?": like,
// with "?" in their places; else "=". Rows so selected still need an exact comparison.
MatchCondition TextMatchClause(std::string_view field, std::string_view text);
// `text` with * ; " ' | = # [ ] each replaced by "?"; the length is kept.
std::string WildcardSpecialChars(std::string_view text);
// A text over `width` characters becomes its first width - 3 characters and "..."; others unchanged.
// Characters are counted as the database counts them (UTF-8 characters).
std::string ShortenText(std::string_view text, int width);
// Trims `text` of blanks in place and gives the part before the first ";" (the whole when none).
std::string MediaTypeOnly(std::string& text);

// A URL with the password of its user information shown as "***" ("http://me:***@host/"), for
// boxes, reports and logs. Texts without user information are unchanged.
std::string MaskURLCredentials(std::string_view url);

// The first `chars` characters of `text` (UTF-8 characters as the database counts them).
std::string_view FirstCharacters(std::string_view text, std::size_t chars);
std::size_t CharacterCount(std::string_view text);

} // namespace linktest
