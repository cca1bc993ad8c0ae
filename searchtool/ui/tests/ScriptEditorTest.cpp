// The script editor: a script built on its pages, saved, closed and loaded again; the editing rules of
// the pair and path lists; the Advanced page's checks and own options; the questions on closing; and the
// script put to use in the main window and from the command line.
#include "searchtool/ui/ScriptEditorDlg.h"

#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/BinaryModeDlg.h"
#include "searchtool/ui/FolderDialog.h"
#include "searchtool/ui/MainDlg.h"
#include "searchtool/ui/OptSheet.h"

#include "UiTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {

using test::RecordingPrompter;

class ScriptEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::app();
        registry::currentUser().removeKey(kProgramRegistryKey);
        setPrompter(&prompts);
        root = fs::absolute("edtree");
        fs::remove_all(root);
        fs::create_directories(root);
        CBVFileDialog::setChooser([this](QWidget*, const CBVFileDialog::Request& r) {
            requests.push_back(r);
            return chosen;
        });
    }
    void TearDown() override
    {
        setPrompter(nullptr);
        CBVFileDialog::setChooser({});
        fs::remove_all(root);
    }
    // Runs the editor; `act` works on it while it is open.
    int run(CScriptEditorDlg& ed, std::function<void(CScriptEditorDlg&)> act)
    {
        test::onModal("1537", [&ed, act](QWidget*) { act(ed); });
        return ed.DoModal();
    }

    RecordingPrompter prompts;
    fs::path root;
    std::optional<std::string> chosen;
    std::vector<CBVFileDialog::Request> requests;
    CSearchOptions options;
};

void click(QWidget* w, const char* id)
{
    auto* b = w->findChild<QAbstractButton*>(id);
    ASSERT_NE(b, nullptr) << id;
    b->click();
}

void setText(QWidget* w, const char* id, const std::string& text)
{
    auto* e = w->findChild<QLineEdit*>(id);
    ASSERT_NE(e, nullptr) << id;
    e->setText(QString::fromStdString(text));
}

void check(QWidget* w, const char* id, bool on)
{
    w->findChild<QCheckBox*>(id)->setChecked(on);
}

CSearchItem pair(const std::string& s, const std::string& r)
{
    CSearchItem i;
    i.m_strSearch = s;
    i.m_strReplace = r;
    return i;
}

std::string row(const QTableWidget* list, int r, int c)
{
    return list->item(r, c) ? list->item(r, c)->text().toStdString() : std::string();
}

} // namespace

TEST_F(ScriptEditorTest, AScriptSavedClosedAndLoadedAgainIsTheSameScript)
{
    const std::string file = (root / "built.qvs").string();
    ScriptFile script(&options);
    {
        CScriptEditorDlg ed(&script, nullptr, &options);
        chosen = file;
        ASSERT_EQ(run(ed,
                      [&](CScriptEditorDlg& e) {
                          CSearchReplacePage& sr = e.m_srPage;
                          setText(&sr, "903", "needle");
                          setText(&sr, "1025", "thread");
                          click(&sr, "1009");
                          setText(&sr, "903", "+[0-9]");
                          setText(&sr, "1025", "#%1");
                          check(&sr, "1004", true);
                          click(&sr, "1009");
                          test::onModal("125", [](QWidget* w) {
                              setText(w, "1113", "digits");
                              setText(w, "1114", "numbered");
                              static_cast<QDialog*>(w)->accept();
                          });
                          click(&sr, "1112");
                          setText(&sr, "903", "a b");
                          check(&sr, "1004", false);
                          check(&sr, "1003", false);
                          check(&sr, "1073", true);
                          click(&sr, "1009");
                          test::onModal("113", [](QWidget* w) {
                              static_cast<CBinaryModeDlg*>(w)->m_edBlock->setPlainText("\\r\\n");
                              static_cast<QDialog*>(w)->accept();
                          });
                          click(&sr, "1027");
                          click(&sr, "1063"); // Apply: the block goes into the third pair

                          e.sheet()->setCurrentIndex(1);
                          setText(&e.m_pmPage, "1008", (root / "data").string());
                          setText(&e.m_pmPage, "1007", "*.txt");
                          click(&e.m_pmPage, "1009");
                          setText(&e.m_pmPage, "1008", (root / "logs").string() + "/");
                          setText(&e.m_pmPage, "1007", "");
                          click(&e.m_pmPage, "1009");

                          e.sheet()->setCurrentIndex(2);
                          e.m_advPage.m_edDescription->setPlainText("Two\nlines");
                          setText(&e.m_advPage, "1088", "E1 AND E2");
                          EXPECT_TRUE(e.anyModified());
                          click(&e, "3"); // Save As
                          EXPECT_FALSE(e.anyModified());
                          click(&e, "1"); // Use Script: nothing left to ask
                      }),
                  IDOK);
        EXPECT_TRUE(prompts.texts.empty());
    }
    ASSERT_EQ(script.m_items.size(), 3u);
    EXPECT_EQ(script.m_items[1].m_strSearchComment, "digits");
    EXPECT_EQ(script.m_items[2].m_strReplace, BinaryModeMarker());
    EXPECT_EQ(script.m_items[2].m_strBinaryReplace, "\\r\\n");
    EXPECT_EQ(script.m_items[2].m_bCaseSensitive, 0);
    EXPECT_EQ(script.m_paths, (std::vector<std::string>{(root / "data").string() + "/", "*.txt",
                                                        (root / "logs").string() + "/", "*.*"}));
    EXPECT_EQ(script.m_settings.m_strDescription, "Two\r\nlines");
    EXPECT_EQ(script.m_strFileName, file);
    EXPECT_EQ(requests.back().fileName, "script.qvs");

    // Loaded into another editor, the script reads back the same and shows on the pages.
    ScriptFile other(&options);
    CScriptEditorDlg ed(&other, nullptr, &options);
    run(ed, [&](CScriptEditorDlg& e) {
        click(&e, "4"); // Load
        EXPECT_EQ(requests.back().fileName, "script.qvs");
        EXPECT_EQ(e.m_srPage.m_list->rowCount(), 3);
        EXPECT_EQ(row(e.m_srPage.m_list, 1, 0), "+[0-9]");
        EXPECT_EQ(row(e.m_srPage.m_list, 2, 1), "Binary mode -->>");
        e.sheet()->setCurrentIndex(2);
        EXPECT_EQ(e.m_advPage.m_edDescription->toPlainText(), "Two\nlines");
        EXPECT_EQ(e.windowTitle().toStdString(), "Script Editor - " + file);
        e.reject();
    });
    EXPECT_EQ(other.FormatScript(), script.FormatScript());
}

TEST_F(ScriptEditorTest, ThePairListsEditingRules)
{
    ScriptFile script(&options);
    script.m_items = {pair("a", "1"), pair("b", "2"), pair("line\r\nbreak", "x"), pair("d", "4"),
                      pair("e", "5")};
    script.m_items[2].m_bWholeWord = 1;
    script.m_paths = {"/p/", "*.c"};
    CSearchItem main = pair("from-main", "main-repl");
    CScriptEditorDlg ed(&script, nullptr, &options);
    ed.m_srPage.m_pMainItem = &main;
    ed.m_pmPage.m_strMainPath = "/main/";
    ed.m_pmPage.m_strMainMask = "*.main";
    run(ed, [&](CScriptEditorDlg& e) {
        CSearchReplacePage& sr = e.m_srPage;
        // Apply on the last pair keeps it selected; on row 2 of 5 the selection moves to row 3; identical
        // fields, even a text with a line break, change nothing.
        sr.selectRow(4);
        click(&sr, "1063");
        EXPECT_EQ(sr.selectedRow(), 4);
        sr.selectRow(1);
        click(&sr, "1063");
        EXPECT_EQ(sr.selectedRow(), 2);
        click(&sr, "1063");
        EXPECT_FALSE(sr.m_bModified);
        EXPECT_EQ(script.m_items[2].m_strSearch, "line\r\nbreak");

        // Comments alone leave the pair unmarked; a later change of a field keeps them.
        sr.selectRow(0);
        test::onModal("125", [](QWidget* w) {
            setText(w, "1113", "note");
            static_cast<QDialog*>(w)->accept();
        });
        click(&sr, "1112");
        click(&sr, "1063");
        EXPECT_FALSE(sr.m_bModified);
        sr.selectRow(0);
        setText(&sr, "1025", "one");
        click(&sr, "1063");
        EXPECT_TRUE(sr.m_bModified);
        EXPECT_EQ(script.m_items[0].m_strReplace, "one");
        EXPECT_EQ(script.m_items[0].m_strSearchComment, "note");

        // Regular Expression greys the three boxes it excludes without changing their marks.
        sr.selectRow(2);
        EXPECT_TRUE(sr.m_chkWholeWord->isChecked());
        sr.m_chkRegExp->click();
        EXPECT_FALSE(sr.m_chkWholeWord->isEnabled());
        EXPECT_FALSE(sr.m_chkHtml->isEnabled());
        EXPECT_FALSE(sr.m_chkWhitespace->isEnabled());
        EXPECT_TRUE(sr.m_chkWholeWord->isChecked());

        // Moves, removal, and Remove All with Ctrl bringing the main window's item into the fields.
        sr.selectRow(0);
        click(&sr, "1068");
        EXPECT_EQ(script.m_items[1].m_strSearch, "a");
        EXPECT_EQ(sr.selectedRow(), 1);
        EXPECT_TRUE(sr.m_btnUp->isEnabled());
        click(&sr, "1060");
        EXPECT_EQ(script.m_items.size(), 4u);
        EXPECT_EQ(sr.selectedRow(), 1);
        e.m_forceCtrl = true;
        click(&sr, "1065");
        EXPECT_TRUE(script.m_items.empty());
        EXPECT_EQ(sr.m_edSearch->text(), "from-main");
        click(&sr, "1009");
        EXPECT_EQ(script.m_items.size(), 1u);
        EXPECT_EQ(script.m_items[0].m_strReplace, "main-repl");
        e.m_forceCtrl = false;

        // The path list: Add with an empty mask stores "*.*", Apply with one stores it empty, a path gets
        // its final "/", an empty path stores nothing, and Add with Ctrl takes the main window's fields.
        e.sheet()->setCurrentIndex(1);
        CPathMaskPage& pm = e.m_pmPage;
        setText(&pm, "1008", "/q");
        setText(&pm, "1007", "");
        click(&pm, "1009");
        EXPECT_EQ(script.m_paths, (std::vector<std::string>{"/p/", "*.c", "/q/", "*.*"}));
        pm.selectRow(0);
        setText(&pm, "1007", "");
        click(&pm, "1063");
        EXPECT_EQ(script.m_paths[1], "");
        EXPECT_EQ(pm.selectedRow(), 1);
        setText(&pm, "1008", "");
        click(&pm, "1069");
        EXPECT_EQ(script.m_paths.size(), 4u);
        e.m_forceCtrl = true;
        click(&pm, "1009");
        EXPECT_EQ(script.m_paths.back(), "*.main");
        EXPECT_EQ(script.m_paths[script.m_paths.size() - 2], "/main/");
        e.reject();
    });
}

TEST_F(ScriptEditorTest, TheAdvancedPageChecksItsExpressionAndOwnsTheOptions)
{
    ScriptFile script(&options);
    script.m_items = {pair("a", "1"), pair("b", "2"), pair("c", "3")};
    options.m_bSearchSubdir = 1;
    CScriptEditorDlg ed(&script, nullptr, &options);
    const int result = run(ed, [&](CScriptEditorDlg& e) {
        e.sheet()->setCurrentIndex(2);
        CAdvancedPage& adv = e.m_advPage;
        EXPECT_EQ(adv.m_edExpression->text(), "E1 OR E2 OR E3");
        EXPECT_FALSE(adv.m_chkSubdirs->isEnabled());
        setText(&adv, "1088", "E1 AND E4");
        click(&e, "1");                // refused with the message
        e.sheet()->setCurrentIndex(0); // and the page stays
        EXPECT_EQ(e.sheet()->currentIndex(), 2);
        setText(&adv, "1088", "E1 OR E2 OR E3");

        // Options makes the script's own record; the sheet over it cannot set the favourites or the viewer.
        bool favouritesOff = false, viewerOff = false;
        test::onModal("COptSheet", [&](QWidget* w) {
            auto* sheet = static_cast<COptSheet*>(w);
            sheet->tabs()->setCurrentIndex(0);
            favouritesOff = !sheet->m_genPage.m_edFavorites->isEnabled();
            viewerOff = !sheet->m_genPage.m_edViewer->isEnabled();
            sheet->tabs()->setCurrentIndex(2);
            sheet->m_replPage.m_rbPrompt[2]->click();
            sheet->accept();
        });
        click(&adv, "904");
        EXPECT_TRUE(favouritesOff);
        EXPECT_TRUE(viewerOff);
        ASSERT_NE(script.m_settings.m_pOwnOptions, nullptr);
        EXPECT_EQ(script.m_settings.m_pOwnOptions->m_nPromptFlag, 2);
        EXPECT_FALSE(adv.m_chkUseProgram->isChecked());
        EXPECT_TRUE(adv.m_chkSubdirs->isEnabled());
        // Back to the program's options: the subfolder box greys, and the own record goes with the exchange.
        adv.m_chkUseProgram->click();
        EXPECT_EQ(adv.m_chkSubdirs->checkState(), Qt::PartiallyChecked);
        EXPECT_FALSE(adv.m_chkSubdirs->isEnabled());
        adv.m_chkUseProgram->click();
        EXPECT_EQ(adv.m_chkSubdirs->checkState(), Qt::Checked); // the program's subfolder setting
        adv.m_chkUseProgram->click();
        prompts.answers = {MsgAnswer::No};
        click(&e, "1");
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_FALSE(prompts.texts.empty());
    EXPECT_EQ(prompts.texts[0], "Cannot use variable E4");
    EXPECT_EQ(script.m_settings.m_strExpression, ""); // the default is stored as none
    EXPECT_EQ(script.m_settings.m_pOwnOptions, nullptr);
    EXPECT_EQ(script.m_settings.m_bUseProgramOptions, 1);
}

TEST_F(ScriptEditorTest, ClosingAsksAboutChangesAndAFailedSaveKeepsThem)
{
    // Use Script on a changed script, No: closed with the edits in memory.
    ScriptFile script(&options);
    script.m_items = {pair("a", "1")};
    {
        CScriptEditorDlg ed(&script, nullptr, &options);
        prompts.answers = {MsgAnswer::No};
        EXPECT_EQ(run(ed,
                      [](CScriptEditorDlg& e) {
                          setText(&e.m_srPage, "903", "b");
                          click(&e.m_srPage, "1009");
                          click(&e, "1");
                      }),
                  IDOK);
        EXPECT_EQ(prompts.texts, std::vector<std::string>{"Save changes?"});
        EXPECT_EQ(script.m_items.size(), 2u);
    }
    // Cancel on a changed script without a file, No: the pairs and paths stay, the settings go back.
    script.m_settings.m_strDescription = "described";
    script.m_settings.m_bUseProgramOptions = 0;
    script.m_settings.m_nSearchSubdirs = 1;
    {
        CScriptEditorDlg ed(&script, nullptr, &options);
        prompts.answers = {MsgAnswer::No};
        EXPECT_EQ(run(ed,
                      [](CScriptEditorDlg& e) {
                          click(&e.m_srPage, "1060");
                          e.reject();
                      }),
                  IDCANCEL);
        EXPECT_EQ(script.m_items.size(), 1u);
        EXPECT_EQ(script.m_settings.m_strDescription, "");
        EXPECT_EQ(script.m_settings.m_bUseProgramOptions, 1);
        EXPECT_EQ(script.m_settings.m_nSearchSubdirs, 2);
    }
    // A save that cannot write leaves the script changed, so Use Script with Yes stays open.
    chosen = (root / "missing" / "s.qvs").string();
    CScriptEditorDlg ed(&script, nullptr, &options);
    prompts.texts.clear();
    prompts.answers = {MsgAnswer::Yes};
    bool stayed = false;
    run(ed, [&](CScriptEditorDlg& e) {
        click(&e.m_srPage, "1009");
        click(&e, "1");
        stayed = e.isVisible() && e.anyModified();
        prompts.answers = {MsgAnswer::No};
        e.reject();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(script.m_strFileName, ""); // the script keeps the file it had: none
    ASSERT_GE(prompts.texts.size(), 2u);
    EXPECT_EQ(prompts.texts[0], "Save changes?");
    EXPECT_NE(prompts.texts[1].find("s.qvs"), std::string::npos) << prompts.texts[1];
}

TEST_F(ScriptEditorTest, AScriptPutToUseDrivesTheNextRunAlsoFromTheCommandLine)
{
    fs::create_directories(root / "data");
    test::spit(root / "data/a.txt", "one needle\nnone\n");
    test::spit(root / "data/b.txt", "needle, needle\n");
    const std::string file = (root / "find.qvs").string();
    chosen = file;
    auto hits = [](CMainDlg& dlg) {
        std::vector<std::string> out;
        for (int64_t i = 0; i < dlg.m_wndResults->GetCount(); ++i) {
            std::string l;
            dlg.m_wndResults->GetText(i, l);
            PlainTextForm(l, "<", ">");
            if (l.rfind("Line ", 0) == 0)
                out.push_back(l);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> expected = {"Line   1 - <needle>, needle", "Line   1 - needle, <needle>",
                                               "Line   1 - one <needle>"};
    {
        CMainDlg dlg;
        dlg.show();
        QApplication::processEvents();
        dlg.m_cbSearch->SetText("ignored");
        dlg.m_cbPath->SetText((root / "data").string());
        dlg.m_cbMask->SetText("*.txt");
        test::onModal("1537", [&](QWidget* w) {
            auto* e = static_cast<CScriptEditorDlg*>(w);
            setText(&e->m_srPage, "903", "needle");
            click(&e->m_srPage, "1009");
            e->sheet()->setCurrentIndex(1);
            e->m_forceCtrl = true; // Add takes the main window's path and mask
            click(&e->m_pmPage, "1009");
            click(e, "3");
            click(e, "1");
        });
        dlg.OnCommand(ID_SCRIPT);
        const std::string shown = "Use Script file: " + file;
        EXPECT_EQ(dlg.m_cbSearch->Text(), shown);
        EXPECT_EQ(dlg.m_cbReplace->Text(), shown);
        EXPECT_EQ(dlg.m_cbPath->Text(), shown);
        EXPECT_EQ(dlg.m_cbMask->Text(), shown);
        dlg.OnCommand(ID_SEARCH);
        EXPECT_EQ(hits(dlg), expected);
        // The editor lives on with the window: it opens again on the same script.
        test::onModal("1537", [](QWidget* w) {
            auto* e = static_cast<CScriptEditorDlg*>(w);
            EXPECT_EQ(row(e->m_srPage.m_list, 0, 0), "needle");
            e->reject();
        });
        dlg.OnCommand(ID_SCRIPT);
    }
    CMainDlg fromCommandLine;
    fromCommandLine.SetCommandLine("/C" + file);
    fromCommandLine.show();
    QApplication::processEvents();
    EXPECT_EQ(fromCommandLine.m_cbSearch->Text(), "Use Script file: " + file);
    fromCommandLine.OnCommand(ID_SEARCH);
    EXPECT_EQ(hits(fromCommandLine), expected);
}
