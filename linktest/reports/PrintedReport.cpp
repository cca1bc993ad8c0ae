/*
 * Keeps one printed document at a time, from opening the printer to handing over or dropping the
 * job, and draws the heading and footing around the body of a page. Set-up fixes the geometry,
 * title and time stamp and marks a heading as due; the heading then opens a page and the footing
 * closes it, each flipping the flags that tell the next step where the page stands. A non-null
 * m_printer is what marks a document as open. Printer failures arrive as PrinterError and leave
 * through fail(). The free functions at the end only forward to one shared object.
 */
#include "linktest/reports/PrintedReport.h"

#include "linktest/reports/ReportPrinter.h"
#include "linktest/reports/ReportRunOptions.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlStore.h"
#include "platform/locale/Locale.h"

#include <QDateTime>

#include <cmath>

namespace linktest {
namespace {

constexpr const char* kTypeFace = "Times New Roman";
constexpr double kHeadingSize = 12;
constexpr double kTestTitleSize = 16;
constexpr double kPrintTitleSize = 14;
constexpr double kFootingSize = 8;
// The heading's rule stands this far below its last title.
constexpr int kRuleDrop = 360;

// The current date, a blank and the current time, in the locale's short date and time forms.
std::string dateTimeStamp(std::chrono::system_clock::time_point t)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // Converted without a time zone, so the stamp shows local time.
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms);
    return loc::formatDate(dt.date().year(), dt.date().month(), dt.date().day()) + " " +
           loc::formatTime(dt.time().hour(), dt.time().minute(), dt.time().second());
}

} // namespace

size_t fittingChars(const PrinterObject& printer, const std::string& text, double x, double limit)
{
    // Counted in characters, not bytes, so that a cut cannot split a multi-byte character.
    const size_t total = CharacterCount(text);
    auto fits = [&](size_t n) {
        return x + printer.textWidth(std::string(FirstCharacters(text, n))) <= limit;
    };
    if (fits(total))
        return total;
    // Halving instead of cutting one character at a time: a 1,000-character URL costs ten
    // measurements, not a thousand, and the width of a start only grows as it gets longer.
    size_t lo = 0;
    size_t hi = total;
    // hi is always a length that does not fit; lo is one that does, or 0. With 10 characters of
    // which 6 fit, mid goes 5 (fits), 7 (too wide), 6 (fits), and the loop stops at lo 6, hi 7.
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid;
    }
    // This is 0 when not even the first character fits, and also for an empty text.
    return lo;
}

PageGeometry PageGeometry::forPrintableArea(int widthTwips, int heightTwips)
{
    // An area of 11,520 by 15,120 twips gives a right margin of 10,440, a bottom margin of 14,760,
    // a body limit of 14,040, a line width of 9,360 and a centre of 5,760.
    PageGeometry g;
    g.rightMargin = widthTwips - g.leftMargin;
    g.bottomMargin = heightTwips - kIndentUnit;
    g.bodyLimit = g.bottomMargin - kContinuationIndent;
    g.lineWidth = g.rightMargin - g.leftMargin;
    g.centre = static_cast<int>(std::lround(g.lineWidth / 2.0)) + g.leftMargin;
    return g;
}

// The source is called at each set-up, not here, so building the report opens no printer.
PrintedReport::PrintedReport() : m_printerSource([] { return ReportPrinter::session().openDocument(); }) {}

PrintedReport::~PrintedReport() = default;

void PrintedReport::setPrinterSource(PrinterSource source)
{
    m_printerSource = std::move(source);
}

// Also runs when set-up got no printer at all, which AbandonPrintedReport allows for. The constant
// false lets a caller fail and return in one statement.
bool PrintedReport::fail(const char* words, const PrinterError& error)
{
    ShowPrinterError(words, error);
    AbandonPrintedReport();
    return false;
}

bool PrintedReport::SetupPrintedReport(const std::string& reportTitle)
{
    // One document at a time: one left open by a caller that stopped early is handed over as it is.
    if (m_printer)
        EndPrintedReport();
    // Set only after the previous document has ended, because its last footing still prints the
    // old title.
    m_printTitle = reportTitle + reportRunOptions().titleSuffix;
    try {
        m_printer = m_printerSource();
        // A source that returns null takes the same way out as a device that throws.
        if (!m_printer)
            throw PrinterError(PrinterError::kPrinterFailure, "No printer is set up");
        m_printer->startDoc();
        // Must follow startDoc, which makes the printable size known.
        m_geometry = PageGeometry::forPrintableArea(m_printer->scaleWidth(), m_printer->scaleHeight());
        m_printer->setFontName(kTypeFace);
    } catch (const PrinterError& e) {
        return fail("Printer Setup error: ", e);
    }
    // Zero because the footing adds one before it prints, so the first page becomes page 1.
    m_pageNumber = 0;
    // Read once per document, so that its footings agree however long the printing takes.
    m_stamp = dateTimeStamp(m_clock->wallNow());
    m_headingDue = true;
    m_pageOpen = false;
    m_bodyOnPage = false;
    return true;
}

// Only stores the line; nothing is measured or drawn yet. No open document is needed, and set-up
// does not empty the buffer.
void PrintedReport::AddPrintLine(const std::string& style, int level, const std::string& text)
{
    m_buffer.lines.push_back({style, level, text, false});
}

void PrintedReport::useType(double size, bool bold)
{
    // The printer keeps its font between calls, so every attribute is set, or the bold or italics
    // of the last body line would carry over.
    PrinterObject& p = *m_printer;
    p.setFontName(kTypeFace);
    p.setFontSize(size);
    p.setFontBold(bold);
    p.setFontItalic(false);
    p.setFontUnderline(false);
}

// The caller sets currentX for the left text. Ending the line puts currentX back to 0, which is
// why callers set the left margin again before the next line.
void PrintedReport::printRightAligned(const std::string& left, const std::string& right)
{
    PrinterObject& p = *m_printer;
    p.print(left, /*endLine=*/false);
    p.currentX = m_geometry.rightMargin - p.textWidth(right);
    p.print(right);
}

void PrintedReport::printCentred(const std::string& title)
{
    PrinterObject& p = *m_printer;
    const std::string shown(FirstCharacters(title, fittingChars(p, title, 0, m_geometry.lineWidth)));
    // With the centre at 5,760, a title 4,000 twips wide runs from 3,760 to 7,760. One that fills
    // the 9,360 line starts at 1,080, the left margin.
    p.currentX = m_geometry.centre - p.textWidth(shown) / 2;
    p.print(shown);
}

void PrintedReport::drawRule(double y)
{
    PrinterObject& p = *m_printer;
    const PageGeometry& g = m_geometry;
    // Both lines run from right to left, so the position ends at the left margin on the lower
    // line, ready for what follows.
    p.line(g.rightMargin, y, g.leftMargin, y, PageGeometry::kRuleDots);
    p.line(g.rightMargin, y + PageGeometry::kRuleGap, g.leftMargin, y + PageGeometry::kRuleGap,
           PageGeometry::kRuleDots);
}

// Does not look at m_headingDue: a call in mid-page would print over the top of the same page.
bool PrintedReport::PrintPageHeading()
{
    if (!m_printer)
        return false;
    try {
        PrinterObject& p = *m_printer;
        const ProgramValues& pv = program();
        p.currentX = m_geometry.leftMargin;
        p.currentY = m_geometry.topMargin;
        useType(kHeadingSize, /*bold=*/true);
        printRightAligned(pv.programTitle, kMakerName);
        p.currentX = m_geometry.leftMargin;
        p.print("Version " + pv.programVersion);
        p.print("");
        // Only the size changes from here on; the titles stay bold from useType.
        p.setFontSize(kTestTitleSize);
        printCentred(testSettings().TestName);
        p.setFontSize(kPrintTitleSize);
        printCentred(m_printTitle);
        // The last title has ended its line, so the drop counts from the bottom of that line. From
        // 2,000 the rule's lines fall at 2,360 and 2,396, and the body starts from 2,396.
        drawRule(p.currentY + kRuleDrop);
        p.currentX = m_geometry.leftMargin;
    } catch (const PrinterError& e) {
        return fail("Printer error doing page heading: ", e);
    }
    m_headingDue = false;
    m_pageOpen = true;
    m_bodyOnPage = false;
    return true;
}

bool PrintedReport::PrintPageFooting()
{
    if (!m_printer)
        return false;
    try {
        PrinterObject& p = *m_printer;
        const ProgramValues& pv = program();
        p.currentX = m_geometry.rightMargin;
        p.currentY = m_geometry.bodyLimit;
        // Drawn at the body limit however short the body is, so footings stand at the same height
        // on each page.
        drawRule(m_geometry.bodyLimit);
        useType(kFootingSize, /*bold=*/false);
        // The small type is already set, so this gap below the rule is one 8 pt line high.
        p.print("");
        ++m_pageNumber;
        p.currentX = m_geometry.leftMargin;
        printRightAligned(pv.programTitle, m_printTitle);
        p.currentX = m_geometry.leftMargin;
        printRightAligned(m_stamp, "Page " + std::to_string(m_pageNumber));
        p.newPage();
    } catch (const PrinterError& e) {
        return fail("Printer error doing page footing: ", e);
    }
    // The next block now starts with a heading, and ending the document now finds no open page and
    // adds no second footing.
    m_headingDue = true;
    m_pageOpen = false;
    m_bodyOnPage = false;
    return true;
}

bool PrintedReport::EndPrintedReport()
{
    if (!m_printer)
        return false;
    // A failed footing has shown its box and abandoned the document: nothing reaches the paper, so
    // the report did not succeed.
    if (m_pageOpen && !PrintPageFooting())
        return false;
    try {
        m_printer->endDoc();
    } catch (const PrinterError& e) {
        return fail("Printer error terminating printing: ", e);
    }
    // m_pageOpen needs no reset here: it was false already or the footing has cleared it.
    m_printer.reset();
    m_headingDue = false;
    return true;
}

// Harmless without a document. The buffer, title, stamp and page number keep their values.
void PrintedReport::AbandonPrintedReport()
{
    if (m_printer)
        m_printer->killDoc();
    m_printer.reset();
    m_headingDue = false;
    m_pageOpen = false;
}

// Created on the first call. The object holds no lock, so its calls must not overlap between
// threads.
PrintedReport& printedReport()
{
    // Never destroyed: a document left open at exit must not be ended after Qt has gone.
    static PrintedReport* report = new PrintedReport;
    return *report;
}

bool SetupPrintedReport(const std::string& reportTitle)
{
    return printedReport().SetupPrintedReport(reportTitle);
}

void ClearPrintBuffer()
{
    printedReport().ClearPrintBuffer();
}

void AddPrintLine(const std::string& style, int level, const std::string& text)
{
    printedReport().AddPrintLine(style, level, text);
}

bool PrintBlock()
{
    return printedReport().PrintBlock();
}

bool PrintPageHeading()
{
    return printedReport().PrintPageHeading();
}

bool PrintPageFooting()
{
    return printedReport().PrintPageFooting();
}

bool EndPrintedReport()
{
    return printedReport().EndPrintedReport();
}

void AbandonPrintedReport()
{
    printedReport().AbandonPrintedReport();
}

} // namespace linktest
