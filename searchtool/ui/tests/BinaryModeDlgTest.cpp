// The Binary Mode dialog: the code table, the special operations, the checks and the doubling question on
// OK, Apply Script over a script file, and the main window's block buttons.
#include "searchtool/ui/BinaryModeDlg.h"

#include "searchtool/engine/records/ScriptFile.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/FolderDialog.h"
#include "searchtool/ui/MainDlg.h"

#include "UiTestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {

using test::RecordingPrompter;

class BinaryModeDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::app();
        registry::currentUser().removeKey(kProgramRegistryKey);
        setPrompter(&prompts);
    }
    void TearDown() override
    {
        setPrompter(nullptr);
        CBVFileDialog::setChooser({});
    }
    // Runs the dialog; `act` works on it while it is open.
    int run(CBinaryModeDlg& dlg, std::function<void(CBinaryModeDlg&)> act)
    {
        test::onModal("113", [&dlg, act](QWidget*) { act(dlg); });
        return dlg.DoModal();
    }
    RecordingPrompter prompts;
};

std::string text(const CBinaryModeDlg& dlg)
{
    return dlg.m_edBlock->toPlainText().toStdString();
}

} // namespace

TEST_F(BinaryModeDlgTest, TheCodeTableHasARowPerByte)
{
    struct Case
    {
        int byte;
        const char* code;
        const char* desc; // nullptr: a placeholder stands for the byte
    };
    const Case cases[] = {
        {0, "\\0x00", "NULL - #0"}, {1, "\\0x01", nullptr},   {7, "\\a", nullptr},
        {9, "\\t", "TAB - #9"},     {10, "\\n", "LF - #10"},  {13, "\\r", "CR - #13"},
        {32, " ", "(space) - #32"}, {34, "\\\"", "\" - #34"}, {63, "\\?", "? - #63"},
        {65, "A", "A - #65"},       {92, "\\\\", "\\ - #92"}, {126, "~", "~ - #126"},
        {127, "\\0x7f", nullptr},   {150, "\\0x96", nullptr}, {200, "\\0xc8", nullptr},
    };
    for (const Case& c : cases) {
        const auto [code, desc] = CBinaryModeDlg::CodeTableRow(c.byte);
        EXPECT_EQ(code, c.code) << c.byte;
        const std::string expected = c.desc ? c.desc : "\xEF\xBF\xBD - #" + std::to_string(c.byte);
        EXPECT_EQ(desc, expected) << c.byte;
    }
    CBinaryModeDlg dlg("");
    run(dlg, [](CBinaryModeDlg& d) {
        EXPECT_EQ(d.m_lstCodes->topLevelItemCount(), 256);
        EXPECT_EQ(d.m_lstCodes->topLevelItem(10)->text(0), "\\n");
        EXPECT_EQ(d.m_lstCodes->topLevelItem(10)->text(1), "LF - #10");
        // Add Code appends the row's code at the end of the text.
        d.m_edBlock->setPlainText("ab");
        d.m_lstCodes->setCurrentItem(d.m_lstCodes->topLevelItem(13));
        d.m_btnAddCode->click();
        EXPECT_EQ(text(d), "ab\\r");
        d.reject();
    });
}

TEST_F(BinaryModeDlgTest, SpecialOperationsOfASearchBlock)
{
    const std::string atBottom = strings().text(3000), atTop = strings().text(3001);
    CBinaryModeDlg special(atBottom);
    special.m_strLabel = strings().text(3002);
    run(special, [](CBinaryModeDlg& d) {
        EXPECT_TRUE(d.m_rbOp[2]->isChecked());
        EXPECT_FALSE(d.m_btnAddCode->isEnabled());
        EXPECT_FALSE(d.m_btnPaste->isEnabled());
        EXPECT_FALSE(d.m_btnApply->isEnabled());
        EXPECT_TRUE(d.m_edBlock->isReadOnly());
        EXPECT_EQ(d.m_stLabel->text(), "Search Bloc&k:");
        d.m_rbOp[0]->click();
        EXPECT_EQ(text(d), "");
        EXPECT_FALSE(d.m_edBlock->isReadOnly());
        d.reject();
    });

    // A typed block survives a trip to a special operation; OK with one gives its exact text.
    CBinaryModeDlg typed("");
    typed.m_strLabel = strings().text(3002);
    ASSERT_EQ(run(typed,
                  [](CBinaryModeDlg& d) {
                      d.m_edBlock->setPlainText("\\0x41\\0x42");
                      d.m_rbOp[1]->click();
                      d.m_rbOp[2]->click();
                      d.m_rbOp[0]->click();
                      EXPECT_EQ(text(d), "\\0x41\\0x42");
                      d.m_rbOp[1]->click();
                      d.accept();
                  }),
              IDOK);
    EXPECT_EQ(typed.m_strBlock, atTop);

    // A replace block has no special operations.
    CBinaryModeDlg replace("x");
    run(replace, [](CBinaryModeDlg& d) {
        EXPECT_TRUE(d.m_frame->isHidden());
        EXPECT_EQ(d.m_stLabel->text(), "Replace Bloc&k:");
        d.reject();
    });
    EXPECT_EQ(replace.m_strBlock, "x");
}

TEST_F(BinaryModeDlgTest, OkChecksTheBlockAndOffersToDoubleLoneBackslashes)
{
    struct Case
    {
        std::string block;
        bool regExp, searchBlock;
        bool asked;
        MsgAnswer answer;
        std::string result;
    };
    const Case cases[] = {
        {"C:\\data", false, false, true, MsgAnswer::Yes, "C:\\\\data"},
        {"C:\\data", false, false, true, MsgAnswer::No, "C:\\data"},
        {"\\n\\0x41", false, false, false, MsgAnswer::Yes, "\\n\\0x41"},
        {"C:\\temp", false, true, false, MsgAnswer::Yes, "C:\\temp"},
        {"C:\\dir+1", true, true, true, MsgAnswer::Yes, "C:\\\\dir\\+1"},
        {"C:\\dir 100%", true, false, true, MsgAnswer::Yes, "C:\\\\dir 100\\%"},
        {"a+b%", true, true, false, MsgAnswer::Yes, "a+b%"},
    };
    for (const Case& c : cases) {
        prompts.texts.clear();
        prompts.answers = {c.answer};
        CBinaryModeDlg dlg(c.block);
        if (c.searchBlock)
            dlg.m_strLabel = strings().text(3002);
        dlg.m_bRegExp = c.regExp;
        ASSERT_EQ(run(dlg, [](CBinaryModeDlg& d) { d.accept(); }), IDOK) << c.block;
        EXPECT_EQ(dlg.m_strBlock, c.result) << c.block;
        EXPECT_EQ(!prompts.texts.empty(), c.asked) << c.block;
        if (c.asked) {
            EXPECT_EQ(
                prompts.texts[0],
                "To process the \\ character, it must be doubled(\\\\).\n Would you like to double all \\s?");
        }
    }
    prompts.texts.clear();
    prompts.answers.clear();
    CBinaryModeDlg empty("");
    EXPECT_EQ(run(empty,
                  [](CBinaryModeDlg& d) {
                      d.accept();
                      EXPECT_TRUE(d.isVisible());
                      d.reject();
                  }),
              IDCANCEL);
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "Please enter a string.");
}

TEST_F(BinaryModeDlgTest, ApplyScriptRunsAScriptsPairsOverTheBlock)
{
    const fs::path dir = fs::absolute("apply");
    fs::create_directories(dir);
    ScriptFile script;
    CSearchItem a, b;
    a.m_strSearch = "\\\\";
    a.m_strReplace = "/";
    b.m_strSearch = "+[0-9]";
    b.m_strReplace = "#";
    b.m_bRegExpr = 1;
    script.m_items = {a, b};
    const std::string path = (dir / "slashes.qvs").string();
    ASSERT_TRUE(script.SaveScript(path));
    std::vector<CBVFileDialog::Request> asked;
    CBVFileDialog::setChooser([&](QWidget*, const CBVFileDialog::Request& r) {
        asked.push_back(r);
        return std::optional<std::string>(path);
    });
    CBinaryModeDlg dlg("C:\\\\dir12\\\\x");
    run(dlg, [](CBinaryModeDlg& d) {
        d.m_btnApply->click();
        EXPECT_EQ(text(d), "C:/dir#/x");
        // A script whose pairs match nothing leaves the text.
        d.m_edBlock->setPlainText("plain");
        d.m_btnApply->click();
        EXPECT_EQ(text(d), "plain");
        d.reject();
    });
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].fileName, "script.qvs");
    EXPECT_EQ(asked[0].filters, QStringList{"QV Script Files (*.qvs)"});
    EXPECT_EQ(asked[1].folder.toStdString(), dir.string() + "/");
    EXPECT_EQ(asked[1].fileName, "slashes.qvs");
    EXPECT_EQ(
        registry::currentUser().string(std::string(kProgramRegistryKey) + "\\Options", "Last BM Script File"),
        path);
}

TEST_F(BinaryModeDlgTest, TheMainWindowsBlockButtonsSetTheBlocksAndTheMarker)
{
    CMainDlg main;
    main.show();
    QApplication::processEvents();
    main.m_item.m_strBinarySearch = "\\0x01";
    main.m_item.m_bRegExpr = 1;
    test::onModal("113", [](QWidget* w) {
        auto* d = static_cast<CBinaryModeDlg*>(w);
        EXPECT_EQ(text(*d), "\\0x01");
        EXPECT_EQ(d->m_stLabel->text(), "Search Bloc&k:");
        EXPECT_EQ(d->m_bRegExp, 0); // the main window asks for plain doubling
        d->m_edBlock->setPlainText("\\0x02");
        d->accept();
    });
    main.m_btnSearchBlock->click();
    EXPECT_EQ(main.m_item.m_strBinarySearch, "\\0x02");
    EXPECT_EQ(main.m_cbSearch->Text(), BinaryModeMarker());
    EXPECT_EQ(main.m_item.m_strSearch, BinaryModeMarker());

    test::onModal("113", [](QWidget* w) {
        auto* d = static_cast<CBinaryModeDlg*>(w);
        EXPECT_TRUE(d->m_frame->isHidden());
        d->m_edBlock->setPlainText("\\r\\n");
        d->accept();
    });
    main.m_btnReplaceBlock->click();
    EXPECT_EQ(main.m_item.m_strBinaryReplace, "\\r\\n");
    EXPECT_EQ(main.m_cbReplace->Text(), BinaryModeMarker());
}
