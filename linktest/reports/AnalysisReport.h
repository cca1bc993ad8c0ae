#pragma once
// What the analysis reports share: the request the analysis report dialog hands them (one output,
// HTML or printed, and the report folder with its multiple-sets choice), the frame every analysis
// report runs in (AnalysisRun), the temporary table of the what's-new and cross-reference reports,
// the grouped listing of those two, and the URL and title texts of the pages.
//
// An analysis report writes one page, the index page of a new HTML report set, or one printed
// document. Its frame:
//   begin()        folder and multiple-sets choice into the report run options, the description;
//                  printed: the printer choice (cancelled: nothing else happens); the busy pointer;
//                  the test database opened when it is closed
//   prepareFiles() HTML: "Doing reports - prepare files", PrepareReportFiles
//   makeTempTable() "Doing reports - setting up temporary table", the five statements below
//   openPage()     HTML: the page head and the opening navigation; printed: the document begins
//   html(), print(), block()   the body; block() prints the buffer as one block and empties it
//   closePage()    HTML: the closing navigation, the footer, the page closed; printed: the end
//   finalize()     "Doing Reports - finalizing", FinalizeReportIndex
//   fail()         the report's critical box ("Report preparation aborted!!")
// and, whatever happened, the common exit in its destructor: the temporary table dropped, the status
// text emptied, the database closed when the report opened it, the default pointer, the page file
// closed and a printed document left half-made abandoned. A failed step of a neighbouring routine
// has shown its own box; the report then only leaves through the common exit.
//
// The temporary table: "TempTable", a copy of UniqueURL made with "select * into" in the test
// database, with ":" put before every port and "#" before every name anchor, and a unique index on
// URLLink, so a URL is the plain concatenation of its parsed parts. It is dropped at the common exit,
// after a failure too, and one left by an earlier run is replaced.
//
// Every text from the test database reaches a page through HTMLEncode; URLs are live links only for
// http, https, ftp and mailto, with their passwords masked (ReportText.h).
//
//   linktest::analysisRequest() = {true, false, "/home/me/Reports", true};   // from the dialog
//   linktest::AnalysisRun run("An error has occurred preparing the ... report.", "Site Map");
//   if (!run.begin()) return;
//   try {
//       if (!run.prepareFiles() || !run.openPage("Site Map")) return;
//       run.html("..."); run.print("B", 99, "..."); run.block();
//       if (run.closePage()) run.finalize();
//   } catch (const linktest::PrintStopped&) {
//   } catch (const std::exception& e) { run.fail(e); }
#include "linktest/reports/ReportText.h"
#include "linktest/testdb/ProgramValues.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace linktest {

// The analysis output flags and the folder choice, set by the dialog's Do Report before a report.
struct AnalysisRequest
{
    bool html = false;
    bool printed = false;
    std::string reportFolder;
    bool multipleSets = false;
};
AnalysisRequest& analysisRequest();

// A printed block failed: PrintBlock has shown its box and abandoned the document.
struct PrintStopped
{
};

class AnalysisRun
{
public:
    // `failure` is the first line of the report's critical box; `description` goes into the Info
    // marker and is the page title and print title.
    AnalysisRun(std::string failure, std::string description);
    ~AnalysisRun();
    AnalysisRun(const AnalysisRun&) = delete;
    AnalysisRun& operator=(const AnalysisRun&) = delete;

    // False: nothing to do (no output chosen, the printer choice cancelled, or the database could not
    // be opened, which has shown its box).
    bool begin();
    bool prepareFiles();
    // Throws the database's error when statements 2 to 5 fail.
    void makeTempTable();
    bool openPage(const std::string& title);
    bool closePage();
    void finalize();
    void fail(const std::exception& e);

    bool htmlOutput() const { return m_html; }
    bool printedOutput() const { return m_printed; }
    // The main window's status panel.
    void status(const std::string& text);

    void html(std::string_view line);
    void print(const char* style, int level, const std::string& text);
    // Prints the buffer as one block and empties it (nothing when the buffer is empty); throws
    // PrintStopped when printing fails.
    void block();

private:
    std::string m_failure;
    std::string m_description;
    bool m_html = false;
    bool m_printed = false;
    bool m_begun = false;
    bool m_openedDatabase = false;
    bool m_tempTable = false;
    bool m_documentBegun = false;
    ReportPage m_page;
    std::optional<YieldingOperation> m_yielding;
};

// The URL of a parsed row: service + host + ":" + port (when there is one) + the path without its
// surrounding blanks and ending in "/" (an empty path is "/") + the file.
std::string DisplayURL(const std::string& service, const std::string& host, const std::string& port,
                       const std::string& path, const std::string& file);

// `innerHtml` inside a link to `url` when its scheme may be followed ("<a href=\"...\">" + inner +
// "</a>", the URL encoded and its password masked), else `innerHtml` alone.
std::string LinkAround(const std::string& url, const std::string& innerHtml);

// " (" + title + ")" for a title that is not blank and not "***No Title Yet***", else "".
std::string TitlePart(const std::string& title);

// The kinds of item the analysis pages mark, with their picture and printed mark.
enum class ItemKind { HtmlPage, Image, Skipped, Unknown, Broken };
// "<img src=\"htmlpage.gif\" alt=\"HTML page image\">" and the like.
const char* ItemIcon(ItemKind kind);
// "(H) ", "(I) ", "(S) ", "(?) ", "(*B*) ".
const char* ItemMark(ItemKind kind);
// The lower-cased type is "text/html" / begins with "image".
bool IsHtmlType(const std::string& documentType);
bool IsImageType(const std::string& documentType);

// The item classes of the what's-new report and the filters both temp-table reports share.
struct TempTableFilters
{
    bool htmlOnly = false;
    bool hrefOnly = false;
};
// " (HTML pages only)", " (HREF links only)", " (HTML Pages/HREF links only)" or "".
std::string FilterDescription(const TempTableFilters& f);

// One row of a temp-table report as the grouped listing takes it.
struct ListingRow
{
    std::string pageHtml, pagePrinted; // the page text
    std::string itemHtml, itemPrinted; // the item text, its marks included
    ItemKind kind = ItemKind::Unknown;
};

// The grouped listing of the what's-new and cross-reference reports: by page (each page a group of
// the items it links to) or by item (each item a group of its pages); an entry that repeats within a
// group is written once with its count. Printed, each row's lines are one block.
class GroupedListing
{
public:
    GroupedListing(AnalysisRun& run, bool byPage) : m_run(run), m_byPage(byPage) {}
    void add(const ListingRow& row);
    // The last pending entry, then the closing of the list.
    void finish();

private:
    void flush();

    AnalysisRun& m_run;
    bool m_byPage;
    bool m_groupOpen = false;
    std::string m_key;
    std::string m_pendingHtml, m_pendingPrinted;
    int m_count = 0;
};

} // namespace linktest
