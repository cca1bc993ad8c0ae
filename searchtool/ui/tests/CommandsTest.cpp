// The main window's commands: the update rules against the idle and running states, runs started from the
// window, the stop paths, the prompts, the outputs (clipboard, printer, HTML page), the script dump and
// drops.
#include "searchtool/ui/MainDlg.h"

#include "platform/help/HelpWindow.h"

#include "searchtool/engine/host/RunPrompter.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/records/ScriptFile.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/FolderDialog.h"
#include "searchtool/ui/PromptDialogs.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/ResultsOutputs.h"

#include "UiTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {

using test::RecordingPrompter;
using test::slurp;
using test::spit;

class CommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::app();
        registry::currentUser().removeKey(kProgramRegistryKey);
        root = fs::absolute("cmdtree");
        fs::remove_all(root);
        work = root / "work";
        fs::create_directories(work);
        registry::currentUser().setString(std::string(kProgramRegistryKey) + "\\Settings", "Work Path",
                                          work.string());
        setPrompter(&prompts);
    }
    void TearDown() override
    {
        setPrompter(nullptr);
        fs::remove_all(root);
    }

    std::unique_ptr<CMainDlg> open()
    {
        auto dlg = std::make_unique<CMainDlg>();
        dlg->show();
        QApplication::processEvents();
        dlg->m_pRunPrompter = &runPrompts;
        dlg->m_openDocument = [this](const std::string& p) {
            opened.push_back(p);
            return true;
        };
        return dlg;
    }
    void fields(CMainDlg& dlg, const std::string& search, const std::string& replace, const std::string& mask)
    {
        dlg.m_cbSearch->SetText(search);
        dlg.m_cbReplace->SetText(replace);
        dlg.m_cbMask->SetText(mask);
        dlg.m_cbPath->SetText((root / "data").string() + "/");
    }
    std::vector<std::string> listed(CMainDlg& dlg)
    {
        std::vector<std::string> out;
        for (int64_t i = 0; i < dlg.m_wndResults->GetCount(); ++i) {
            std::string l;
            dlg.m_wndResults->GetText(i, l);
            PlainTextForm(l, "<", ">");
            out.push_back(l);
        }
        return out;
    }

    fs::path root, work;
    RecordingPrompter prompts;
    ScriptedRunPrompter runPrompts;
    std::vector<std::string> opened;
};

bool contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

} // namespace

TEST_F(CommandsTest, EveryCommandHasItsPromptAndTooltip)
{
    auto dlg = open();
    struct Case
    {
        int id;
        const char* tip;
        const char* tooltip;
    };
    const Case cases[] = {
        {ID_SEARCH, "Search", "Search"},
        {ID_SEARCH_ZIPS, "Search ZIP Files", "Search ZIPs"},
        {ID_HTML_MODE, "Handle HTML Special Characters", "HTML Mode"},
        {ID_ADD_FAVORITE, "Add the current settings to your favorites list", "Add to Favorites"},
        {ID_VIEW_HTML, "View Results as HTML", "View as HTML"},
        {ID_ABOUT, "About Tolvane", "About"},
    };
    for (const Case& c : cases) {
        QAction* a = dlg->action(c.id);
        ASSERT_NE(a, nullptr) << c.id;
        EXPECT_EQ(a->statusTip().toStdString(), c.tip) << c.id;
        EXPECT_EQ(a->toolTip().toStdString(), c.tooltip) << c.id;
    }
    // Every item of the menu bar has a string of its number with a prompt and a tooltip.
    for (int id : {40004, 40005, 40006, 40023, 40007, 40002, 40018, 40019, 40026, 40001,
                   40015, 40016, 40003, 32771, 40017, 40011, 32789, 32790, 32791, 32792,
                   32793, 32794, 40027, 40029, 32772, 57670, 40013, 40014, 40025}) {
        const std::string s = strings().text(id);
        EXPECT_NE(s.find('\n'), std::string::npos) << id;
    }
}

TEST_F(CommandsTest, UpdateRulesAgainstIdleAndRunning)
{
    auto dlg = open();
    dlg->m_wndResults->AddString(FileLine("/x/a.txt"));
    dlg->m_options.m_strDefaultViewer = "viewer";
    struct Case
    {
        int id;
        bool idle;        // enabled while idle, list filled
        bool searching;   // enabled while a search runs
        bool checkedThen; // checked while a search runs
    };
    const Case cases[] = {
        {ID_SEARCH, true, true, true},         {ID_REPLACE, true, false, false},
        {ID_TOUCH, true, false, false},        {ID_EXIT, true, false, false},
        {ID_COPY_RESULTS, true, false, false}, {ID_PRINT, true, false, false},
        {ID_VIEW_HTML, true, false, false},    {ID_FIND_IN_RESULTS, true, false, false},
        {ID_VIEW_DEFAULT, true, false, false}, {ID_OPTIONS, true, false, false},
        {ID_SCRIPT, true, false, false},       {ID_SEARCH_SUBDIRS, true, false, false},
        {ID_SEARCH_ZIPS, true, false, true},   {ID_ABOUT, true, false, false},
        {ID_ADD_FAVORITE, true, true, false},  {ID_HELP_CONTENTS, true, true, false},
        {ID_CANCEL, true, true, false},
    };
    dlg->m_bSearchZips = 1;
    for (const Case& c : cases)
        EXPECT_EQ(dlg->IsCommandEnabled(c.id), c.idle) << c.id;
    dlg->m_bIdle = 0;
    dlg->m_nRunningCommand = ID_SEARCH;
    for (const Case& c : cases) {
        EXPECT_EQ(dlg->IsCommandEnabled(c.id), c.searching) << c.id;
        EXPECT_EQ(dlg->IsCommandChecked(c.id), c.checkedThen) << c.id;
    }
    dlg->OnUpdateCommandUI();
    EXPECT_TRUE(dlg->action(ID_SEARCH)->isEnabled());
    EXPECT_TRUE(dlg->action(ID_SEARCH)->isChecked());
    EXPECT_FALSE(dlg->action(ID_OPTIONS)->isEnabled());
    // Replace runs enable Replace only; No Replace disables it always.
    dlg->m_nRunningCommand = ID_REPLACE;
    EXPECT_TRUE(dlg->IsCommandEnabled(ID_REPLACE));
    EXPECT_FALSE(dlg->IsCommandEnabled(ID_SEARCH));
    dlg->m_bIdle = 1;
    dlg->m_bNoReplace = 1;
    EXPECT_FALSE(dlg->IsCommandEnabled(ID_REPLACE));
    dlg->m_wndResults->ResetContent();
    EXPECT_FALSE(dlg->IsCommandEnabled(ID_COPY_RESULTS));
    EXPECT_FALSE(dlg->IsCommandEnabled(ID_FILE_OPERATIONS));
    dlg->m_bIdle = 1;
    dlg->m_nRunningCommand = 0; // the reference members are the run state's
    EXPECT_EQ(dlg->m_rs.m_nRunningCommand, 0);
}

TEST_F(CommandsTest, FlagRulesFollowEachOtherAndScripts)
{
    auto dlg = open();
    dlg->m_item.m_bRegExpr = 0;
    dlg->m_item.m_bIgnoreWhitespace = 0;
    dlg->m_item.m_bHtmlMode = 0;
    dlg->OnCommand(ID_REGULAR_EXPRESSION);
    EXPECT_EQ(dlg->m_item.m_bRegExpr, 1);
    EXPECT_TRUE(dlg->action(ID_REGULAR_EXPRESSION)->isChecked());
    for (int id : {ID_WHOLE_WORD, ID_IGNORE_WHITESPACE, ID_HTML_MODE})
        EXPECT_FALSE(dlg->IsCommandEnabled(id)) << id;
    dlg->OnCommand(ID_WHOLE_WORD); // disabled: nothing
    EXPECT_EQ(dlg->m_item.m_bWholeWord, 0);
    dlg->OnCommand(ID_REGULAR_EXPRESSION);
    dlg->OnCommand(ID_IGNORE_WHITESPACE);
    EXPECT_FALSE(dlg->IsCommandEnabled(ID_REGULAR_EXPRESSION));
    dlg->m_bSearchIsScript = 1;
    for (int id :
         {ID_CASE_SENSITIVE, ID_WHOLE_WORD, ID_REGULAR_EXPRESSION, ID_IGNORE_WHITESPACE, ID_HTML_MODE})
        EXPECT_FALSE(dlg->IsCommandEnabled(id)) << id;
    EXPECT_TRUE(dlg->IsCommandEnabled(ID_SEARCH_SUBDIRS));
    EXPECT_TRUE(dlg->IsCommandEnabled(ID_SEARCH_ZIPS));
    // During a run the flags do nothing.
    dlg->m_bSearchIsScript = 0;
    const int32_t before = dlg->m_options.m_bSearchSubdir;
    dlg->m_bIdle = 0;
    dlg->OnCommand(ID_SEARCH_SUBDIRS);
    EXPECT_EQ(dlg->m_options.m_bSearchSubdir, before);
    dlg->m_bIdle = 1;
    dlg->OnCommand(ID_SEARCH_SUBDIRS);
    EXPECT_NE(dlg->m_options.m_bSearchSubdir, before);
}

TEST_F(CommandsTest, SearchFromTheWindowFillsTheResultsList)
{
    spit(root / "data/a.txt", "one needle\nnone\nneedle and needle\n");
    spit(root / "data/b.txt", "nothing here\n");
    spit(root / "data/c.log", "needle\n");
    auto dlg = open();
    fields(*dlg, "needle", "", "*.txt");
    dlg->OnCommand(ID_SEARCH);
    const auto lines = listed(*dlg);
    EXPECT_TRUE(contains(lines, "Processing file : " + (root / "data/a.txt").string()));
    EXPECT_TRUE(contains(lines, "Line   1 - one <needle>"));
    EXPECT_TRUE(contains(lines, "Line   3 - needle and <needle>"));
    EXPECT_FALSE(contains(lines, "Processing file : " + (root / "data/c.log").string()));
    EXPECT_EQ(dlg->m_bIdle, 1);
    EXPECT_EQ(dlg->m_nExitCode, 0);
    EXPECT_FALSE(dlg->action(ID_SEARCH)->isChecked());
    EXPECT_EQ(dlg->m_stResults->text().toStdString(), "Search Res&ults:");
    EXPECT_NE(dlg->m_wndResults->m_strRunHeader.find("Search String: needle"), std::string::npos);

    // An empty search text lists the files.
    fields(*dlg, "", "", "*.txt");
    dlg->OnCommand(ID_SEARCH);
    const auto files = listed(*dlg);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.back(), "Found 2 files in 1 directories");
}

TEST_F(CommandsTest, TheStoredUnixRegExpSettingDecidesThePatternSyntax)
{
    // "[0-9]+x": a digit, a run of any bytes and x in the program's own syntax (two hits here); digits
    // followed by x in the Unix syntax (one).
    spit(root / "data/a.txt", "1ax 22x\n");
    struct Case
    {
        uint32_t unix;
        std::vector<std::string> hits;
    };
    const Case cases[] = {{0, {"Line   1 - <1ax> 22x", "Line   1 - 1ax <22x>"}},
                          {1, {"Line   1 - 1ax <22x>"}}};
    for (const Case& c : cases) {
        registry::currentUser().setDword(std::string(kProgramRegistryKey) + "\\Flags", "UNIX RegExp", c.unix);
        auto dlg = open();
        fields(*dlg, "[0-9]+x", "", "*.txt");
        dlg->m_item.m_bRegExpr = 1;
        dlg->OnCommand(ID_SEARCH);
        std::vector<std::string> hits;
        for (const std::string& l : listed(*dlg))
            if (l.rfind("Line ", 0) == 0)
                hits.push_back(l);
        EXPECT_EQ(hits, c.hits) << c.unix;
        // Saving the settings keeps the value.
        dlg->SaveSettings();
        EXPECT_EQ(registry::currentUser()
                      .dword(std::string(kProgramRegistryKey) + "\\Flags", "UNIX RegExp")
                      .value_or(9),
                  c.unix);
    }
}

TEST_F(CommandsTest, StopPathsEndTheRunAndKeepTheWindow)
{
    for (int i = 0; i < 40; ++i)
        spit(root / "data" / ("f" + std::to_string(i) + ".txt"), "needle\n");
    struct Case
    {
        int stopWith;
        int32_t runningAfter; // m_nRunningCommand after the stop, as the stop left it
    };
    for (int stopWith : {int(ID_SEARCH), int(ID_EXIT), int(ID_CANCEL), 0 /* close box */}) {
        auto dlg = open();
        fields(*dlg, "needle", "", "*.txt");
        bool sawRunning = false, dropRefused = false;
        QTimer::singleShot(0, dlg.get(), [&] {
            sawRunning = dlg->m_bIdle == 0 && dlg->action(ID_SEARCH)->isChecked() &&
                         !dlg->action(ID_OPTIONS)->isEnabled() && !dlg->IsCommandEnabled(ID_REPLACE);
            const std::string maskBefore = dlg->m_cbMask->Text();
            dlg->OnDropFiles({(root / "data").string()});
            dropRefused = dlg->m_cbMask->Text() == maskBefore;
            dlg->OnCommand(ID_OPTIONS); // refused: nothing happens
            if (stopWith)
                dlg->OnCommand(stopWith);
            else
                dlg->close();
        });
        dlg->OnCommand(ID_SEARCH);
        EXPECT_TRUE(sawRunning) << stopWith;
        EXPECT_TRUE(dropRefused) << stopWith;
        EXPECT_EQ(dlg->m_bIdle, 1) << stopWith;
        EXPECT_EQ(dlg->m_nExitCode, 1) << stopWith;
        EXPECT_TRUE(dlg->isVisible()) << stopWith;
        const auto lines = listed(*dlg);
        EXPECT_TRUE(contains(lines, "Execution interrupted by the user!")) << stopWith;
        // The window closes on an Exit after the run.
        dlg->OnCommand(ID_EXIT);
        EXPECT_FALSE(dlg->isVisible()) << stopWith;
    }
}

TEST_F(CommandsTest, EscWhileIdleDoesNothingAndEnterSearches)
{
    spit(root / "data/a.txt", "needle\n");
    auto dlg = open();
    fields(*dlg, "needle", "", "*.txt");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &esc);
    EXPECT_TRUE(dlg->isVisible());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dlg->m_cbSearch->lineEdit(), &enter);
    QApplication::processEvents();
    EXPECT_TRUE(contains(listed(*dlg), "Line   1 - <needle>"));
}

TEST_F(CommandsTest, ReplaceAnswersThroughThePrompter)
{
    spit(root / "data/a.txt", "x1 x2 x3\n");
    spit(root / "data/b.txt", "x4\n");
    auto dlg = open();
    dlg->m_options.m_nPromptFlag = 0; // ask at every hit
    dlg->m_options.m_strBackupPath = (root / "bak").string();
    dlg->m_nSortFileNames = 5; // by path: a.txt first
    fields(*dlg, "x", "Y", "*.txt");
    runPrompts.hitAnswers = {HitAnswer::ReplaceThis, HitAnswer::SkipThis, HitAnswer::ReplaceThis,
                             HitAnswer::SkipRestOfFile};
    dlg->OnCommand(ID_REPLACE);
    EXPECT_EQ(slurp(root / "data/a.txt"), "Y1 x2 Y3\n");
    EXPECT_EQ(slurp(root / "data/b.txt"), "x4\n");
    EXPECT_EQ(slurp(root / "bak/a.txt"), "x1 x2 x3\n");
    // Three hit questions in a.txt, its file question (the fallback: Yes), one in b.txt.
    EXPECT_EQ(runPrompts.questions.size(), 5u) << ::testing::PrintToString(runPrompts.questions);
    EXPECT_TRUE(fs::exists(work / "QVUNDO.sh"));

    // Cancel Remaining stops the run: nothing more changes.
    spit(root / "data/a.txt", "x1 x2\n");
    runPrompts.questions.clear();
    runPrompts.hitAnswers = {HitAnswer::CancelRemaining};
    dlg->OnCommand(ID_REPLACE);
    EXPECT_EQ(slurp(root / "data/a.txt"), "x1 x2\n");
    EXPECT_EQ(runPrompts.questions.size(), 1u);

    // Write to Backup Dir without a backup folder: message 2167 and no run.
    dlg->m_options.m_bWriteToBackupDir = 1;
    dlg->m_options.m_strBackupPath.clear();
    runPrompts.questions.clear();
    prompts.texts.clear();
    dlg->OnCommand(ID_REPLACE);
    ASSERT_FALSE(prompts.texts.empty());
    EXPECT_EQ(prompts.texts.back(), strings().text(2167));
    EXPECT_TRUE(runPrompts.questions.empty());
    EXPECT_EQ(dlg->m_nExitCode, 2);
}

TEST_F(CommandsTest, ExitCodeOfARunThatCannotStartOrIsDeclined)
{
    spit(root / "data/a.txt", "abc\n");
    auto dlg = open();
    // A pattern that does not compile: its message, no run, could not start.
    fields(*dlg, "ab[c", "", "*.txt");
    dlg->m_item.m_bRegExpr = 1;
    dlg->OnCommand(ID_SEARCH);
    EXPECT_EQ(runPrompts.messages, std::vector<std::string>{"Error parsing: [c"});
    EXPECT_EQ(dlg->m_nExitCode, 2);
    fields(*dlg, "abc", "", "*.txt");
    dlg->OnCommand(ID_SEARCH);
    EXPECT_EQ(dlg->m_nExitCode, 0);
    // No to the missing-backup question ends the replace before it begins: the user's stop.
    dlg->m_item.m_bRegExpr = 0;
    fields(*dlg, "abc", "x", "*.txt");
    runPrompts.yesNoAnswers = {false};
    dlg->OnCommand(ID_REPLACE);
    EXPECT_EQ(dlg->m_nExitCode, 1);
    EXPECT_EQ(slurp(root / "data/a.txt"), "abc\n");
}

TEST_F(CommandsTest, ReplaceConfirmationButtons)
{
    struct Case
    {
        HitAnswer answer;
        int result;
    };
    const Case cases[] = {
        {HitAnswer::ReplaceThis, QDialog::Accepted},      {HitAnswer::ReplaceRestInFile, QDialog::Accepted},
        {HitAnswer::ReplaceRestInDir, QDialog::Accepted}, {HitAnswer::ReplaceAllRemaining, QDialog::Accepted},
        {HitAnswer::SkipThis, QDialog::Rejected},         {HitAnswer::SkipRestOfFile, QDialog::Rejected},
        {HitAnswer::SkipRestInDir, QDialog::Rejected},    {HitAnswer::CancelRemaining, QDialog::Rejected},
    };
    ResultsWriter run;
    run.ResetSpool();
    run.m_strPendingFile = "/web/docs/a.htm";
    std::string header;
    ASSERT_TRUE(run.TakeFileHeader(header));
    run.AddLine(nullptr, header); // spooled: the file is not accepted yet
    for (const Case& c : cases) {
        CReplaceConfirmDlg dlg(HitLine(LinePrefix(2), "a ", "new", " b"), &run, 0);
        dlg.show();
        QApplication::processEvents();
        ASSERT_EQ(dlg.list()->GetCount(), 2);
        std::string last;
        dlg.list()->GetText(1, last);
        PlainTextForm(last, "", "");
        EXPECT_EQ(last, "Line   2 - a new b");
        dlg.button(c.answer)->click();
        EXPECT_EQ(dlg.answer(), c.answer);
        EXPECT_EQ(dlg.result(), c.result);
    }
    // Escape is Cancel Remaining; without spooled lines the prompt line is the only line.
    CReplaceConfirmDlg dlg(HitLine(LinePrefix(2), "", "x", ""), nullptr, 0);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.list()->GetCount(), 1);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &esc);
    EXPECT_EQ(dlg.answer(), HitAnswer::CancelRemaining);

    // The confirmation's codes and texts.
    for (auto [id, code] : {std::pair{"6", 6}, {"1053", 1}, {"7", 7}, {"2", 2}}) {
        CReadOnlyConfirmDlg q;
        q.m_strQuestion = id == std::string("7") ? "Append the replace string to file?" : "";
        QTimer::singleShot(0, &q, [&q, id = id] { q.findChild<QPushButton*>(id)->click(); });
        EXPECT_EQ(q.exec(), code) << id;
        EXPECT_EQ(q.questionLabel()->text().toStdString(),
                  id == std::string("7") ? "Append the replace string to file?"
                                         : "File is Read-Only, System or Hidden.\nReplace anyway?");
    }
    DialogRunPrompter dialogs;
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CNoFilesFoundDlg*>(w))
                d->findChild<QPushButton*>("1")->click();
    });
    dialogs.noFilesFound(); // returns once OK is pressed
}

TEST_F(CommandsTest, OutputsCarryTheHeaderAndTheLines)
{
    auto dlg = open();
    CResultsList& list = *dlg->m_wndResults;
    list.m_strRunHeader = "Header line\r\n";
    list.m_strBeforeHit = "[";
    list.m_strAfterHit = "]";
    for (int i = 0; i < 10; ++i)
        list.AddString(HitLine(LinePrefix(i + 1), "a ", "hit" + std::to_string(i), " b"));
    list.resultsModel()->flushPending();
    list.clearSelection();
    list.selectionModel()->select(list.model()->index(7, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.selectionModel()->select(list.model()->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.selectionModel()->select(list.model()->index(4, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dlg->OnCommand(ID_COPY_RESULTS);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Header line\r\nLine   3 - a [hit2] b\r\nLine   5 - a [hit4] b\r\nLine   8 - a [hit7] b\r\n");
    list.clearSelection();
    const std::string all = list.ClipboardText();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 11);

    // Printing: a long line continues on the next printed line.
    list.AddString(StatusLine(std::string(400, 'W') + "END"));
    const std::string pdf = (root / "out.pdf").string();
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    dlg->m_pPrinter = &printer;
    dlg->OnCommand(ID_PRINT);
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const std::string text = p.readAllStandardOutput().toStdString();
    EXPECT_NE(text.find("Header line"), std::string::npos) << text;
    // pdftotext gives runs of blanks as one.
    EXPECT_NE(text.find("Line 1 - a [hit0] b"), std::string::npos) << text;
    EXPECT_NE(text.find("Line 10 - a [hit9] b"), std::string::npos);
    EXPECT_EQ(text.find(std::string(400, 'W')), std::string::npos); // wrapped
    EXPECT_NE(text.find("END[]"), std::string::npos);
}

TEST_F(CommandsTest, HtmlPageEscapesEveryText)
{
    auto dlg = open();
    CResultsList& list = *dlg->m_wndResults;
    list.m_strRunHeader = "Search String: <b>&\r\n";
    list.AddString(FileLine("/d/a<script>&\"q\".txt"));
    list.AddString(HitLine(LinePrefix(1), "<i>", "<script>alert(1)</script>", "&amp;"));
    dlg->OnCommand(ID_VIEW_HTML);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (work / "QvOut.htm").string());
    const std::string html = slurp(work / "QvOut.htm");
    EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("&#60;script&#62;alert&#40;1&#41;&#60;&#47;script&#62;"), std::string::npos) << html;
    EXPECT_NE(html.find("&#38;amp&#59;"), std::string::npos);
    EXPECT_NE(html.find("HREF=\"file:///d/a%3Cscript%3E%26%22q%22.txt\""), std::string::npos);
    EXPECT_NE(html.find("</html>"), std::string::npos);
    // Nothing but the page is left in the work folder.
    int files = 0;
    for (const auto& e : fs::directory_iterator(work))
        files += e.path().filename() != "QvOut.htm";
    EXPECT_EQ(files, 0);
    // An empty list writes nothing.
    list.ResetContent();
    opened.clear();
    dlg->OnCommand(ID_VIEW_HTML);
    EXPECT_TRUE(opened.empty());
}

TEST_F(CommandsTest, DropsAndTheScriptDump)
{
    spit(root / "data/a.txt", "x\n");
    spit(root / "other/b.txt", "x\n");
    auto dlg = open();
    dlg->OnDropFiles({(root / "data").string()});
    EXPECT_EQ(dlg->m_cbPath->Text(), (root / "data").string() + "/");
    EXPECT_EQ(dlg->m_cbMask->Text(), "*.*");
    dlg->OnDropFiles({(root / "other/b.txt").string()});
    EXPECT_EQ(dlg->m_cbPath->Text(), (root / "other").string() + "/");
    EXPECT_EQ(dlg->m_cbMask->Text(), "b.txt");
    dlg->OnDropFiles({"/"});
    EXPECT_EQ(dlg->m_cbPath->Text(), "/");

    dlg->OnDropFiles({(root / "data/a.txt").string(), (root / "other/b.txt").string(),
                      (root / "data").string(), (root / "missing.txt").string()});
    const std::string script = slurp(work / "EXPLORER.QVS");
    EXPECT_EQ(script, "[Script for Tolvane]\r\n[Path]\r\n" + (root / "data/a.txt").string() +
                          "\r\n[Path]\r\n" + (root / "other/b.txt").string() + "\r\n[Path]\r\n" +
                          (root / "data").string() + "/*.*\r\n[End of Tolvane Script]\r\n");
    EXPECT_EQ(dlg->m_script.m_strFileName, (work / "EXPLORER.QVS").string());
    EXPECT_EQ(dlg->m_script.m_paths.size(), 6u);
    EXPECT_EQ(dlg->m_cbPath->Text(), strings().text(2150) + (work / "EXPLORER.QVS").string());

    dlg->m_cbSearch->SetText("dumped");
    const std::string dump = dlg->WriteDumpScript();
    ASSERT_EQ(dump, (work / "QVDUMP.QVS").string());
    ScriptFile back;
    ASSERT_TRUE(back.LoadScript(nullptr, dump));
    ASSERT_EQ(back.m_items.size(), 1u);
    EXPECT_EQ(back.m_items[0].m_strSearch, "dumped");
    EXPECT_EQ(back.m_settings.m_bUseProgramOptions, 0);
}

TEST_F(CommandsTest, TheWindowsDialogsAnswerTheRun)
{
    spit(root / "data/a.txt", "x1 x2\n");
    spit(root / "data/b.txt", "x3\n");
    auto dlg = open();
    DialogRunPrompter dialogs;
    dlg->m_pRunPrompter = &dialogs;
    dlg->m_options.m_nPromptFlag = 0;
    dlg->m_options.m_strBackupPath = (root / "bak").string();
    dlg->m_nSortFileNames = 5;
    fields(*dlg, "x", "Y", "*.txt");
    // Clicks the first dialog's "Repl. &All Remaining" and answers the file questions with Yes.
    int shown = 0;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* d = qobject_cast<CReplaceConfirmDlg*>(w)) {
                ++shown;
                EXPECT_GE(d->list()->GetCount(), 1);
                d->button(HitAnswer::ReplaceAllRemaining)->click();
            }
        }
    });
    clicker.start(10);
    dlg->OnCommand(ID_REPLACE);
    clicker.stop();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(slurp(root / "data/a.txt"), "Y1 Y2\n");
    EXPECT_EQ(slurp(root / "data/b.txt"), "Y3\n");
}

TEST_F(CommandsTest, HelpOpensTheProgramsHelpFile)
{
    std::vector<std::string> said;
    help::setMessageHandler([&](const std::string&, const std::string& text) { said.push_back(text); });
    auto dlg = open();
    dlg->m_strHelpFile = (root / "QV.html").string(); // missing
    dlg->OnCommand(ID_HELP_CONTENTS);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], help::cannotFindText(dlg->m_strHelpFile));
    spit(root / "QV.html",
         "<html><head><title>QV help</title></head><body><a name=\"contents\">x</a></body></html>");
    dlg->OnCommand(ID_HELP_CONTENTS);
    EXPECT_EQ(said.size(), 1u);
    bool shown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        shown |= w->isVisible() && qobject_cast<help::HelpWindow*>(w) != nullptr;
    EXPECT_TRUE(shown);
    dlg->OnCommand(ID_EXIT); // closes the help window too
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && qobject_cast<help::HelpWindow*>(w) != nullptr);
    help::setMessageHandler({});
}

TEST_F(CommandsTest, ChainedScriptsRunOneAfterTheOther)
{
    spit(root / "data/a.txt", "alpha beta gamma\n");
    auto makeScript = [&](const std::string& name, const std::string& word, std::vector<std::string> chain) {
        ScriptFile s;
        CSearchItem it;
        it.m_strSearch = word;
        it.m_strReplace = "<" + word + ">";
        s.m_items.push_back(it);
        s.m_chainedScripts = std::move(chain);
        const std::string path = (root / name).string();
        EXPECT_TRUE(s.SaveScript(path));
        return path;
    };
    const std::string s3 = makeScript("s3.qvs", "gamma", {});
    const std::string s2 = makeScript("s2.qvs", "beta", {});
    const std::string s1 = makeScript("s1.qvs", "alpha", {s2, s3});
    auto dlg = open();
    fields(*dlg, strings().text(2150) + s1, "", "*.txt");
    // Every run appends to the output file.
    dlg->m_options.m_strOutputFile = (root / "out.txt").string();
    dlg->m_options.m_bAppendToOutputFile = 1;
    dlg->OnCommand(ID_SEARCH);
    const std::string out = slurp(root / "out.txt");
    for (const char* hit : {"<alpha>", "<beta>", "<gamma>"})
        EXPECT_NE(out.find(hit), std::string::npos) << hit << "\n" << out;
    // Each run starts the list anew: the last one's hit is what it shows, and the script in use is the last.
    EXPECT_TRUE(contains(listed(*dlg), "Line   1 - alpha beta <gamma>"));
    EXPECT_EQ(dlg->m_script.m_strFileName, s3);

    // A replace runs the chain too, each script with the replace run.
    dlg->m_options.m_strOutputFile.clear();
    dlg->m_options.m_strBackupPath = (root / "bak").string();
    dlg->m_options.m_nPromptFlag = 2;
    fields(*dlg, strings().text(2150) + s1, strings().text(2150) + s1, "*.txt");
    dlg->OnCommand(ID_REPLACE);
    EXPECT_EQ(slurp(root / "data/a.txt"), "<alpha> <beta> <gamma>\n");
    EXPECT_EQ(dlg->m_nExitCode, 0);

    // From the command line, n holds for the whole command: the chained scripts ask nothing either.
    spit(root / "data/a.txt", "alpha beta gamma\n");
    ScriptFile withPaths;
    withPaths.LoadScript(nullptr, s1);
    withPaths.m_paths = {(root / "data").string() + "/", "*.txt"};
    ASSERT_TRUE(withPaths.SaveScript(s1));
    registry::currentUser().setDword(std::string(kProgramRegistryKey) + "\\Flags", "Prompt_flag", 0);
    auto cl = std::make_unique<CMainDlg>();
    cl->m_pRunPrompter = &runPrompts;
    cl->SetCommandLine("/C" + s1 + " /B" + (root / "bak").string() + " /n /r");
    runPrompts.questions.clear();
    cl->show();
    QApplication::processEvents(); // the posted replace
    EXPECT_EQ(slurp(root / "data/a.txt"), "<alpha> <beta> <gamma>\n");
    EXPECT_TRUE(runPrompts.questions.empty()) << ::testing::PrintToString(runPrompts.questions);
    EXPECT_EQ(cl->m_options.m_nPromptFlag, 0);
}

TEST_F(CommandsTest, ClipboardRoutinesRoundTripThroughFiles)
{
    test::app();
    ASSERT_TRUE(SetClipboardText("abc\r\ndef", 5));
    std::string got;
    EXPECT_EQ(GetClipboardText(got), 5u);
    EXPECT_EQ(got, "abc\r\n");
    const std::string f = (root / "clip.txt").string();
    EXPECT_EQ(ClipboardToFile(f), 5u);
    EXPECT_EQ(slurp(f), "abc\r\n");
    spit(root / "in.txt", "line one\nline two\n");
    EXPECT_TRUE(FileToClipboard((root / "in.txt").string()));
    EXPECT_EQ(GetClipboardText(got), 18u);
    EXPECT_EQ(got, "line one\nline two\n");
    prompts.texts.clear();
    EXPECT_FALSE(FileToClipboard((root / "missing.txt").string()));
    EXPECT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(ClipboardToFile((root / "no/such/dir/x.txt").string()), 0u);
    EXPECT_EQ(prompts.texts.size(), 2u);
}

TEST_F(CommandsTest, SessionEndIsRefusedDuringARunAndSavesTheSettingsOtherwise)
{
    auto dlg = open();
    dlg->m_bIdle = 0;
    dlg->m_nRunningCommand = ID_SEARCH;
    EXPECT_FALSE(dlg->OnQueryEndSession());
    EXPECT_EQ(dlg->m_bIdle, 1);
    EXPECT_EQ(dlg->m_rs.StopRequested, 1);
    EXPECT_EQ(dlg->m_nRunningCommand, ID_SEARCH); // only Search, Replace and Touch clear it
    dlg->m_cbSearch->SetText("saved at the end");
    dlg->m_cbMask->SetText("*.txt");
    dlg->m_cbPath->SetText("/x/");
    EXPECT_TRUE(dlg->OnQueryEndSession());
    EXPECT_EQ(registry::currentUser()
                  .string(std::string(kProgramRegistryKey) + "\\Settings", "Search_string")
                  .value_or(""),
              "saved at the end");
}

TEST_F(CommandsTest, ThePathButtonPicksAFolder)
{
    auto dlg = open();
    dlg->m_cbPath->SetText("/a/;/b/");
    std::string started;
    CFolderDialog::setChooser(
        [&](QWidget*, const QString&, const std::string& start) -> std::optional<std::string> {
            started = start;
            return std::string("/chosen");
        });
    dlg->m_btnPath->click();
    CFolderDialog::setChooser({});
    EXPECT_EQ(started.rfind("/b", 0), 0u) << started;
    EXPECT_EQ(dlg->m_cbPath->Text().rfind("/a/;/chosen", 0), 0u) << dlg->m_cbPath->Text();
}

TEST_F(CommandsTest, ASearchFieldNamingAScriptDisablesTheItemFlags)
{
    auto dlg = open();
    dlg->m_cbSearch->SetText(strings().text(2150) + "/x/s.qvs");
    EXPECT_EQ(dlg->m_bSearchIsScript, 1);
    EXPECT_FALSE(dlg->action(ID_CASE_SENSITIVE)->isEnabled());
    EXPECT_TRUE(dlg->action(ID_SEARCH_ZIPS)->isEnabled());
    dlg->m_cbSearch->SetText("plain");
    EXPECT_EQ(dlg->m_bSearchIsScript, 0);
    EXPECT_TRUE(dlg->action(ID_CASE_SENSITIVE)->isEnabled());
}
