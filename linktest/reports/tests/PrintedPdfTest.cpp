// Printed reports on Qt's print support, to PDF files read back with pdftotext and pdffonts (poppler).
// The pages are also left as PNG files beside the PDF (pdftoppm) for looking at by eye.
#include "linktest/reports/PrintedReport.h"
#include "linktest/reports/QtPrinterObject.h"
#include "linktest/reports/ReportPrinter.h"
#include "linktest/reports/tests/PdfText.h"
#include "linktest/reports/tests/QtTestApp.h"
#include "linktest/testdb/ProgramState.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/tests/RecordingPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPageSize>
#include <QPrinter>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace linktest::testing {
namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string, not an error, so a missing file shows up as
// a failed comparison in the test that reads it.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class PrintedPdfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object has to exist before the session's printer is touched further
        // down, since Qt printing works only with one.
        qtApp();
        ResetProgramState();
        testSettings().TestName = "Fixture Site";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test prints into scratch/<test name> under the working directory. Emptying it first
        // keeps files of an earlier run from satisfying the exists checks, and nothing is removed
        // afterwards, so the pages stay for viewing.
        dir = fs::current_path() / "scratch" / info->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        ReportPrinter::session().setPdfFile((dir / "report.pdf").string());
        // Letter paper, as the report was laid out for, whatever the machine's locale says.
        ReportPrinter::session().printer().setPageSize(QPageSize(QPageSize::Letter));
    }
    // The session is shared by the tests of the program and keeps its file, so the path set in
    // SetUp is taken back here.
    void TearDown() override { ReportPrinter::session().setPdfFile({}); }

    fs::path dir;
    // It is never handed to the report; message boxes raised while it exists arrive in its list,
    // which the printer setup test reads.
    RecordingPrompter prompter;
};

// Long enough to need a second printed line behind its 26-character label, yet short enough for
// two, because the test joins exactly two lines to get it back.
const std::string kLongURL =
    "http://www.example.test/catalogue/2026/winter/products/garden-furniture/"
    "chairs-and-benches/teak/folding-chair-with-armrests.html?colour=natural&size=large";

// A detail report as the result writers print one: a heading block, then one block per item.
void printDetail(PrintedReport& report, int items)
{
    // A failed ASSERT_ leaves only this helper, and the calling test runs on. The callers
    // therefore check the files for themselves.
    ASSERT_TRUE(report.SetupPrintedReport("Broken URLs - Sorted by Page URL"));
    report.ClearPrintBuffer();
    report.AddPrintLine("N", 0, "");
    report.AddPrintLine("B", 99, "This report contains " + std::to_string(items) + " items.");
    ASSERT_TRUE(report.PrintBlock());
    for (int i = 1; i <= items; ++i) {
        report.ClearPrintBuffer();
        report.AddPrintLine("N", 0, "");
        report.AddPrintLine("B", 0,
                            "http://www.example.test/page" + std::to_string(i) + ".html (Page " +
                                std::to_string(i) + ")");
        report.AddPrintLine("N", 1, "- Broken link:  404 Not Found");
        report.AddPrintLine("N", 2, "- Reference type: A HREF");
        report.AddPrintLine("N", 2, "- Translated to Full URL: " + kLongURL);
        ASSERT_TRUE(report.PrintBlock());
    }
    ASSERT_TRUE(report.EndPrintedReport());
}

TEST_F(PrintedPdfTest, ADetailReportReadsBackPageByPage)
{
    PrintedReport report;
    printDetail(report, 14);
    const fs::path pdf = dir / "report.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    pdfToPng(pdf, dir / "page");

    // "Times New Roman" is found by name and comes out as the face fontconfig maps it to.
    EXPECT_NE(commandOutput("pdffonts '" + pdf.string() + "'").find("LiberationSerif"), std::string::npos);

    const auto pages = pdfPageLines(pdf);
    ASSERT_GE(pages.size(), 2u);
    int itemsSeen = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const std::vector<std::string>& lines = pages[p];
        // Four heading lines, two footing lines and at least one line of body make seven; the
        // fixed indexes below rely on this.
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(lines[0], "Tessaron Link Test Quendal Software");
        EXPECT_EQ(lines[1], "Version 2.1.12");
        EXPECT_EQ(lines[2], "Fixture Site");
        EXPECT_EQ(lines[3], "Broken URLs - Sorted by Page URL");
        EXPECT_EQ(lines[lines.size() - 2], "Tessaron Link Test Broken URLs - Sorted by Page URL");
        // Only the end of the last line is compared; what stands before the page number on it is
        // not checked.
        EXPECT_EQ(lines.back().substr(lines.back().rfind("Page ")), "Page " + std::to_string(p + 1));
        // Every item stands whole on one page: its heading, its three lines and the wrapped URL.
        for (size_t i = 4; i + 2 < lines.size(); ++i) {
            // Only item headings start this way: the long URL has "/catalogue" after the host, so
            // its pieces are not taken for items.
            if (lines[i].rfind("http://www.example.test/page", 0) != 0)
                continue;
            ++itemsSeen;
            // The item's fifth line must come before the footing. On a page of 20 lines the
            // footing starts at index 18, so a heading at 13 still fits and one at 14 does not.
            ASSERT_LT(i + 4, lines.size() - 2) << lines[i];
            EXPECT_EQ(lines[i + 1], "- Broken link: 404 Not Found");
            EXPECT_EQ(lines[i + 2], "- Reference type: A HREF");
            // The URL wraps after a "/" or "-" and goes on on the next line, nothing lost.
            const std::string first = lines[i + 3];
            ASSERT_EQ(first.rfind("- Translated to Full URL: ", 0), 0u) << first;
            const char last = first.back();
            EXPECT_TRUE(last == '/' || last == '-' || last == '=' || last == '?') << first;
            // 26 is the length of the label "- Translated to Full URL: ". Joining the two pieces
            // without a separator also shows that the wrap added no character of its own.
            EXPECT_EQ(first.substr(26) + lines[i + 4], kLongURL);
        }
    }
    // The count runs over all pages, so an item lost or printed twice at a page break changes it.
    EXPECT_EQ(itemsSeen, 14);
    // Index 4 follows directly on the heading lines although an empty line is printed first: the
    // lines read back do not include it.
    EXPECT_EQ(pages[0][4], "This report contains 14 items.");
}

TEST_F(PrintedPdfTest, EachDocumentHasAFileOfItsOwn)
{
    PrintedReport report;
    printDetail(report, 1);
    printDetail(report, 2);
    EXPECT_TRUE(fs::exists(dir / "report.pdf"));
    EXPECT_TRUE(fs::exists(dir / "report-2.pdf"));
    ASSERT_EQ(pdfPageLines(dir / "report-2.pdf").size(), 1u);
    // The item count tells the two reports apart, so this shows that the second file holds the
    // second report and not a copy of the first.
    EXPECT_EQ(pdfPageLines(dir / "report-2.pdf")[0][4], "This report contains 2 items.");
}

TEST_F(PrintedPdfTest, AFileThatCannotBeWrittenIsAPrinterSetupError)
{
    // SetUp creates only the test's own directory, so "missing" does not exist and the file cannot
    // be created in it.
    ReportPrinter::session().setPdfFile((dir / "missing" / "report.pdf").string());
    PrintedReport report;
    EXPECT_FALSE(report.SetupPrintedReport("Detail"));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Printer Setup error: 482 The file " +
                                          (dir / "missing" / "report.pdf").string() + " cannot be written");
}

TEST_F(PrintedPdfTest, AnAbandonedDocumentLeavesTheOldFileAsItWas)
{
    {
        // The inner block closes the stream, so the old text is on disk before the printer starts.
        std::ofstream old(dir / "report.pdf");
        old << "the report printed before";
    }
    auto printer = ReportPrinter::session().openDocument();
    printer->startDoc();
    printer->print("half a report");
    printer->killDoc();
    EXPECT_EQ(readFile(dir / "report.pdf"), "the report printed before");
    // Comparing every name in the directory also catches a partial or temporary file left behind
    // by the abandoned document.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "report.pdf");
}

} // namespace
} // namespace linktest::testing
