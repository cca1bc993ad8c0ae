/*
 * Runs an analysis report from start to finish and supplies the helpers its body writes with. A
 * report function builds an AnalysisRun and calls execute, which reads the dialog's choices from
 * analysisRequest, opens the database and the output, calls the body and closes the output. A body
 * can send each line to both html and print, since the mode flags set in begin let only one
 * through. Other flags record how far the run got, and the destructor undoes those steps, so early
 * returns and errors need no cleanup of their own. GroupedListing turns sorted rows into groups
 * with repeat counts.
 */
#include "linktest/reports/AnalysisReport.h"

#include "linktest/reports/PrintedReport.h"
#include "linktest/reports/ReportHost.h"
#include "linktest/reports/ReportPrinter.h"
#include "linktest/reports/ReportRunOptions.h"
#include "linktest/reports/ReportSet.h"
#include "linktest/reports/ResultReportBodies.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/UrlParser.h"
#include "linktest/testdb/UrlStore.h"

namespace linktest {

namespace {

const char kNavigationMarker[] = "<!-- **Tessaron** - Navigation Marker -->";

// Changes only the ASCII letters A to Z, so the result does not depend on the locale and other
// bytes pass through.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

AnalysisRequest& analysisRequest()
{
    static AnalysisRequest request;
    return request;
}

AnalysisRun::AnalysisRun(std::string failure, std::string description)
    : m_failure(std::move(failure)), m_description(std::move(description))
{
}

bool AnalysisRun::begin()
{
    const AnalysisRequest& request = analysisRequest();
    // Exactly one output: printed only when HTML is not chosen.
    m_html = request.html;
    m_printed = request.printed && !request.html;
    if (!m_html && !m_printed)
        return false;
    ReportRunOptions& o = reportRunOptions();
    o.choices.reportFolder = request.reportFolder;
    o.choices.multipleSets = request.multipleSets;
    o.reportDescription = m_description;
    o.titleSuffix.clear();
    if (m_printed) {
        if (!SelectPrinter())
            return false;
        reportHost().processPendingEvents();
    }
    // From here on the destructor has work to do. A run that stopped above, for want of an output
    // or a printer, leaves the status text and the database untouched.
    m_begun = true;
    // The report yields to the window system: the main window must not close under it.
    m_yielding.emplace();
    reportHost().setBusyPointer(true);
    // A database that was already open stays open after the report, because the destructor closes
    // it only when m_openedDatabase is set.
    if (!program().databaseOpen) {
        if (!OpenDataBase())
            return false;
        m_openedDatabase = true;
    }
    return true;
}

AnalysisRun::~AnalysisRun()
{
    if (!m_begun)
        return;
    // Dropping the table needs an open database, so it comes before the close below. An exception
    // must not leave a destructor, hence the catch.
    if (m_tempTable && program().databaseOpen) {
        try {
            database().execute("drop table TempTable");
        } catch (const std::exception&) {
            // The next report replaces a table that could not be dropped now.
        }
    }
    reportHost().setActive("");
    if (m_openedDatabase && program().databaseOpen)
        CloseDataBase();
    reportHost().setBusyPointer(false);
    // After a complete closePage the page is closed already; this serves a run that left halfway.
    if (m_page.isOpen()) {
        try {
            m_page.close();
        } catch (const std::exception&) {
        }
    }
    if (m_documentBegun && printedReport().documentOpen())
        AbandonPrintedReport();
    // Released last, so the main window stays held open until the rest of the cleanup is done.
    m_yielding.reset();
}

void AnalysisRun::status(const std::string& text)
{
    reportHost().setActive(text);
}

bool AnalysisRun::prepareFiles()
{
    if (!m_html)
        return true;
    status("Doing reports - prepare files");
    return PrepareReportFiles();
}

void AnalysisRun::makeTempTable()
{
    status("Doing reports - setting up temporary table");
    dao::Database& db = database();
    // From here on the common exit drops it, whatever fails.
    m_tempTable = true;
    try {
        db.execute("drop table TempTable");
    } catch (const std::exception&) {
        // None was left by an earlier report.
    }
    // The changes below go to this copy and leave UniqueURL as it is. Their where clauses skip
    // empty parts: port 8080 becomes ":8080", while a URL without a port gains no stray colon.
    db.execute("select * into TempTable from UniqueURL");
    reportHost().processPendingEvents();
    db.execute("update TempTable set ParsedPort = ':' + ParsedPort where ParsedPort<> ''");
    db.execute("update TempTable set ParsedName = '#' + ParsedName where ParsedName<> ''");
    // Built after the copy is complete. Two rows with the same URLLink make this fail, and the
    // error ends in the critical box of execute.
    db.execute("create unique index UniqueURLIndex on TempTable([URLLink])");
}

bool AnalysisRun::openPage()
{
    const std::string& title = m_description;
    if (m_html) {
        if (!WriteReportPageHead(title, currentReportSet().indexPath(), m_page))
            return false;
        html("<center>");
        html(std::string(kNavigationMarker) + currentReportSet().navigationPrefix + "</center><hr>");
        return true;
    }
    if (!SetupPrintedReport(title))
        return false;
    // Set only once the setup has succeeded, so the destructor does not try to abandon a document
    // that was not begun.
    m_documentBegun = true;
    ClearPrintBuffer();
    return true;
}

bool AnalysisRun::closePage()
{
    if (m_html) {
        html("<hr><center>");
        html(std::string(kNavigationMarker) + currentReportSet().navigationPrefix + "</center><hr>");
        html(currentReportSet().footer);
        html("</body></html>");
        m_page.close();
        return true;
    }
    // Lines added since the last block() are dropped here, so a body must end its printed output
    // with block().
    ClearPrintBuffer();
    return EndPrintedReport();
}

void AnalysisRun::finalize()
{
    status("Doing Reports - finalizing");
    reportHost().processPendingEvents();
    if (m_html)
        FinalizeReportIndex();
}

// A body may return early, as after noRecords, and the output is still closed and finalized,
// because that return leaves only the body.
void AnalysisRun::execute(bool tempTable, const std::function<void()>& body)
{
    if (!begin())
        return;
    try {
        if (!prepareFiles())
            return;
        if (tempTable)
            makeTempTable();
        if (!openPage())
            return;
        body();
        if (closePage())
            finalize();
    } catch (const PrintStopped&) {
        // PrintBlock has shown its box.
    } catch (const std::exception& e) {
        prompter().message(joinLines({m_failure, ErrorLine(e), "Report preparation aborted!!"}),
                           MsgIcon::Critical);
    }
}

dao::Recordset AnalysisRun::selectRows(const std::string& sql)
{
    status("Doing reports - selecting data");
    dao::Recordset rows = database().openRecordset(sql, dao::RecordsetType::Snapshot);
    status("Doing reports - preparing report body");
    StartReportProgress(static_cast<std::uint32_t>(rows.recordCount()));
    return rows;
}

void AnalysisRun::noRecords(const std::string& message, int printedLevel)
{
    html("<p><center><b>" + message + "</b></center><p>");
    print("B", printedLevel, message);
    block();
}

// Nothing is encoded here: the caller passes finished HTML, with database text already through
// HTMLEncode.
void AnalysisRun::html(std::string_view line)
{
    if (m_html)
        m_page << line;
}

void AnalysisRun::print(const char* style, int level, const std::string& text)
{
    if (m_printed)
        AddPrintLine(style, level, text);
}

void AnalysisRun::block()
{
    if (!m_printed)
        return;
    // Throwing unwinds the body from any depth, so bodies need not test for a failed print.
    // PrintStopped is not a std::exception, so execute catches it separately and shows no second
    // box.
    if (!PrintBlock())
        throw PrintStopped{};
    ClearPrintBuffer();
}

// The port comes without its colon, unlike the ParsedPort values makeTempTable has rewritten. Port
// "8080" gives ":8080", and path "/docs" with file "a.html" gives "/docs/a.html".
std::string DisplayURL(const std::string& service, const std::string& host, const std::string& port,
                       const std::string& path, const std::string& file)
{
    std::string p(TrimBlanks(path));
    // The empty test must come first, as back() on an empty string is undefined.
    if (p.empty() || p.back() != '/')
        p += '/';
    return service + host + (port.empty() ? "" : ":" + port) + p + file;
}

std::string LinkAround(const std::string& url, const std::string& innerHtml)
{
    if (!IsLiveLinkScheme(url))
        return innerHtml;
    // The masking works on the plain URL, so it has to run before the encoding.
    return "<a href=\"" + HTMLEncode(MaskURLCredentials(url)) + "\">" + innerHtml + "</a>";
}

std::string TitlePart(const std::string& title)
{
    if (TrimBlanks(title).empty() || title == "***No Title Yet***")
        return {};
    return " (" + title + ")";
}

const char* ItemIcon(ItemKind kind)
{
    switch (kind) {
    case ItemKind::HtmlPage:
        return "<img src=\"htmlpage.gif\" alt=\"HTML page image\">";
    case ItemKind::Image:
        return "<img src=\"images.gif\" alt=\"Images image\">";
    case ItemKind::Skipped:
        return "<img src=\"skipped.gif\" alt=\"Skipped image\">";
    case ItemKind::Unknown:
        break;
    case ItemKind::Broken:
        return "<img src=\"broke.gif\" alt=\"Broken image\">";
    }
    // Reached for Unknown, which leaves the switch by break; the function therefore returns a
    // picture for a value outside the enum too.
    return "<img src=\"question.gif\" alt=\"Question mark image\">";
}

const char* ItemMark(ItemKind kind)
{
    switch (kind) {
    case ItemKind::HtmlPage:
        return "(H) ";
    case ItemKind::Image:
        return "(I) ";
    case ItemKind::Skipped:
        return "(S) ";
    case ItemKind::Unknown:
        break;
    case ItemKind::Broken:
        return "(*B*) ";
    }
    return "(?) ";
}

bool IsHtmlType(const std::string& documentType)
{
    return lower(documentType) == "text/html";
}

bool IsImageType(const std::string& documentType)
{
    // Searching backwards from position 0 can match only at the start, so "image/gif" passes and
    // "x-image" does not.
    return lower(documentType).rfind("image", 0) == 0;
}

std::string FilterDescription(const TempTableFilters& f)
{
    if (f.htmlOnly && f.hrefOnly)
        return " (HTML Pages/HREF links only)";
    if (f.htmlOnly)
        return " (HTML pages only)";
    if (f.hrefOnly)
        return " (HREF links only)";
    return {};
}

// Writes the pending entry, with its count if it came more than once, and empties the slot. With
// nothing pending it does nothing, so callers need not check first.
void GroupedListing::flush()
{
    if (m_count == 0)
        return;
    std::string html = m_pendingHtml, printed = m_pendingPrinted;
    if (m_count > 1) {
        const std::string n = std::to_string(m_count);
        html += m_byPage ? " (<b>" + n + " times</b>)" : " (<b>link appears " + n + " times</b>)";
        printed += m_byPage ? " (" + n + " times)" : " (link appears " + n + " times)";
    }
    m_run.html(html);
    m_run.print("N", 2, printed);
    m_pendingHtml.clear();
    m_pendingPrinted.clear();
    m_count = 0;
}

// Compares each row only with the one before, so rows must arrive sorted by group and then by
// entry. By page, the rows P1/A, P1/A, P1/B, P2/A write heading P1, then A with "2 times" once B
// arrives, then B and heading P2 once the last row arrives; that last A stays pending until
// finish().
void GroupedListing::add(const ListingRow& row)
{
    const std::string& key = m_byPage ? row.pageHtml : row.itemHtml;
    // The first row always opens a group, whatever its key: an empty key never lands its rows under
    // no heading.
    if (!m_groupOpen || key != m_key) {
        // The old group's last entry must go out before its list is closed, or it would appear
        // under the new heading.
        flush();
        if (m_groupOpen)
            m_run.html("</ul><p>");
        if (m_byPage) {
            m_run.html("<li><b>" + row.pageHtml + "</b>");
            m_run.print("N", 0, "  ");
            m_run.print("B", 1, row.pagePrinted);
        } else {
            m_run.html("<li>" + std::string(ItemIcon(row.kind)) + "<b>" + row.itemHtml + "</b>");
            m_run.print("N", 0, "  ");
            m_run.print("B", 1, ItemMark(row.kind) + row.itemPrinted);
        }
        m_run.html("<ul>");
        m_groupOpen = true;
        m_key = key;
    }
    const std::string entryHtml =
        m_byPage ? "<li>" + std::string(ItemIcon(row.kind)) + row.itemHtml : "<li>" + row.pageHtml;
    const std::string entryPrinted = m_byPage ? ItemMark(row.kind) + row.itemPrinted : row.pagePrinted;
    // By page the compared text includes the icon, so the same item with a different kind starts a
    // new entry.
    if (m_count > 0 && entryHtml == m_pendingHtml) {
        ++m_count;
    } else {
        flush();
        m_pendingHtml = entryHtml;
        m_pendingPrinted = entryPrinted;
        m_count = 1;
    }
    m_run.block();
}

// Closes two lists: the group's own and the outer one, which the report opened before the first
// row. It therefore expects at least one add().
void GroupedListing::finish()
{
    flush();
    m_run.block();
    m_run.html("</ul></ul>");
}

} // namespace linktest
