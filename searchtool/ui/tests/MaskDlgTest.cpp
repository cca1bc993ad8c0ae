// The include and exclude masks dialog: entries split into the fields and put back together, the list
// commands, the mask text OK gives back, and the main window's mask button.
#include "searchtool/ui/MaskDlg.h"

#include "searchtool/ui/MainDlg.h"

#include "UiTestSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace searchtool;

namespace {

class MaskDlgTest : public ::testing::Test
{
protected:
    void SetUp() override { test::app(); }
};

std::vector<std::string> entries(const CMaskDlg& dlg)
{
    std::vector<std::string> out;
    for (int i = 0; i < dlg.m_list->count(); ++i)
        out.push_back(dlg.m_list->item(i)->text().toStdString());
    return out;
}

} // namespace

TEST_F(MaskDlgTest, EntriesSplitIntoTheFieldsAndComposeBackUnchanged)
{
    struct Case
    {
        std::string entry;
        MaskEntryFields fields;
    };
    const Case cases[] = {
        {"*.htm", {0, -1, "", "*.htm", false, false}},
        {"~*.bak", {1, -1, "", "*.bak", false, false}},
        {"/cgi-bin/*.pl", {0, 1, "/cgi-bin/", "*.pl", false, false}},
        {"/*/cgi-bin/*.*", {0, 1, "/cgi-bin/", "*.*", true, false}},
        {"/images/*/*.gif", {0, 1, "/images/", "*.gif", false, true}},
        {"~/*/tmp/*/*.o", {1, 1, "/tmp/", "*.o", true, true}},
        {"/*.c", {0, 1, "/", "*.c", false, false}},
    };
    for (const Case& c : cases) {
        const MaskEntryFields f = CMaskDlg::SplitEntryText(c.entry);
        EXPECT_EQ(f.type, c.fields.type) << c.entry;
        EXPECT_EQ(f.dirChoice, c.fields.dirChoice) << c.entry;
        EXPECT_EQ(f.dirMatch, c.fields.dirMatch) << c.entry;
        EXPECT_EQ(f.fileMask, c.fields.fileMask) << c.entry;
        EXPECT_EQ(f.anyLevels, c.fields.anyLevels) << c.entry;
        EXPECT_EQ(f.subdirs, c.fields.subdirs) << c.entry;
        EXPECT_EQ(CMaskDlg::ComposeEntryText(f), c.entry);
    }
    // Composing: missing slashes are added, "/" alone takes no level options, "All" ignores the folder.
    EXPECT_EQ(CMaskDlg::ComposeEntryText({0, 1, "dir", "*.x", true, true}), "/*/dir/*/*.x");
    EXPECT_EQ(CMaskDlg::ComposeEntryText({0, 1, "/", "*.x", true, true}), "/*.x");
    EXPECT_EQ(CMaskDlg::ComposeEntryText({1, 0, "/dir/", "*.x", true, false}), "~*.x");
    EXPECT_EQ(CMaskDlg::ComposeEntryText({1, -1, "", "", false, false}), "");
    // Splitting and joining the text: empty pieces stay, a final ";" and single blanks go.
    EXPECT_EQ(CMaskDlg::SplitMasks("a;;b;"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(CMaskDlg::JoinMasks({"a", "", " ", "b"}), "a;;b");
}

TEST_F(MaskDlgTest, TheListCommandsEditTheEntries)
{
    CMaskDlg dlg("*.htm;~*.bak;/*/cgi-bin/*.*");
    test::onModal("129", [&](QWidget*) {
        EXPECT_EQ(entries(dlg).size(), 3u);
        // The second entry: Exclude with *.bak.
        dlg.m_list->setCurrentRow(1);
        EXPECT_EQ(dlg.m_type->checkedId(), 1);
        EXPECT_EQ(dlg.m_edFiles->text(), "*.bak");
        EXPECT_TRUE(dlg.m_btnDown->isEnabled() && dlg.m_btnUp->isEnabled());
        // The third: Use match, the folder with any number of levels, files *.*.
        dlg.m_list->setCurrentRow(2);
        EXPECT_EQ(dlg.m_dir->checkedId(), 1);
        EXPECT_EQ(dlg.m_edDir->text(), "/cgi-bin/");
        EXPECT_TRUE(dlg.m_chkAnyLevels->isChecked());
        EXPECT_FALSE(dlg.m_btnDown->isEnabled());
        // Add with the fields unchanged appends a copy; the entry edited before keeps its text.
        dlg.m_list->setCurrentRow(0);
        dlg.findChild<QPushButton*>("1009")->click();
        EXPECT_EQ(entries(dlg), (std::vector<std::string>{"*.htm", "~*.bak", "/*/cgi-bin/*.*", "*.htm"}));
        EXPECT_EQ(dlg.m_list->currentRow(), 3);
        // Editing and applying; typing a folder chooses "Use match".
        dlg.m_edFiles->setText("*.txt");
        dlg.m_edDir->setText("docs");
        dlg.OnDirTextChange("docs");
        dlg.m_btnApply->click();
        EXPECT_EQ(entries(dlg).back(), "/docs/*.txt");
        // Up moves it above the third entry; leaving an edited entry stores it.
        dlg.m_btnUp->click();
        EXPECT_EQ(entries(dlg)[2], "/docs/*.txt");
        dlg.m_edFiles->setText("*.md");
        dlg.m_list->setCurrentRow(0);
        EXPECT_EQ(entries(dlg)[2], "/docs/*.md");
        // Clearing both texts and applying deletes the entry.
        dlg.m_list->setCurrentRow(1);
        dlg.m_edFiles->clear();
        dlg.m_edDir->clear();
        dlg.m_btnApply->click();
        EXPECT_EQ(entries(dlg), (std::vector<std::string>{"*.htm", "/docs/*.md", "/*/cgi-bin/*.*"}));
        // Insert goes before the selected entry; Delete selects the entry now at its place.
        dlg.m_list->setCurrentRow(1);
        dlg.m_edFiles->setText("*.css");
        dlg.m_edDir->clear();
        dlg.OnDirTextChange("");
        dlg.findChild<QPushButton*>("1069")->click();
        EXPECT_EQ(entries(dlg)[1], "*.css");
        dlg.m_btnDelete->click();
        EXPECT_EQ(entries(dlg)[1], "/docs/*.md");
        EXPECT_EQ(dlg.m_list->currentRow(), 1);
        dlg.accept();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetMasks(), "*.htm;/docs/*.md;/*/cgi-bin/*.*");
}

TEST_F(MaskDlgTest, OkGivesTheTextBackAsItCame)
{
    for (const char* text : {"a;;b", "/images/*/*.gif", "*.txt;~/old/*.txt"}) {
        CMaskDlg dlg(text);
        test::onModal("129", [&](QWidget*) { dlg.accept(); });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetMasks(), text);
    }
    CMaskDlg trailing("a;b;");
    test::onModal("129", [&](QWidget*) { trailing.accept(); });
    trailing.DoModal();
    EXPECT_EQ(trailing.GetMasks(), "a;b");
}

TEST_F(MaskDlgTest, TheMainWindowsMaskButtonEditsTheMaskField)
{
    registry::currentUser().removeKey(kProgramRegistryKey);
    CMainDlg main;
    main.show();
    QApplication::processEvents();
    main.m_cbMask->SetText("*.htm;*.bak");
    test::onModal("129", [](QWidget* w) {
        auto* dlg = static_cast<CMaskDlg*>(w);
        dlg->m_list->setCurrentRow(1);
        dlg->findChild<QAbstractButton*>("1004")->click(); // Exclude
        dlg->accept();
    });
    main.m_btnMasks->click();
    EXPECT_EQ(main.m_cbMask->Text(), "*.htm;~*.bak");
    EXPECT_EQ(main.m_strMask, "*.htm;~*.bak");
    // Cancel leaves the field alone.
    test::onModal("129", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    main.m_btnMasks->click();
    EXPECT_EQ(main.m_cbMask->Text(), "*.htm;~*.bak");
}
