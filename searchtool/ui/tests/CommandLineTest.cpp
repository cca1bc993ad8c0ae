#include "searchtool/ui/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {
// The parsed fields in one comparable text: flags as the letters set, then each given value.
std::string fields(const CCommandLine& c)
{
    std::string s;
    const std::pair<int32_t, char> flags[] = {{c.m_bFlagI, 'i'}, {c.m_bFlagD, 'd'}, {c.m_bFlagW, 'w'},
                                              {c.m_bFlagX, 'x'}, {c.m_bFlagH, 'h'}, {c.m_bFlagT, 't'},
                                              {c.m_bFlagR, 'r'}, {c.m_bFlagQ, 'q'}, {c.m_bFlagN, 'n'}};
    for (auto [on, letter] : flags)
        if (on)
            s += letter;
    if (c.m_bSearchGiven)
        s += " S=" + c.m_strSearch;
    if (!c.m_strReplace.empty())
        s += " R=" + c.m_strReplace;
    if (!c.m_strPathMask.empty())
        s += " P=" + c.m_strPathMask;
    if (!c.m_strScriptFile.empty())
        s += " C=" + c.m_strScriptFile;
    if (c.m_bOutputGiven)
        s += " O=" + c.m_strOutputFile;
    if (c.m_bBackupGiven)
        s += " B=" + c.m_strBackupFolder;
    if (!c.m_strTouchTime.empty())
        s += " T=" + c.m_strTouchTime;
    return s;
}
} // namespace

TEST(CommandLine, TextGivesFields)
{
    struct Case
    {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"", ""},
        {"readme.txt", ""}, // no slash: present, but nothing set
        {R"(/Pc:\docs\*.txt /d /i)", R"(id P=c:\docs\*.txt)"},
        {R"(/S"say \"hi\" now")", R"( S=say "hi" now)"},
        {R"(/p"C:\My Docs\" /d)", R"( P=C:\My Docs" /d)"}, // the quote after "\" does not end the value
        {"/r", "r"},
        {"/qr", "rq"},
        {"/rq", "r R=q"},
        {"/O /d", "d O="}, // an empty /O clears the output file
        {"/d", "d"},       // no /O: the output file stays as saved
        {"/Oout.txt /Bback", " O=out.txt B=back"},
        {"/B\"\"", " B="},
        {"/t /Sx /Ry", "tr S=x R=y T=Now"},
        {"/T2024-01-02 10:00", "t T=2024-01-02"},
        {"/idwxhtrqn", "idwxhtrqn"},
        {"/IDWX", "idwx"},
        {"/dzi /w", "dw"}, // the run ends at "z"; text outside switches is ignored
        {"/S", " S="},     // at the very end: flag set, string unchanged
        {"/", ""},
        {"/C\"my script.qvs\" /q", "q C=my script.qvs"},
        {"/S\"unterminated value", " S=unterminated value"},
        {"/P\"/home/me/a b/*.txt\" /x", "x P=/home/me/a b/*.txt"}, // a slash inside a value is no switch
        {"junk /d junk /h", "dh"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fields(CCommandLine(c.text)), c.want) << c.text;
}

TEST(CommandLine, ApplyFillsItemPathMaskScriptAndOptions)
{
    CSearchItem item;
    item.m_strSearch = "saved";
    item.m_strReplace = "kept";
    item.m_bCaseSensitive = 0;
    item.m_bWholeWord = 1;
    CSearchOptions options;
    options.m_strOutputFile = "old.txt";
    options.m_strBackupPath = "/old/";
    std::string path = "/saved/", mask = "*.c", script;

    CCommandLine("/P/data/docs/*.txt /d /i /qr /O /C\"s.qvs\"").Apply(item, path, mask, script, options);
    EXPECT_EQ(item.m_strSearch, "saved"); // no /S value
    EXPECT_EQ(item.m_strReplace, "");     // flag r without a value empties the replace text
    EXPECT_EQ(item.m_bCaseSensitive, 0);
    EXPECT_EQ(item.m_bWholeWord, 0); // the five matching flags are always set
    EXPECT_EQ(options.m_bSearchSubdir, 1);
    EXPECT_EQ(path, "/data/docs/");
    EXPECT_EQ(mask, "*.txt");
    EXPECT_EQ(script, "s.qvs");
    EXPECT_EQ(options.m_strOutputFile, "");      // cleared
    EXPECT_EQ(options.m_strBackupPath, "/old/"); // not given

    // Only a file name: case-sensitive on, subfolders off, texts kept.
    item.m_bCaseSensitive = 0;
    CCommandLine("readme.txt").Apply(item, path, mask, script, options);
    EXPECT_EQ(item.m_bCaseSensitive, 1);
    EXPECT_EQ(options.m_bSearchSubdir, 0);
    EXPECT_EQ(path, "/data/docs/");
}

TEST(CommandLine, ArgumentsBecomeTheSameTextAsTheSingleStringForm)
{
    fs::path dir = fs::absolute("cl dir");
    fs::create_directories(dir / "sub");
    fs::path file = dir / "readme.txt";
    std::ofstream(file) << "x";
    const std::string d = dir.string(), f = file.string();

    struct Case
    {
        std::vector<std::string> args;
        std::string wantText;
    };
    const std::vector<Case> cases = {
        {{"/d", "/i"}, "/d /i"},
        {{"/Sa b", "/r"}, "/S\"a b\" /r"}, // bash took the quotes off; they go back on
        {{"/Ssay \"hi\""}, R"(/S"say \"hi\"")"},
        {{f}, "/P\"" + f + "\""},                  // an existing file: a path, never /R "eadme.txt"
        {{d + "/sub"}, "/P\"" + d + "/sub/*.*\""}, // a folder searches all its files
        {{"loose", "/x"}, "/x"},                   // other words are ignored
        {{"/P/no/such/dir/*.txt"}, "/P/no/such/dir/*.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandTextFromArguments(c.args), c.wantText) << c.wantText;

    // A file without a "." in a folder with one is still that file.
    fs::create_directories(dir / "v1.2");
    const std::string plain = (dir / "v1.2" / "README").string();
    std::ofstream(plain) << "x";
    CSearchItem item;
    CSearchOptions options;
    std::string path, mask, script;
    CCommandLine(CommandTextFromArguments({plain})).Apply(item, path, mask, script, options);
    EXPECT_EQ(path, (dir / "v1.2").string() + "/");
    EXPECT_EQ(mask, "README");

    CCommandLine cl(CommandTextFromArguments({f, "/Sa \"b\" c", "/di"}));
    EXPECT_EQ(cl.m_strPathMask, f);
    EXPECT_EQ(cl.m_strSearch, "a \"b\" c");
    EXPECT_EQ(cl.m_bFlagR, 0);
    EXPECT_EQ(fields(cl).substr(0, 2), "id");
}
