/*
 * Checks how CSearchOptions fills, saves and restores its settings through a registry store and
 * through script text, with the defaults and limits applied on loading. The text written by Save
 * is also the yardstick: records are compared by their script texts, and fields left out of that
 * text, such as the font and the script loop, get their own assertions. The fixture gives a test
 * its own registry file and a fixed locale, on which the script dates depend. Text lookup and
 * message handler are shared hooks, so a test that installs one removes it again.
 */
#include "searchtool/engine/records/SearchOptions.h"

#include "platform/files/FileTimes.h"
#include "platform/files/TempNames.h"
#include "platform/locale/Locale.h"
#include "searchtool/engine/base/EngineText.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace searchtool;

namespace {

// Search_subdir, Max Display Chars and UNIX RegExp are stored under Flags; colours, hit marks,
// filters and the font are stored under Options.
const std::string kOptions = std::string(kProgramRegistryKey) + "\\Options";
const std::string kFlags = std::string(kProgramRegistryKey) + "\\Flags";

files::FileTime localTime(int y, int mo, int d, int h, int mi, int s)
{
    files::FileTime t = 0;
    files::calendarToFileTime({y, mo, d, h, mi, s, 0}, t);
    return t;
}

// Every field that the script store carries, as its line.
std::string scriptForm(const CSearchOptions& o)
{
    std::string s;
    o.Save(s);
    return s;
}

// Gives a non-default value to each field that appears in the script text, so a field lost in a
// round trip makes the texts differ. The numbers also stay within the limits applied on loading,
// for example 20 saved items of at most 50, because a clamped value would not come back unchanged.
CSearchOptions changedRecord()
{
    CSearchOptions o;
    o.m_strBeforeHit = "[[";
    o.m_strAfterHit = "]]";
    o.m_strOutputFile = "/out/results.txt";
    o.m_strDefaultViewer = "/usr/bin/less";
    o.m_nStringColor = 0x123456;
    // Uses all 32 bits, so it comes back only if the colour is written unsigned, as 4294967295 and
    // not -1.
    o.m_nFileColor = 0xFFFFFFFF;
    o.m_nPromptFlag = 2;
    o.m_bDisplayFileStats = 0;
    o.m_bShowFilesWithoutHits = 1;
    o.m_bShowFiles = 0;
    o.m_bDisplayReplaceString = 1;
    o.m_bOneHit = 1;
    // Script text keeps the date but not the time. Reading it back gives the minimum 0:00:00 and
    // the maximum 23:59:59, so other times would not survive the script round trip.
    o.m_nMinDateFilter = localTime(1999, 12, 31, 0, 0, 0);
    o.m_nMaxDateFilter = localTime(2026, 2, 28, 23, 59, 59);
    o.m_nMinSizeFilter = 1;
    // Larger than 4294967295, so a size cut to 32 bits would be noticed.
    o.m_nMaxSizeFilter = 5'000'000'000LL;
    o.m_nSkipFilesMask = SkipHidden | SkipSystem | SkipArchive;
    o.m_nMaxItemsSaved = 20;
    o.m_bWriteToBackupDir = 1;
    o.m_bKeepFileTimeStamp = 1;
    o.m_font = {-16, 0, 0, 0, 700, 1, 0, 1, 2, 0, 0, 3, 49, "DejaVu Sans Mono"};
    o.m_nNumDetailEntries = 9;
    o.m_nMaxRegExpr = 1000;
    o.m_nMaxDisplayChars = 2048;
    o.m_strUnzipDir = "/var/tmp/unzip";
    o.m_bSearchSubdir = 1;
    o.m_bCacheFileList = 0;
    o.m_nScriptLoop = 1;
    o.m_strBackupPath = "/backups";
    o.m_bAppendToOutputFile = 1;
    o.m_bUnixRegExp = 1;
    return o;
}

class SearchOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fixes the month/day/year order that the script tests rely on, as in 12/31/1999.
        loc::setLocale("en_US");
        // TMPDIR has to be set. The file is then deleted, since an earlier run may have left one
        // of the same name and the tests count on starting without stored values.
        path = std::string(std::getenv("TMPDIR")) + "/opt-" + std::to_string(++counter) + ".reg";
        ::unlink(path.c_str());
    }
    void TearDown() override { loc::setLocale(""); }
    registry::Store store() { return registry::Store(path, "HKEY_CURRENT_USER"); }
    std::string path;
    // Static because the test framework builds a new fixture object for each test; an ordinary
    // member would start at 0 again and repeat the file name.
    static inline int counter = 0;
};

} // namespace

// The constructor and an empty registry give different defaults: a new record has empty hit marks
// and an expression limit of 300, while Load fills in "<", ">" and 32767.
TEST_F(SearchOptionsTest, ANewRecordAndAFreshRegistry)
{
    const CSearchOptions o;
    EXPECT_EQ(scriptForm(o),
              "Search_subdir=0\r\nPrompt_flag=0\r\nMax Display Chars=512\r\nOutput_File=\r\n"
              "String Color=255\r\nShow_Files=1\r\nMax Items Saved=5\r\nFile Color=16711680\r\n"
              "Backup Path=\r\nNum Detail Entries=5\r\nDefault Viewer=\r\nBefore Hit=\r\n"
              "After Hit=\r\nMax Reg Expr=300\r\nWrite to Backup Dir=0\r\nUnzip Dir=\r\n"
              "Show Files Without Hits=0\r\nDisplay Replace String=0\r\nDisplay File Stats=1\r\n"
              "Min Size Filter=0\r\nMax Size Filter=0\r\nMin Date Filter=\r\nMax Date Filter=\r\n"
              "Skip Files Mask=0\r\nKeep file time stamp=0\r\nOne hit=0\r\nCache File List=1\r\n"
              "Append to output file=0\r\n");
    EXPECT_EQ(o.m_nScriptLoop, 1);
    EXPECT_EQ(o.m_font, LogFont{});

    auto s = store();
    CSearchOptions fresh;
    EXPECT_FALSE(fresh.Load(s));
    EXPECT_EQ(fresh.m_strBeforeHit, "<");
    EXPECT_EQ(fresh.m_strAfterHit, ">");
    EXPECT_EQ(fresh.m_nMaxRegExpr, 32767);
    EXPECT_EQ(fresh.m_strDefaultViewer, "NOTEPAD.EXE");
    EXPECT_EQ(fresh.m_strUnzipDir, files::tempFolder());
    EXPECT_EQ(CSearchOptions::FontText(fresh.m_font), "-13,400,0,0,0,49,Courier,0,0");
    // Sets just the fields that loading is expected to change, so equal texts also prove that the
    // other script fields kept the constructor's values.
    CSearchOptions expected;
    expected.m_strBeforeHit = "<";
    expected.m_strAfterHit = ">";
    expected.m_nMaxRegExpr = 32767;
    expected.m_strDefaultViewer = "NOTEPAD.EXE";
    expected.m_strUnzipDir = files::tempFolder();
    EXPECT_EQ(scriptForm(fresh), scriptForm(expected));

    // The pattern engine's published limit is the default of a missing "Max Reg Expr"; the language's
    // string 2066 is the default font.
    setTextLookup([](int id) -> std::optional<std::string> {
        if (id == 2066)
            return "-12,700,1,0,0,49,Mono,0,0";
        return std::nullopt;
    });
    CSearchOptions published;
    published.Load(s, 400);
    // Removed as soon as Load is done, so that the lookup does not reach later tests.
    setTextLookup(nullptr);
    EXPECT_EQ(published.m_nMaxRegExpr, 400);
    EXPECT_EQ(published.m_font.lfFaceName, "Mono");
    EXPECT_EQ(published.m_font.lfItalic, 1);
}

TEST_F(SearchOptionsTest, RegistryRoundTripKeepsEveryFieldAndItsType)
{
    auto s = store();
    const CSearchOptions saved = changedRecord();
    ASSERT_TRUE(saved.Save(s));
    CSearchOptions back;
    back.m_nScriptLoop = 7; // not a registry value
    back.Load(s);
    EXPECT_EQ(scriptForm(back), scriptForm(saved));
    EXPECT_EQ(back.m_strDefaultViewer, saved.m_strDefaultViewer);
    EXPECT_EQ(back.m_nScriptLoop, 7);
    EXPECT_EQ(back.m_bUnixRegExp, 1);
    EXPECT_EQ(s.dword(kFlags, "UNIX RegExp"), 1u);
    EXPECT_EQ(scriptForm(back).find("UNIX"), std::string::npos); // a program setting, not a script's
    // The font text has no place for width, escapement, orientation and the two precisions, so a
    // loaded font holds 0 there.
    LogFont stored = saved.m_font;
    stored.lfEscapement = stored.lfOrientation = stored.lfWidth = 0;
    stored.lfOutPrecision = stored.lfClipPrecision = 0;
    EXPECT_EQ(back.m_font, stored);

    EXPECT_EQ(s.dword(kFlags, "Search_subdir"), 1u);
    EXPECT_EQ(s.dword(kFlags, "Max Display Chars"), 2048u);
    EXPECT_FALSE(s.dword(kOptions, "Search_subdir"));
    // Colours are stored as decimal strings: 0x123456 is 1193046.
    EXPECT_EQ(s.string(kOptions, "String Color"), "1193046");
    EXPECT_EQ(s.string(kOptions, "File Color"), "4294967295");
    // Sizes are eight bytes, lowest first: 5000000000 is 0x12A05F200. The explicit length is
    // needed because the text begins with a zero byte.
    EXPECT_EQ(s.binary(kOptions, "Max Size Filter"), std::string("\x00\xf2\x05\x2a\x01\x00\x00\x00", 8));
    EXPECT_EQ(s.string(kOptions, "Context Font"), "-16,700,1,0,1,49,DejaVu Sans Mono,2,3");
    EXPECT_FALSE(s.value(kOptions, "Script Loop"));
}

TEST_F(SearchOptionsTest, WrongTypesAndLengthsReadAsMissingAndLimitsAreClamped)
{
    auto s = store();
    // The write has to succeed, or the absent values would give many of the same defaults and the
    // test would prove little.
    ASSERT_TRUE(s.update([](registry::Hive& h) {
        h.set(kOptions, "Max Items Saved", registry::Value::string("20"));
        h.set(kOptions, "String Color", registry::Value::dword(5));
        h.set(kOptions, "Before Hit", registry::Value::dword(1));
        h.set(kOptions, "Min Date Filter", registry::Value::binary(std::string(7, '\1')));
        // Eight characters have the length of a stored size, so here the type alone makes the
        // value count as missing.
        h.set(kOptions, "Max Size Filter", registry::Value::string("12345678"));
        h.set(kOptions, "Num Detail Entries", registry::Value::dword(1000));
        h.set(kOptions, "Max Reg Expr", registry::Value::dword(10));
        h.set(kFlags, "Max Display Chars", registry::Value::dword(0xFFFFFFFF));
        h.set(kOptions, "Context Font", registry::Value::dword(3));
    }));
    CSearchOptions o;
    o.Load(s);
    EXPECT_EQ(o.m_nMaxItemsSaved, 5);
    EXPECT_EQ(o.m_nStringColor, 255u);
    EXPECT_EQ(o.m_strBeforeHit, "<");
    EXPECT_EQ(o.m_nMinDateFilter, 0);
    EXPECT_EQ(o.m_nMaxSizeFilter, 0);
    // 1000 comes down to an upper limit of 50, while the 10 below comes up to a lower limit of 50.
    EXPECT_EQ(o.m_nNumDetailEntries, 50);
    EXPECT_EQ(o.m_nMaxRegExpr, 50);
    EXPECT_EQ(o.m_nMaxDisplayChars, 128); // -1 as a signed value
    EXPECT_EQ(o.m_font.lfFaceName, "Courier");
}

TEST_F(SearchOptionsTest, ScriptRoundTrip)
{
    const CSearchOptions saved = changedRecord();
    // The section behind the options shows where Load stops: at the first line it does not know,
    // with the cursor at its start.
    const std::string lines = scriptForm(saved) + "[Search]\r\nx\r\n";
    EXPECT_NE(lines.find("Min Date Filter=12/31/1999\r\n"), std::string::npos);
    EXPECT_NE(lines.find("Max Size Filter=5000000000\r\n"), std::string::npos);
    EXPECT_EQ(lines.find("Script Loop"), std::string::npos);

    CSearchOptions back;
    back.m_strDefaultViewer = "kept";
    size_t cursor = 0;
    EXPECT_TRUE(back.Load(lines, cursor));
    EXPECT_EQ(lines.substr(cursor), "[Search]\r\nx\r\n");
    EXPECT_EQ(back.m_strDefaultViewer, "kept"); // a script never sets the viewer
    // Save does write the viewer line, so the texts can match only after the viewer is set by
    // hand.
    back.m_strDefaultViewer = saved.m_strDefaultViewer;
    EXPECT_EQ(scriptForm(back), scriptForm(saved));
    EXPECT_EQ(back.m_nMinDateFilter, localTime(1999, 12, 31, 0, 0, 0));
    EXPECT_EQ(back.m_nMaxDateFilter, localTime(2026, 2, 28, 23, 59, 59));
}

// Load goes through its names in a fixed order and takes a line when the name at the cursor fits,
// whatever its case. Once "One hit" is taken, the turn of "Prompt_flag" is over and its line
// stays. An unknown first line therefore blocks everything behind it.
TEST_F(SearchOptionsTest, ScriptLinesAreTakenInListOrderOnly)
{
    struct Case
    {
        const char* text;
        bool moved;
        const char* rest;                            // what the cursor leaves
        std::function<void(CSearchOptions&)> expect; // applied to a new record, must equal the result
    };
    const Case cases[] = {
        {"Prompt_flag=2\r\nOne hit=1\r\n", true, "",
         [](CSearchOptions& o) {
             o.m_nPromptFlag = 2;
             o.m_bOneHit = 1;
         }},
        {"One hit=1\r\nPrompt_flag=2\r\n", true, "Prompt_flag=2\r\n",
         [](CSearchOptions& o) { o.m_bOneHit = 1; }},
        {"ONE HIT=1\r\n", true, "", [](CSearchOptions& o) { o.m_bOneHit = 1; }},
        {"Misspelt=1\r\nOne hit=1\r\n", false, "Misspelt=1\r\nOne hit=1\r\n", [](CSearchOptions&) {}},
        {"Min Date Filter=\r\nMax Date Filter=3/1/2026\r\n", true, "",
         [](CSearchOptions& o) { o.m_nMaxDateFilter = localTime(2026, 3, 1, 23, 59, 59); }},
        {"Max Date Filter=0\r\nOne hit=1\r\n", true, "", [](CSearchOptions& o) { o.m_bOneHit = 1; }},
        {"Max Date Filter=2/30/2026\r\nOne hit=1\r\n", true, "", [](CSearchOptions& o) { o.m_bOneHit = 1; }},
        // An unreadable number is 0 and the cursor steps over one character only.
        {"Search_subdir=\r\nPrompt_flag=x\r\nOne hit=1\r\n", true, "\r\nOne hit=1\r\n",
         [](CSearchOptions& o) { o.m_nMaxDisplayChars = 512; }},
        {"Max Size Filter=-12\r\nSkip Files Mask=2\r\n", true, "",
         [](CSearchOptions& o) {
             // Negative sizes are kept as they are, unlike the counts, which have limits.
             o.m_nMaxSizeFilter = -12;
             o.m_nSkipFilesMask = 2;
         }},
        {"String Color=\r\nFile Color=65280\r\n", true, "",
         [](CSearchOptions& o) { o.m_nFileColor = 65280; }},
        {"Before Hit=<b>\nAfter Hit=</b>\n", true, "",
         [](CSearchOptions& o) {
             // A lone LF ends a line as well as CRLF. Without a line end, as in the next case, the
             // name is passed but the text is not taken.
             o.m_strBeforeHit = "<b>";
             o.m_strAfterHit = "</b>";
         }},
        {"Output_File=no line end", true, "no line end", [](CSearchOptions&) {}},
        {"Max Items Saved=999\r\nScript Loop=-1\r\n", true, "",
         [](CSearchOptions& o) {
             o.m_nMaxItemsSaved = 50;
             o.m_nScriptLoop = -1;
         }},
    };
    // Collects messages over all cases. Only 2/30/2026 may produce one; an empty date or 0 means
    // no date and is silent.
    std::vector<std::string> shown;
    setMessageHandler([&](const std::string& t) { shown.push_back(t); });
    for (const auto& c : cases) {
        CSearchOptions o, expected;
        // Load fills an empty viewer and unzip folder even when it takes no line, so the expected
        // record starts with both.
        expected.m_strDefaultViewer = "NOTEPAD.EXE";
        expected.m_strUnzipDir = files::tempFolder();
        c.expect(expected);
        const std::string text = c.text;
        size_t cursor = 0;
        EXPECT_EQ(o.Load(text, cursor), c.moved) << c.text;
        EXPECT_EQ(text.substr(cursor), c.rest) << c.text;
        EXPECT_EQ(scriptForm(o), scriptForm(expected)) << c.text;
        EXPECT_EQ(o.m_nScriptLoop, expected.m_nScriptLoop) << c.text;
    }
    // The handler refers to the local vector and must be gone before that vector is.
    setMessageHandler(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"Invalid day"});
}

TEST_F(SearchOptionsTest, FontTextAndCopy)
{
    struct Case
    {
        const char* text;
        const char* back;
    };
    // Heights -600 and 5 are replaced by -13, but the 0 of a text without numbers stays. A single
    // number behind the face is the quality, not the character set, and the face is cut to 31
    // characters.
    const Case cases[] = {
        {"-600,700,0,0,0,49,Arial", "-13,700,0,0,0,49,Arial,0,0"},
        {"-13,400,0,0,0,49,Courier,0,0", "-13,400,0,0,0,49,Courier,0,0"},
        {"5,400,0,0,0,49,Courier,204,2", "-13,400,0,0,0,49,Courier,204,2"},
        {"-20,400,0,0,0,49,Courier,7", "-20,400,0,0,0,49,Courier,0,7"},
        {"-20,400,0,0,0,49,An extremely long font face name beyond,1,1",
         "-20,400,0,0,0,49,An extremely long font face nam,1,1"},
        {"Arial", "0,0,0,0,0,0,Arial,0,0"},
        {"", "0,0,0,0,0,0,,0,0"},
    };
    for (const auto& c : cases) {
        LogFont f;
        // A leftover width shows that parsing also clears what the text cannot carry.
        f.lfWidth = 9;
        CSearchOptions::ParseFontText(c.text, f);
        EXPECT_EQ(CSearchOptions::FontText(f), c.back) << c.text;
        EXPECT_EQ(f.lfWidth, 0);
    }

    CSearchOptions target = changedRecord(), source;
    source.m_nPromptFlag = 1;
    target.Copy(source);
    EXPECT_EQ(target.m_nPromptFlag, 1);
    EXPECT_EQ(target.m_font.lfFaceName, "DejaVu Sans Mono"); // the empty face keeps the target's font
    source.m_font.lfFaceName = "Other";
    CSearchOptions copy(&source);
    EXPECT_EQ(copy.m_font.lfFaceName, "Other");
    EXPECT_EQ(copy.m_nPromptFlag, 1);
}
