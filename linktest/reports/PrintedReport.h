#pragma once
// Printed reports: the page machinery every printed report goes through. A printed document begins
// with SetupPrintedReport, is filled block by block (ClearPrintBuffer, one AddPrintLine per line,
// PrintBlock) and ends with EndPrintedReport. Page headings and footings are printed by PrintBlock when
// a block needs a new page, and by EndPrintedReport for the last page; no other step starts a page.
//
// A page (all in twips, 1,440 to the inch, from the top left corner of the printable area):
//
//   top margin 360    Tessaron Link Test                          Quendal Software   12 pt bold
//                     Version 2.1.12
//                                      <test title>                                  16 pt bold
//                                      <print title>                                 14 pt bold
//                     ============================================================   the rule
//   left margin 1080  body, 10 pt, in blocks that never straddle two pages
//   body limit        ============================================================   (bottom - 720)
//                     Tessaron Link Test                                <print title> 8 pt
//                     <date> <time>                                          Page n
//   bottom margin     printable height - 360
//
// Every routine returns true, or false after its own plain message box ("Printer Setup error: ",
// "Printer error doing page heading: ", "Printer error doing page footing: ", "Printer error doing page
// details: ", "Printer error terminating printing: " + number + " " + description), by which time the
// document has been abandoned: the caller only stops the report. Calls on an abandoned document return
// false without a second box.
//
// Guarantees beyond the page layout:
//   - A test title or print title wider than the line is cut from its end until it fits, never wrapped.
//   - Ending a document right after a footing prints no empty page and no second footing.
//   - Word-wrap always makes progress: a line is never cut into nothing and never cut forever.
//   - A block taller than a page body starts on a fresh page and carries on over the next pages at line
//     boundaries, each page with its footing and heading, so no line runs past the body limit.
//
//   linktest::SetupPrintedReport("Test Result Summary");
//   linktest::ClearPrintBuffer();
//   linktest::AddPrintLine("N", 0, "");
//   linktest::AddPrintLine("B", 99, "This report contains 12 items.");
//   if (!linktest::PrintBlock()) return false;   // the box has been shown
//   ...
//   linktest::ClearPrintBuffer();
//   return linktest::EndPrintedReport();
#include "linktest/engine/Clock.h"
#include "linktest/reports/PrinterObject.h"
#include "linktest/reports/ReportOutputSeams.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace linktest {

// The page geometry, fixed at set-up for the whole document.
struct PageGeometry
{
    static constexpr int kInch = 1440;
    static constexpr int kIndentUnit = 360;         // step of the indent levels; bottom margin
    static constexpr int kContinuationIndent = 720; // extra indent of continuation lines; footing room
    static constexpr int kRuleGap = 36;             // between the two lines of a rule
    static constexpr int kRuleDots = 4;             // width of a rule's lines in printer dots

    int leftMargin = 3 * kIndentUnit;
    int rightMargin = 0;
    int topMargin = kIndentUnit;
    int bottomMargin = 0;
    int bodyLimit = 0;
    int lineWidth = 0;
    int centre = 0;

    // From the printable width and height in twips.
    static PageGeometry forPrintableArea(int widthTwips, int heightTwips);
};

// One line of a block.
struct PrintLine
{
    std::string style; // "B" bold, "I" italic, "U" underline anywhere in it; anything else is plain
    int level = 0;     // 0 left margin, 1-98 that many indent units in, 99 centred, others as 0
    std::string text;
    bool continuation = false; // a piece that word-wrap split off the line before
};

// The lines of one block, in order.
struct PrintBuffer
{
    std::vector<PrintLine> lines;
    // The index of the last line; -1 when the buffer is empty.
    int lastIndex() const { return static_cast<int>(lines.size()) - 1; }
};

// The result reports reach the program's document through the PrintedOutput seam
// (ReportOutputSeams.h); the other reports call the free functions below. Both are this one document.
class PrintedReport : public PrintedOutput
{
public:
    // The texts of the heading and footing besides the titles.
    static constexpr const char* kMakerName = "Quendal Software";

    PrintedReport();
    ~PrintedReport() override;
    PrintedReport(const PrintedReport&) = delete;
    PrintedReport& operator=(const PrintedReport&) = delete;

    // Where each new document is printed (the session printer unless a test installs its own).
    using PrinterSource = std::function<std::unique_ptr<PrinterObject>()>;
    void setPrinterSource(PrinterSource source);
    // The clock the date/time stamp is read from (the system clock unless a test pins one; not owned).
    void setClock(const Clock* clock) { m_clock = clock ? clock : &systemClock(); }
    // The print title is the report title and the title suffix of the report run options
    // (reportRunOptions().titleSuffix: "" or " (Custom Selection)").
    bool SetupPrintedReport(const std::string& reportTitle) override;
    // Empties the buffer (its last index becomes -1) for the next block.
    void ClearPrintBuffer() override { m_buffer.lines.clear(); }
    void AddPrintLine(const std::string& style, int level, const std::string& text) override;
    // Prints the buffer as one block (PrintBlock.cpp). A heading comes first when one is due, then one
    // empty line unless the block begins with a blank line. At 10 pt, each line in its own style, a line
    // that would pass the right margin is cut after its last blank, "-", "=", "/", ":" or "?" from the
    // sixth character on that fits (else after its fifth character); the rest follows as a continuation
    // line, 720 twips further in (a centred one is centred on its own) and in italics. A block that does
    // not fit below the current position starts the next page. After the labels "- Broken link:",
    // "- Reference URL:" ... the rest of the line prints in italics; the labels "Test started:",
    // "Elapsed time:" ... print in bold. The buffer keeps its lines as printed: wrapped, with levels
    // above 99 set to 0. An empty buffer prints nothing and is no failure.
    bool PrintBlock() override;
    bool PrintPageHeading();
    bool PrintPageFooting();
    bool EndPrintedReport() override;
    // Drops a document a report left half-made after a failure of its own: nothing of it is printed.
    void AbandonPrintedReport();

    PrintBuffer& buffer() { return m_buffer; }
    const PageGeometry& geometry() const { return m_geometry; }
    const std::string& printTitle() const { return m_printTitle; }
    const std::string& stamp() const { return m_stamp; }
    int pageNumber() const { return m_pageNumber; }
    bool headingDue() const { return m_headingDue; }
    bool pageOpen() const { return m_pageOpen; }
    // True from a successful set-up until the document is ended or abandoned.
    bool documentOpen() const { return m_printer != nullptr; }

private:
    bool fail(const char* words, const PrinterError& error);
    // The report's type face at `size` points, neither italic nor underlined.
    void useType(double size, bool bold);
    void printRightAligned(const std::string& left, const std::string& right);
    void printCentred(const std::string& title);
    void drawRule(double y);
    void blankLineBefore(const PrintLine& first);
    void printLine(PrintLine& line);

    PrinterSource m_printerSource;
    const Clock* m_clock = &systemClock();
    std::unique_ptr<PrinterObject> m_printer;
    PageGeometry m_geometry;
    PrintBuffer m_buffer;
    std::string m_printTitle;
    std::string m_stamp;
    int m_pageNumber = 0;
    bool m_headingDue = false;
    bool m_pageOpen = false;
    bool m_bodyOnPage = false; // a block line stands on the current page
};

// The program's printed document and print buffer.
PrintedReport& printedReport();

// The report routines' names for the calls on printedReport().
bool SetupPrintedReport(const std::string& reportTitle);
void ClearPrintBuffer();
void AddPrintLine(const std::string& style, int level, const std::string& text);
bool PrintBlock();
bool PrintPageHeading();
bool PrintPageFooting();
bool EndPrintedReport();
void AbandonPrintedReport();

// The number of characters (UTF-8 characters, as the database counts them) of the longest start of `text`
// that, printed from `x` in the printer's current font, ends at or before `limit`. Widths grow with every
// character added, so the answer is the one a cut from the end, one character at a time, would reach.
size_t fittingChars(const PrinterObject& printer, const std::string& text, double x, double limit);

} // namespace linktest
