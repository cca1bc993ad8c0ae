/*
 * Checks search-and-replace over text in memory, at two levels. A single item must first go
 * through PrepareForApply, which rewrites the item and takes the pattern state that is then handed
 * to ApplyToText. ApplyScriptItems takes a whole list of unprepared items and sees to the
 * preparation itself. Both change the text in place and return the number of replacements.
 */
#include "searchtool/engine/run/ApplyScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace searchtool;

namespace {

CSearchItem pair(const std::string& search, const std::string& replace, int caseSensitive = 1,
                 int regExpr = 0, int wholeWord = 0)
{
    CSearchItem item;
    item.m_strSearch = search;
    item.m_strReplace = replace;
    item.m_bCaseSensitive = caseSensitive;
    item.m_bRegExpr = regExpr;
    item.m_bWholeWord = wholeWord;
    return item;
}

} // namespace

TEST(ApplyScript, OnePairOverATextReplacesEveryMatchOnce)
{
    ::setenv("QVAPPLY_DIR", "C:\\data", 1);
    // Whitespace between a and b may differ in kind and length but must be there: in the test text
    // a, blank, tab, blank, b matches, while ab does not, so the count is 1.
    CSearchItem ws = pair("a b", "[a b]");
    ws.m_bIgnoreWhitespace = 1;
    // The marker in both text fields sends preparation to the binary fields, where the escapes are
    // still spelled out as backslash sequences; they end up as the bytes CR LF and LF.
    CSearchItem binary = pair(BinaryModeMarker(), BinaryModeMarker());
    binary.m_strBinarySearch = "\\r\\n";
    binary.m_strBinaryReplace = "\\n";
    struct Case
    {
        const char* what;
        CSearchItem item;
        std::string text, expected;
        int count;
    };
    const Case cases[] = {
        {"literal, with case", pair("cat", "dog"), "cat Cat concat", "dog Cat condog", 2},
        {"literal, case-blind", pair("cat", "dog", 0), "cat Cat", "dog dog", 2},
        {"whole word", pair("cat", "dog", 0, 0, 1), "cat concat cat_x (CAT)", "dog concat cat_x (dog)", 2},
        // A failed partial match restarts one byte after where it began.
        {"restart after a partial match", pair("aab", "X"), "aaab", "aX", 1},
        {"replacement is not scanned again", pair("a", "aa"), "aba", "aabaa", 2},
        {"no match leaves the text", pair("zzz", "y"), "abc", "abc", 0},
        {"empty search text", pair("", "y"), "abc", "abc", 0},
        {"binary blocks with escapes", binary, "one\r\ntwo\r\n", "one\ntwo\n", 2},
        {"pattern with a group", pair("+[0-9]", "(%1)", 1, 1), "a12b3", "a(12)b(3)", 2},
        {"ignore whitespace", ws, "xa \t bx ab", "x[a b]x ab", 1},
        {"environment macro, literal", pair("%%ENVVAR=QVAPPLY_DIR%%", "D:"), "C:\\data\\x", "D:\\x", 1},
        // In a pattern the macro's value is escaped, so its backslash stays a backslash.
        {"environment macro, pattern", pair("%%ENVVAR=QVAPPLY_DIR%%", "D:", 1, 1), "C:\\data\\x", "D:\\x", 1},
    };
    for (const Case& c : cases) {
        // Preparation changes the item, so each row works on a copy and starts with a fresh
        // pattern state.
        CSearchItem item = c.item;
        PatternState st;
        bool isBinary = false;
        std::string error;
        ASSERT_TRUE(PrepareForApply(item, st, isBinary, error)) << c.what << ": " << error;
        std::string text = c.text;
        EXPECT_EQ(ApplyToText(item, text, st), c.count) << c.what;
        EXPECT_EQ(text, c.expected) << c.what;
    }
    ::unsetenv("QVAPPLY_DIR");
}

TEST(ApplyScript, PreparationRecognisesTheSpecialBlocksAndReportsBadPatterns)
{
    PatternState st;
    // Starts as true so that the check after the append block proves that preparation clears it.
    bool isBinary = true;
    std::string error;
    CSearchItem append = pair(BinaryModeMarker(), "tail");
    append.m_strBinarySearch =
        "This search string will not be used\r\nThe replace block will be appended to the file.";
    append.m_bRegExpr = 1;
    ASSERT_TRUE(PrepareForApply(append, st, isBinary, error));
    EXPECT_EQ(append.m_bAppend, 1);
    EXPECT_EQ(append.m_bRegExpr, 0);
    EXPECT_FALSE(isBinary);

    CSearchItem format = pair(BinaryModeMarker(), "");
    format.m_strBinarySearch = "%%QVFORMAT%%=72";
    ASSERT_TRUE(PrepareForApply(format, st, isBinary, error));
    EXPECT_EQ(format.m_nReformatColumns, 72);

    CSearchItem block = pair(BinaryModeMarker(), "");
    // The escape names byte 0x41, so the marker in m_strSearch gives way to the decoded A.
    block.m_strBinarySearch = "\\0x41";
    ASSERT_TRUE(PrepareForApply(block, st, isBinary, error));
    EXPECT_TRUE(isBinary);
    EXPECT_EQ(block.m_strSearch, "A");

    CSearchItem bad = pair("[abc", "x", 1, 1);
    EXPECT_FALSE(PrepareForApply(bad, st, isBinary, error));
    EXPECT_EQ(error.rfind("Error parsing: ", 0), 0u) << error;
    EXPECT_EQ(bad.m_pPattern, nullptr);
}

TEST(ApplyScript, AScriptsPairsRunInOrderAndBadPairsAreSkipped)
{
    const std::vector<CSearchItem> items = {pair("a", "b"), pair("[x", "y", 1, 1), pair("b", "c")};
    // The result is the sum over the pairs: 2 replacements turn abba into bbbb, the next pair adds
    // none, and the last makes 4, giving 6.
    std::string text = "abba";
    // a -> b, then b -> c: every a and b ends as c; the pair that does not compile is left out.
    EXPECT_EQ(ApplyScriptItems(items, text, PatternState{}), 6);
    EXPECT_EQ(text, "cccc");
    // The script's own items are untouched by the preparation.
    EXPECT_EQ(items[0].m_strSearch, "a");

    std::string untouched = "nothing to see";
    EXPECT_EQ(ApplyScriptItems({pair("zz", "y"), pair("+[0-9]", "#", 1, 1)}, untouched, PatternState{}), 0);
    EXPECT_EQ(untouched, "nothing to see");

    // A pattern that can match nothing still ends, and keeps every byte.
    std::string text2 = "bab";
    // The set may repeat zero times, so the pattern also matches the empty text before a b. Only
    // the survival of both b's is checked, not the count or where the hyphens land.
    ApplyScriptItems({pair("*[a]", "-", 1, 1)}, text2, PatternState{});
    EXPECT_NE(text2.find('b'), std::string::npos);
    EXPECT_EQ(std::count(text2.begin(), text2.end(), 'b'), 2);
}
