// The link control: its states and colours, opening, and the shortcut file named after its text.
#include "searchtool/ui/HyperLink.h"

#include "UiTestSupport.h"

#include <QClipboard>
#include <QEnterEvent>

#include <gtest/gtest.h>

#include <filesystem>

using namespace searchtool;
namespace fs = std::filesystem;

TEST(HyperLink, HoverVisitedAndAFailedOpen)
{
    test::app();
    QWidget parent;
    CHyperLink link(&parent);
    std::vector<std::string> opened;
    bool opens = false;
    link.m_opener = [&](const std::string& url) {
        opened.push_back(url);
        return opens;
    };
    link.SetLink("www.brenvik.example", "Visit https://www.brenvik.example", true);
    EXPECT_EQ(link.textColour(), QColor(0, 0, 238));
    EXPECT_EQ(link.width(), link.sizeHint().width()); // adjusted to its text

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&link, &enter);
    EXPECT_EQ(link.m_nState, 2);
    EXPECT_EQ(link.textColour(), QColor(255, 0, 0));

    EXPECT_FALSE(link.Open()); // nothing could open it: the state stays
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_EQ(link.m_nState, 0);

    opens = true;
    EXPECT_TRUE(link.Open());
    EXPECT_EQ(link.m_nState, 1);
    EXPECT_EQ(link.textColour(), QColor(85, 26, 139));
    QApplication::sendEvent(&link, &enter);
    QApplication::sendEvent(&link, &leave);
    EXPECT_EQ(link.m_nState, 1); // visited stays visited after a hover
    EXPECT_EQ(opened, (std::vector<std::string>{"http://www.brenvik.example", "http://www.brenvik.example"}));

    link.CopyShortcut();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "www.brenvik.example");
}

TEST(HyperLink, AShortcutIsNamedAfterTheTextAndRefusedWhenTheNameIsNoName)
{
    test::app();
    const fs::path favorites = fs::absolute("favorites");
    fs::remove_all(favorites);
    fs::create_directories(favorites);
    struct Case
    {
        const char* text;
        const char* file; // "" : refused, nothing written
    };
    const Case cases[] = {
        {"For more utilities, visit https://www.brenvik.example", "www.brenvik.example.url"},
        {"More information: info@brenvik.example", "info@brenvik.example.url"},
        {"Links\\site", "site.url"},
        {"C:\\Links\\site", ""}, // after the ":" comes a folder
        {"plain words", "plain words.url"},
        {"https://www.brenvik.example/", ""},
        {"up/..", ""},
        {"up/.", ""},
        {"tab/\tname", ""},
    };
    for (const Case& c : cases) {
        CHyperLink link;
        link.m_folderOf = [&](int id) { return id == kFavoritesFolder ? favorites.string() : std::string(); };
        link.SetLink("https://www.brenvik.example", c.text, false);
        EXPECT_EQ(CHyperLink::ShortcutName(c.text), c.file) << c.text;
        EXPECT_EQ(link.CreateShortcut(kFavoritesFolder), *c.file != 0) << c.text;
        if (*c.file) {
            EXPECT_EQ(test::slurp(favorites / c.file),
                      "[InternetShortcut]\r\nURL=https://www.brenvik.example\r\n");
        }
        EXPECT_FALSE(link.CreateShortcut(kDesktopFolder)) << "no such folder here";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(favorites), fs::directory_iterator()), 4);
    // An address that would add lines to the file is not saved at all.
    CHyperLink link;
    link.m_folderOf = [&](int) { return favorites.string(); };
    link.SetLink("https://x.example\r\nIconFile=/etc/passwd", "x", false);
    EXPECT_FALSE(link.CreateShortcut(kFavoritesFolder));
    EXPECT_FALSE(fs::exists(favorites / "x.url"));
}
