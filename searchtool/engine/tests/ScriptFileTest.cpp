/*
 * Exercises script files from both ends: the tests build a script as text, bytes or fields, save
 * or load it through ScriptFile, and compare the items, paths, options and chained names that come
 * out. The fixture gives each test a folder of its own, the program options that its scripts point
 * at, and a list that collects the engine's messages. Failures are judged by return values, by
 * what stayed empty and by those messages. The list grows through a test, so a test that counts
 * messages again must clear it first or count on from the earlier ones.
 */
#include "searchtool/engine/records/ScriptFile.h"

#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/records/FileSelectExpr.h"

#include "WalkTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {

using walktest::readAll;
using walktest::writeFile;

class ScriptFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The running test's name is part of the folder, so tests do not see each other's files.
        // The closing "/" lets tests append file names directly.
        dir = fs::current_path().string() + "/scripts-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // Leftovers of an earlier run must go, because some tests check that a file was not
        // created. TearDown leaves the folder in place, so its files can still be looked at after
        // a failure.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The handler captures the fixture itself, so it must not stay installed once the test is
        // over.
        setMessageHandler([this](const std::string& text) { messages.push_back(text); });
        programOptions.ApplyLoadRules();
    }
    // Puts an empty handler in place, so that no later message reaches the messages list of a
    // destroyed fixture.
    void TearDown() override { setMessageHandler({}); }

    // Loads `bytes` as a script file into a fresh script.
    ScriptFile load(const std::string& bytes, const CSearchItem* defaultItem = nullptr)
    {
        // Each call overwrites the same in.qvs. That does no harm to scripts loaded earlier, which
        // are compared from memory.
        const std::string name = dir + "in.qvs";
        writeFile(name, bytes);
        ScriptFile script(&programOptions);
        // The result is dropped on purpose of the callers: they look at the returned script and at
        // messages, so damaged input goes through here as well.
        script.LoadScript(defaultItem, name);
        return script;
    }

    std::string dir;
    std::vector<std::string> messages;
    CSearchOptions programOptions;
};

// Sets the two texts only. The flags stay as in a new item, which is case sensitive with the other
// search flags off.
CSearchItem makeItem(const std::string& search, const std::string& replace)
{
    CSearchItem item;
    item.m_strSearch = search;
    item.m_strReplace = replace;
    return item;
}

// Compares the texts, comments and flags that a script file carries. Hit counters and the
// remaining fields are not compared, so a new saved field has to be added here to be covered by
// the round trips.
void expectSameItem(const CSearchItem& a, const CSearchItem& b)
{
    EXPECT_EQ(a.m_strSearch, b.m_strSearch);
    EXPECT_EQ(a.m_strReplace, b.m_strReplace);
    EXPECT_EQ(a.m_strBinarySearch, b.m_strBinarySearch);
    EXPECT_EQ(a.m_strBinaryReplace, b.m_strBinaryReplace);
    EXPECT_EQ(a.m_strSearchComment, b.m_strSearchComment);
    EXPECT_EQ(a.m_strReplaceComment, b.m_strReplaceComment);
    EXPECT_EQ(a.m_bCaseSensitive, b.m_bCaseSensitive);
    EXPECT_EQ(a.m_bRegExpr, b.m_bRegExpr);
    EXPECT_EQ(a.m_bWholeWord, b.m_bWholeWord);
    EXPECT_EQ(a.m_bIgnoreWhitespace, b.m_bIgnoreWhitespace);
    EXPECT_EQ(a.m_bHtmlMode, b.m_bHtmlMode);
}

} // namespace

TEST_F(ScriptFileTest, SavedScriptReadsBackTheSame)
{
    // The chained file has to exist, since loading leaves out chained names that lead nowhere.
    const std::string chained = dir + "next.qvs";
    writeFile(chained, "x\r\n");

    ScriptFile script(&programOptions);
    script.m_settings.m_strDescription = "Fix the headers\r\nof every page";
    script.m_settings.m_strExpression = "E1 AND (E2 OR E3)";
    // Must be cleared before GetOptions is called: a script that uses the program's options
    // returns null there.
    script.m_settings.m_bUseProgramOptions = 0;
    CSearchOptions* own = script.m_settings.GetOptions();
    ASSERT_NE(own, nullptr);
    own->m_strBeforeHit = "<<";
    own->m_nPromptFlag = 2;
    own->m_bSearchSubdir = 1;
    own->m_nMinSizeFilter = 10;

    // The replacement ends in a line break of its own. It has to survive next to the break that
    // the format puts before the following header, so the reader may strip only one of the two.
    CSearchItem plain = makeItem("two\r\nlines", "three\r\nlines\r\n");
    plain.m_strSearchComment = "first comment";
    // The comment follows the "]" of the header. A leading space, a "/" and a second "]" check
    // that flags end at the first "]" and that the rest is taken as it stands.
    plain.m_strReplaceComment = " with / and ] in it";
    CSearchItem regex = makeItem("a[0-9]+\\n", "\\0!");
    regex.m_bRegExpr = 1;
    regex.m_bCaseSensitive = 0;
    // In a binary item the visible texts hold just the marker, and the real content is in the
    // m_strBinary fields. The file gets the content under a "/b" header.
    CSearchItem binary = makeItem(BinaryModeMarker(), BinaryModeMarker());
    binary.m_strBinarySearch = "\\x00\\x01";
    binary.m_strBinaryReplace = "\\r\\n";
    CSearchItem empty = makeItem("", "");
    script.m_items = {plain, regex, binary, empty};
    // Folders and masks alternate, so six entries make three pairs. The second pair joins a folder
    // with a dot to a mask without one, the case where the split point is unclear.
    script.m_paths = {"/data/web/", "*.htm;*.html", "/data/my.dir/", "README", "/srv/", "*.*"};
    script.m_chainedScripts = {chained};

    const std::string name = dir + "round.qvs";
    ASSERT_TRUE(script.SaveScript(name));
    EXPECT_EQ(script.m_strFileName, name);
    const std::string text = readAll(name);
    // rfind with position 0 can match only at the start of the text, so this is a "starts with"
    // check. It also fixes the order: title, description, expression.
    EXPECT_EQ(text.rfind("[Script for Tolvane]\r\nFix the headers\r\nof every page\r\n[Expression]\r\n", 0),
              0u);
    EXPECT_NE(text.find("[Search /b]\r\n\\x00\\x01\r\n"), std::string::npos)
        << "a binary item writes its block";
    EXPECT_NE(text.find("[Replace /b]\r\n\\r\\n\r\n"), std::string::npos);
    // "i" stands for not case sensitive and "x" for regular expression. The backslash and the "n"
    // are written as two characters, not as a line break.
    EXPECT_NE(text.find("[Search /ix]\r\na[0-9]+\\n\r\n"), std::string::npos);
    // The folder with a dot would split the mask off wrongly, so the writer puts a ";" between them.
    EXPECT_NE(text.find("[Path]\r\n/data/my.dir/;README\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Path]\r\n/data/web/*.htm;*.html\r\n"), std::string::npos);
    EXPECT_NE(text.find("[End of Tolvane Script]\r\n" + chained + "\r\n"), std::string::npos);

    ScriptFile back(&programOptions);
    ASSERT_TRUE(back.LoadScript(nullptr, name));
    // messages.front() is evaluated only when the check fails, and then the list has an entry, so
    // the empty list is never accessed.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(back.m_strFileName, name);
    EXPECT_EQ(back.m_settings.m_strDescription, script.m_settings.m_strDescription);
    EXPECT_EQ(back.m_settings.m_strExpression, script.m_settings.m_strExpression);
    ASSERT_EQ(back.m_items.size(), script.m_items.size());
    for (size_t i = 0; i < script.m_items.size(); ++i) {
        // Adds the item's index to failures reported inside expectSameItem, which would otherwise
        // not say which item differs.
        SCOPED_TRACE(i);
        expectSameItem(back.m_items[i], script.m_items[i]);
    }
    EXPECT_EQ(back.m_paths, script.m_paths);
    EXPECT_EQ(back.m_chainedScripts, script.m_chainedScripts);
    EXPECT_EQ(back.m_settings.m_bUseProgramOptions, 0);
    // The saved script set only m_bSearchSubdir in its own options. Loading carries that value
    // over to m_nSearchSubdirs too.
    EXPECT_EQ(back.m_settings.m_nSearchSubdirs, 1);
    CSearchOptions* backOwn = back.m_settings.GetOptions();
    ASSERT_NE(backOwn, nullptr);
    EXPECT_EQ(backOwn->m_strBeforeHit, "<<");
    EXPECT_EQ(backOwn->m_nPromptFlag, 2);
    EXPECT_EQ(backOwn->m_nMinSizeFilter, 10);

    // Saving what was read gives the same bytes.
    const std::string again = dir + "again.qvs";
    // Catches losses that the field comparisons above do not cover, as long as they change what is
    // written.
    ASSERT_TRUE(back.SaveScript(again));
    EXPECT_EQ(readAll(again), text);
}

TEST_F(ScriptFileTest, EveryFlagLetterRoundTrips)
{
    // The header is followed by the flag values it must produce. Case sensitivity is the odd one
    // out: it is on without a letter and "i" turns it off, while the other letters turn their flag
    // on.
    struct Case
    {
        const char* header;
        int caseSensitive, regExpr, wholeWord, ignoreWhitespace, html;
    };
    // In "[Search /ixwht]" the "i" takes case sensitivity from 1 to 0 and the other four letters
    // set their flags, giving 0, 1, 1, 1, 1. The last case shows that upper and lower case and the
    // order of the letters make no difference.
    const Case cases[] = {
        {"[Search]", 1, 0, 0, 0, 0},        {"[Search /i]", 0, 0, 0, 0, 0},   {"[Search /x]", 1, 1, 0, 0, 0},
        {"[Search /w]", 1, 0, 1, 0, 0},     {"[Search /h]", 1, 0, 0, 1, 0},   {"[Search /t]", 1, 0, 0, 0, 1},
        {"[Search /ixwht]", 0, 1, 1, 1, 1}, {"[search /XWI]", 0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // "note" stands directly behind the "]", so it becomes the comment of the header. The
        // search text starts on the next line.
        ScriptFile s = load(std::string("[Script for Tolvane]\r\n") + c.header +
                            "note\r\nfind\r\n[Replace]\r\nput\r\n[End of Tolvane Script]\r\n");
        ASSERT_EQ(s.m_items.size(), 1u);
        const CSearchItem& item = s.m_items[0];
        EXPECT_EQ(item.m_bCaseSensitive, c.caseSensitive);
        EXPECT_EQ(item.m_bRegExpr, c.regExpr);
        EXPECT_EQ(item.m_bWholeWord, c.wholeWord);
        EXPECT_EQ(item.m_bIgnoreWhitespace, c.ignoreWhitespace);
        EXPECT_EQ(item.m_bHtmlMode, c.html);
        EXPECT_EQ(item.m_strSearchComment, "note");

        // Written and read again, the flags stay.
        ASSERT_TRUE(s.SaveScript(dir + "flags.qvs"));
        // Items are compared rather than bytes, because the header need not be written with the
        // same letter case or order as it was read.
        ScriptFile back(&programOptions);
        back.LoadScript(nullptr, dir + "flags.qvs");
        ASSERT_EQ(back.m_items.size(), 1u);
        expectSameItem(back.m_items[0], item);
    }

    // The replace header's letters act on the pending item too.
    ScriptFile s = load("[Script for Tolvane]\r\n[Search]\r\nfind\r\n[Replace /iw]c\r\nput\r\n"
                        "[End of Tolvane Script]\r\n");
    // Neither flag stood in the search header. One item with both changed shows that the replace
    // header completes the pending item instead of starting another.
    ASSERT_EQ(s.m_items.size(), 1u);
    EXPECT_EQ(s.m_items[0].m_bCaseSensitive, 0);
    EXPECT_EQ(s.m_items[0].m_bWholeWord, 1);
    EXPECT_EQ(s.m_items[0].m_strReplaceComment, "c");
}

// Builds the binary form by hand: a leading number, the item count, then for each item four
// counted strings and three flags, and at the end the number of path strings and the strings
// themselves.
TEST_F(ScriptFileTest, BinaryFormReads)
{
    std::string bytes;
    // Writes the lowest byte first whatever the machine's byte order: 2600 is 0x0A28 and becomes
    // 28 0A 00 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += char((v >> (8 * i)) & 0xFF);
    };
    // A two-byte length, low byte first, comes before the characters. No terminator is needed, so
    // a string may hold NUL bytes.
    auto counted = [&](const std::string& s) {
        bytes += char(s.size() & 0xFF);
        bytes += char((s.size() >> 8) & 0xFF);
        bytes += s;
    };
    u32(2600);
    u32(2);
    // The strings come in the order search, replacement, binary search, and a fourth that both
    // items leave empty.
    counted("alpha");
    counted("beta");
    counted("");
    counted("");
    u32(1); // regular expression
    u32(0); // not case sensitive
    u32(1); // whole word
    counted(BinaryModeMarker());
    // The explicit length keeps the NUL and the "y". Built from the literal alone, the string
    // would end after "x".
    counted(std::string("x\0y", 3));
    counted("\\x00");
    counted("");
    // The second item reverses the flags of the first: no regular expression, case sensitive, no
    // whole word. A mix-up between the middle flag and its neighbours would show.
    u32(0);
    u32(1);
    u32(0);
    // Counts strings, not pairs: two folders with a mask each.
    u32(4);
    counted("/data/");
    counted("*.txt");
    counted("/srv/");
    counted("*.*");

    ScriptFile s = load(bytes);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(s.m_items.size(), 2u);
    EXPECT_EQ(s.m_items[0].m_strSearch, "alpha");
    EXPECT_EQ(s.m_items[0].m_strReplace, "beta");
    EXPECT_EQ(s.m_items[0].m_bRegExpr, 1);
    EXPECT_EQ(s.m_items[0].m_bCaseSensitive, 0);
    EXPECT_EQ(s.m_items[0].m_bWholeWord, 1);
    // This form has no field for whitespace handling, so the value of a new item stays.
    EXPECT_EQ(s.m_items[0].m_bIgnoreWhitespace, 0);
    EXPECT_EQ(s.m_items[1].m_strSearch, BinaryModeMarker());
    EXPECT_EQ(s.m_items[1].m_strReplace, std::string("x\0y", 3));
    EXPECT_EQ(s.m_items[1].m_strBinarySearch, "\\x00");
    EXPECT_EQ(s.m_items[1].m_bCaseSensitive, 1);
    EXPECT_EQ((std::vector<std::string>{"/data/", "*.txt", "/srv/", "*.*"}), s.m_paths);
    EXPECT_TRUE(s.m_settings.m_strExpression.empty());
    EXPECT_TRUE(s.m_chainedScripts.empty());

    // Damaged forms: every one is refused as a whole, with the read message.
    std::string tooLong = bytes.substr(0, 8);
    tooLong += "\x00\x80"; // 32,768
    tooLong += std::string(40000, 'a');
    const std::string damaged[] = {
        bytes.substr(0, 8),                // the items are missing
        bytes.substr(0, bytes.size() - 1), // the last string is cut short
        bytes.substr(0, 12) + "\xff\xff",  // a length past the end
        tooLong,
    };
    for (const std::string& d : damaged) {
        // Without this, the count of one below would include the messages of the earlier damaged
        // forms.
        messages.clear();
        ScriptFile bad = load(d);
        EXPECT_TRUE(bad.m_items.empty());
        EXPECT_TRUE(bad.m_paths.empty());
        // A script takes a file's name only once the file has been read, so a refused file leaves
        // the name empty.
        EXPECT_TRUE(bad.m_strFileName.empty());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("Cannot read script file\n", 0), 0u);
    }
}

TEST_F(ScriptFileTest, PlainLinesFallback)
{
    // Plain lines have no headers and so no flags. The items made from them take their flags from
    // this default item.
    CSearchItem defaults;
    defaults.m_bRegExpr = 1;
    defaults.m_bCaseSensitive = 0;
    // Lines are taken in pairs, and blank lines are skipped only where a search line is expected.
    // After "one" and "uno" two blank lines are passed over; "two" takes the blank line behind it
    // as its replacement; "three" is the last line and gets an empty one.
    ScriptFile s = load("one\r\nuno\r\n\r\n\r\ntwo\r\n\r\nthree", &defaults);
    ASSERT_EQ(s.m_items.size(), 3u);
    EXPECT_EQ(s.m_items[0].m_strSearch, "one");
    EXPECT_EQ(s.m_items[0].m_strReplace, "uno");
    EXPECT_EQ(s.m_items[1].m_strSearch, "two");
    EXPECT_EQ(s.m_items[1].m_strReplace, "") << "the line after a search line is its replacement, even empty";
    EXPECT_EQ(s.m_items[2].m_strSearch, "three");
    EXPECT_EQ(s.m_items[2].m_strReplace, "");
    for (const CSearchItem& item : s.m_items) {
        EXPECT_EQ(item.m_bRegExpr, 1);
        EXPECT_EQ(item.m_bCaseSensitive, 0);
    }

    // A text-form file that yields neither items nor paths is read as plain lines as well.
    ScriptFile t = load("[Script for Tolvane]\r\nhello\r\n");
    ASSERT_EQ(t.m_items.size(), 1u);
    EXPECT_EQ(t.m_items[0].m_strSearch, "[Script for Tolvane]");
    EXPECT_EQ(t.m_items[0].m_strReplace, "hello");

    // Empty and very short files give an empty script; a missing one a message.
    EXPECT_TRUE(load("").m_items.empty());
    // Two characters are too few for a plain line: "three" above makes an item, "ab" makes none,
    // and no message is given.
    EXPECT_TRUE(load("ab").m_items.empty());
    EXPECT_TRUE(messages.empty());
    ScriptFile missing(&programOptions);
    EXPECT_FALSE(missing.LoadScript(nullptr, dir + "missing.qvs"));
    ASSERT_EQ(messages.size(), 1u);
    // The file name follows the text after a line break, and exactly one message is given for one
    // failed load.
    EXPECT_EQ(messages[0], "Cannot read script file\n" + dir + "missing.qvs");
    EXPECT_TRUE(missing.m_strFileName.empty());
}

TEST_F(ScriptFileTest, HeadersCountOnlyAtLineStarts)
{
    // Headers in the middle of a line are text. "\\[Path]" is text as well, because its line
    // starts with the backslash, which stays in the item. If the end line inside the replacement
    // counted, the path section behind it would be lost.
    ScriptFile s = load("[Script for Tolvane]\r\n"
                        "[Search]\r\n"
                        "find [Path] and [Search] here\r\n"
                        "\\[Path]\r\n"
                        "[Replace]\r\n"
                        "x [End of Tolvane Script]\r\n"
                        "[Path]\r\n/data/*.txt\r\n"
                        "[End of Tolvane Script]\r\n");
    ASSERT_EQ(s.m_items.size(), 1u);
    EXPECT_EQ(s.m_items[0].m_strSearch, "find [Path] and [Search] here\r\n\\[Path]");
    EXPECT_EQ(s.m_items[0].m_strReplace, "x [End of Tolvane Script]");
    // The path line is split behind its last "/": the folder keeps the slash and the rest is the
    // mask.
    EXPECT_EQ((std::vector<std::string>{"/data/", "*.txt"}), s.m_paths);

    // "[Searching" is no header, "[Search ..." is.
    ScriptFile t = load("[Script for Tolvane]\r\n[Search /w]\r\n[Searching]\r\n[Replace]\r\n\r\n"
                        "[End of Tolvane Script]\r\n");
    ASSERT_EQ(t.m_items.size(), 1u);
    EXPECT_EQ(t.m_items[0].m_strSearch, "[Searching]");
}

TEST_F(ScriptFileTest, OverLongItemsReadWhole)
{
    // Each line carries its own number, so a block that is lost, doubled or swapped changes the
    // text. Adding "end" leaves the last line without a break.
    std::string big;
    for (int i = 0; big.size() < 100000; ++i)
        big += "line " + std::to_string(i) + "\r\n";
    big += "end";
    ScriptFile script(&programOptions);
    // The long text stands once as search and once as replacement, so both kinds of section are
    // read at that length.
    script.m_items = {makeItem(big, "short"), makeItem("short", big)};
    script.m_paths = {"/data/", "*.txt"};
    ASSERT_TRUE(script.SaveScript(dir + "big.qvs"));
    ScriptFile back(&programOptions);
    back.LoadScript(nullptr, dir + "big.qvs");
    ASSERT_EQ(back.m_items.size(), 2u);
    EXPECT_EQ(back.m_items[0].m_strSearch, big);
    EXPECT_EQ(back.m_items[1].m_strReplace, big);
    EXPECT_EQ(back.m_paths, script.m_paths);
}

TEST_F(ScriptFileTest, BrokenStructure)
{
    // Holds the search texts that must survive, in order, and the number of folder and mask pairs.
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> searches;
        size_t pathPairs;
    };
    const std::string head = "[Script for Tolvane]\r\n";
    const Case cases[] = {
        {"replace without search is ignored",
         head + "[Replace]\r\nlost\r\n[Search]\r\na\r\n[Replace]\r\nb\r\n[End of Tolvane Script]\r\n",
         {"a"},
         0},
        {"search without replace is kept",
         head + "[Search]\r\na\r\n[Search]\r\nb\r\n[Replace]\r\nc\r\n[End of Tolvane Script]\r\n",
         {"a", "b"},
         0},
        {"no end line loses the last section",
         head + "[Search]\r\na\r\n[Replace]\r\nb\r\n[Path]\r\n/d/*.c\r\n[Path]\r\n/e/*.c\r\n",
         {"a"},
         1},
        {"no end line loses the last item",
         head + "[Search]\r\na\r\n[Replace]\r\nb\r\n[Search]\r\nc\r\n[Replace]\r\nd\r\n",
         {"a"},
         0},
        {"misspelt end line loses the paths too",
         head + "[Search]\r\na\r\n[Replace]\r\nb\r\n[Path]\r\n/d/*.c\r\n[Path]\r\n/e/*.c\r\n[End of Tolvane "
                "Scrip]\r\n",
         {"a"},
         0},
        {"unknown brackets inside texts stay",
         head + "[Search]\r\n[abc]\r\n[Replace]\r\n[x\r\n[End of Tolvane Script]\r\n",
         {"[abc]"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFile s = load(c.text);
        // Comparing whole lists checks number and order in one step and prints both lists on
        // failure.
        std::vector<std::string> searches;
        for (const CSearchItem& item : s.m_items)
            searches.push_back(item.m_strSearch);
        EXPECT_EQ(searches, c.searches);
        // m_paths stores folder and mask as separate entries, hence twice the number of pairs.
        EXPECT_EQ(s.m_paths.size(), 2 * c.pathPairs);
    }
}

TEST_F(ScriptFileTest, PathSectionsAndChainedScripts)
{
    const std::string exists = dir + "second.qvs";
    writeFile(exists, "x");
    // A folder counts as an existing chained entry just like a file, which the expected list below
    // relies on.
    fs::create_directories(dir + "folder");
    ScriptFile s = load("[Script for Tolvane]\r\n"
                        "[Path]\r\n/data/*.htm\r\n"
                        "[Path]\r\n/other/\r\n" // ends with "/": the previous mask again
                        "[Path]\r\n/third/a.b;c.d\r\n"
                        "[End of Tolvane Script]\r\n" +
                        exists + "\r\n" + dir + "nothing.qvs\r\n\r\n" + dir + "folder\n" + exists);
    // "/other/" has no mask and takes "*.htm" from the section before it. "a.b;c.d" remains one
    // entry, because the ";" there separates masks and not folder and mask.
    EXPECT_EQ((std::vector<std::string>{"/data/", "*.htm", "/other/", "*.htm", "/third/", "a.b;c.d"}),
              s.m_paths);
    // The missing name and the blank line are dropped, and the repeated name is kept twice. A bare
    // "\n" ends a name as well, and the last name needs no line break.
    EXPECT_EQ((std::vector<std::string>{exists, dir + "folder", exists}), s.m_chainedScripts);
    EXPECT_TRUE(s.m_items.empty());
}

TEST_F(ScriptFileTest, DescriptionExpressionAndOptions)
{
    // Two items, so E1 and E2 are the only variables that an expression may use.
    const std::string items = "[Search]\r\na\r\n[Replace]\r\nb\r\n[Search]\r\nc\r\n[Replace]\r\nd\r\n"
                              "[End of Tolvane Script]\r\n";
    const std::string head = "[Script for Tolvane]\r\n";

    // A one-character description is not read; the default expression is dropped.
    ScriptFile a = load(head + "x\r\n[Expression]\r\nE1 OR E2\r\n" + items);
    EXPECT_EQ(a.m_settings.m_strDescription, "");
    // "E1 OR E2" is what BuildDefaultExpression gives for two items, so an empty expression stands
    // for the same thing.
    EXPECT_EQ(a.m_settings.m_strExpression, "");
    EXPECT_TRUE(messages.empty());

    // A variable above the item count, or a malformed expression: a message, the expression dropped,
    // the rest of the script stays.
    ScriptFile b = load(head + "[Expression]\r\nE1 AND E3\r\n" + items);
    EXPECT_EQ(b.m_settings.m_strExpression, "");
    EXPECT_EQ(b.m_items.size(), 2u);
    ASSERT_EQ(messages.size(), 1u);
    // The number in the message is that of the variable out of range: E3 with two items.
    EXPECT_EQ(messages[0], CExprNode::VariableErrorText(3));
    messages.clear();
    ScriptFile c = load(head + "[Expression]\r\n(E1 AND E2\r\n" + items);
    EXPECT_EQ(c.m_settings.m_strExpression, "");
    // Only the count is checked here, so the wording for a malformed expression is left open.
    EXPECT_EQ(messages.size(), 1u);
    messages.clear();

    // Options without any known line leave the script on the program's options; an expression after
    // the options is not read.
    ScriptFile d = load(head + "[Options]\r\nNothing=1\r\n[Expression]\r\nE2\r\n" + items);
    EXPECT_EQ(d.m_settings.m_bUseProgramOptions, 1);
    EXPECT_EQ(d.m_settings.GetOptions(), nullptr);
    EXPECT_EQ(d.m_settings.m_strExpression, "");
    EXPECT_EQ(d.m_items.size(), 2u);

    // Loading drops the previous own options.
    ScriptFile e(&programOptions);
    e.m_settings.m_bUseProgramOptions = 0;
    ASSERT_NE(e.m_settings.GetOptions(), nullptr);
    e.LoadScript(nullptr, "");
    EXPECT_EQ(e.m_settings.GetOptions(), nullptr);
}

TEST_F(ScriptFileTest, SubfolderOnlyOptions)
{
    ScriptFile s(&programOptions);
    s.m_items = {makeItem("a", "b")};
    // With this flag the script writes its subfolder setting although it has no own options.
    s.m_settings.m_bSubfolderOnly = true;
    s.m_settings.m_nSearchSubdirs = 1;
    const std::string text = s.FormatScript();
    // The next header follows directly on the one option line, so the check also fails if further
    // options are written.
    EXPECT_NE(text.find("[Options]\r\nSearch_subdir=1\r\n[Search]"), std::string::npos) << text;

    writeFile(dir + "fav.qvs", text);
    ScriptFile back(&programOptions);
    back.LoadScript(nullptr, dir + "fav.qvs");
    EXPECT_EQ(back.m_settings.m_nSearchSubdirs, 1);
    // A single known option line is enough to give the loaded script own options, unlike the
    // unknown line in the test before.
    ASSERT_NE(back.m_settings.GetOptions(), nullptr);
    EXPECT_EQ(back.m_settings.GetOptions()->m_bSearchSubdir, 1);
}

TEST_F(ScriptFileTest, SavingAnEmptyScriptIsRefused)
{
    ScriptFile s(&programOptions);
    EXPECT_FALSE(s.SaveScript(dir + "empty.qvs"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot save empty script file.");
    EXPECT_FALSE(fs::exists(dir + "empty.qvs"));

    s.m_items = {makeItem("a", "b")};
    // The folders do not exist, so writing fails even though the script now has an item. The list
    // was not cleared, so the second message brings the count to two.
    EXPECT_FALSE(s.SaveScript(dir + "no/such/folder.qvs"));
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(ScriptFileTest, CharacterConversion)
{
    ScriptFile s(&programOptions);
    // The same description gives false here and true once the items are set, so it is not enough
    // without items.
    s.m_settings.m_strDescription = "character CONVERSION for test";
    EXPECT_FALSE(s.IsCharacterConversion()) << "no items";
    CSearchItem ab = makeItem("a", "b");
    CSearchItem bc = makeItem("b", "c");
    CSearchItem tab = makeItem("\\t", "_");
    tab.m_bRegExpr = 1; // escapes are decoded for regular expressions
    // Only the binary blocks are filled. The empty replacement block turns the character into a
    // NUL byte instead of removing it.
    CSearchItem zero;
    zero.m_strBinarySearch = "\\122"; // z
    zero.m_strBinaryReplace = "";     // becomes 0
    s.m_items = {ab, bc, tab, zero};
    EXPECT_TRUE(s.IsCharacterConversion());

    writeFile(dir + "in.txt", "abc\tz!");
    std::string out;
    // The callback gets a pointer and a length because converted data may contain NUL bytes, as it
    // does here.
    ASSERT_TRUE(s.ConvertFileCharacters(dir + "in.txt", [&](const char* data, size_t len) {
        out.append(data, len);
        return true;
    }));
    // Each input character is converted once: "a" becomes "b" and is not taken on to "c" by the
    // second item. "b" becomes "c", the tab "_", "z" a NUL, while "c" and "!" have no item and
    // stay. The length of 6 keeps the NUL in the expected string.
    EXPECT_EQ(out, std::string("bcc_\0!", 6));

    // Large inputs pass through in blocks.
    std::string large(70000, 'a');
    writeFile(dir + "large.txt", large);
    // The callback appends, so the output of the small file has to go first.
    out.clear();
    ASSERT_TRUE(s.ConvertFileCharacters(dir + "large.txt", [&](const char* data, size_t len) {
        out.append(data, len);
        return true;
    }));
    EXPECT_EQ(out, std::string(70000, 'b'));

    // The missing file is reported before there is any data to hand on, so the empty callback is
    // not called.
    EXPECT_FALSE(s.ConvertFileCharacters(dir + "missing.txt", {}));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ScriptFileTest, PathScript)
{
    fs::create_directories(dir + "work");
    fs::create_directories(dir + "tree");
    writeFile(dir + "tree/a.txt", "a");
    const std::string written = WritePathScript(
        dir + "work/", {dir + "tree", dir + "tree/a.txt", dir + "gone", dir + "tree/\nx", dir + "tree/"});
    // Stops the test on failure, since the name returned here is the file read next.
    ASSERT_EQ(written, dir + "work/EXPLORER.QVS");
    EXPECT_EQ(readAll(written), "[Script for Tolvane]\r\n[Path]\r\n" + dir + "tree/*.*\r\n[Path]\r\n" + dir +
                                    "tree/a.txt\r\n[Path]\r\n" + dir +
                                    "tree/*.*\r\n[End of Tolvane Script]\r\n");
    ScriptFile s(&programOptions);
    s.LoadScript(nullptr, written);
    EXPECT_EQ((std::vector<std::string>{dir + "tree/", "*.*", dir + "tree/", "a.txt", dir + "tree/", "*.*"}),
              s.m_paths);

    std::string error;
    // An empty name signals failure, and the reason goes to the optional third argument, which the
    // call above does without.
    EXPECT_EQ(WritePathScript(dir + "nowhere/", {dir + "tree"}, &error), "");
    EXPECT_FALSE(error.empty());
}

TEST_F(ScriptFileTest, Caption)
{
    // The part behind " - " is replaced, or added if the caption has none. A name without a
    // folder, as in the third check, gives the bare caption.
    EXPECT_EQ(ScriptFile::CaptionFor("Script Editor - /old.qvs", "/new.qvs"), "Script Editor - /new.qvs");
    EXPECT_EQ(ScriptFile::CaptionFor("Script Editor", "/a/b.qvs"), "Script Editor - /a/b.qvs");
    EXPECT_EQ(ScriptFile::CaptionFor("Script Editor", "b.qvs"), "Script Editor");

    int calls = 0;
    ScriptFile s(&programOptions);
    s.m_onCaptionChange = [&](const ScriptFile&) { ++calls; };
    s.m_items = {makeItem("a", "b")};
    s.SaveScript(dir + "c.qvs");
    s.LoadScript(nullptr, dir + "c.qvs");
    // Saving and loading must both report. A lower bound leaves room for further calls within one
    // of them.
    EXPECT_GE(calls, 2);
}

TEST_F(ScriptFileTest, ReloadingFromItsOwnNameKeepsTheName)
{
    // The script in use is read again from its own file name: the name must survive the clearing.
    ScriptFile s(&programOptions);
    s.m_items = {makeItem("a", "b")};
    ASSERT_TRUE(s.SaveScript(dir + "own.qvs"));
    // Emptied so that the single item at the end can come only from the file.
    s.m_items.clear();
    // The member itself is passed, not a copy: a loader that clears the script first and then uses
    // its argument would find the name gone.
    ASSERT_TRUE(s.LoadScript(nullptr, s.m_strFileName));
    EXPECT_EQ(s.m_strFileName, dir + "own.qvs");
    EXPECT_EQ(s.m_items.size(), 1u);
}
