// The toolbar: its buttons and pictures, the Customize dialog, the stored arrangement across a restart of the
// window, and the menu items that share the toolbar's pictures.
#include "searchtool/ui/CustomToolBar.h"

#include "searchtool/engine/base/ProgramKey.h"
#include "searchtool/ui/Images.h"
#include "searchtool/ui/MainDlg.h"
#include "searchtool/ui/OwnerDrawMenu.h"

#include "UiTestSupport.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

using namespace searchtool;

namespace {

class CustomToolBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::app();
        registry::currentUser().removeKey(kProgramRegistryKey);
        setPrompter(&prompts);
    }
    void TearDown() override { setPrompter(nullptr); }

    std::unique_ptr<CMainDlg> open()
    {
        auto dlg = std::make_unique<CMainDlg>();
        dlg->show();
        QApplication::processEvents();
        return dlg;
    }
    std::string stored()
    {
        return registry::currentUser()
            .string(std::string(kProgramRegistryKey) + "\\Settings", "ToolBar")
            .value_or("<none>");
    }
    static bool samePicture(const QIcon& icon, const QPixmap& picture)
    {
        return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) ==
               picture.toImage().convertToFormat(QImage::Format_ARGB32);
    }

    test::RecordingPrompter prompts;
};

// The toolbar resource as the toolbar loaded it.
std::vector<int> resourceOf(const CCustomToolBar& bar)
{
    std::vector<int> ids;
    for (const ToolButtonInfo& b : bar.m_aButtons)
        ids.push_back(b.idCommand);
    return ids;
}

} // namespace

TEST_F(CustomToolBarTest, ButtonsCarryTheirNamesAndTheirPicturesOnTheToolbarAndInTheMenus)
{
    auto dlg = open();
    CCustomToolBar& bar = *dlg->toolBar();
    const std::vector<int> resource = resourceOf(bar);
    EXPECT_EQ(bar.Layout(), resource);
    std::vector<std::string> names;
    for (const ToolButtonInfo& b : bar.m_aButtons)
        names.push_back(b.idCommand ? b.strText : "|");
    EXPECT_EQ(names, (std::vector<std::string>{"Search",
                                               "Replace",
                                               "Touch",
                                               "File Operations",
                                               "|",
                                               "Case Sensitive",
                                               "Search Subdirectories",
                                               "Whole Word",
                                               "Regular Expression",
                                               "Search ZIPs",
                                               "Ignore Whitespace",
                                               "HTML Mode",
                                               "|",
                                               "View Context",
                                               "View as HTML",
                                               "Copy Results",
                                               "Print",
                                               "Script",
                                               "Options",
                                               "|",
                                               "Help",
                                               "About"}));
    // The n-th command of the resource has picture n of the bitmap, also in the menus; commands that are
    // not on the toolbar have none.
    ASSERT_EQ(ToolbarImageCount(), 19);
    int image = 0;
    for (int id : resource) {
        if (!id)
            continue;
        EXPECT_TRUE(samePicture(dlg->action(id)->icon(), ToolbarImage(image))) << id;
        ++image;
    }
    int position = -1;
    QMenu* actions = dlg->menu().FindMenuOption(ID_EXIT, position);
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(position, 5);
    EXPECT_TRUE(actions->actions()[position]->icon().isNull());
    EXPECT_TRUE(dlg->action(ID_HELP_CONTENTS)->icon().isNull());
    // Shortcut texts become the items' shortcuts; the table's text stays the item's text.
    EXPECT_EQ(dlg->action(ID_REPLACE)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    EXPECT_EQ(dlg->action(ID_HELP_CONTENTS)->shortcut(), QKeySequence(Qt::Key_F1));
    std::string text;
    ASSERT_TRUE(dlg->menu().GetMenuText(ID_TOUCH, text));
    EXPECT_EQ(text, "&Touch...\tCtrl+T");
    EXPECT_EQ(dlg->action(ID_TOUCH)->text().toStdString(), "&Touch...");
}

TEST_F(CustomToolBarTest, TheCustomizedArrangementSurvivesARestart)
{
    std::vector<int> expected;
    {
        auto dlg = open();
        CCustomizeToolbarDlg customize(*dlg->toolBar(), dlg.get());
        customize.show();
        customize.current()->setCurrentRow(2); // Touch goes
        customize.OnRemove();
        customize.current()->setCurrentRow(0); // a separator first
        customize.available()->setCurrentRow(0);
        customize.OnAdd();
        const int about = customize.current()->count() - 2; // the last button (the end row follows it)
        customize.current()->setCurrentRow(about);
        customize.OnMoveUp();
        expected = dlg->toolBar()->Layout();
        ASSERT_EQ(expected.size(), resourceOf(*dlg->toolBar()).size());
        EXPECT_EQ(expected[0], 0);
        EXPECT_EQ(std::count(expected.begin(), expected.end(), int(ID_TOUCH)), 0);
        EXPECT_EQ(expected[expected.size() - 2], int(ID_ABOUT));
        // Touch can be added back: it is offered, after the separator that is always there.
        ASSERT_EQ(customize.available()->count(), 2);
        EXPECT_EQ(customize.available()->item(1)->text().toStdString(), "Touch");
        // Closing the dialog stores the arrangement.
        dlg->toolBar()->SaveState();
        EXPECT_EQ(stored().substr(0, 12), "0,40004,4000");
    }
    auto dlg = open();
    EXPECT_EQ(dlg->toolBar()->Layout(), expected);
    // Reset puts back the stored arrangement, undoing what the dialog changed since.
    CCustomizeToolbarDlg customize(*dlg->toolBar(), dlg.get());
    customize.current()->setCurrentRow(1);
    customize.OnRemove();
    EXPECT_NE(dlg->toolBar()->Layout(), expected);
    customize.OnReset();
    EXPECT_EQ(dlg->toolBar()->Layout(), expected);
}

TEST_F(CustomToolBarTest, AStoredArrangementIsReadOnlyAsAListOfKnownCommands)
{
    const std::string settings = std::string(kProgramRegistryKey) + "\\Settings";
    const std::vector<int> resource = resourceOf(*open()->toolBar());
    struct Case
    {
        const char* value;
        std::vector<int> layout;
    };
    const Case cases[] = {
        {"40014,0,40004", {ID_ABOUT, 0, ID_SEARCH}},
        {"40004,99999,40004,40005", {ID_SEARCH, ID_REPLACE}}, // unknown and repeated commands left out
        {"", {}},                                             // every button removed
        {"40004,,40005", resource},                           // not such a list: the resource's own
        {"Search", resource},
    };
    for (const Case& c : cases) {
        registry::currentUser().setString(settings, "ToolBar", c.value);
        auto dlg = open();
        EXPECT_EQ(dlg->toolBar()->Layout(), c.layout) << c.value;
        dlg.reset();
    }
    // The controls' version gate of the stored arrangement.
    const std::pair<const char*, bool> versions[] = {
        {"4.70", false}, {"4.71", false}, {"4.71.1", false},
        {"4.72", true},  {"5.80", true},  {CCustomToolBar::ControlsVersion(), true}};
    for (const auto& [version, restores] : versions)
        EXPECT_EQ(CCustomToolBar::RestoresSavedLayout(version), restores) << version;
}

TEST_F(CustomToolBarTest, TheCustomizeCommandOpensTheDialogOnTheToolbar)
{
    auto dlg = open();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* customize = qobject_cast<CCustomizeToolbarDlg*>(QApplication::activeModalWidget());
        shown = customize != nullptr;
        if (customize) {
            customize->current()->setCurrentRow(0);
            customize->OnRemove();
            customize->accept();
        }
    });
    dlg->OnCommand(ID_CUSTOMIZE_TOOLBAR);
    ASSERT_TRUE(shown);
    EXPECT_EQ(dlg->toolBar()->Layout().front(), int(ID_REPLACE));
    EXPECT_EQ(stored().substr(0, 6), "40005,"); // stored as the dialog closed
}
