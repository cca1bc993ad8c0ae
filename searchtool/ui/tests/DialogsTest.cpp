#include "searchtool/ui/FolderDialog.h"
#include "searchtool/ui/ResizableDialog.h"

#include "platform/registry/Store.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace searchtool;

namespace {
using searchtool::test::app;

// The File Operations dialog's shape: a list that stretches and buttons that keep to the bottom.
class FileOpsLike : public CResizableDialog
{
public:
    FileOpsLike() : CResizableDialog(124)
    {
        resize(400, 300);
        list = new QListWidget(this);
        list->setGeometry(10, 10, 380, 240);
        ok = new QPushButton("OK", this);
        ok->setGeometry(10, 260, 80, 25);
        AddAnchor(list, ANCHOR_SIZE_X | ANCHOR_SIZE_Y);
        AddAnchor(ok, ANCHOR_MOVE_Y);
        AddAnchor(nullptr, ANCHOR_MOVE_X); // ignored
        m_bSizeGrip = 1;
    }
    QListWidget* list;
    QPushButton* ok;
};
} // namespace

TEST(ResizableDialog, AnchorsFollowTheEdgesAndTheRectangleIsKeptPerTemplate)
{
    app();
    registry::currentUser().removeKey(std::string(kProgramRegistryKey) + "\\7c");
    {
        FileOpsLike dlg;
        EXPECT_EQ(dlg.GetSectionName(), "7c");
        dlg.show();
        QApplication::processEvents();
        const QRect list0 = dlg.list->geometry(), ok0 = dlg.ok->geometry();
        dlg.resize(dlg.width() + 100, dlg.height() + 50);
        QApplication::processEvents();
        EXPECT_EQ(dlg.list->geometry().size(), list0.size() + QSize(100, 50));
        EXPECT_EQ(dlg.ok->geometry(), ok0.translated(0, 50));
        EXPECT_EQ(dlg.minimumSize(), QSize(400, 300)); // never smaller than the template
        dlg.move(30, 40);
        QApplication::processEvents();
        dlg.accept();
    }
    registry::Store& reg = registry::currentUser();
    const std::string key = std::string(kProgramRegistryKey) + "\\7c";
    ASSERT_TRUE(reg.dword(key, "right").has_value());
    const int left = int(*reg.dword(key, "left")), top = int(*reg.dword(key, "top"));
    EXPECT_EQ(int(*reg.dword(key, "right")) - left, 500);
    EXPECT_EQ(int(*reg.dword(key, "bottom")) - top, 350);
    {
        FileOpsLike dlg;
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(dlg.size(), QSize(500, 350));
        EXPECT_EQ(dlg.geometry().topLeft(), QPoint(left, top));
        dlg.reject();
    }
    // A stored rectangle smaller than the template opens at the template size.
    reg.update([&](registry::Hive& h) {
        h.set(key, "left", registry::Value::dword(10));
        h.set(key, "top", registry::Value::dword(10));
        h.set(key, "right", registry::Value::dword(110));
        h.set(key, "bottom", registry::Value::dword(60));
    });
    {
        FileOpsLike dlg;
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(dlg.size(), QSize(400, 300));
        dlg.reject();
    }
}

TEST(FolderDialog, PathListsReplaceOrAddTheLastEntry)
{
    app();
    struct Case
    {
        const char* given;
        const char* wantStart;
        const char* choice;
        const char* wantAnswer;
    };
    const Case cases[] = {
        {"/data/", "/data", "/other", "/other"}, {"/", "/", "/x", "/x"},
        {"/a;/b", "/b", "/c", "/a;/c"},          {"/a;", "/a", "/c", "/a;/c"},
        {"/a;/b;", "/b", "/c", "/a;/b;/c"},
    };
    for (const auto& c : cases) {
        std::string seenStart;
        QString seenTitle;
        CFolderDialog::setChooser([&](QWidget*, const QString& title, const std::string& start) {
            seenStart = start;
            seenTitle = title;
            return std::optional<std::string>(c.choice);
        });
        CFolderDialog dlg(nullptr);
        dlg.SetPath(c.given);
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(seenStart, c.wantStart) << c.given;
        EXPECT_EQ(seenTitle, "Select Path");
        EXPECT_EQ(dlg.GetPath(), c.wantAnswer) << c.given;
    }
    CFolderDialog::setChooser([](QWidget*, const QString&, const std::string&) { return std::nullopt; });
    CFolderDialog dlg(nullptr);
    dlg.SetPath("/a");
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    CFolderDialog::setChooser(nullptr);
}

TEST(FileDialog, StartsInTheFolderOfTheInitialName)
{
    app();
    CBVFileDialog::Request seen;
    CBVFileDialog::setChooser([&](QWidget*, const CBVFileDialog::Request& r) {
        seen = r;
        return std::optional<std::string>("/tmp/chosen.txt");
    });
    CBVFileDialog dlg(true, "txt", "/tmp/results.txt", 0x1808, "Text|*.txt;*.log|All Files|*.*||", nullptr);
    EXPECT_EQ(dlg.m_strInitialDir, "/tmp/");
    EXPECT_EQ(dlg.m_strFileName, "results.txt");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen.folder, "/tmp/");
    EXPECT_EQ(seen.fileName, "results.txt");
    EXPECT_EQ(seen.filters, (QStringList{"Text (*.txt *.log)", "All Files (*.*)"}));
    EXPECT_EQ(dlg.GetPathName(), "/tmp/chosen.txt");

    CBVFileDialog bare(false, "", "plain.txt", 0, "", nullptr);
    EXPECT_EQ(bare.m_strInitialDir, "");
    EXPECT_EQ(bare.m_strFileName, "plain.txt");
    CBVFileDialog::setChooser(nullptr);
}

TEST(ResizableDialog, ClosedWhileMinimisedKeepsTheRectangleFromBefore)
{
    app();
    const std::string key = std::string(kProgramRegistryKey) + "\\7c";
    registry::currentUser().removeKey(key);
    FileOpsLike dlg;
    dlg.show();
    QApplication::processEvents();
    dlg.setGeometry(20, 30, 450, 320);
    QApplication::processEvents();
    dlg.showMinimized();
    QApplication::processEvents();
    if (!dlg.isMinimized())
        GTEST_SKIP() << "this platform does not minimise windows";
    dlg.reject();
    registry::Store& reg = registry::currentUser();
    EXPECT_EQ(reg.dword(key, "left").value_or(0), 20u);
    EXPECT_EQ(reg.dword(key, "right").value_or(0), 470u);
    EXPECT_EQ(reg.dword(key, "bottom").value_or(0), 350u);
}
