/*
 * Runs a result report from its choices to the finished pages or printed document.
 * DoReportsForEachOutput switches on one output at a time and calls DoResultReports, which
 * prepares the queries, opens the database where needed and makes either one detail page for all
 * items or one for each kind. Both arrangements count first, then write the summary and then the
 * details, because the summary's links depend on the counts. The steps pass their state through
 * the shared run options, so these must be filled in before a report starts.
 */
#include "linktest/reports/ResultReportDriver.h"

#include "linktest/reports/ReportHost.h"
#include "linktest/reports/ReportOutputSeams.h"
#include "linktest/reports/ReportSet.h"
#include "linktest/reports/ResultReportBodies.h"
#include "linktest/reports/ResultReportSql.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"

#include <array>
#include <optional>

namespace linktest {

namespace {

// An HTML comment, which browsers do not show. It stands before both navigation bars of the
// summary page.
const char kNavigationMarker[] = "<!-- **Tessaron** - Navigation Marker -->";

struct Kind
{
    // Compared with ResultType in the queries, so it must match the numbers stored in the test
    // database.
    int type;
    SetPage page;
    const char* label;      // "[Broken]"
    const char* countStep;  // the 'broken' of "Doing Reports - get 'broken' count for summary"
    const char* titleStart; // "Broken URLs - Sorted by "
    bool cant, warn, skip;  // suppression notices of its page
};

// The order matters: counts and links in separatedReport use the same index, and the links go to
// BuildNavigationBar by position. A kind that moves here also moves in the bar.
const std::array<Kind, 5> kKinds = {{
    {2, SetPage::Good, "[Good]", "good", "Good URLs - Sorted by ", false, false, false},
    {3, SetPage::Skip, "[Skipped]", "skipped", "Skipped URLs - Sorted by ", false, false, true},
    {4, SetPage::Broke, "[Broken]", "broken", "Broken URLs - Sorted by ", false, false, false},
    {5, SetPage::Cant, "[Can't Check]", "can't check", "Can't Check URLs - Sorted by ", true, false, false},
    {6, SetPage::Warn, "[Warnings]", "warning", "Warnings - Sorted by ", false, true, false},
}};

// Completes the page titles. Grouping by code leaves the switch for the last return, so the
// function gives a text for other values too.
const char* groupingWords()
{
    switch (reportRunOptions().grouping()) {
    case ReportGrouping::ByPageURL:
        return "Page URL";
    case ReportGrouping::ByReferencedURL:
        return "Referenced URL";
    case ReportGrouping::ByResultCode:
        break;
    }
    return "Result Code and Page URL";
}

// Nothing is encoded here, so the file name and label must already be fit for HTML.
std::string linkLine(const std::string& file, const char* label)
{
    return "<a href=\"" + file + "\">" + label + "</a>";
}

void status(const std::string& text)
{
    reportHost().setActive(text);
}

// The detail query: problem rows, then link rows, of the clause, in the sort order.
dao::Recordset openDetailQuery(const SqlClause& clause)
{
    const ReportRunOptions& o = reportRunOptions();
    // The clause stands in both halves of the union, so its parameters are needed twice, in the
    // same order: two values become four. This holds as long as the two selects bring no
    // placeholders of their own.
    std::vector<dao::Value> params = clause.params;
    params.insert(params.end(), clause.params.begin(), clause.params.end());
    return database().openRecordset(o.problemSelect + clause.text + " union " + o.linkSelect + clause.text +
                                        o.sortClause,
                                    dao::RecordsetType::Snapshot, params);
}

// The summary page (HTML) or document (printed) with its navigation `bar` (the lines after the
// marker line's start). False after the failing step's own box.
bool writeSummary(const std::string& bar)
{
    const ReportChoices& c = reportRunOptions().choices;
    const HtmlReportSet& set = currentReportSet();
    status("Doing Reports - preparing summary report");
    if (c.html) {
        ReportPage page;
        if (!WriteReportPageHead("Test Result Summary", set.indexPath(), page))
            return false;
        // Opens a centre tag that is not closed here; the bar passed in must end with the closing
        // tag, as both callers' bars do.
        const std::string navigation =
            "<center>\r\n" + std::string(kNavigationMarker) + set.navigationPrefix + bar;
        page << navigation;
        if (!WriteTestSummary(&page))
            return false;
        page << navigation << set.footer << "</body></html>";
        page.close();
        return true;
    }
    PrintedOutput* printed = printedOutput();
    if (!printed->SetupPrintedReport("Test Result Summary"))
        return false;
    // A printed run has no page and no navigation, so the bar is not used on this path.
    if (!WriteTestSummary(nullptr))
        return false;
    printed->ClearPrintBuffer();
    return printed->EndPrintedReport();
}

// The separated arrangement: one count and one detail page per kind with items.
bool separatedReport(const SqlClause& base)
{
    const ReportRunOptions& o = reportRunOptions();
    const HtmlReportSet& set = currentReportSet();
    // Starts at 0, so a kind whose count is skipped below gets neither a link nor a page.
    std::array<std::uint32_t, 5> counts{};
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        status(std::string("Doing Reports - get '") + kKinds[k].countStep + "' count for summary");
        // Good links never appear among the problems of a standard report.
        if (kKinds[k].type == 2 && !(o.customSelection && o.customHoldsGood))
            continue;
        // The count has shown its own message and may have closed the database, so no further
        // query may follow.
        if (!CountReportItems(base + (" and ResultType = " + std::to_string(kKinds[k].type)), counts[k]))
            return false;
    }
    // All counts must be known before the first page is written, because each page links to the
    // others. A kind without items keeps an empty text.
    std::array<std::string, 5> links;
    for (std::size_t k = 0; k < kKinds.size(); ++k)
        if (counts[k] > 0)
            links[k] = linkLine(set.name(kKinds[k].page), kKinds[k].label) + "\r\n";

    const std::string own = "[Summary]\r\n";
    // The page's own entry goes first, followed by the six entries in their order with the own one
    // among them. On the summary page that makes "[Summary]" appear twice in the arguments.
    const std::string bar = BuildNavigationBar(own, own, links[0], links[1], links[2], links[3], links[4]);
    if (!writeSummary(bar.empty() ? "[Summary]</center><hr>" : bar + "</center><hr>"))
        return false;

    const std::string summaryLink = linkLine(set.name(SetPage::Index), "[Summary]") + "\r\n";
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        const Kind& kind = kKinds[k];
        status(std::string("Doing Reports - preparing '") + kind.countStep + "' detail report");
        // Saved right after the status text is set, so that the item loop shows its remaining
        // number behind this text and not behind an older one.
        reportProgress().caption = reportHost().active();
        if (counts[k] == 0)
            continue;
        std::array<std::string, 5> fragments = links;
        // The page's own entry becomes a plain label, since a page need not link to itself. For
        // broken links, k is 2 and the third link is replaced in this copy, while links stays
        // whole for the next page.
        fragments[k] = std::string(kind.label) + "\r\n";
        std::string navigation = "<center>" +
                                 BuildNavigationBar(fragments[k], summaryLink, fragments[0], fragments[1],
                                                    fragments[2], fragments[3], fragments[4]) +
                                 "</center>";
        dao::Recordset report = openDetailQuery(base + (" and ResultType = " + std::to_string(kind.type)));
        if (!DoDetailReport(kind.titleStart + std::string(groupingWords()), navigation, counts[k], kind.cant,
                            kind.warn, kind.skip, set.path(kind.page), report))
            return false;
    }
    return true;
}

bool togetherReport(const SqlClause& clause)
{
    const HtmlReportSet& set = currentReportSet();
    std::uint32_t total = 0;
    status("Doing Reports - get item count for summary");
    if (!CountReportItems(clause, total))
        return false;
    // Without items there is no detail page, so the bar must not link to one.
    const std::string bar =
        total > 0 ? "[Summary]\r\n" + linkLine(set.name(SetPage::All), "[Detail]") + "</center><hr>"
                  : "[Summary]</center><hr>";
    if (!writeSummary(bar))
        return false;
    // An empty selection is a success: the summary alone is the report, and the caller goes on to
    // its final step.
    if (total == 0)
        return true;
    status("Doing Reports - get items for detail");
    dao::Recordset report = openDetailQuery(clause);
    status("Doing Reports - preparing detail report");
    reportProgress().caption = reportHost().active();
    const std::string navigation =
        "<center>" + linkLine(set.name(SetPage::Index), "[Summary]") + "\r\n[Detail]</center>";
    // All three notices are allowed, because this page mixes the kinds. The filters still decide
    // which of them appear.
    return DoDetailReport(std::string("Detail - Sorted by ") + groupingWords(), navigation, total, true, true,
                          true, set.path(SetPage::All), report);
}

} // namespace

// Adds the link count and the problem count of one selection, so 40 links and 5 problems give 45.
// The clause is used once in each query, so its parameters are not doubled here.
bool CountReportItems(const SqlClause& selection, std::uint32_t& total)
{
    const ReportRunOptions& o = reportRunOptions();
    try {
        total = 0;
        for (const std::string* select : {&o.linkCountSelect, &o.problemCountSelect}) {
            dao::Recordset rs = database().openRecordset(*select + selection.text,
                                                         dao::RecordsetType::Snapshot, selection.params);
            const dao::Value sum = rs.field("MyCount");
            // An SQL sum over no rows is null, which counts as nothing.
            if (!sum.isNull())
                total += static_cast<std::uint32_t>(sum.toLong());
            rs.close();
        }
    } catch (const std::exception& e) {
        prompter().message(joinLines({"An error has occurred preparing the reports.", ErrorLine(e),
                                      "Report preparation aborted!!"}),
                           MsgIcon::Critical);
        // Closes the database only if this run opened it. It relies on databaseWasOpen, which
        // DoResultReports sets before the first count.
        if (!o.databaseWasOpen && program().databaseOpen)
            CloseDataBase();
        return false;
    }
    return true;
}

void DoReportsForEachOutput()
{
    ReportChoices& c = reportRunOptions().choices;
    // Copied before the flags are cleared, because c refers to the shared options themselves. All
    // three flags are off when the function returns, so a later run must set its choices again.
    const bool wanted[3] = {c.html, c.printed, c.onScreen};
    c.html = c.printed = c.onScreen = false;
    bool ReportChoices::*flags[3] = {&ReportChoices::html, &ReportChoices::printed, &ReportChoices::onScreen};
    for (int i = 0; i < 3; ++i) {
        if (!wanted[i])
            continue;
        // Just one flag may be on at a time: writeSummary, for one, returns after the HTML page
        // and would never reach the printed output.
        c.*flags[i] = true;
        DoResultReports();
        c.*flags[i] = false;
    }
}

void DoResultReports()
{
    ReportRunOptions& o = reportRunOptions();
    const ReportChoices& c = o.choices;
    YieldingOperation yielding;
    o.reportDescription = BuildReportDescription();
    BuildResultReportSQL();
    SetReportSortOrder();
    if (!c.onScreen) {
        // Noted before opening, so that the end of the run leaves a database open that was open
        // before.
        o.databaseWasOpen = program().databaseOpen;
        if (!o.databaseWasOpen && !OpenDataBase())
            return;
    }
    try {
        status("Doing reports - prepare files");
        bool made = true;
        if (c.html && !PrepareReportFiles())
            made = false;
        if (made) {
            if (o.customSelection)
                BuildCustomWhereClause();
            else
                BuildStandardWhereClause();
            if (c.together) {
                // A copy, so that the added condition does not stay in the shared selection.
                SqlClause clause = o.selection;
                // Type 2 is the good links, which a standard report leaves out. separatedReport
                // does the same by skipping their count.
                if (!o.customSelection)
                    clause = clause + " and ResultType <> 2";
                if (c.onScreen) {
                    // Doubled for the two halves of the union, as in openDetailQuery; the sort
                    // clause is not added here.
                    std::vector<dao::Value> params = clause.params;
                    params.insert(params.end(), clause.params.begin(), clause.params.end());
                    onScreenOutput()->ShowOnScreenReport(
                        o.problemSelect + clause.text + " union " + o.linkSelect + clause.text, params);
                    status("");
                    // An on-screen run has not opened the database above, so it also returns past
                    // the closing step at the end.
                    return;
                }
                made = togetherReport(clause);
            } else {
                made = separatedReport(o.selection);
            }
            if (made) {
                // Reached only when every page was made, so a report that broke off is not
                // finalized.
                status("Doing Reports - finalizing");
                if (c.html)
                    FinalizeReportIndex();
            }
        }
    } catch (const std::exception& e) {
        // Catches what the steps do not report themselves, such as a detail query that fails to
        // open. The closing step below still follows.
        prompter().message(joinLines({"An error has occurred preparing the reports.", ErrorLine(e),
                                      "Report preparation aborted!!"}),
                           MsgIcon::Critical);
    }
    status("");
    // A failed count has closed the database already; it is never closed twice.
    if (!o.databaseWasOpen && program().databaseOpen)
        CloseDataBase();
}

void RunAutomaticReports()
{
    const TestSettings& s = testSettings();
    if (s.HTMLReport || s.PrintedReport)
        ReportsFromSettings(s.HTMLReport, s.PrintedReport);
}

// The outputs come from the arguments, not from the flags in the settings; the filters, sorting,
// arrangement and folder come from the settings. This path never asks for the on-screen report.
void ReportsFromSettings(bool html, bool printed)
{
    const TestSettings& s = testSettings();
    ReportFilters f;
    f.FTP = s.FTP;
    f.File = s.File;
    f.Gopher = s.Gopher;
    f.Mail = s.Mail;
    f.News = s.News;
    f.NNTP = s.NNTP;
    f.Prospero = s.Prospero;
    f.Javascript = s.Javascript;
    f.HTTPS = s.HTTPS;
    f.Telnet = s.Telnet;
    f.WAIS = s.WAIS;
    f.Warn = s.Warn;
    f.Skipped = s.Skipped;
    ReportChoices c;
    c.html = html;
    c.printed = printed;
    c.onScreen = false;
    c.byPage = s.SortPage;
    c.byReferencedURL = s.SortProblem;
    c.byResultCode = s.SortError;
    c.separate = s.SeparateReport;
    c.together = s.TogetherReport;
    c.multipleSets = s.ReportMulti;
    c.reportFolder = s.ReportDir;
    // Must come first, because DoReportsForEachOutput takes no arguments and reads the choices
    // from the shared run options.
    InitStandardReports(f, c);
    DoReportsForEachOutput();
}

} // namespace linktest
