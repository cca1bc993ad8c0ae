/*
 * Follows a typed search text through its preparation: file and environment macros, white space,
 * HTML entities and binary blocks are tested one by one, then together through PrepareSearchItem.
 * That call rewrites the item's fields and, where a pattern is needed, stores a compiled one in
 * m_pPattern; a null pattern with success means a literal search. Parse errors come back in the
 * PatternState that the PrepareContext points to, so the state has to live through the call. The
 * context also carries callbacks for effects outside the item.
 */
#include "searchtool/engine/run/ItemPrep.h"

#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/pattern/SearchPattern.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace searchtool;

namespace {

// Every hit of a prepared pattern item in a text (non-overlapping, left to right).
std::vector<std::string> hitsOf(CSearchItem& item, const std::string& text)
{
    std::vector<std::string> out;
    // A literal item has no compiled pattern and so yields no hits here.
    CSearchPattern* p = item.m_pPattern.get();
    if (!p)
        return out;
    std::int64_t w = 0;
    const std::int64_t n = static_cast<std::int64_t>(text.size());
    while (w < n) {
        // The result is the end of the hit counted from the pointer passed in, or negative when
        // there is none. For "x12 y3 x4" the first call returns 3 and the next, starting at 3,
        // returns 6, which brings w to 9, the end of the text.
        std::int64_t end = p->FindNext(text.data() + w, n - w, true, w, nullptr, nullptr);
        if (end < 0)
            break;
        std::string hit;
        p->GetMatchedText(hit);
        out.push_back(hit);
        // Moving on by at least one byte keeps an empty match from repeating forever at the same
        // place.
        w += std::max<std::int64_t>(end, 1);
    }
    return out;
}

} // namespace

TEST(ItemPrep, FileMacrosExpandOnceLeftToRight)
{
    struct Case
    {
        // Macro names match in either case. A path without a folder part turns %%QVPATH%% into
        // nothing, and an unfinished macro stays as typed.
        std::string text, path, expected;
    } cases[] = {
        {"%%QVPATH%%%%QVFILE%%.bak", "/a/b.txt", "/a/b.txt.bak"},
        {"x%%qvfile%%y", "/a/b.txt", "xb.txty"},
        {"no macros", "/a/b.txt", "no macros"},
        // A name that itself holds a macro is not expanded again.
        {"%%QVFILE%%", "/d/%%QVPATH%%", "%%QVPATH%%"},
        {"%%QVPATH%%", "relative", ""},
        {"%%QVPA", "/a/b", "%%QVPA"},
    };
    for (const Case& c : cases) {
        std::string t = c.text;
        ExpandFileMacros(t, c.path);
        EXPECT_EQ(t, c.expected) << c.text;
    }
}

TEST(ItemPrep, EnvironmentMacros)
{
    ::setenv("QVTEST_TEMP", "C:\\Temp", 1);
    ::setenv("QVTEST_SELF", "%%ENVVAR=QVTEST_TEMP%%", 1);
    ::unsetenv("QVTEST_UNSET");
    struct Case
    {
        std::string text;
        // When set, the characters of the value that are special in patterns are escaped, so the
        // backslash in C:\Temp is doubled.
        bool escape;
        std::string expected;
    } cases[] = {
        {"%%ENVVAR=QVTEST_TEMP%%", false, "C:\\Temp"},
        {"%%envvar=QVTEST_TEMP%%", true, "C:\\\\Temp"},
        {"a%%ENVVAR=QVTEST_UNSET%%b", false, "ab"},
        {"a%%ENVVAR=QVTEST_TEMP", false, "aQVTEST_TEMP"}, // unclosed: the macro goes, the rest stays
        {"%%ENVVAR=QVTEST_SELF%%", false, "%%ENVVAR=QVTEST_TEMP%%"}, // a value is not scanned again
    };
    // ExpandEnvVars takes a pointer to the set of characters to escape; a null pointer inserts the
    // value as it is.
    const std::string_view set = kPatternSpecials;
    for (const Case& c : cases) {
        std::string t = c.text;
        ExpandEnvVars(t, c.escape ? &set : nullptr);
        EXPECT_EQ(t, c.expected) << c.text;
    }
    std::string big(20000, 'x');
    ::setenv("QVTEST_BIG", big.c_str(), 1);
    std::string t = "%%ENVVAR=QVTEST_BIG%%";
    ExpandEnvVars(t, nullptr);
    // An inserted value is cut at 10240 bytes, so only part of the 20000 arrives.
    EXPECT_EQ(t.size(), 10240u);
}

TEST(ItemPrep, WhitespacePattern)
{
    struct Case
    {
        std::string text;
        // Counts runs, not characters: the tab and space after "a" in the third case are one run,
        // the space before "c" the second.
        int runs;
        std::string expected;
    } cases[] = {
        {"a  b", 1, "a+[ \\t]b"},
        {"a *b", 1, "a+[ \\t]\\*b"},
        {"a\t b c", 2, "a+[ \\t]b+[ \\t]c"},
        {"ab*", 0, "ab*"}, // no white space: unchanged, specials not escaped
    };
    for (const Case& c : cases) {
        std::string t = c.text;
        // The white space characters are passed as typed, with \t as two characters, and go
        // unchanged into the set in the pattern.
        EXPECT_EQ(BuildWhitespacePattern(t, " \\t"), c.runs) << c.text;
        EXPECT_EQ(t, c.expected) << c.text;
    }
}

TEST(ItemPrep, HtmlEntities)
{
    const HtmlEntity* table = HtmlEntityTable();
    int count = 0;
    // The table ends with an entry whose entity is null; the count must match the constant that
    // goes with it.
    while (table[count].entity)
        ++count;
    EXPECT_EQ(count, kHtmlEntityCount);

    std::string t = "x&amp;y&#65;z&65;";
    HtmlDecode(t, false);
    // The numeric form handled here has no "#": "&65;" becomes "A", while "&#65;" is left alone.
    EXPECT_EQ(t, "x&y&#65;zA");
    t = "&brkbar;&215;&lt&gt;&nosuch;";
    HtmlDecode(t, false);
    // Names and numbers decode to single bytes. An entity without its semicolon and an unknown
    // name stay as they are.
    EXPECT_EQ(t, "\xA6\xD7&lt>&nosuch;");
    t = "&eacute;&#;&233;";
    HtmlDecode(t, true);
    // With the flag set, the same character comes out as two UTF-8 bytes, from its name as well as
    // from its number.
    EXPECT_EQ(t, "\xC3\xA9&#;\xC3\xA9");

    std::string e = "a<b&c\xA6";
    // Returns the number of characters replaced: "<", "&" and the byte 0xA6. That byte is written
    // as "brvbar", although "brkbar" decodes to it too.
    EXPECT_EQ(EncodeHtmlEntities(e, false), 3);
    EXPECT_EQ(e, "a&lt;b&amp;c&brvbar;");
    std::string p = "a<b";
    // The pattern accepts other entities in the place of "<" as well, so "a&gt;b" also fits it.
    // HtmlMatchEquals then decodes each hit and compares it with the typed text.
    EXPECT_EQ(BuildEntityPattern(p, false), 1);
    EXPECT_EQ(p, "a&+1-6[0-9a-zA-Z];b");

    EXPECT_TRUE(HtmlMatchEquals("a&lt;b", "a<b", true, false));
    EXPECT_FALSE(HtmlMatchEquals("a&gt;b", "a<b", true, false));
    EXPECT_TRUE(HtmlMatchEquals("A&lt;B", "a<b", false, false));
    EXPECT_FALSE(HtmlMatchEquals("A&lt;B", "a<b", true, false));
}

TEST(ItemPrep, PreparedItemsFindWhatTheUserMeant)
{
    ::setenv("QVTEST_TEMP", "C:\\Temp", 1);
    struct Case
    {
        std::string search;
        // In the first case the macro's value lands inside a pattern, so its backslash must be
        // escaped: "C:\Temp" is found and "C:Temp" is not. In the HTML cases only the entity form
        // is a hit, not a bare "<".
        int regex, ws, html, cs;
        std::string text;
        std::vector<std::string> hits;
    } cases[] = {
        {"%%ENVVAR=QVTEST_TEMP%%", 1, 0, 0, 1, "C:Temp C:\\Temp", {"C:\\Temp"}},
        {"a  b", 0, 1, 0, 1, "ab a b a \t b a *b", {"a b", "a \t b"}},
        {"a<b", 0, 0, 1, 1, "a<b a&lt;b a&gt;b", {"a&lt;b"}},
        {"A<B", 0, 0, 1, 0, "a&lt;b", {"a&lt;b"}},
        {"x+[0-9]", 1, 0, 0, 1, "x12 y3 x4", {"x12", "x4"}},
    };
    for (const Case& c : cases) {
        CSearchItem item;
        item.m_strSearch = c.search;
        item.m_bRegExpr = c.regex;
        item.m_bIgnoreWhitespace = c.ws;
        item.m_strWhitespaceChars = " \\t";
        item.m_bHtmlMode = c.html;
        item.m_bCaseSensitive = c.cs;
        PatternState st;
        // Case sensitivity is set on the item and on the state, and the two must agree.
        st.caseSensitive = c.cs != 0;
        PrepareContext ctx;
        ctx.state = &st;
        ctx.utf8 = 0;
        ASSERT_TRUE(PrepareSearchItem(item, ctx)) << c.search << ": " << st.PatternParseError;
        ASSERT_TRUE(item.m_pPattern) << c.search;
        std::vector<std::string> got = hitsOf(item, c.text);
        if (c.html) {
            // The block search keeps only hits whose entities decode to the typed text.
            std::erase_if(got, [&](const std::string& h) {
                return !HtmlMatchEquals(h, item.m_strTypedSearch, c.cs != 0, false);
            });
        }
        EXPECT_EQ(got, c.hits) << c.search;
    }
}

TEST(ItemPrep, LiteralItemsStayLiteral)
{
    // HTML mode without a table character, and ignore white space without white space: the typed text.
    for (int html = 0; html < 2; ++html) {
        CSearchItem item;
        item.m_strSearch = "a+b";
        item.m_strReplace = "r%";
        item.m_bHtmlMode = html;
        // Exactly one of the two modes is on in each pass.
        item.m_bIgnoreWhitespace = 1 - html;
        PatternState st;
        PrepareContext ctx;
        ctx.state = &st;
        ctx.utf8 = 0;
        ASSERT_TRUE(PrepareSearchItem(item, ctx));
        EXPECT_FALSE(item.m_pPattern);
        EXPECT_EQ(item.m_bRegExpr, 0);
        EXPECT_EQ(item.m_strSearch, "a+b");
        // The "%" in the replacement is not escaped either, since no pattern is involved.
        EXPECT_EQ(item.m_strReplace, "r%");
    }
}

TEST(ItemPrep, BinaryBlocksAndSpecialOperations)
{
    const std::string appendBlock =
        "This search string will not be used\r\nThe replace block will be appended to the file.";
    const std::string prependBlock =
        "This search string will not be used\r\nThe replace block will be added at the top of the file.";
    struct Case
    {
        std::string block;
        int regex;
        // A hitBox of -1 means the callback was never called, as in the three special operations.
        int append, prepend, columns, hitBox;
        // A backslash and a decimal number stand for one byte, so \65 is "A". The length 3 is
        // given explicitly because the text ends in a zero byte, which would otherwise be lost.
        std::string search;
    } cases[] = {
        {appendBlock, 1, 1, 0, 0, -1, appendBlock},
        {prependBlock, 1, 0, 1, 0, -1, prependBlock},
        {"%%qvformat%%=72", 0, 0, 0, 72, -1, "%%qvformat%%=72"},
        {"a\\65\\0", 0, 0, 0, 0, 1, std::string("aA\0", 3)},
    };
    for (const Case& c : cases) {
        CSearchItem item;
        // The marker in the visible fields tells the preparation to take the text from the binary
        // blocks instead.
        item.m_strSearch = BinaryModeMarker();
        item.m_strBinarySearch = c.block;
        item.m_strReplace = BinaryModeMarker();
        item.m_strBinaryReplace = "\\t";
        item.m_bRegExpr = c.regex;
        item.m_bAppend = 1; // always recomputed
        PatternState st;
        PrepareContext ctx;
        ctx.state = &st;
        int hitBox = -1;
        ctx.setHitBox = [&](int b) { hitBox = b; };
        PrepareSearchItem(item, ctx);
        EXPECT_EQ(item.m_bAppend, c.append) << c.block;
        EXPECT_EQ(item.m_bPrepend, c.prepend) << c.block;
        EXPECT_EQ(item.m_nReformatColumns, c.columns) << c.block;
        EXPECT_EQ(hitBox, c.hitBox) << c.block;
        EXPECT_EQ(item.m_strSearch, c.search) << c.block;
        if (!item.m_bRegExpr) {
            EXPECT_EQ(item.m_strReplace, "\t");
        }
    }
}

TEST(ItemPrep, PatternErrorIsReportedOnce)
{
    std::vector<std::string> shown;
    // The handler is shared by the whole process and refers to a local vector, so it is removed
    // again before the test ends.
    setMessageHandler([&](const std::string& t) { shown.push_back(t); });
    // Both passes fail on the unclosed set and keep the error text in the state, but only the
    // first, which is not quiet, shows a message. That makes one message in total.
    for (int quiet = 0; quiet < 2; ++quiet) {
        CSearchItem item;
        item.m_strSearch = "[abc";
        item.m_bRegExpr = 1;
        PatternState st;
        PrepareContext ctx;
        ctx.state = &st;
        ctx.quietMode = quiet != 0;
        int cleared = 0;
        ctx.clearFileListCache = [&] { ++cleared; };
        EXPECT_FALSE(PrepareSearchItem(item, ctx));
        EXPECT_FALSE(item.m_pPattern);
        EXPECT_FALSE(st.PatternParseError.empty());
        // A failed preparation clears the file list cache once, quiet or not.
        EXPECT_EQ(cleared, 1);
    }
    setMessageHandler(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Error parsing: ", 0), 0u);
    EXPECT_LE(shown[0].size(), 80u);
}
