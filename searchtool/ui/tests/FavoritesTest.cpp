// Favourites: the menu built from the folder, adding, choosing (as fields or as the script in use),
// organising (delete, rename, edit), the sorted Select list, the name checks and the refusal during a run.
#include "searchtool/ui/Favorites.h"

#include "searchtool/engine/records/ScriptFile.h"
#include "searchtool/ui/MainDlg.h"
#include "searchtool/ui/ScriptEditorDlg.h"

#include "UiTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <set>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {

using test::RecordingPrompter;

class FavoritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::app();
        registry::currentUser().removeKey(kProgramRegistryKey);
        root = fs::absolute("favtree");
        fs::remove_all(root);
        fs::create_directories(root / "work");
        registry::currentUser().setString(std::string(kProgramRegistryKey) + "\\Settings", "Work Path",
                                          (root / "work").string());
        favs = root / "work" / "Favorites";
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
        return dlg;
    }
    // A favourite with `items` pairs and `paths` path/mask pairs.
    std::string favourite(const std::string& name, int items, int paths, const std::string& options = "")
    {
        std::string text = "[Script for Tolvane]\r\n" + options;
        for (int i = 0; i < items; ++i)
            text +=
                "[Search]\r\nfind" + std::to_string(i) + "\r\n[Replace]\r\nput" + std::to_string(i) + "\r\n";
        for (int i = 0; i < paths; ++i)
            text += "[Path]\r\n" + (root / ("dir" + std::to_string(i))).string() + "/*.txt\r\n";
        text += "[End of Tolvane Script]\r\n";
        const fs::path p = favs / (name + ".qvs");
        test::spit(p, text);
        return p.string();
    }
    std::vector<QAction*> items(CMainDlg& dlg)
    {
        std::vector<QAction*> out;
        for (QAction* a : dlg.FavoritesMenu()->actions())
            out.push_back(a);
        return out;
    }
    std::vector<std::string> names(QTableWidget* list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->rowCount(); ++i)
            out.push_back(list->item(i, 0)->text().toStdString());
        return out;
    }

    RecordingPrompter prompts;
    fs::path root, favs;
};

} // namespace

TEST_F(FavoritesTest, TheMenuNumbersTwentyFavouritesAndOffersTheRest)
{
    EXPECT_EQ(FavoriteMenuText(1, "a&b"), "&1 a&&b");
    EXPECT_EQ(FavoriteMenuText(10, "x"), "1&0 x");
    EXPECT_EQ(FavoriteMenuText(11, "x"), "11 x");
    {
        auto dlg = open();
        ASSERT_NE(dlg->FavoritesMenu(), nullptr);
        EXPECT_EQ(items(*dlg).size(), 2u); // no folder: the two fixed items only
    }
    for (int i = 0; i < 25; ++i)
        favourite("fav" + std::to_string(100 + i), 1, 1);
    test::spit(favs / "notes.txt", "not a favourite");
    auto dlg = open();
    const std::vector<QAction*> menu = items(*dlg);
    ASSERT_EQ(menu.size(), 2u + 1u + 20u + 1u);
    EXPECT_TRUE(menu[2]->isSeparator());
    EXPECT_EQ(menu[2]->objectName(), "33001");
    std::set<std::string> listed;
    for (int i = 0; i < 20; ++i) {
        QAction* a = menu[size_t(3 + i)];
        EXPECT_EQ(a->objectName().toInt(), 33002 + i);
        const std::string name = a->data().toString().toStdString();
        EXPECT_EQ(a->text().toStdString(), FavoriteMenuText(i + 1, name));
        listed.insert(name);
    }
    EXPECT_EQ(listed.size(), 20u);
    EXPECT_EQ(menu[9 + 3]->text().left(3), "1&0");
    EXPECT_EQ(menu.back()->objectName(), "33022");
    EXPECT_EQ(menu.back()->text(), "&More Favorites...");

    // More Favorites lists them all, sorted, and opens the one chosen.
    test::onModal("130", [](QWidget* w) {
        auto* sel = static_cast<CSelectFavoritesDlg*>(w);
        EXPECT_EQ(sel->m_list->rowCount(), 25);
        sel->m_list->selectRow(24);
        sel->accept();
    });
    menu.back()->trigger();
    EXPECT_EQ(dlg->m_cbSearch->Text(), "find0");
    EXPECT_EQ(dlg->m_cbPath->Text(), (root / "dir0").string() + "/");
}

TEST_F(FavoritesTest, AddedFavouritesFillTheFieldsWhenChosen)
{
    auto dlg = open();
    dlg->m_cbSearch->SetText("needle");
    dlg->m_cbReplace->SetText("pin");
    dlg->m_cbMask->SetText("*.log");
    dlg->m_cbPath->SetText((root / "logs").string());
    dlg->m_item.m_bWholeWord = 1;
    dlg->m_options.m_bSearchSubdir = 1;
    test::onModal("132", [](QWidget* w) {
        w->findChild<QLineEdit*>("1002")->setText("Logs & pins");
        static_cast<QDialog*>(w)->accept();
    });
    dlg->OnCommand(ID_ADD_FAVORITE);
    const std::string file = (favs / "Logs & pins.qvs").string();
    ASSERT_TRUE(fs::exists(file));
    const std::string text = test::slurp(file);
    EXPECT_NE(text.find("[Options]\r\nSearch_subdir=1\r\n[Search /w]"), std::string::npos) << text;
    EXPECT_EQ(dlg->m_cbPath->Text(), (root / "logs").string()); // the field keeps what the user typed
    ASSERT_EQ(items(*dlg).size(), 4u);
    EXPECT_EQ(items(*dlg)[3]->text(), "&1 Logs && pins");

    // Everything changes; choosing the favourite brings it back, with its subfolder option.
    dlg->m_cbSearch->SetText("other");
    dlg->m_cbReplace->SetText("");
    dlg->m_cbMask->SetText("*.c");
    dlg->m_cbPath->SetText("/tmp/");
    dlg->m_item.m_bWholeWord = 0;
    dlg->m_options.m_bSearchSubdir = 0;
    const std::string viewer = dlg->m_options.m_strDefaultViewer;
    items(*dlg)[3]->trigger();
    EXPECT_EQ(dlg->m_cbSearch->Text(), "needle");
    EXPECT_EQ(dlg->m_cbReplace->Text(), "pin");
    EXPECT_EQ(dlg->m_cbMask->Text(), "*.log");
    EXPECT_EQ(dlg->m_cbPath->Text(), (root / "logs").string() + "/");
    EXPECT_EQ(dlg->m_item.m_bWholeWord, 1);
    EXPECT_EQ(dlg->m_options.m_bSearchSubdir, 1);
    EXPECT_EQ(dlg->m_options.m_strDefaultViewer, viewer);
    EXPECT_EQ(dlg->m_bSearchIsScript, 0);
    EXPECT_EQ(dlg->m_cbSearch->ItemText(0), "needle"); // pushed onto the history

    // Adding under the same name asks; No returns to the name.
    bool stillOpen = false;
    prompts.answers = {MsgAnswer::No};
    test::onModal("132", [&](QWidget* w) {
        w->findChild<QLineEdit*>("1002")->setText("Logs & pins");
        static_cast<QDialog*>(w)->accept();
        stillOpen = w->isVisible();
        static_cast<QDialog*>(w)->reject();
    });
    dlg->OnCommand(ID_ADD_FAVORITE);
    EXPECT_TRUE(stillOpen);
    ASSERT_FALSE(prompts.texts.empty());
    EXPECT_EQ(prompts.texts.back(), "Logs & pins exists.  Overwrite?");

    // Names that cannot be file names are refused.
    for (const char* bad : {"", "..", "a/b", "tab\there"}) {
        prompts.texts.clear();
        bool refused = false;
        test::onModal("132", [&](QWidget* w) {
            w->findChild<QLineEdit*>("1002")->setText(QString::fromUtf8(bad));
            static_cast<QDialog*>(w)->accept();
            refused = w->isVisible();
            static_cast<QDialog*>(w)->reject();
        });
        dlg->OnCommand(ID_ADD_FAVORITE);
        EXPECT_TRUE(refused) << bad;
        EXPECT_EQ(prompts.texts.size(), 1u) << bad;
    }
}

TEST_F(FavoritesTest, AFavouriteWithSeveralPairsBecomesTheScriptInUse)
{
    const std::string file = favourite("three", 3, 2);
    auto dlg = open();
    dlg->m_cbSearch->SetText("kept?");
    items(*dlg)[3]->trigger();
    const std::string shown = "Use Script file: " + file;
    EXPECT_EQ(dlg->m_cbSearch->Text(), shown);
    EXPECT_EQ(dlg->m_cbReplace->Text(), shown);
    EXPECT_EQ(dlg->m_cbPath->Text(), shown);
    EXPECT_EQ(dlg->m_script.m_strFileName, file);
    EXPECT_EQ(dlg->m_script.m_items.size(), 3u);
    EXPECT_EQ(dlg->m_bSearchIsScript, 1);
}

TEST_F(FavoritesTest, OrganisingDeletesRenamesAndEdits)
{
    favourite("alpha", 1, 1);
    favourite("beta", 2, 1);
    auto dlg = open();
    COrganizeFavoritesDlg org(dlg->FavoritesPattern(), dlg.get());
    test::onModal("131", [&](QWidget*) {
        EXPECT_EQ(org.m_list->rowCount(), 2);
        // Delete, No: the file stays.
        prompts.answers = {MsgAnswer::No};
        const std::string first = org.m_list->item(0, 0)->text().toStdString();
        org.m_list->selectRow(0);
        org.m_btnDelete->click();
        EXPECT_TRUE(fs::exists(favs / (first + ".qvs")));
        EXPECT_EQ(prompts.texts.back(), "Are you sure you want to delete " + first + "?");
        // A rename onto the other favourite fails and keeps the label; one to a new name moves the file.
        const std::string other = first == "alpha" ? "beta" : "alpha";
        org.m_list->item(0, 0)->setText(QString::fromStdString(other));
        EXPECT_EQ(org.m_list->item(0, 0)->text().toStdString(), first);
        EXPECT_TRUE(fs::exists(favs / (other + ".qvs")));
        org.m_list->item(0, 0)->setText("gamma");
        EXPECT_TRUE(fs::exists(favs / "gamma.qvs"));
        EXPECT_FALSE(fs::exists(favs / (first + ".qvs")));
        org.m_list->item(0, 0)->setText("../out");
        EXPECT_EQ(org.m_list->item(0, 0)->text(), "gamma");
        // Edit opens the script editor; Use Script makes the favourite the script in use.
        test::onModal("1537", [](QWidget* w) {
            auto* e = static_cast<CScriptEditorDlg*>(w);
            EXPECT_EQ(e->m_srPage.m_list->rowCount(), int(e->script().m_items.size()));
            e->findChild<QPushButton*>("1")->click();
        });
        org.m_list->selectRow(0);
        org.m_btnEdit->click();
        EXPECT_EQ(org.m_list->item(org.m_list->currentRow(), 0)->text(), "gamma");
        // Delete, Yes: gone.
        prompts.answers = {MsgAnswer::Yes};
        org.m_btnDelete->click();
        EXPECT_FALSE(fs::exists(favs / "gamma.qvs"));
        EXPECT_EQ(org.m_list->rowCount(), 1);
        org.reject();
    });
    org.exec();
    EXPECT_EQ(dlg->m_script.m_strFileName, (favs / "gamma.qvs").string());
    EXPECT_EQ(dlg->m_cbPath->Text(), "Use Script file: " + (favs / "gamma.qvs").string());
}

TEST_F(FavoritesTest, SelectSortsTheNamesWithoutRegardToCase)
{
    for (const char* n : {"beta", "Alpha", "gamma", "alpha2", "Beta1"})
        favourite(n, 1, 1);
    CSelectFavoritesDlg sel(favs.string() + "/*.qvs");
    EXPECT_EQ(names(sel.m_list), (std::vector<std::string>{"Alpha", "alpha2", "beta", "Beta1", "gamma"}));
    // An empty folder leaves nothing to select.
    CSelectFavoritesDlg none((root / "nowhere").string() + "/*.qvs");
    EXPECT_EQ(none.m_list->rowCount(), 0);
    EXPECT_FALSE(none.m_btnSelect->isEnabled());
}

TEST_F(FavoritesTest, FavouritesAreRefusedWhileARunIsActive)
{
    favourite("one", 1, 1);
    auto dlg = open();
    dlg->m_cbSearch->SetText("unchanged");
    dlg->m_bIdle = 0;
    // A dialog that opened anyway is closed again, so the test cannot hang on it.
    auto opened = std::make_shared<bool>(false);
    for (const char* name : {"132", "131"})
        test::onModal(name, [opened](QWidget* w) {
            *opened = true;
            static_cast<QDialog*>(w)->reject();
        });
    dlg->OnCommand(ID_ADD_FAVORITE);
    dlg->OnCommand(ID_ORGANIZE_FAVORITES);
    items(*dlg)[3]->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(*opened);
    EXPECT_EQ(dlg->m_cbSearch->Text(), "unchanged");
    dlg->m_bIdle = 1;
}
