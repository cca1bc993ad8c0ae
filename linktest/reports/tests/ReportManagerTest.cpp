// The report manager window over a folder of report sets, and View in Browser.
#include "ReportTestSupport.h"

#include "linktest/reports/ReportManager.h"
#include "linktest/reports/ReportSet.h"
#include "linktest/reports/ResultReportDriver.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace linktest;
using namespace linktest::reporttest;

namespace {

// Creates the application on the first call and returns the same one afterwards, since a process
// may hold only one. The argument count and array are static because QApplication keeps references
// to them for its whole life. The object is never deleted, so no widget can outlive it.
QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "linktest_reports_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

class ReportManager : public ReportTest
{
protected:
    // The application has to exist before a test constructs an RptMgr, because Qt aborts when a
    // widget is created without one.
    void SetUp() override
    {
        app();
        ReportTest::SetUp();
        db = std::make_unique<ReportTestDb>(path("site.mdb"));
        makeSmallSite(*db);
    }
    // One call adds one set to the report folder, with testName as its title. The false choice
    // gives the separated grouping, so a set has pages such as broke01.htm.
    void report(const std::string& testName)
    {
        testSettings().TestName = testName;
        InitStandardReports({}, choices(false));
        DoReportsForEachOutput();
    }
    // A cell without an item reads as an empty string, so a missing cell fails the comparison
    // instead of crashing the test.
    static std::string cell(const RptMgr& m, int row, int column)
    {
        const QTableWidgetItem* item = m.grdReports()->item(row, column);
        return item ? item->text().toStdString() : std::string();
    }
    // sendEvent delivers the key before it returns and bypasses the event queue and keyboard
    // focus, so the window need not be shown. It takes no ownership, which is why the event can
    // live on the stack.
    static void press(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(w, &e);
    }
    std::unique_ptr<ReportTestDb> db;
};

} // namespace

TEST_F(ReportManager, ListsTheSetsAndDeletesTheSelectedOnesOnly)
{
    for (const char* name : {"First test", "Second test", "Third test"})
        report(name);
    writeFile(reports("notes.htm"), "mine");
    // Later counts then cover only the messages raised by the manager window.
    boxes.boxes.clear();

    RptMgr m;
    EXPECT_EQ(m.windowTitle(), "Tessaron Link Test Report Manager");
    EXPECT_EQ(m.txtReportDir()->text().toStdString(), reports());
    ASSERT_EQ(m.grdReports()->rowCount(), 3);
    EXPECT_EQ(m.grdReports()->horizontalHeaderItem(2)->text(), "Grouping and Sort Options");
    EXPECT_EQ(cell(m, 1, 0), kPinnedDate);
    EXPECT_EQ(cell(m, 1, 1), "Second test");
    EXPECT_EQ(cell(m, 1, 2), "Broken, Warnings, etc. separated, Sorted by Page URL");
    EXPECT_TRUE(m.cmdDelete()->isEnabled());
    // The window opens with its first row selected, so the test must clear the selection first or
    // set 01 would be deleted too.
    EXPECT_TRUE(m.grdReports()->selectionModel()->isRowSelected(0, {}));

    // Rows 2 and 3 selected; the Delete key deletes their sets.
    m.grdReports()->clearSelection();
    // Grid rows count from 0: rows 1 to 2 are sets 02 and 03, and columns 0 to 2 cover the full
    // width.
    m.grdReports()->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 2), true);
    press(m.grdReports(), Qt::Key_Delete);
    EXPECT_TRUE(fs::exists(reports("index01.htm")));
    EXPECT_TRUE(fs::exists(reports("broke01.htm")));
    for (const char* gone : {"index02.htm", "broke02.htm", "skip03.htm", "index03.htm"})
        EXPECT_FALSE(fs::exists(reports(gone))) << gone;
    EXPECT_TRUE(fs::exists(reports("notes.htm")));
    ASSERT_EQ(m.grdReports()->rowCount(), 1);
    EXPECT_EQ(cell(m, 0, 1), "First test");
    // A master index, even for the one set left.
    EXPECT_NE(readFile(reports("index.htm")).find("<b>Report Index</b>"), std::string::npos);

    // Ctrl+D deletes the last one: a master index with no row, and the notice.
    press(m.grdReports(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(fs::exists(reports("index01.htm")));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "There are no report files in the " + reports() + " directory");
    EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Information);
    // An empty list still keeps one grid row, so the disabled Delete button, not the row count,
    // shows that there are no sets.
    EXPECT_EQ(m.grdReports()->rowCount(), 1);
    EXPECT_FALSE(m.cmdDelete()->isEnabled());
    EXPECT_EQ(readFile(reports("index.htm")).find("index01.htm"), std::string::npos);
    // Nothing left to delete: the key does nothing.
    press(m.grdReports(), Qt::Key_Delete);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(names(reports()).count("notes.htm"), 1u);
}

TEST_F(ReportManager, SelectListsAnotherFolderAndManySetsLeaveRoomForTheScrollBar)
{
    fs::create_directories(path("other"));
    // These pages hold just a title marker, which is enough for the manager to list them as sets
    // 01 to 17.
    for (int n = 1; n <= 17; ++n)
        writeFile(path("other/index" + ReportSetNumber(n) + ".htm"),
                  "<!-- **Tessaron** - Test Title: Old -->\r\n");
    report("Here");
    RptMgr m;
    const int fewWidth = m.grdReports()->columnWidth(2);
    // One folder is queued, so the first Select gets it and the second finds none left, which
    // counts as cancelling.
    host.folders = {path("other")};
    m.cmdSelect_Click();
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_TRUE(host.requests[0].hideNotice);
    EXPECT_EQ(host.requests[0].startFolder, reports());
    EXPECT_EQ(m.folderPath(), path("other"));
    EXPECT_EQ(m.grdReports()->rowCount(), 17);
    // Converts the lost pixels to 1440ths of an inch. At 96 dpi a pixel is 15 units, so a column
    // narrower by 17 pixels gives 255 and one by 18 gives 270, both within 15 of 260.
    EXPECT_NEAR((fewWidth - m.grdReports()->columnWidth(2)) * 1440.0 / m.logicalDpiX(), 260, 15);
    // Cancelled: the folder stays.
    m.cmdSelect_Click();
    EXPECT_EQ(m.folderPath(), path("other"));
}

TEST_F(ReportManager, ViewInBrowserOpensTheIndexOrOffersToLookForIt)
{
    report("Here");
    ViewReportsInBrowser();
    EXPECT_EQ(host.opened, (std::vector<std::string>{reports("index.htm")}));
    EXPECT_TRUE(boxes.boxes.empty());

    // A folder given with a trailing "/".
    testSettings().ReportDir = reports() + "/";
    host.opened.clear();
    ViewReportsInBrowser();
    // The setting already ends in a slash, so the expected path has just one before index.htm, not
    // two.
    EXPECT_EQ(host.opened, (std::vector<std::string>{reports() + "/index.htm"}));

    // No index: asked; a chosen folder without one either is named in the next question.
    testSettings().ReportDir = path("nothing");
    host.opened.clear();
    fs::create_directories(path("empty"));
    // The answers are used in order: the first Yes leads to the empty folder, which raises the
    // second question, and the second Yes leads to the folder that has an index.
    host.folders = {path("empty"), reports()};
    boxes.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    ViewReportsInBrowser();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.lines(0),
              (std::vector<std::string>{"No master index to the report files was found in " + path("nothing"),
                                        "Do you wish to look for them yourself?"}));
    EXPECT_EQ(boxes.lines(1)[0], "No master index to the report files was found in " + path("empty"));
    EXPECT_EQ(host.requests[0].caption, "Select the Report Location");
    EXPECT_EQ(host.requests[0].notice,
              "Please locate the directory containing the reports you wish to view.");
    EXPECT_EQ(host.opened, (std::vector<std::string>{reports("index.htm")}));
    EXPECT_EQ(testSettings().ReportDir, path("nothing")) << "the setting does not change";

    // No: nothing opens.
    boxes.boxes.clear();
    // ReportDir still names the folder without an index, so the question comes up again, and No
    // ends the search after that one box.
    boxes.answers = {MsgAnswer::No};
    host.opened.clear();
    ViewReportsInBrowser();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(host.opened.empty());
}
