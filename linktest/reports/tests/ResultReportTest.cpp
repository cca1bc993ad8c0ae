// The result report run on a small finished test: the clauses, the item counts, the pages each
// arrangement makes with their navigation, the detail groupings, the database left as it was found,
// the printed output through its seam, and the progress display.
#include "ReportTestSupport.h"

#include "linktest/reports/ReportOutputSeams.h"
#include "linktest/reports/ReportSet.h"
#include "linktest/reports/ResultReportBodies.h"
#include "linktest/reports/ResultReportDriver.h"
#include "linktest/reports/ResultReportSql.h"

using namespace linktest;
using namespace linktest::reporttest;

namespace {

class ResultReport : public ReportTest
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        db = std::make_unique<ReportTestDb>(path("site.mdb"));
        makeSmallSite(*db);
    }
    void run(const ReportFilters& filters, const ReportChoices& c)
    {
        InitStandardReports(filters, c);
        DoReportsForEachOutput();
    }
    std::string page(const std::string& name) const { return reports(name); }
    std::unique_ptr<ReportTestDb> db;
};

std::string navigationMarker()
{
    return "<!-- **Tessaron** - Navigation Marker -->";
}

} // namespace

TEST_F(ResultReport, ClausesFromFiltersAndCustomCodes)
{
    const struct
    {
        ReportFilters filters;
        const char* clause;
    } cases[] = {
        {{}, " where Tested = TRUE"},
        {[] {
             ReportFilters f;
             f.Skipped = true;
             return f;
         }(),
         " where  ResultCode not in (\" 2005\",\" 2006\",\" 2007\") and Tested = TRUE"},
        {[] {
             ReportFilters f;
             f.FTP = f.Skipped = true;
             return f;
         }(),
         " where  ResultCode not in (\" 1004\",\" 2005\",\" 2006\",\" 2007\") and Tested = TRUE"},
        {[] {
             ReportFilters f;
             f.Warn = f.HTTPS = true;
             return f;
         }(),
         " where  ResultCode not in (\" 1022\",\" 3004\",\" 3008\") and Tested = TRUE"},
    };
    for (const auto& c : cases) {
        InitStandardReports(c.filters, choices(true));
        BuildStandardWhereClause();
        EXPECT_EQ(reportRunOptions().selection.text, c.clause);
        EXPECT_TRUE(reportRunOptions().selection.params.empty());
        EXPECT_FALSE(reportRunOptions().customHoldsGood);
    }
    // A custom selection clears every filter and binds its codes; a Good code is noted.
    ReportFilters all;
    all.FTP = all.Warn = all.Skipped = true;
    InitStandardReports(all, choices(true));
    InitCustomReports(choices(false));
    EXPECT_FALSE(reportRunOptions().filters.FTP || reportRunOptions().filters.Warn);
    EXPECT_EQ(reportRunOptions().titleSuffix, " (Custom Selection)");
    customCodeTable() = {{true, "  404", 4}, {false, "  200", 2}, {true, " 1006\") or (\"1\"=\"1", 5}};
    BuildCustomWhereClause();
    EXPECT_EQ(reportRunOptions().selection.text, " where  ResultCode in (?, ?) and Tested = TRUE");
    ASSERT_EQ(reportRunOptions().selection.params.size(), 2u);
    EXPECT_EQ(reportRunOptions().selection.params[1].toText(), " 1006\") or (\"1\"=\"1");
    EXPECT_FALSE(reportRunOptions().customHoldsGood);
    customCodeTable()[1].selected = true;
    BuildCustomWhereClause();
    EXPECT_TRUE(reportRunOptions().customHoldsGood);

    EXPECT_EQ(BuildNavigationBar("[A]\r\n", "[A]\r\n", "", "", "", "", ""), "");
    EXPECT_EQ(BuildNavigationBar("[A]\r\n", "[A]\r\n", "b", "", "", "", ""), "[A]\r\nb");
}

TEST_F(ResultReport, ItemCountsWeighEachLinkByItsOccurrences)
{
    ASSERT_TRUE(OpenDataBase());
    InitStandardReports({}, choices(true));
    BuildResultReportSQL();
    std::uint32_t total = 0;
    // The broken link stands three times on its page.
    ASSERT_TRUE(CountReportItems({" where Tested = TRUE and ResultType = 4", {}}, total));
    EXPECT_EQ(total, 4u);
    ASSERT_TRUE(CountReportItems({" where Tested = TRUE and ResultType <> 2", {}}, total));
    EXPECT_EQ(total, 8u);
    // No page problem matches: its sum is null and counts nothing; nothing at all is 0, no error.
    ASSERT_TRUE(CountReportItems({" where Tested = TRUE and ResultType = 3", {}}, total));
    EXPECT_EQ(total, 1u);
    ASSERT_TRUE(CountReportItems({" where Tested = TRUE and ResultType = 1", {}}, total));
    EXPECT_EQ(total, 0u);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ResultReport, SeparatedStandardReportHasAPagePerProblemKindAndNoGoodPage)
{
    run({}, choices(false));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    const auto made = names(reports());
    for (const char* p : {"index01.htm", "skip01.htm", "broke01.htm", "cant01.htm", "warn01.htm", "index.htm",
                          "backgrnd.jpg", "question.gif"})
        EXPECT_TRUE(made.count(p)) << p;
    EXPECT_FALSE(made.count("good01.htm")) << "good links never stand among the problems";
    EXPECT_FALSE(made.count("all01.htm"));

    const std::vector<std::string> summary = lines(page("index01.htm"));
    const std::vector<std::string> nav = {"<center>",
                                          navigationMarker() + "[Summary]",
                                          "<a href=\"skip01.htm\">[Skipped]</a>",
                                          "<a href=\"broke01.htm\">[Broken]</a>",
                                          "<a href=\"cant01.htm\">[Can't Check]</a>",
                                          "<a href=\"warn01.htm\">[Warnings]</a>",
                                          "</center><hr>"};
    auto at = std::search(summary.begin(), summary.end(), nav.begin(), nav.end());
    ASSERT_NE(at, summary.end());
    EXPECT_NE(std::search(at + 1, summary.end(), nav.begin(), nav.end()), summary.end())
        << "and again at the end";
    EXPECT_TRUE(hasLine(page("index01.htm"),
                        "<!-- **Tessaron** - Info: Broken, Warnings, etc. separated, Sorted by "
                        "Page URL -->"));

    // The broken page: its own label in place of its link, the notice of no kind, its items.
    const std::vector<std::string> broke = lines(page("broke01.htm"));
    const std::vector<std::string> bar = {"<center><a href=\"index01.htm\">[Summary]</a>",
                                          "<a href=\"skip01.htm\">[Skipped]</a>",
                                          "[Broken]",
                                          "<a href=\"cant01.htm\">[Can't Check]</a>",
                                          "<a href=\"warn01.htm\">[Warnings]</a>",
                                          "</center><hr>"};
    EXPECT_NE(std::search(broke.begin(), broke.end(), bar.begin(), bar.end()), broke.end());
    EXPECT_TRUE(hasLine(page("broke01.htm"), "<center><b>This report contains 4 items.</b></center><p>"));
    EXPECT_TRUE(hasLine(page("broke01.htm"),
                        "<ul><li><input type=\"checkbox\"> Broken link:   404 Not Found (<b>3 times</b>)"));
    EXPECT_TRUE(hasLine(page("broke01.htm"),
                        "<li>Translated to Full URL:<i> <a "
                        "href=\"http://h.test/missing.htm\">http://h.test/missing.htm</a></i>"));
}

TEST_F(ResultReport, CustomSelectionWithAGoodCodeGetsAGoodPage)
{
    InitCustomReports(choices(false));
    customCodeTable() = {{true, "  200", 2}, {true, " 3004", 6}};
    DoReportsForEachOutput();
    const auto made = names(reports());
    EXPECT_TRUE(made.count("good01.htm"));
    EXPECT_TRUE(made.count("warn01.htm"));
    EXPECT_FALSE(made.count("broke01.htm"));
    EXPECT_TRUE(hasLine(page("good01.htm"),
                        "<font size=4><b>Good URLs - Sorted by Page URL (Custom Selection)</b></font>"));
    EXPECT_TRUE(hasLine(
        page("index01.htm"),
        "<!-- **Tessaron** - Info: Custom selection, Broken, Warnings, etc. separated, Sorted by Page "
        "URL -->"));
    // The warnings page: the summary link and its own label, and the one other kind with items.
    const std::vector<std::string> warn = lines(page("warn01.htm"));
    const std::vector<std::string> bar = {"<center><a href=\"index01.htm\">[Summary]</a>",
                                          "<a href=\"good01.htm\">[Good]</a>", "[Warnings]", "</center><hr>"};
    EXPECT_NE(std::search(warn.begin(), warn.end(), bar.begin(), bar.end()), warn.end());
}

TEST_F(ResultReport, TogetherWithNothingToReportIsASummaryWithoutDetail)
{
    ReportFilters f;
    run(f, choices(true, ReportGrouping::ByReferencedURL));
    EXPECT_TRUE(names(reports()).count("all01.htm"));
    EXPECT_TRUE(hasLine(page("all01.htm"), "<font size=4><b>Detail - Sorted by Referenced URL</b></font>"));

    fs::remove_all(reports());
    ReportChoices c = choices(true);
    InitCustomReports(c);
    customCodeTable() = {{true, "  999", 4}};
    DoReportsForEachOutput();
    EXPECT_FALSE(names(reports()).count("all01.htm"));
    EXPECT_TRUE(hasLine(page("index01.htm"), navigationMarker() + "[Summary]</center><hr>"));
    EXPECT_TRUE(hasLine(page("index.htm"), "<meta http-equiv=\"REFRESH\" content=\"0;URL=index01.htm\">"));
}

TEST_F(ResultReport, GroupingsHeadTheirItemsAsTheyShould)
{
    // By referenced URL: each page problem heads a group of its own; a start URL has no page.
    run({}, choices(true, ReportGrouping::ByReferencedURL));
    const std::string all = readFile(page("all01.htm"));
    std::size_t n = 0;
    for (std::size_t at = all.find("<b>***No Referenced URL***</b>"); at != std::string::npos;
         at = all.find("<b>***No Referenced URL***</b>", at + 1))
        ++n;
    EXPECT_EQ(n, 2u);
    EXPECT_NE(
        all.find("<ul><li>Referenced from:<i> <a href=\"http://h.test/\">http://h.test/</a> (Home)</i>"),
        std::string::npos);

    // By result code: one heading per code, the message of its first row, groups apart by <p>.
    fs::remove_all(reports());
    ReportFilters f;
    f.Warn = true;
    run(f, choices(true, ReportGrouping::ByResultCode));
    const std::vector<std::string> byCode = lines(page("all01.htm"));
    const auto heading =
        std::find(byCode.begin(), byCode.end(), "<b>  404 <i>(Broken link)</i> Not Found</b>");
    ASSERT_NE(heading, byCode.end());
    EXPECT_EQ(*(heading - 1), "<p>");
    EXPECT_TRUE(hasLine(page("all01.htm"),
                        "<ul><li><input type=\"checkbox\"> Reference URL: <a "
                        "href=\"http://h.test/missing.htm\">http://h.test/missing.htm</a> (<b>3 "
                        "times</b>)"));
    EXPECT_FALSE(hasLine(page("all01.htm"),
                         "<b> 3004 <i>(Warning message)</i> Data appears after the &lt;/html&gt; tag</b>"))
        << "the warning filter leaves 3004 out";
    EXPECT_EQ(readFile(page("all01.htm")).find("can't check\" messages"), std::string::npos);
    EXPECT_TRUE(
        hasLine(page("all01.htm"), "<center>The HTML warning messages have been suppressed.<br></center>"));
}

TEST_F(ResultReport, DatabaseIsLeftAsTheReportFoundIt)
{
    // Closed before: closed after.
    run({}, choices(true));
    EXPECT_FALSE(program().databaseOpen);
    // Open before: open after, also after a failure.
    ASSERT_TRUE(OpenDataBase());
    fs::remove_all(reports());
    run({}, choices(true));
    EXPECT_TRUE(program().databaseOpen);
    database().execute("drop table [MiscErrors]");
    run({}, choices(true));
    EXPECT_TRUE(program().databaseOpen);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.lines(0).front(), "An error has occurred preparing the reports.");
    EXPECT_EQ(boxes.lines(0).back(), "Report preparation aborted!!");
    CloseDataBase();
    // Closed before and a failure: closed once, with no second box.
    run({}, choices(false));
    EXPECT_FALSE(program().databaseOpen);
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(host.active(), "");
}

TEST_F(ResultReport, ProgressShowsAtTheFirstItemThenEveryTwoToFiveAndCountsEachItemOnce)
{
    host.setActive("Doing Reports - preparing detail report");
    StartReportProgress(40);
    host.statuses.clear();
    std::vector<int> refreshedAt;
    for (int i = 1; i <= 40; ++i) {
        const std::size_t before = host.statuses.size();
        ShowReportProgress();
        if (host.statuses.size() != before)
            refreshedAt.push_back(i);
        EXPECT_EQ(reportProgress().remaining, static_cast<std::uint32_t>(40 - i));
    }
    ASSERT_FALSE(refreshedAt.empty());
    EXPECT_EQ(refreshedAt.front(), 1);
    for (std::size_t k = 1; k < refreshedAt.size(); ++k) {
        EXPECT_GE(refreshedAt[k] - refreshedAt[k - 1], 2);
        EXPECT_LE(refreshedAt[k] - refreshedAt[k - 1], 5);
    }
    EXPECT_EQ(host.statuses.front(), "Doing Reports - preparing detail report (39)");
    ShowReportProgress();
    EXPECT_EQ(reportProgress().remaining, 0u) << "never below 0";
}

namespace {

// Records what the bodies print; PrintBlock fails from the given block on.
class RecordingPrinted : public PrintedOutput
{
public:
    struct Line
    {
        std::string style;
        int level;
        std::string text;
    };
    bool SetupPrintedReport(const std::string& title) override
    {
        documents.push_back(title);
        return true;
    }
    void ClearPrintBuffer() override { buffer.clear(); }
    void AddPrintLine(const std::string& style, int level, const std::string& text) override
    {
        buffer.push_back({style, level, text});
    }
    bool PrintBlock() override
    {
        if (++blockCount >= failAt)
            return false;
        blocks.push_back(buffer);
        return true;
    }
    bool EndPrintedReport() override
    {
        ++ended;
        return true;
    }
    std::vector<std::string> documents;
    std::vector<Line> buffer;
    std::vector<std::vector<Line>> blocks;
    int blockCount = 0;
    int failAt = 1 << 30;
    int ended = 0;
};

} // namespace

TEST_F(ResultReport, PrintedRunWritesTheSameItemsThroughItsSeam)
{
    RecordingPrinted printed;
    setPrintedOutput(&printed);
    ReportChoices c = choices(true);
    c.html = false;
    c.printed = true;
    run({}, c);
    EXPECT_EQ(printed.documents,
              (std::vector<std::string>{"Test Result Summary", "Detail - Sorted by Page URL"}));
    EXPECT_EQ(printed.ended, 2);
    EXPECT_FALSE(fs::exists(reports("index01.htm"))) << "a printed run writes no page";
    // The summary in one block per section: times, settings, start URLs, skip URLs, totals.
    ASSERT_GE(printed.blocks.size(), 5u);
    EXPECT_EQ(printed.blocks[0][1].text, "Test started: 12/20/2026 9:00:00 AM");
    EXPECT_EQ(printed.blocks[0][3].text, "Elapsed time: 1 hours, 5 minutes");
    EXPECT_EQ(printed.blocks[2][3].text, "http://h.test/");
    bool item = false;
    for (const auto& block : printed.blocks)
        for (const auto& line : block)
            if (line.text == "- Broken link:   404 Not Found (3 times)" && line.level == 1)
                item = true;
    EXPECT_TRUE(item);

    // A failing block stops the run: nothing more is printed or ended.
    printed = RecordingPrinted{};
    printed.failAt = 8;
    c.byPage = false;
    c.byReferencedURL = true;
    run({}, c);
    EXPECT_EQ(printed.documents.size(), 2u);
    EXPECT_EQ(printed.ended, 1) << "the detail document that failed is not ended again";
    setPrintedOutput(nullptr);
}

TEST_F(ResultReport, StatusPanelFollowsTheSteps)
{
    auto steps = [this] {
        std::vector<std::string> out;
        for (const std::string& s : host.statuses)
            if (s.find(" (") == std::string::npos) // the progress counts come between
                out.push_back(s);
        return out;
    };
    run({}, choices(true));
    EXPECT_EQ(steps(), (std::vector<std::string>{
                           "Doing Reports - initialize", "Doing reports - prepare files",
                           "Doing Reports - get item count for summary",
                           "Doing Reports - preparing summary report", "Doing Reports - get items for detail",
                           "Doing Reports - preparing detail report", "Doing Reports - finalizing", ""}));
    EXPECT_NE(
        std::find(host.statuses.begin(), host.statuses.end(), "Doing Reports - preparing detail report (7)"),
        host.statuses.end());
    host.statuses.clear();
    run({}, choices(false));
    EXPECT_EQ(
        steps(),
        (std::vector<std::string>{
            "Doing Reports - initialize", "Doing reports - prepare files",
            "Doing Reports - get 'good' count for summary", "Doing Reports - get 'skipped' count for summary",
            "Doing Reports - get 'broken' count for summary",
            "Doing Reports - get 'can't check' count for summary",
            "Doing Reports - get 'warning' count for summary", "Doing Reports - preparing summary report",
            "Doing Reports - preparing 'good' detail report",
            "Doing Reports - preparing 'skipped' detail report",
            "Doing Reports - preparing 'broken' detail report",
            "Doing Reports - preparing 'can't check' detail report",
            "Doing Reports - preparing 'warning' detail report", "Doing Reports - finalizing", ""}));
}
