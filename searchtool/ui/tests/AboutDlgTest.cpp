// The About box: its byte sizes, memory and disk lines, the framed icon, its links, and the About command.
#include "searchtool/ui/AboutDlg.h"

#include "searchtool/engine/base/ProgramKey.h"
#include "searchtool/ui/HyperLink.h"
#include "searchtool/ui/MainDlg.h"

#include "UiTestSupport.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace searchtool;

TEST(AboutDlg, ByteSizesFollowTheirFourRanges)
{
    const std::pair<double, const char*> cases[] = {
        {500, "500 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.00 MB"},
        {1073741824, "1024.00 MB"},
        {1073741825, "1.00 GB"},
        {3221225472.0, "3.00 GB"},
        {5.5 * 1099511627776.0, "5632.00 GB"},
    };
    for (const auto& [bytes, text] : cases) {
        std::string out = "unchanged";
        ASSERT_TRUE(FormatByteSize(bytes, out)) << bytes;
        EXPECT_EQ(out, text) << bytes;
    }
}

TEST(AboutDlg, TheBoxShowsMemoryDiskAndLinks)
{
    test::app();
    EXPECT_EQ(DiskFreeText("/no/such/folder/anywhere"), "Unavailable");
    const std::string disk = DiskFreeText(".");
    EXPECT_EQ(disk.substr(disk.size() - 5), " Free") << disk;
    const std::string memory = MemoryText();
    EXPECT_EQ(memory.substr(memory.size() - 3), " KB");
    EXPECT_GT(std::stoll(memory), 0);

    CAboutDlg about;
    about.m_strFavoritesPath = "/favorites/";
    about.show();
    QApplication::processEvents();
    EXPECT_EQ(about.windowTitle().toStdString(), "About Tolvane");
    EXPECT_EQ(about.findChild<QLabel*>("901")->text().toStdString(), memory);
    EXPECT_EQ(about.findChild<QLabel*>("906")->text().toStdString().substr(disk.size() - 5), " Free");
    EXPECT_EQ(about.m_wndSiteLink->m_strTarget, "https://www.brenvik.example");
    EXPECT_EQ(about.m_wndMailLink->m_strTarget, "mailto:info@brenvik.example");
    EXPECT_EQ(about.m_wndSiteLink->m_bShadow, 0);
    EXPECT_EQ(about.m_wndSiteLink->m_folderOf(kFavoritesFolder), "/favorites/");
    // Both links fit in the box.
    for (CHyperLink* link : {about.m_wndSiteLink, about.m_wndMailLink})
        EXPECT_LE(link->geometry().right(), about.width()) << link->m_strText;

    // The icon at twice its size: a black frame with a dark-grey shadow on the right and at the bottom.
    CLargeIconButton* icon = about.m_wndIcon;
    ASSERT_EQ(icon->size(), QSize(72, 72));
    const QImage img = icon->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 36), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(36, 67), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(70, 36), QColor(Qt::darkGray));
    EXPECT_EQ(img.pixelColor(36, 70), QColor(Qt::darkGray));
    EXPECT_NE(img.pixelColor(70, 1), QColor(Qt::darkGray)); // the shadow starts 4 pixels down
}

TEST(AboutDlg, TheAboutCommandShowsTheBoxWhileIdle)
{
    test::app();
    registry::currentUser().removeKey(kProgramRegistryKey);
    test::RecordingPrompter prompts;
    setPrompter(&prompts);
    CMainDlg dlg;
    dlg.show();
    QApplication::processEvents();
    std::string shownTitle;
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            shownTitle = w->windowTitle().toStdString();
            static_cast<QDialog*>(w)->accept();
        }
    });
    dlg.OnCommand(ID_ABOUT);
    EXPECT_EQ(shownTitle, "About Tolvane");
    setPrompter(nullptr);
}
