// The main window's commands on the results: opening lines (Enter, the View menu, the popup menu), File
// Operations and Touch from the window, and what a run takes from the results or the clipboard and gives
// to the default printer.
#include "searchtool/ui/MainDlg.h"

#include "platform/files/FileStatus.h"
#include "platform/locale/Locale.h"
#include "searchtool/engine/host/RunPrompter.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/ui/DialogSupport.h"
#include "searchtool/ui/FileOpsDlg.h"
#include "searchtool/ui/ResultsOutputs.h"
#include "searchtool/ui/TouchDlg.h"
#include "searchtool/ui/ViewContextDlg.h"

#include "UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace searchtool;
namespace fs = std::filesystem;
using test::slurp;
using test::spit;

namespace {

// Runs the real main window inside the test process, with its message boxes, run questions and
// modal dialogs answered by objects of the test. Each test has its own tree and an empty settings
// key.
class ResultsCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::app();
        // Fixes the date format that the Touch test compares, whatever the locale of the machine.
        loc::setLocale("en_US");
        registry::currentUser().removeKey(kProgramRegistryKey);
        root = fs::absolute("rctree");
        fs::remove_all(root);
        fs::create_directories(root / "work");
        registry::currentUser().setString(std::string(kProgramRegistryKey) + "\\Settings", "Work Path",
                                          (root / "work").string());
        setPrompter(&prompts);
        spit(root / "data/a.txt", "a needle here\n");
        spit(root / "data/sub/b.txt", "needle b\nand another needle\n");
        spit(root / "data/c.log", "needle in a log\n");
    }
    void TearDown() override
    {
        // Both hooks outlive the test, while the prompter is a fixture member and the runners
        // capture a test's locals by reference; they are dropped so that no later test calls into
        // objects that are gone.
        setPrompter(nullptr);
        setModalRunner({});
        loc::setLocale("");
        fs::remove_all(root);
    }
    std::unique_ptr<CMainDlg> open()
    {
        auto dlg = std::make_unique<CMainDlg>();
        dlg->show();
        // Handles the events queued by show() before the fields below are set, so these values are
        // the last ones written.
        QApplication::processEvents();
        dlg->m_pRunPrompter = &runPrompts;
        dlg->m_options.m_bSearchSubdir = 1;
        // With the file list cached, the Ctrl+Alt test can tell a run over listed files from a new
        // walk of the folders.
        dlg->m_options.m_bCacheFileList = 1;
        dlg->m_nSortFileNames = 5;
        return dlg;
    }
    // Fills all four fields on every call, so no text from an earlier command leaks into the
    // search. A test that needs a Replace text must set the fields itself, since this empties it.
    void search(CMainDlg& dlg, const std::string& text, const std::string& mask = "*.txt")
    {
        dlg.m_cbSearch->SetText(text);
        dlg.m_cbReplace->SetText("");
        dlg.m_cbMask->SetText(mask);
        dlg.m_cbPath->SetText((root / "data").string() + "/");
        dlg.OnCommand(ID_SEARCH);
        // Rows may still be waiting to enter the model when the command returns; without the flush
        // the tests could count too few.
        dlg.m_wndResults->resultsModel()->flushPending();
    }
    std::vector<std::string> files(CMainDlg& dlg)
    {
        std::vector<std::string> out;
        dlg.m_wndResults->CollectAllFileNames(out);
        return out;
    }
    // Compares whole rows after the hit marks are replaced by nothing, so "and another <needle>"
    // is found as "and another needle". The first equal row wins, and -1 means there is none.
    int row(CMainDlg& dlg, const std::string& plain)
    {
        for (int64_t i = 0; i < dlg.m_wndResults->GetCount(); ++i) {
            std::string l;
            dlg.m_wndResults->GetText(i, l);
            PlainTextForm(l, "", "");
            if (l == plain)
                return int(i);
        }
        return -1;
    }
    void select(CMainDlg& dlg, int r)
    {
        CResultsList& list = *dlg.m_wndResults;
        // Moves the caret and the selection together, since some commands act on the caret line
        // and others on the selected lines. ClearAndSelect drops the earlier selection.
        list.selectionModel()->setCurrentIndex(
            list.model()->index(r, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    fs::path root;
    test::RecordingPrompter prompts;
    ScriptedRunPrompter runPrompts;
};

} // namespace

TEST_F(ResultsCommandsTest, TheResultsCommandsAreWiredAndTheirPopupFollowsTheUpdateRules)
{
    auto dlg = open();
    for (int id : {ID_VIEW_ASSOCIATED, ID_VIEW_DEFAULT, ID_OPEN_WITH, ID_VIEW_CONTEXT, ID_FILE_OPERATIONS,
                   ID_TOUCH_SELECTED})
        EXPECT_TRUE(dlg->HasCommandHandler(id)) << id;
    QMenu* menu = dlg->ResultsMenu();
    std::vector<int> ids;
    for (QAction* a : menu->actions())
        ids.push_back(a->isSeparator() ? 0 : a->objectName().toInt());
    EXPECT_EQ(ids,
              (std::vector<int>{40001, 40015, 40016, 40003, 0, 40002, 40018, 40019, 40026, 0, 40023, 40025}));
    search(*dlg, "needle");
    dlg->m_options.m_strDefaultViewer.clear();
    // The menu is never popped up here, so the signal that refreshes its entries is sent by hand.
    emit menu->aboutToShow();
    auto enabled = [&](int id) {
        for (QAction* a : menu->actions())
            if (a->objectName().toInt() == id)
                return a->isEnabled();
        // An id that is not in the menu counts as disabled, so a lost entry fails the EXPECT_TRUE
        // checks below.
        return false;
    };
    EXPECT_TRUE(enabled(ID_VIEW_ASSOCIATED));
    EXPECT_FALSE(enabled(ID_VIEW_DEFAULT)); // no Default Viewer
    EXPECT_TRUE(enabled(ID_FILE_OPERATIONS));
    EXPECT_TRUE(enabled(ID_TOUCH_SELECTED));
}

TEST_F(ResultsCommandsTest, EnterAndTheViewCommandsOpenTheCaretLine)
{
    auto dlg = open();
    search(*dlg, "needle");
    std::vector<std::pair<std::string, int64_t>> contexts;
    // Takes the place of showing the dialog: it notes which file and line View Context was given
    // and closes it as cancelled.
    setModalRunner([&](QDialog& d) {
        if (auto* v = dynamic_cast<CViewContextDlg*>(&d))
            contexts.emplace_back(v->m_strFile, v->m_nHitLine);
        return int(QDialog::Rejected);
    });
    std::vector<std::vector<std::string>> started;
    // Notes the command instead of starting a viewer; true reports a successful start.
    dlg->m_wndResults->m_launcher.start = [&](const std::vector<std::string>& argv, int*) {
        started.push_back(argv);
        return true;
    };
    const int hit = row(*dlg, "Line   2 - and another needle");
    ASSERT_GE(hit, 0);
    select(*dlg, hit);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dlg->m_wndResults, &enter);
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts[0], std::make_pair((root / "data/sub/b.txt").string(), int64_t(2)));
    // The menu command must open the same dialog as Enter, which adds a second entry.
    dlg->OnCommand(ID_VIEW_CONTEXT);
    EXPECT_EQ(contexts.size(), 2u);

    // The Default Viewer with the line; while a run is active nothing opens.
    dlg->m_options.m_strDefaultViewer = "ed +%LINE% %PATH%";
    // The viewer text is split into arguments and its placeholders are filled from the caret line:
    // "+%LINE%" becomes "+2".
    dlg->OnCommand(ID_VIEW_DEFAULT);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"ed", "+2", (root / "data/sub/b.txt").string()}));
    // Makes the window believe that a run is active. The flag is set back before the checks, and
    // both counts must stay at 2 and 1.
    dlg->m_bIdle = 0;
    QApplication::sendEvent(dlg->m_wndResults, &enter);
    dlg->OnResultsCommand(ID_VIEW_DEFAULT);
    dlg->m_bIdle = 1;
    EXPECT_EQ(contexts.size(), 2u);
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(ResultsCommandsTest, CtrlAltRunsOverTheListedFilesAndCtrlShiftReplacesInTheClipboard)
{
    auto dlg = open();
    search(*dlg, "needle");
    ASSERT_EQ(files(*dlg).size(), 2u);
    // Ctrl+Alt with the b.txt line selected: only that file, even though a.txt matches too.
    select(*dlg, row(*dlg, "Processing file : " + (root / "data/sub/b.txt").string()));
    // Stands in for the keys held down, which the window asks for through this function when a
    // command starts.
    dlg->m_keyboardState = [] { return Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier); };
    search(*dlg, "needle");
    EXPECT_EQ(files(*dlg), std::vector<std::string>{(root / "data/sub/b.txt").string()});
    // Nothing selected: every file listed (just b.txt now); a new file on disk is not walked to.
    spit(root / "data/new.txt", "needle\n");
    // clearSelection() leaves the current index in place, so the caret has to be cleared
    // separately for nothing to be chosen.
    dlg->m_wndResults->clearSelection();
    dlg->m_wndResults->selectionModel()->clearCurrentIndex();
    search(*dlg, "needle");
    // new.txt matches both mask and text, so it would be listed if the folders had been walked.
    EXPECT_EQ(files(*dlg), std::vector<std::string>{(root / "data/sub/b.txt").string()});
    // Without the keys the folders are walked again: the cache was cleared.
    dlg->m_keyboardState = [] { return Qt::KeyboardModifiers(); };
    search(*dlg, "needle");
    // a.txt, sub/b.txt and now new.txt as well.
    EXPECT_EQ(files(*dlg).size(), 3u);

    // Ctrl+Shift with Replace: the clipboard's text is replaced, no file, no backup question.
    SetClipboardText("a needle, two needles");
    dlg->m_keyboardState = [] { return Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier); };
    dlg->m_options.m_nPromptFlag = 2;
    // The fields are set directly because search() would empty Replace and send the search command
    // instead.
    dlg->m_cbSearch->SetText("needle");
    dlg->m_cbReplace->SetText("pin");
    // Questions from the earlier searches are dropped, so the check below sees only those of this
    // replace.
    runPrompts.questions.clear();
    dlg->OnCommand(ID_REPLACE);
    std::string clip;
    GetClipboardText(clip);
    // Both hits are replaced, the one inside "needles" too, which leaves "pins".
    EXPECT_EQ(clip, "a pin, two pins");
    EXPECT_TRUE(runPrompts.questions.empty()) << ::testing::PrintToString(runPrompts.questions);
    // Both files contain the search text, so they would have changed if the run had gone to the
    // disk.
    EXPECT_EQ(slurp(root / "data/a.txt"), "a needle here\n");
    EXPECT_EQ(slurp(root / "data/sub/b.txt"), "needle b\nand another needle\n");
}

TEST_F(ResultsCommandsTest, OutputToTheDefaultPrinterIsPrinted)
{
    auto dlg = open();
    const std::string pdf = (root / "printed.pdf").string();
    // A printer that writes a PDF file, so the printed text can be read back without a real
    // device.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    dlg->m_pPrinter = &printer;
    dlg->m_options.m_strOutputFile = "Default Printer";
    search(*dlg, "needle");
    // The run must leave the option as the user set it, so that the next run prints too.
    EXPECT_EQ(dlg->m_options.m_strOutputFile, "Default Printer");
    QProcess p;
    // "-" sends the text to standard output. The pdftotext tool has to be installed, or the wait
    // below fails.
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const std::string text = p.readAllStandardOutput().toStdString();
    EXPECT_NE(text.find("and another <needle>"), std::string::npos) << text;
    // The name has to be taken as the printer and not as a file to create in the current folder.
    EXPECT_FALSE(fs::exists("Default Printer"));
}

TEST_F(ResultsCommandsTest, TouchFromTheWindowAndFromTheCommandLine)
{
    std::vector<std::string> presetDates;
    // Plays the user: it notes the preset date before anything is changed, ticks read-only and
    // presses the button named "1". Any other dialog is cancelled.
    setModalRunner([&](QDialog& d) {
        auto* t = dynamic_cast<CTouchDlg*>(&d);
        if (!t)
            return int(QDialog::Rejected);
        d.show();
        presetDates.push_back(t->m_pDate->text().toStdString());
        t->m_pMode[1]->setChecked(true);
        t->m_pReadOnly->setCheckState(Qt::Checked);
        t->findChild<QPushButton*>("1")->click();
        return d.result();
    });
    auto readOnly = [&](const fs::path& p) {
        // A file whose attributes cannot be read counts as not read-only.
        return (files::readAttributes(p.string()).value_or(0) & files::AttrReadOnly) != 0;
    };

    // Touch Selected Files: the files of the selected lines only.
    auto dlg = open();
    search(*dlg, "needle");
    // Both files are listed but only a line of a.txt is selected, so b.txt must stay writable.
    select(*dlg, row(*dlg, "Line   1 - a needle here"));
    dlg->OnCommand(ID_TOUCH_SELECTED);
    EXPECT_TRUE(readOnly(root / "data/a.txt"));
    EXPECT_FALSE(readOnly(root / "data/sub/b.txt"));
    // The command must leave the window idle again, or the next one would be refused.
    EXPECT_EQ(dlg->m_bIdle, 1);

    // Touch: the files the fields select.
    dlg->m_cbMask->SetText("*.log");
    dlg->OnCommand(ID_TOUCH);
    EXPECT_TRUE(readOnly(root / "data/c.log"));
    EXPECT_FALSE(readOnly(root / "data/sub/b.txt"));
    // Makes sure that the dialog opened from the command line below is the third entry, at index
    // 2.
    ASSERT_EQ(presetDates.size(), 2u);

    // /T from the command line touches too, its date and time in the dialog.
    auto cl = std::make_unique<CMainDlg>();
    // Set before show(), because the command line is acted on while the events after it are
    // handled. The quotes keep the spaces inside the date and time.
    cl->SetCommandLine("/T\"1/2/2024 10:30:00 AM\" /d /P" + (root / "data").string() + "/*.txt");
    cl->show();
    // Handling one event can queue another, so a single round might stop before the dialog has
    // been run.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_EQ(presetDates.size(), 3u);
    EXPECT_EQ(presetDates[2], "1/2/2024");
    // b.txt was still writable after both earlier commands, so this run changed it, and /d is what
    // reaches into the subfolder.
    EXPECT_TRUE(readOnly(root / "data/sub/b.txt"));
}

TEST_F(ResultsCommandsTest, FileOperationsKeepTheFoldersBelowThePathField)
{
    auto dlg = open();
    search(*dlg, "needle");
    std::vector<std::string> roots;
    setModalRunner([&](QDialog& d) {
        auto* ops = dynamic_cast<CFileOpsDlg*>(&d);
        if (!ops)
            return int(QDialog::Rejected);
        // Copied while the dialog exists; the pointer is not used after the command returns.
        roots = *ops->m_pRoots;
        d.show();
        ops->findChild<QRadioButton*>("1104")->setChecked(true);
        ops->findChild<QLineEdit*>("1107")->setText(QString::fromStdString((root / "copy").string()));
        ops->findChild<QPushButton*>("1")->click();
        return d.result();
    });
    // With no line selected the command takes every file listed, which is why both are expected in
    // the copy.
    dlg->m_wndResults->clearSelection();
    dlg->OnCommand(ID_FILE_OPERATIONS);
    EXPECT_EQ(roots, std::vector<std::string>{(root / "data").string() + "/"});
    EXPECT_EQ(slurp(root / "copy/a.txt"), "a needle here\n");
    // The root is cut from the front of the path and the rest is kept: data/sub/b.txt below data/
    // arrives as copy/sub/b.txt.
    EXPECT_EQ(slurp(root / "copy/sub/b.txt"), "needle b\nand another needle\n");
    EXPECT_EQ(slurp(root / "data/a.txt"), "a needle here\n");

    // The roots of a Path text with several folders: each part before a ";", the last when not empty.
    dlg->m_cbPath->SetText("/x/;/y/");
    EXPECT_EQ(dlg->FileOperationRoots(), (std::vector<std::string>{"/x/", "/y/"}));
    dlg->m_cbPath->SetText("/x/;/y/;");
    EXPECT_EQ(dlg->FileOperationRoots(), (std::vector<std::string>{"/x/", "/y/"}));
    // A leading ";" does not split off an empty root; it stays part of the first one.
    dlg->m_cbPath->SetText(";/x/");
    EXPECT_EQ(dlg->FileOperationRoots(), std::vector<std::string>{";/x/"});
}

// A result line shows a name's control bytes as "?" and keeps bytes that are not UTF-8 as they are; every
// command that acts on the line's file acts on the file of the real name, never on the name as shown.
TEST_F(ResultsCommandsTest, TheCommandsOfALineActOnItsFileByTheRealName)
{
    // The first name has a control byte, the second a lone 0xE9, which is not valid UTF-8. In
    // both, the character after the escape is no hex digit, so the escape ends where it should.
    const std::string names[] = {"odd\x01name.txt", "caf\xe9.txt"};
    for (const std::string& name : names) {
        // Both names share one root, so the folders are emptied for each turn and hold only that
        // turn's file.
        fs::remove_all(root / "data");
        fs::remove_all(root / "copy");
        const fs::path real = root / "data" / name;
        spit(real, "one oddneedle\n");
        std::string shown = name;
        // "odd\x01name.txt" is shown as "odd?name.txt". The cast matters: where char is signed,
        // 0xE9 would be negative and be replaced as well.
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20)
                c = '?';
        SCOPED_TRACE(shown);
        // The prompter belongs to the fixture and would still hold the messages of the previous
        // name.
        prompts.texts.clear();

        auto dlg = open();
        search(*dlg, "oddneedle");
        const int fileRow = row(*dlg, "Processing file : " + (root / "data").string() + "/" + shown);
        const int hitRow = row(*dlg, "Line   1 - one oddneedle");
        ASSERT_GE(fileRow, 0);
        ASSERT_GE(hitRow, 0);

        // A viewer gets the real path.
        std::vector<std::vector<std::string>> started;
        dlg->m_wndResults->m_launcher.start = [&](const std::vector<std::string>& argv, int*) {
            started.push_back(argv);
            return true;
        };
        dlg->m_options.m_strDefaultViewer = "view %PATH%";
        select(*dlg, hitRow);
        dlg->OnCommand(ID_VIEW_DEFAULT);
        ASSERT_EQ(started.size(), 1u);
        // The path has the control byte itself, not the "?" that the row shows.
        EXPECT_EQ(started[0], (std::vector<std::string>{"view", real.string()}));

        // View Context reads the file's lines; Touch and File Operations change and copy the file.
        std::string contextFile;
        std::vector<std::string> contextLines;
        // One runner serves all three commands below, telling them apart by the type of dialog;
        // anything else is cancelled.
        setModalRunner([&](QDialog& d) {
            if (auto* v = dynamic_cast<CViewContextDlg*>(&d)) {
                d.show();
                contextFile = v->m_strFile;
                contextLines = v->m_window.lines;
                return int(QDialog::Rejected);
            }
            if (auto* t = dynamic_cast<CTouchDlg*>(&d)) {
                d.show();
                t->m_pMode[1]->setChecked(true);
                t->m_pReadOnly->setCheckState(Qt::Checked);
                t->findChild<QPushButton*>("1")->click();
                return d.result();
            }
            if (dynamic_cast<CFileOpsDlg*>(&d)) {
                d.show();
                d.findChild<QRadioButton*>("1104")->setChecked(true);
                d.findChild<QLineEdit*>("1107")->setText(QString::fromStdString((root / "copy").string()));
                d.findChild<QPushButton*>("1")->click();
                return d.result();
            }
            return int(QDialog::Rejected);
        });
        dlg->OnCommand(ID_VIEW_CONTEXT);
        EXPECT_EQ(contextFile, real.string());
        // The right name alone could be passed on without being used; the line shows that the file
        // was really opened.
        EXPECT_EQ(contextLines, std::vector<std::string>{"one oddneedle"});
        dlg->OnCommand(ID_TOUCH_SELECTED);
        EXPECT_TRUE(files::readAttributes(real.string()).value_or(0) & files::AttrReadOnly);
        dlg->OnCommand(ID_FILE_OPERATIONS);
        EXPECT_EQ(slurp(root / "copy" / name), "one oddneedle\n");
        // A file that could not be found would be reported in a message, so there must be none.
        EXPECT_TRUE(prompts.texts.empty()) << ::testing::PrintToString(prompts.texts);

        // Ctrl+Alt runs over the listed file again: it is found by its real name.
        select(*dlg, fileRow);
        dlg->m_keyboardState = [] { return Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier); };
        search(*dlg, "oddneedle");
        EXPECT_EQ(files(*dlg), std::vector<std::string>{real.string()});
        EXPECT_GE(row(*dlg, "Line   1 - one oddneedle"), 0);
        // The runner refers to contextFile and contextLines, which end with this turn of the loop.
        setModalRunner({});
        ::chmod(real.c_str(), 0644);
    }
}
