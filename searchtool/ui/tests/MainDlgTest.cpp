/*
 * Exercises the main dialog through its controls and fields: first-start defaults, the round trip
 * of settings and histories through the registry, the field checks and their messages, command
 * lines, the layout and the results list. A command line has to be set before the dialog is shown,
 * because showing it initialises the fields and posts the command, which runs only when events are
 * processed. Several tests depend on that gap to look at the state before the run.
 * DoDataExchange(true) then carries the controls' texts into the fields and histories, and
 * SaveSettings writes them to the registry for the next dialog to read.
 */
#include "searchtool/ui/MainDlg.h"

#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/Prompter.h"

#include "UiTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <filesystem>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {

using test::RecordingPrompter;

class MainDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::app();
        registry::currentUser().removeKey(kProgramRegistryKey);
        setPrompter(&prompts);
    }
    void TearDown() override { setPrompter(nullptr); }

    // No value and an empty command line are kept apart, since the mere presence of a command line
    // changes what the fields start with. Events are processed before returning, so a posted
    // command may already have run; tests that need the state before the run build the dialog
    // themselves.
    std::unique_ptr<CMainDlg> open(std::optional<std::string> commandLine = std::nullopt)
    {
        auto dlg = std::make_unique<CMainDlg>();
        if (commandLine)
            dlg->SetCommandLine(*commandLine);
        dlg->show();
        QApplication::processEvents();
        return dlg;
    }
    std::string reg(const char* section, const char* name)
    {
        return registry::currentUser()
            .string(std::string(kProgramRegistryKey) + "\\" + section, name)
            .value_or("<missing>");
    }
    // The fallback 12345 is a number no test here expects, so an absent value cannot pass for a
    // stored 0 or 1.
    uint32_t regNumber(const char* section, const char* name)
    {
        return registry::currentUser()
            .dword(std::string(kProgramRegistryKey) + "\\" + section, name)
            .value_or(12345);
    }
    // Writes a script with a search item, with folders, or with both, so the field checks can name
    // scripts that lack one part. The folder and the mask are two entries of the same list, which
    // is why a script with paths has m_paths of size 2.
    std::string script(const std::string& name, bool items, bool paths)
    {
        ScriptFile s;
        if (items) {
            CSearchItem it;
            it.m_strSearch = "from-script";
            s.m_items.push_back(it);
        }
        if (paths) {
            s.m_paths.push_back(fs::absolute("data").string() + "/");
            s.m_paths.push_back("*.txt");
        }
        const std::string path = fs::absolute(name).string();
        // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(s.SaveScript(path));
        return path;
    }

    RecordingPrompter prompts;
};

} // namespace

TEST_F(MainDlgTest, FirstStartShowsTheDefaults)
{
    auto dlg = open();
    EXPECT_EQ(dlg->m_cbSearch->Text(), "Search");
    EXPECT_EQ(dlg->m_item.m_strSearch, "Search");
    EXPECT_EQ(dlg->m_cbMask->Text(), "*.txt;*.hlp");
    EXPECT_EQ(dlg->m_cbPath->Text(), "");
    EXPECT_EQ(dlg->m_item.m_bCaseSensitive, 1);
    EXPECT_EQ(dlg->m_item.m_bWholeWord + dlg->m_item.m_bRegExpr + dlg->m_item.m_bIgnoreWhitespace, 0);
    // "Favorites/" has 10 characters; a shorter path would make substr throw instead of failing
    // the comparison.
    EXPECT_EQ(dlg->m_strFavoritesPath.substr(dlg->m_strFavoritesPath.size() - 10), "Favorites/");
    EXPECT_EQ(dlg->minimumSize(), QSize(550, 400));
    EXPECT_EQ(dlg->lastPostedCommand(), 0);
    // Every control the other start looks for is there by its id.
    for (const char* id : {"1009", "1010", "1024", "1099", "1002", "1036"})
        EXPECT_NE(dlg->findChild<QWidget*>(id), nullptr) << id;
}

TEST_F(MainDlgTest, AnyCommandLineLeavesTheFieldsEmptyOnAFirstStart)
{
    // The line contains no switch at all, yet it is enough to keep the default search text and
    // mask away.
    auto dlg = open("readme.txt");
    EXPECT_EQ(dlg->m_cbSearch->Text(), "");
    EXPECT_EQ(dlg->m_cbMask->Text(), "");
    EXPECT_EQ(dlg->lastPostedCommand(), 0);
}

TEST_F(MainDlgTest, SettingsAndHistoriesRoundTripThroughTheRegistry)
{
    {
        auto dlg = open();
        dlg->m_cbPath->SetText("/data/one/");
        dlg->m_cbMask->SetText("*.c");
        dlg->m_cbSearch->SetText("alpha");
        // Each exchange puts the current texts at the head of their histories, so alpha has to be
        // exchanged before beta is typed for both to be remembered.
        ASSERT_TRUE(dlg->DoDataExchange(true));
        dlg->m_cbSearch->SetText("beta");
        dlg->m_cbPath->SetText("/data/two/");
        ASSERT_TRUE(dlg->DoDataExchange(true));
        dlg->m_item.m_bWholeWord = 1;
        dlg->m_item.m_bCaseSensitive = 0;
        // The length is given because the value starts with a zero byte; it must come back whole,
        // not cut at that byte.
        dlg->m_item.m_strBinarySearch = std::string("\0\1\2", 3);
        dlg->m_bShowTree = 0;
        dlg->m_script.m_strFileName = "/scripts/last.qvs";
        dlg->setGeometry(40, 50, 700, 480);
        QApplication::processEvents();
        dlg->SaveSettings();
    }
    EXPECT_EQ(reg("Settings", "Search_string"), "beta");
    // The name without a number holds the field's text, and the numbered ones hold the history
    // from 1, newest first, so beta appears under both.
    EXPECT_EQ(reg("Settings", "Search_string1"), "beta");
    EXPECT_EQ(reg("Settings", "Search_string2"), "alpha");
    EXPECT_EQ(reg("Settings", "Search_string3"), "Search"); // the first start showed it: it joined the list
    EXPECT_EQ(reg("Settings", "Search_string4"), "<missing>");
    EXPECT_EQ(reg("Settings", "Path1"), "/data/two/");
    EXPECT_EQ(reg("Settings", "Path2"), "/data/one/");
    EXPECT_EQ(regNumber("Flags", "Whole Word"), 1u);
    EXPECT_EQ(regNumber("Flags", "Case_sensitive"), 0u);
    EXPECT_EQ(regNumber("Flags", "Show Tree"), 0u);
    // Stored as edges, not as a size: left 40, top 50, right 40 + 700 = 740, bottom 50 + 480 =
    // 530.
    EXPECT_EQ(reg("Options", "Window Position"), "40,50,740,530");
    EXPECT_EQ(reg("Options", "Last Script File"), "/scripts/last.qvs");

    auto dlg = open();
    EXPECT_EQ(dlg->m_cbSearch->Text(), "beta");
    // Three entries, not four: the saved field text beta is already the first history entry and is
    // not added again.
    ASSERT_EQ(dlg->m_cbSearch->count(), 3);
    EXPECT_EQ(dlg->m_cbSearch->ItemText(1), "alpha");
    EXPECT_EQ(dlg->m_cbSearch->ItemText(2), "Search");
    EXPECT_EQ(dlg->m_cbPath->Text(), "/data/two/");
    EXPECT_EQ(dlg->m_cbMask->Text(), "*.c");
    EXPECT_EQ(dlg->m_item.m_bWholeWord, 1);
    EXPECT_EQ(dlg->m_item.m_bCaseSensitive, 0);
    EXPECT_EQ(dlg->m_item.m_strBinarySearch, std::string("\0\1\2", 3));
    EXPECT_EQ(dlg->m_bShowTree, 0);
    EXPECT_EQ(dlg->m_wndResults->m_bShowTree, 0);
    EXPECT_EQ(dlg->geometry(), QRect(40, 50, 700, 480));
    EXPECT_EQ(dlg->m_script.m_strFileName, "/scripts/last.qvs"); // named, not loaded
}

TEST_F(MainDlgTest, FieldChecksShowTheirMessagesAndKeepTheFields)
{
    fs::create_directories("data");
    // A field whose text starts with this prefix names a script file instead of holding plain
    // text.
    const std::string prefix = strings().text(2150);
    const std::string both = script("both.qvs", true, true);
    const std::string itemsOnly = script("items.qvs", true, false);
    const std::string pathsOnly = script("paths.qvs", false, true);
    const std::string dataDir = fs::absolute("data").string();

    struct Case
    {
        std::string search, replace, mask, path;
        bool replaceMode;
        std::string backup;
        int wantMessage; // 0: accepted
    };
    // The rows with 2152 name scripts that bring the same kind of content twice, while the last
    // row takes items from one script and folders from another and passes. The spelling "/./" must
    // still be recognised as the searched folder itself, and "-backup" only shares its beginning
    // and is a different folder.
    const std::vector<Case> cases = {
        {"x", "", "*.txt", "/data/", false, "", 0},
        {"x", "", "", "/data/", false, "", 2042},
        {"x", "", "*.txt", "", false, "", 2041},
        {"x", "", "*.txt", std::string(300, 'p'), false, "", 0}, // no length limit on paths
        {prefix, "", "*.txt", "/data/", false, "", 0},           // the prefix alone is plain text
        {prefix + both, prefix + itemsOnly, "*.txt", "/d/", true, "", 2152},
        {prefix + both, "y", "*.txt", "/d/", true, "", 2155},
        {"x", "y", prefix + pathsOnly, "/d/", false, "", 2156},
        {prefix + pathsOnly, "", "*.txt", "/d/", false, "", 2157},
        {"x", "", "*.txt", prefix + itemsOnly, false, "", 2158},
        {prefix + both, "", prefix + both, prefix + pathsOnly, false, "", 2152},
        {"x", "y", "*.txt", dataDir, true, dataDir + "/./", 2163},
        {"x", "y", "*.txt", dataDir, true, dataDir + "-backup", 0},
        {prefix + itemsOnly, "", "*.txt", prefix + pathsOnly, false, "", 0},
    };
    auto dlg = open();
    for (const auto& c : cases) {
        prompts.texts.clear();
        // All rows share one dialog, and an accepted row may have filled m_script, so it is
        // emptied to keep one row's items and folders out of the next.
        dlg->m_script.ClearScript();
        dlg->m_options.m_strBackupPath = c.backup;
        dlg->m_bReplaceMode = c.replaceMode;
        dlg->m_cbSearch->SetText(c.search);
        dlg->m_cbReplace->SetText(c.replace);
        dlg->m_cbMask->SetText(c.mask);
        dlg->m_cbPath->SetText(c.path);
        const bool ok = dlg->DoDataExchange(true);
        const std::string label = c.search + " | " + c.path;
        if (c.wantMessage == 0) {
            EXPECT_TRUE(ok) << label;
            EXPECT_TRUE(prompts.texts.empty())
                << label << ": " << (prompts.texts.empty() ? "" : prompts.texts[0]);
        } else {
            EXPECT_FALSE(ok) << label;
            ASSERT_EQ(prompts.texts.size(), 1u) << label;
            EXPECT_EQ(prompts.texts[0], strings().text(c.wantMessage)) << label;
        }
    }
    // Back to searching; the rows above may have left replace mode on, which has further checks of
    // its own.
    dlg->m_bReplaceMode = 0;

    // Items from the search field's script, folders from the path field's.
    dlg->m_script.ClearScript();
    dlg->m_cbSearch->SetText(prefix + itemsOnly);
    dlg->m_cbPath->SetText(prefix + pathsOnly);
    dlg->m_cbMask->SetText("*.txt");
    ASSERT_TRUE(dlg->DoDataExchange(true));
    ASSERT_EQ(dlg->m_script.m_items.size(), 1u);
    EXPECT_EQ(dlg->m_script.m_items[0].m_strSearch, "from-script");
    EXPECT_EQ(dlg->m_script.m_paths.size(), 2u);
    EXPECT_EQ(dlg->m_bSearchIsScript, 1);
    // The field keeps the reference to the script, not the search text loaded from it.
    EXPECT_EQ(dlg->m_cbSearch->Text(), prefix + itemsOnly);
    // One script entry per history.
    dlg->m_cbSearch->SetText(prefix + both);
    dlg->m_cbPath->SetText("/d/");
    ASSERT_TRUE(dlg->DoDataExchange(true));
    int scriptEntries = 0;
    // Two different scripts have been entered in the search field by now, items.qvs and both.qvs,
    // and only one may remain in its history.
    for (int i = 0; i < dlg->m_cbSearch->count(); ++i)
        scriptEntries += MatchPrefix(prefix, dlg->m_cbSearch->ItemText(i)) ? 1 : 0;
    EXPECT_EQ(scriptEntries, 1);
}

TEST_F(MainDlgTest, ReplaceAddsTheFinalSlashAndTheHistoryKeepsIt)
{
    auto dlg = open();
    dlg->m_bReplaceMode = 1;
    dlg->m_options.m_strBackupPath = "/backup";
    dlg->m_cbSearch->SetText("a");
    dlg->m_cbReplace->SetText("b");
    dlg->m_cbPath->SetText("/work/files");
    ASSERT_TRUE(dlg->DoDataExchange(true));
    // The slash is added before the history is updated, so the list holds the completed path, and
    // the backup folder is completed in the same exchange.
    EXPECT_EQ(dlg->m_strPath, "/work/files/");
    EXPECT_EQ(dlg->m_cbPath->ItemText(0), "/work/files/");
    EXPECT_EQ(dlg->m_options.m_strBackupPath, "/backup/");
}

TEST_F(MainDlgTest, CommandLinePostsOneCommand)
{
    struct Case
    {
        const char* line;
        int command;
    };
    // Touch wins although the line also has search and replace texts, /r asks for a replace
    // without giving any text, and options alone, as in the last row, post nothing.
    const Case cases[] = {
        {"/t /Sx /Ry", ID_TOUCH},
        {"/r", ID_REPLACE},
        {"/Sneedle /d", ID_SEARCH},
        {"/d /i", 0},
    };
    for (const auto& c : cases) {
        auto dlg = open(c.line);
        QApplication::processEvents();
        EXPECT_EQ(dlg->lastPostedCommand(), c.command) << c.line;
    }
    // The path is divided after its last slash into folder and mask, and /qi sets two options with
    // one slash: close after the run and ignore case.
    auto dlg = open("/Sneedle /P/data/docs/*.txt /qi");
    EXPECT_EQ(dlg->m_cbSearch->Text(), "needle");
    EXPECT_EQ(dlg->m_cbPath->Text(), "/data/docs/");
    EXPECT_EQ(dlg->m_cbMask->Text(), "*.txt");
    EXPECT_EQ(dlg->m_bCloseAfterRun, 1);
    EXPECT_EQ(dlg->m_item.m_bCaseSensitive, 0);
}

TEST_F(MainDlgTest, NoPromptsFromTheCommandLineHoldForOneRunOnly)
{
    registry::currentUser().setDword(std::string(kProgramRegistryKey) + "\\Flags", "Prompt_flag", 1);
    // The folder does not exist, so the replace runs through without changing any file.
    const std::string missing = fs::absolute("no-such-folder").string();
    auto dlg = std::make_unique<CMainDlg>();
    dlg->SetCommandLine("/Sa /Rb /n /P" + missing + "/*.txt");
    dlg->show(); // initialises; the replace is posted, not yet run
    EXPECT_EQ(dlg->lastPostedCommand(), ID_REPLACE);
    // The stored value 1 gives way to 2 for the posted run only; these checks have to come before
    // events are processed, as the run puts 1 back.
    EXPECT_EQ(dlg->m_options.m_nPromptFlag, 2);
    EXPECT_EQ(dlg->m_cbReplace->Text(), "b");
    QApplication::processEvents(); // the run
    EXPECT_EQ(dlg->m_options.m_nPromptFlag, 1);
    dlg->SaveSettings();
    EXPECT_EQ(regNumber("Flags", "Prompt_flag"), 1u);
}

TEST_F(MainDlgTest, CommandLineReplaceTextWinsOverTheSavedOneEvenWhenEmpty)
{
    const std::string settings = std::string(kProgramRegistryKey) + "\\Settings";
    // The field's text and its first history entry are stored separately, so both are set to
    // imitate an earlier session.
    registry::currentUser().setString(settings, "Replace_string", "saved");
    registry::currentUser().setString(settings, "Replace_string1", "saved");
    struct Case
    {
        const char* line;
        const char* replace;
    };
    // A replace switch without text, alone or combined with others, means an empty replacement;
    // only a line without any replace switch leaves the saved text in the field.
    const Case cases[] = {
        {"/Sa /r", ""}, {"/Sa /qr", ""}, {"/Sa /qrn", ""}, {"/Sa /Rnew", "new"}, {"/Sa", "saved"},
    };
    for (const auto& c : cases) {
        auto dlg = std::make_unique<CMainDlg>();
        dlg->SetCommandLine(c.line);
        dlg->show(); // initialises; the posted command has not run yet
        EXPECT_EQ(dlg->m_cbReplace->Text(), c.replace) << c.line;
        EXPECT_EQ(dlg->m_item.m_strReplace, c.replace) << c.line;
        EXPECT_GE(dlg->m_cbReplace->FindExact("saved"), 0) << c.line; // the history stays
    }
}

TEST_F(MainDlgTest, LayoutFollowsTheWindowAndTheHistoryLength)
{
    registry::currentUser().setDword(std::string(kProgramRegistryKey) + "\\Options", "Max Items Saved", 10);
    auto dlg = open();
    // The drop-down does not grow with the history without limit: 10 saved items show 6 rows, and
    // the 2 set further down show 3.
    EXPECT_EQ(dlg->m_cbSearch->maxVisibleItems(), 6);
    dlg->resize(800, 600);
    QApplication::processEvents();
    for (const char* id : {"1025", "1026", "1099", "1024"}) {
        auto* b = dlg->findChild<QPushButton*>(id);
        // QRect::right() is one less than left plus width, so the edge is computed here: 800 - 3 =
        // 797 for each of the four buttons.
        EXPECT_EQ(b->geometry().left() + b->width(), 800 - 3) << id;
    }
    const QRect list = dlg->m_wndResults->geometry();
    EXPECT_EQ(list.width(), 800 - 2 * list.left());
    EXPECT_LT(list.bottom(), 600 - dlg->findChild<QStatusBar*>()->height());
    EXPECT_LT(dlg->m_cbSearch->geometry().right(), dlg->m_btnMasks->geometry().left());
    // The old dialog is destroyed first, so nothing it may store on closing can replace the value
    // set next.
    dlg.reset();
    registry::currentUser().setDword(std::string(kProgramRegistryKey) + "\\Options", "Max Items Saved", 5);
    dlg = open();
    dlg->m_options.m_nMaxItemsSaved = 2; // as the options sheet leaves it
    // Changing the number alone does not move anything; the layout has to run again to take it in.
    dlg->LayoutControls();
    EXPECT_EQ(dlg->m_cbSearch->maxVisibleItems(), 3);
}

TEST_F(MainDlgTest, ATestCanFillTheFieldsAndReadTheResultsList)
{
    auto dlg = open("/P/data/*.txt");
    ResultsSink& sink = *dlg->m_wndResults;
    sink.ResetContent();
    sink.AddString(FileLine("/data/a.txt"));
    sink.AddString(HitLine(LinePrefix(4), "a ", "needle", ""));
    QApplication::processEvents();
    auto* model = dlg->findChild<CResultsList*>("1002")->resultsModel();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(1), Qt::DisplayRole).toString(), "Line   4 - a needle");
    // The prefix "Line   4 - " has 11 characters and "a " adds 2, so the hit starts at 13 and is 6
    // long; the point carries start and length, not a position on screen.
    EXPECT_EQ(model->data(model->index(1), ResultsModel::HitRangeRole).toPoint(), QPoint(13, 6));
}

TEST_F(MainDlgTest, AMaximisedWindowReopensAtItsNormalRectangle)
{
    {
        auto dlg = open();
        dlg->setGeometry(60, 70, 640, 450);
        QApplication::processEvents();
        dlg->showMaximized();
        QApplication::processEvents();
        if (!dlg->isMaximized())
            GTEST_SKIP() << "this platform does not maximise windows";
        dlg->SaveSettings();
    }
    // The rectangle from before maximising, as edges: 60 + 640 = 700 and 70 + 450 = 520.
    EXPECT_EQ(reg("Options", "Window Position"), "60,70,700,520");
}
