#pragma once
// What the analysis reports share: the request the analysis report dialog hands them (one output,
// HTML or printed, and the report folder with its multiple-sets choice), the frame every analysis
// report runs in (AnalysisRun), the temporary table of the what's-new and cross-reference reports,
// the grouped listing of those two, and the URL and title texts of the pages.
//
// An analysis report writes one page, the index page of a new HTML report set, or one printed
// document. AnalysisRun::execute is its frame:
//   - the folder and multiple-sets choice into the report run options, the description;
//   - printed: the printer choice (cancelled: nothing else happens); the busy pointer; the test
//     database opened when it is closed;
//   - HTML: "Doing reports - prepare files", PrepareReportFiles;
//   - for the what's-new and cross-reference reports, "Doing reports - setting up temporary table" and
//     the temporary table (below);
//   - HTML: the page head and the opening navigation; printed: the document begins;
//   - the report's body (selectRows() for its query, html(), print() and block() for its lines,
//     noRecords() when the query has none);
//   - HTML: the closing navigation, the footer, the page closed; printed: the document ended; then
//     "Doing Reports - finalizing" and FinalizeReportIndex;
// and, whatever happened, the common exit: the temporary table dropped, the status text emptied, the
// database closed when the report opened it, the default pointer, the page file closed and a printed
// document left half-made abandoned. A failed step of a neighbouring routine has shown its own box;
// the report then only leaves through the common exit. Any other failure shows the report's critical
// box (its first line, "Error: " + number + " " + description, "Report preparation aborted!!").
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
//   run.execute(false, [&] {
//       dao::Recordset rows = run.selectRows("select ... from [UniqueURL] ...");
//       if (rows.eof())
//           return run.noRecords("There are no records selected for a site map report.", 99);
//       run.html("..."); run.print("B", 99, "..."); run.block();
//   });
#include "linktest/reports/ReportText.h"
#include "linktest/testdb/ProgramValues.h"
#include "platform/dao/Recordset.h"

#include <cstdint>
#include <exception>
#include <functional>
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

    // The whole report, `body` in its frame; `tempTable`: the temporary table is made first.
    void execute(bool tempTable, const std::function<void()>& body);

    // The report's query as a snapshot, with "Doing reports - selecting data" before and "Doing
    // reports - preparing report body" after, which is the caption the progress counts down from the
    // number of rows.
    dao::Recordset selectRows(const std::string& sql);
    // The page's or document's only line when the query has no rows: centred and bold on the page,
    // bold at `printedLevel` on paper.
    void noRecords(const std::string& message, int printedLevel);

    void status(const std::string& text);
    void html(std::string_view line);
    void print(const char* style, int level, const std::string& text);
    // Prints the buffer as one block and empties it (nothing when the buffer is empty); throws
    // PrintStopped when printing fails.
    void block();

private:
    bool begin();
    bool prepareFiles();
    void makeTempTable();
    bool openPage();
    bool closePage();
    void finalize();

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
