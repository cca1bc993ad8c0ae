// The on-screen report over a small test database: its first view, the sort by each column, the
// question before a second report replaces the first, and the program's connection left as it was.
#include "linktest/reports/OnScreen.h"
#include "linktest/reports/tests/QtTestApp.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlStore.h"
#include "linktest/testdb/tests/TestDbFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

namespace linktest::testing {
namespace {

// One URL column of the on-screen form: the URL text rebuilt from its LongURL parts.
std::string urlOf(const std::string& linkColumn)
{
    return "(select [LongURL].[URLPart1] + [LongURL].[URLPart2] + [LongURL].[URLPart3] + "
           "[LongURL].[URLPart4] + "
           "[LongURL].[URLPart5] + [LongURL].[URLName] from [LongURL] where [LongURL].[LongNumber] = " +
           linkColumn + ")";
}

// The on-screen base query: page problems and links, each with the selection clause (Good left out).
const std::string kBaseSelect =
    "select " + urlOf("[MiscErrors].[PageURLLink]") +
    " as [Page URL], [MiscErrors].[PageTitle] as [Page Title], [MiscErrors].[ReferenceType] as [Ref Type], "
    "[MiscErrors].[ReferenceURL] as [Ref in Page], \"\" as [Expanded Reference], [MiscErrors].[ResultCode] "
    "as "
    "[Result Code], [MiscErrors].[ResultMessage] as [Message] from [MiscErrors] where ResultType <> ? union "
    "select " +
    urlOf("[SiteTable].[PageURLLink]") +
    " as [Page URL], [SiteTable].[PageTitle] as [Page Title], [SiteTable].[ReferenceType] as [Ref Type], "
    "[SiteTable].[ReferenceURL] as [Ref in Page], " +
    urlOf("[SiteTable].[FullRefURLLink]") +
    " as [Expanded Reference], [UniqueURL].[ResultCode] as [Result Code], [UniqueURL].[ResultMessage] as "
    "[Message] from [UniqueURL] inner join [SiteTable] on [UniqueURL].[URLLink] = "
    "[SiteTable].[FullRefURLLink] "
    "where ResultType <> ?";
const std::vector<dao::Value> kGoodLeftOut = {dao::Value(2), dao::Value(2)};

class OnScreenTest : public TestDbFixture
{
protected:
    void SetUp() override
    {
        qtApp();
        TestDbFixture::SetUp();
        testSettings().TestName = "Fixture Site";
        program().onScreenReportOpen = false;
        ASSERT_TRUE(CreateDataBase());
        ASSERT_TRUE(OpenAllTables());
        // Each row is known by its message; every sort puts them in a different order.
        link("http://site.test/a.htm", "Alpha", "A HREF", "b.htm", "http://site.test/b.htm", "  200", 6,
             "OK");
        link("http://site.test/a.htm", "Alpha", "IMG SRC", "pic.gif", "http://site.test/pic.gif", "  404", 4,
             "Not Found");
        link("http://site.test/b.htm", "Beta", "A HREF", "http://user:pw@other.test/",
             "http://user:pw@other.test/", " 2007", 3, "Not a home site URL");
        problem("http://site.test/b.htm", "Beta", " 3005", 6, "Missing </TITLE>");
        link("http://site.test/c.htm", "", "FRAME SRC", "a.htm", "http://site.test/a.htm", "  301", 5,
             "Moved");
        link("http://site.test/c.htm", "", "A HREF", "d.htm", "http://site.test/d.htm", "  200", 2, "Good");
        ASSERT_TRUE(CloseDataBase());
    }

    void TearDown() override
    {
        CloseOnScreenReport();
        setOnScreenHost(nullptr);
        TestDbFixture::TearDown();
    }

    long number(std::string url)
    {
        long n = -1;
        EXPECT_TRUE(UpdateLongURLTable(url, n));
        return n;
    }

    void link(const std::string& page, const std::string& title, const std::string& type,
              const std::string& ref, const std::string& full, const std::string& code, int resultType,
              const std::string& message)
    {
        const long pageNumber = number(page);
        const long fullNumber = number(full);
        dao::Recordset unique = database().openRecordset("UniqueURL", dao::RecordsetType::Table);
        unique.addNew();
        unique.setField("URLLink", dao::Value(fullNumber));
        unique.setField("ParsedService", "http://");
        unique.setField("ResultCode", code);
        unique.setField("ResultType", dao::Value(resultType));
        unique.setField("ResultMessage", message);
        unique.update();
        dao::Recordset site = database().openRecordset("SiteTable", dao::RecordsetType::Table);
        site.addNew();
        site.setField("PageURLLink", dao::Value(pageNumber));
        site.setField("PageTitle", title);
        site.setField("ReferenceType", type);
        site.setField("ReferenceURL", ref);
        site.setField("FullRefURLLink", dao::Value(fullNumber));
        site.setField("RefCount", dao::Value(1));
        site.setField("Tested", dao::Value(true));
        site.update();
    }

    void problem(const std::string& page, const std::string& title, const std::string& code, int resultType,
                 const std::string& message)
    {
        dao::Recordset misc = database().openRecordset("MiscErrors", dao::RecordsetType::Table);
        misc.addNew();
        misc.setField("PageURLLink", dao::Value(number(page)));
        misc.setField("PageTitle", title);
        misc.setField("ReferenceType", "");
        misc.setField("ReferenceURL", "");
        misc.setField("RefCount", dao::Value(1));
        misc.setField("ResultCode", code);
        misc.setField("ResultType", dao::Value(resultType));
        misc.setField("ResultMessage", message);
        misc.setField("Tested", dao::Value(true));
        misc.update();
    }

    static std::vector<std::string> messages(const OnScreen& report)
    {
        std::vector<std::string> out;
        for (int r = 0; r < report.rowCount(); ++r)
            out.push_back(report.cell(r, 6).toStdString());
        return out;
    }
};

TEST_F(OnScreenTest, FirstViewIsSortedByPageURLAndExpandedReference)
{
    QMdiArea area;
    setOnScreenHost(&area);
    ASSERT_TRUE(ShowOnScreenReport(kBaseSelect, kGoodLeftOut));
    OnScreen* report = onScreenReport();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(program().onScreenReportOpen);
    EXPECT_EQ(report->windowTitle(), "Report for Fixture Site");
    EXPECT_EQ(report->gridCaption()->text(), "Sorted by Page URL, Expanded Reference");
    EXPECT_EQ(report->recordSource(), kBaseSelect + " order by [Page URL], [Expanded Reference]");
    ASSERT_EQ(area.subWindowList().size(), 1);

    // The page problem, without an expanded reference, stands before the link of its page.
    EXPECT_EQ(messages(*report), (std::vector<std::string>{"OK", "Not Found", "Missing </TITLE>",
                                                           "Not a home site URL", "Moved"}));
    const QAbstractItemModel* model = report->grid()->model();
    std::vector<std::string> headings;
    for (int c = 0; c < OnScreen::kColumns; ++c)
        headings.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(headings, (std::vector<std::string>{"Page URL", "Page Title", "Ref Type", "Ref in Page",
                                                  "Expanded Reference", "Result Code", "Message"}));
    EXPECT_EQ(report->cell(2, 4), "");
    // Passwords in URLs are never shown.
    EXPECT_EQ(report->cell(3, 3), "http://user:***@other.test/");
    EXPECT_EQ(report->cell(3, 4), "http://user:***@other.test/");
    // 3,250 twips is 217 pixels at 96 dpi.
    EXPECT_EQ(report->grid()->columnWidth(0), report->grid()->columnWidth(4));
    EXPECT_LT(report->grid()->columnWidth(2), report->grid()->columnWidth(6));
    // The program's connection is as it was: closed.
    EXPECT_FALSE(program().databaseOpen);
}

TEST_F(OnScreenTest, SortsByEachColumn)
{
    ASSERT_TRUE(ShowOnScreenReport(kBaseSelect, kGoodLeftOut));
    OnScreen* report = onScreenReport();
    ASSERT_NE(report, nullptr);
    struct Case
    {
        int column;
        const char* caption;
        std::vector<std::string> order;
    };
    // Text compares as the database does: letter case ignored, a blank before a digit.
    const std::vector<Case> cases = {
        {1,
         "Sorted by Page Title, Page URL, Expanded Reference",
         {"Moved", "OK", "Not Found", "Missing </TITLE>", "Not a home site URL"}},
        {2,
         "Sorted by Reference Type, Page Title, Page URL, Expanded Reference",
         {"Missing </TITLE>", "OK", "Not a home site URL", "Moved", "Not Found"}},
        {3,
         "Sorted by Reference in Page, Page URL",
         {"Missing </TITLE>", "Moved", "OK", "Not a home site URL", "Not Found"}},
        {4,
         "Sorted by Expanded Reference, Page URL",
         {"Missing </TITLE>", "Moved", "OK", "Not Found", "Not a home site URL"}},
        {5,
         "Sorted by Result Code, Page URL, Expanded Reference",
         {"OK", "Moved", "Not Found", "Not a home site URL", "Missing </TITLE>"}},
        {6,
         "Sorted by Message, Page URL, Expanded Reference",
         {"Missing </TITLE>", "Moved", "Not a home site URL", "Not Found", "OK"}},
        {0,
         "Sorted by Page URL, Expanded Reference",
         {"OK", "Not Found", "Missing </TITLE>", "Not a home site URL", "Moved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // As a click on the column's heading does it.
        emit report->grid()->horizontalHeader()->sectionClicked(c.column);
        EXPECT_EQ(report->gridCaption()->text(), c.caption);
        EXPECT_EQ(messages(*report), c.order);
    }
    EXPECT_FALSE(program().databaseOpen);
}

TEST_F(OnScreenTest, AnOpenDatabaseStaysOpen)
{
    ASSERT_TRUE(OpenDataBase());
    ASSERT_TRUE(ShowOnScreenReport(kBaseSelect, kGoodLeftOut));
    EXPECT_TRUE(program().databaseOpen);
    EXPECT_EQ(onScreenReport()->rowCount(), 5);
}

TEST_F(OnScreenTest, ASecondReportAsksBeforeItReplacesTheFirst)
{
    QMdiArea area;
    setOnScreenHost(&area);
    ASSERT_TRUE(ConfirmReplaceOnScreenReport()); // none open: nothing to ask
    EXPECT_TRUE(prompter.boxes.empty());
    ASSERT_TRUE(ShowOnScreenReport(kBaseSelect, kGoodLeftOut));
    QPointer<OnScreen> first = onScreenReport();

    prompter.answers = {MsgAnswer::Cancel};
    EXPECT_FALSE(ConfirmReplaceOnScreenReport());
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(
        prompter.boxes[0].text,
        "You already have an 'On Screen' report open.\r\nContinuing will replace it with this selection");
    EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::Question);
    EXPECT_EQ(prompter.boxes[0].buttons, MsgButtons::OkCancel);
    EXPECT_FALSE(first.isNull());

    prompter.answers = {MsgAnswer::Ok};
    EXPECT_TRUE(ConfirmReplaceOnScreenReport());
    EXPECT_TRUE(first.isNull()); // gone before the new one opens
    EXPECT_FALSE(program().onScreenReportOpen);
    EXPECT_TRUE(area.subWindowList().isEmpty());
    ASSERT_TRUE(ShowOnScreenReport(kBaseSelect, kGoodLeftOut));
    EXPECT_EQ(area.subWindowList().size(), 1);
}

TEST_F(OnScreenTest, CloseUnloadsTheWindowAndClearsTheFlag)
{
    QMdiArea area;
    setOnScreenHost(&area);
    ASSERT_TRUE(ShowOnScreenReport(kBaseSelect, kGoodLeftOut));
    QPointer<OnScreen> report = onScreenReport();
    auto* close = report->findChild<QPushButton*>("cmdExit");
    ASSERT_NE(close, nullptr);
    close->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(report.isNull());
    EXPECT_FALSE(program().onScreenReportOpen);
    EXPECT_EQ(onScreenReport(), nullptr);
}

TEST_F(OnScreenTest, AQueryThatFailsShowsTheReportErrorAndNoWindow)
{
    EXPECT_FALSE(ShowOnScreenReport("select [Nothing] from [NoSuchTable]"));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.lines(0).front(), "An error has occurred preparing the On Screen report.");
    EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::Critical);
    EXPECT_EQ(onScreenReport(), nullptr);
    EXPECT_FALSE(program().onScreenReportOpen);
    EXPECT_FALSE(program().databaseOpen);
}

} // namespace
} // namespace linktest::testing
