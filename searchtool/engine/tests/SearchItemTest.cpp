/*
 * Checks the search item on its own: its starting values, what copying and moving do to its
 * contents, the header it formats for a run, and the default expression for a number of items.
 * Pattern ownership is tested without real patterns: the addresses of two static bytes take their
 * place, and a deleter counts its calls. The header test changes the locale, time zone and text
 * lookup of the whole process and resets them before it ends.
 */
#include "searchtool/engine/records/SearchItem.h"

#include "platform/locale/Locale.h"
#include "searchtool/engine/base/EngineText.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace searchtool;

namespace {

int g_freed = 0;
// Used only for their addresses, which must never be read as patterns.
char g_patternA, g_patternB;

// Only counts. The storage is static, so deleting it would be an error.
void countingDeleter(CSearchPattern*)
{
    ++g_freed;
}

SearchPatternPtr fakePattern(char& storage)
{
    return SearchPatternPtr(reinterpret_cast<CSearchPattern*>(&storage), &countingDeleter);
}

} // namespace

TEST(SearchItem, NewItemFlagsAndBlocks)
{
    const CSearchItem item;
    EXPECT_EQ(item.m_bCaseSensitive, 1);
    // One sum checks that they are all zero, though a failure does not tell which one is not.
    EXPECT_EQ(item.m_bWholeWord + item.m_bRegExpr + item.m_bAppend + item.m_bPrepend +
                  item.m_nReformatColumns + item.m_bIgnoreWhitespace + item.m_bHtmlMode,
              0);
    EXPECT_EQ(item.m_nFileHits + item.m_nFileReplacements + item.m_nRunHits + item.m_nRunReplacements +
                  item.m_nFilesWithHits,
              0);
    EXPECT_EQ(item.m_strWhitespaceChars, " \\t\\r\\n");
    // The escapes are stored undecoded: one space and three times two characters make 7.
    EXPECT_EQ(item.m_strWhitespaceChars.size(), 7u);
    EXPECT_EQ(item.m_pPattern, nullptr);
    EXPECT_EQ(BinaryModeMarker(), "Binary mode -->>");

    CSearchItem binary;
    binary.m_strSearch = BinaryModeMarker();
    // The length is needed because the data starts with a NUL, at which a plain literal would
    // already end.
    binary.m_strBinarySearch = std::string("\x00\x01zip\x00", 6);
    CSearchItem copy = binary;
    EXPECT_EQ(copy.m_strBinarySearch.size(), 6u); // NUL bytes are kept
    EXPECT_EQ(copy.m_strBinarySearch, binary.m_strBinarySearch);
}

TEST(SearchItem, ThePatternHasOneOwner)
{
    g_freed = 0;
    {
        CSearchItem a;
        a.m_strSearch = "x";
        a.m_nRunHits = 4;
        a.m_pPattern = fakePattern(g_patternA);
        CSearchItem b(a);
        EXPECT_EQ(b.m_pPattern, nullptr);
        EXPECT_EQ(b.m_nRunHits, 4);
        CSearchItem c;
        c.m_pPattern = fakePattern(g_patternB);
        c = a; // drops c's own pattern, takes none of a's
        // The one freed so far is g_patternB, which c held before the assignment.
        EXPECT_EQ(g_freed, 1);
        EXPECT_EQ(c.m_pPattern, nullptr);
        EXPECT_EQ(c.m_strSearch, "x");
        CSearchItem moved(std::move(a));
        EXPECT_NE(moved.m_pPattern, nullptr);
    }
    // The moved-to item frees g_patternA once at the end of the block. A third call would mean
    // that two items owned it.
    EXPECT_EQ(g_freed, 2);
}

TEST(SearchItem, RunHeader)
{
    loc::setLocale("en_US");
    // The expected times are fixed text, so the zone must be fixed too; tzset makes the C library
    // read the variable again.
    setenv("TZ", "UTC", 1);
    tzset();
    files::FileTime now = 0;
    files::calendarToFileTime({2026, 12, 21, 14, 5, 9, 0}, now);

    struct Case
    {
        std::function<void(CSearchItem&)> setup;
        bool subdirs, zip;
        const char* expected;
    };
    // Without flags the header ends in a blank line, otherwise in the list of flags. The second
    // item is case sensitive by default, and its HTML mode does not appear in the list.
    const Case cases[] = {
        {[](CSearchItem& i) {
             i.m_strSearch = "needle";
             i.m_strReplace = "pin";
             i.m_bCaseSensitive = 0;
         },
         false, false,
         "12/21/2026 2:05:09 PM\r\nSearch String: needle\r\nReplace String: pin\r\nPath: /data/\r\n"
         "File Mask: *.txt\r\n\r\n"},
        {[](CSearchItem& i) {
             i.m_strSearch = BinaryModeMarker();
             i.m_strBinarySearch = "\\x00\\x01";
             i.m_strReplace = BinaryModeMarker();
             i.m_strBinaryReplace = "AB";
             i.m_bWholeWord = i.m_bRegExpr = i.m_bIgnoreWhitespace = i.m_bHtmlMode = 1;
         },
         true, true,
         "12/21/2026 2:05:09 PM\r\nSearch String: \\x00\\x01\r\nReplace String: AB\r\nPath: /data/\r\n"
         "File Mask: *.txt\r\nSearch Subdirectories, Search ZIP Files, Case Sensitive, Whole Word Match, "
         "Regular Expression, Ignore Whitespace\r\n"},
    };
    for (const auto& c : cases) {
        CSearchItem item;
        c.setup(item);
        // Existing text shows that the header is appended and does not replace what is there.
        std::string out = "before\r\n";
        item.FormatHeader(out, "/data/", "*.txt", c.subdirs, c.zip, now);
        EXPECT_EQ(out, std::string("before\r\n") + c.expected);
    }

    // A language's command strings carry a tool-tip after "\n": only the name is shown.
    setTextLookup([](int id) -> std::optional<std::string> {
        if (id == 32790)
            return std::string("Unterordner\nUnterordner durchsuchen");
        return std::nullopt;
    });
    CSearchItem item;
    item.m_bCaseSensitive = 0;
    std::string out;
    item.FormatHeader(out, "/", "*", true, false, now);
    setTextLookup(nullptr);
    // "Unterordner" has 11 characters and the line break 2, hence the last 13.
    EXPECT_EQ(out.substr(out.size() - 13), "Unterordner\r\n");
    unsetenv("TZ");
    tzset();
    loc::setLocale("");
}

TEST(SearchItem, DefaultExpression)
{
    // Counts of zero and below leave the string untouched.
    const std::pair<long, const char*> cases[] = {
        {1, "E1"}, {2, "E1 OR E2"}, {3, "E1 OR E2 OR E3"}, {0, "kept"}, {-4, "kept"}};
    for (const auto& [n, expected] : cases) {
        std::string e = "kept";
        BuildDefaultExpression(e, n);
        EXPECT_EQ(e, expected) << n;
    }
}
