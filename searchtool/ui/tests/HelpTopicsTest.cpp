// The help page and its topics: every topic a window or a link names is on the page, which ships beside the
// program, and F1 in a dialog opens that dialog's topic.
#include "searchtool/ui/HelpTopics.h"

#include "platform/help/HelpWindow.h"
#include "searchtool/engine/base/ProgramKey.h"
#include "searchtool/ui/MainDlg.h"

#include "UiTestSupport.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace searchtool;

namespace {
const std::string kShippedPage = std::string(PROJECT_BIN_DIR) + "/QV.html";

std::set<std::string> matches(const std::string& text, const char* pattern)
{
    std::set<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}
} // namespace

TEST(HelpTopics, EveryTopicAndEveryLinkOfThePageLeadsToAPlaceOnIt)
{
    const std::string page = test::slurp(kShippedPage);
    ASSERT_FALSE(page.empty()) << kShippedPage;
    const std::set<std::string> ids = matches(page, "id=\"([^\"]+)\"");
    for (const auto& [window, anchor] : HelpTopicTable())
        EXPECT_TRUE(ids.count(anchor)) << window << " -> " << anchor;
    for (const std::string& link : matches(page, "href=\"#([^\"]+)\""))
        EXPECT_TRUE(ids.count(link)) << link;
    // The topics the main window's own commands open.
    for (const char* anchor : {"contents", "index"})
        EXPECT_TRUE(ids.count(anchor)) << anchor;
}

TEST(HelpTopics, F1InADialogOpensItsTopicAndHelpSearchTheIndex)
{
    test::app();
    registry::currentUser().removeKey(kProgramRegistryKey);
    test::RecordingPrompter prompts;
    setPrompter(&prompts);
    SetProgramHelpFile(kShippedPage);
    CMainDlg dlg;
    dlg.m_strHelpFile = kShippedPage;
    dlg.show();
    QApplication::processEvents();

    // A page of the options sheet, inside the sheet, over the main window.
    QDialog sheet(&dlg);
    sheet.setObjectName("COptSheet");
    QWidget page(&sheet);
    page.setObjectName("1540");
    QLineEdit field(&page);
    sheet.show();
    QApplication::setActiveWindow(&sheet); // as a modal sheet is: the main window's own F1 is not active
    struct Case
    {
        QWidget* focus;
        const char* anchor;
    };
    for (const Case& c : {Case{&field, "options-search"}, Case{&sheet, "options"}}) {
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(c.focus, &f1);
        help::HelpWindow* w = help::HelpWindow::find(kShippedPage);
        ASSERT_NE(w, nullptr) << c.anchor;
        EXPECT_EQ(w->currentAnchor().toStdString(), c.anchor);
    }
    dlg.OnCommand(ID_HELP_SEARCH);
    EXPECT_EQ(help::HelpWindow::find(kShippedPage)->currentAnchor().toStdString(), "index");
    EXPECT_TRUE(prompts.texts.empty());
    help::closeAll();
    SetProgramHelpFile("");
    setPrompter(nullptr);
}
