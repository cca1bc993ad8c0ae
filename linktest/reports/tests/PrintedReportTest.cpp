// The page machinery against the recording printer: headings, footings, the page cycle and the
// printer error boxes. Metrics as in RecordingPrinter.h: page 11,520 x 15,120 twips, margins 1,080 and
// 10,440, centre 5,760, body limit 14,040; a character is 10 twips per point (11 bold).
#include "linktest/reports/PrintedReport.h"
#include "linktest/reports/ReportRunOptions.h"
#include "linktest/reports/tests/RecordingPrinter.h"
#include "linktest/testdb/ProgramState.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/tests/RecordingPrompter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace linktest::testing {
namespace {

using Kind = PrintEvent::Kind;

// Every reading of the wall clock is an hour later than the one before.
class CountingClock : public Clock
{
public:
    std::int64_t monotonicSeconds() const override { return 0; }
    std::chrono::system_clock::time_point wallNow() const override
    {
        return std::chrono::system_clock::time_point{} + std::chrono::hours(++readings);
    }
    mutable int readings = 0;
};

class PrintedReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetProgramState();
        testSettings().TestName = "Fixture Site";
        report.setPrinterSource([this] { return std::make_unique<RecordingPrinter>(log); });
        report.setClock(&clock);
    }

    void printLines(int n)
    {
        report.ClearPrintBuffer();
        for (int i = 0; i < n; ++i)
            report.AddPrintLine("N", 0, "line " + std::to_string(i));
        ASSERT_TRUE(report.PrintBlock());
    }

    std::shared_ptr<PrintLog> log = std::make_shared<PrintLog>();
    RecordingPrompter prompter;
    PrintedReport report;
    CountingClock clock;
};

TEST_F(PrintedReportTest, HeadingAndFootingLayout)
{
    reportRunOptions().titleSuffix = " (Custom Selection)";
    ASSERT_TRUE(report.SetupPrintedReport("Broken URLs"));
    reportRunOptions().titleSuffix.clear();
    printLines(1);
    ASSERT_TRUE(report.EndPrintedReport());

    struct Expect
    {
        const char* text;
        double x, y, size;
        bool bold;
    };
    const std::string printTitle = "Broken URLs (Custom Selection)"; // 30 characters
    const std::vector<Expect> expected = {
        {"Tessaron Link Test", 1080, 360, 12, true},
        {"Quendal Software", 10440 - 16 * 132, 360, 12, true},
        {"Version 2.1.12", 1080, 648, 12, true},
        {"Fixture Site", 5760 - 12 * 176 / 2.0, 1224, 16, true},
        {"Broken URLs (Custom Selection)", 5760 - 30 * 154 / 2.0, 1608, 14, true},
        // The footing: its rule on the body limit, an empty 8-point line, then two lines.
        {"Page 1", 10440 - 6 * 80, 14040 + 36 + 2 * 192, 8, false},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.text);
        const PrintEvent* p = log->find(e.text);
        ASSERT_NE(p, nullptr);
        EXPECT_DOUBLE_EQ(p->x, e.x);
        EXPECT_DOUBLE_EQ(p->y, e.y);
        EXPECT_EQ(p->font.size, e.size);
        EXPECT_EQ(p->font.bold, e.bold);
        EXPECT_EQ(p->font.name, "Times New Roman");
    }
    // The footing's first line ends with the print title at the right margin.
    const std::vector<PrintEvent> texts = log->texts();
    const auto footTitle = std::find_if(texts.begin(), texts.end(), [&](const PrintEvent& e) {
        return e.text == printTitle && e.font.size == 8;
    });
    ASSERT_NE(footTitle, texts.end());
    EXPECT_DOUBLE_EQ(footTitle->x, 10440 - 30 * 80);

    // Two rules of two lines each, from the right margin to the left, four dots wide, 36 apart.
    std::vector<PrintEvent> lines;
    for (const PrintEvent& e : log->events)
        if (e.kind == Kind::Line)
            lines.push_back(e);
    ASSERT_EQ(lines.size(), 4u);
    const double ruleY[] = {1944 + 360, 1944 + 396, 14040, 14076};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].x, 10440);
        EXPECT_EQ(lines[i].x2, 1080);
        EXPECT_EQ(lines[i].y, ruleY[i]);
        EXPECT_EQ(lines[i].y2, ruleY[i]);
        EXPECT_EQ(lines[i].widthDots, 4);
    }
}

TEST_F(PrintedReportTest, TitlesWiderThanTheLineAreCutFromTheEnd)
{
    // At 16 points bold a character is 176 twips: 53 fit the line width of 9,360; at 14 points 60 fit.
    testSettings().TestName = std::string(70, 'T');
    ASSERT_TRUE(report.SetupPrintedReport(std::string(80, 'P')));
    printLines(1);
    EXPECT_NE(log->find(std::string(53, 'T')), nullptr);
    EXPECT_NE(log->find(std::string(60, 'P')), nullptr);
}

TEST_F(PrintedReportTest, PagesAreNumberedUnderOneStamp)
{
    ASSERT_TRUE(report.SetupPrintedReport("Detail"));
    for (int block = 0; block < 3; ++block)
        printLines(30); // one block a page
    ASSERT_TRUE(report.EndPrintedReport());

    std::vector<std::string> numbers;
    std::vector<std::string> stamps;
    for (const PrintEvent& e : log->texts()) {
        if (e.text.rfind("Page ", 0) == 0) {
            numbers.push_back(e.text + " on " + std::to_string(e.page));
        } else if (e.font.size == 8 && e.x == 1080 && e.text != program().programTitle) {
            stamps.push_back(e.text);
        }
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"Page 1 on 1", "Page 2 on 2", "Page 3 on 3"}));
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[0], report.stamp());
    EXPECT_EQ(stamps[1], stamps[0]);
    EXPECT_EQ(stamps[2], stamps[0]);
    EXPECT_EQ(clock.readings, 1);
}

TEST_F(PrintedReportTest, EndingRightAfterAFootingAddsNoPage)
{
    ASSERT_TRUE(report.SetupPrintedReport("Detail"));
    printLines(2);
    ASSERT_TRUE(report.PrintPageFooting());
    ASSERT_TRUE(report.EndPrintedReport());
    EXPECT_EQ(log->count(Kind::NewPage), 0);
    EXPECT_EQ(log->count(Kind::EndDoc), 1);
    int pageNumbers = 0;
    for (const PrintEvent& e : log->texts())
        pageNumbers += e.text.rfind("Page ", 0) == 0;
    EXPECT_EQ(pageNumbers, 1);
}

TEST_F(PrintedReportTest, PrinterFailuresShowTheirBoxAndEndTheDocument)
{
    struct Case
    {
        const char* failingText; // the event that fails: a text, or "start" / "end"
        const char* box;
        bool setupOk;
        bool blockOk;
    };
    const std::vector<Case> cases = {
        {"start", "Printer Setup error: 482 Out of paper", false, false},
        {"Quendal Software", "Printer error doing page heading: 482 Out of paper", true, false},
        {"line 0", "Printer error doing page details: 482 Out of paper", true, false},
        {"Page 1", "Printer error doing page footing: 482 Out of paper", true, true},
        {"end", "Printer error terminating printing: 482 Out of paper", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingText);
        log->events.clear();
        prompter.boxes.clear();
        const std::string failing = c.failingText;
        log->fail = [failing](const PrintEvent& e) {
            if ((failing == "start" && e.kind == Kind::StartDoc) ||
                (failing == "end" && e.kind == Kind::EndDoc) || (e.kind == Kind::Text && e.text == failing))
                throw PrinterError(482, "Out of paper");
        };
        EXPECT_EQ(report.SetupPrintedReport("Detail"), c.setupOk);
        report.ClearPrintBuffer();
        report.AddPrintLine("N", 0, "line 0");
        EXPECT_EQ(report.PrintBlock(), c.blockOk);
        // The footing and the ending fail inside EndPrintedReport, which then reports failure too.
        EXPECT_FALSE(report.EndPrintedReport());

        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].text, c.box);
        EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::None);
        EXPECT_EQ(prompter.boxes[0].title, program().appName);
        EXPECT_FALSE(report.documentOpen());
        EXPECT_EQ(log->count(Kind::EndDoc), 0);
    }
}

} // namespace
} // namespace linktest::testing
