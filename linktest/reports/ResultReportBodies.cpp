/*
 * Turns the settings, the counters and the rows of a detail query into report text, written as
 * HTML lines or as printed blocks. DoDetailReport opens the page or the printed document, writes
 * the notice and passes the recordset to one of three thin writers, which share one loop. That
 * loop makes a GroupedRow of each row, compares it with the key of the running group and writes it
 * through Output, which drops whatever the run has not chosen. A print block that fails inside a
 * writer ends it through PrintStopped, while other exceptions are shown in a message box before
 * the writer returns false. The progress state is shared with the driver, which must save the
 * caption before the loop starts.
 */
#include "linktest/reports/ResultReportBodies.h"

#include "linktest/reports/ReportHost.h"
#include "linktest/reports/ReportOutputSeams.h"
#include "linktest/reports/ReportRunOptions.h"
#include "linktest/reports/ReportSet.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlParser.h"
#include "linktest/testdb/UrlStore.h"

#include <cmath>
#include <vector>

namespace linktest {

namespace {

// A printed block failed: PrintBlock has reported it and ended the document; the writer stops.
struct PrintStopped
{
};

// The one output of a run: the open page (HTML) or the printed output.
class Output
{
public:
    // Reads the run's choices once, so they must be set before an Output is made. A side that is
    // not chosen keeps a null pointer, and its calls then do nothing; callers can therefore send
    // both versions of a text without asking which output is running.
    explicit Output(ReportPage* page)
    {
        const ReportChoices& c = reportRunOptions().choices;
        // DoDetailReport passes the address of its page in a printed run too, where that page was
        // never opened. Dropping the pointer here keeps HTML lines away from it.
        m_page = c.html ? page : nullptr;
        m_printed = c.printed ? printedOutput() : nullptr;
    }
    bool printing() const { return m_printed != nullptr; }
    void html(std::string_view line)
    {
        if (m_page)
            *m_page << line;
    }
    void print(const char* style, int level, const std::string& text)
    {
        if (m_printed)
            m_printed->AddPrintLine(style, level, text);
    }
    void clear()
    {
        if (m_printed)
            m_printed->ClearPrintBuffer();
    }
    // Prints the buffer as one block (throws PrintStopped when that fails), then empties it.
    void block()
    {
        if (!m_printed)
            return;
        // Throwing spares the writers a test after each block. Each function that calls block()
        // needs a handler for PrintStopped, or the exception leaves it.
        if (!m_printed->PrintBlock())
            throw PrintStopped{};
        m_printed->ClearPrintBuffer();
    }

private:
    ReportPage* m_page = nullptr;
    PrintedOutput* m_printed = nullptr;
};

std::string count(std::uint32_t n)
{
    return std::to_string(n);
}

// One row of the report recordset.
struct Row
{
    // All as stored, except that pageURL is emptied when it holds just blanks and pageTitle is
    // trimmed. An empty text means that there is nothing to show, and the line or suffix made from
    // it is left out or replaced by a fixed wording.
    std::string pageURL, pageTitle, referenceType, referenceURL, fullRefURL, resultCode, resultMessage;
    double refCount = 0;
    bool fromBase = false;
    int resultType = 0;
};

// Reads the current record and does not move, so the recordset must stand on a row.
Row readRow(const dao::Recordset& rs)
{
    Row r;
    r.pageURL = rs.field("PageURL").toText();
    // A start URL's page is a single blank: it has no page, like a row whose page text is gone.
    if (TrimBlanks(r.pageURL).empty())
        r.pageURL.clear();
    // Trimmed so that a title of blanks counts as empty, and the title suffixes then add no
    // brackets around nothing.
    r.pageTitle = TrimBlanks(rs.field("PageTitle").toText());
    r.referenceType = rs.field("ReferenceType").toText();
    r.referenceURL = rs.field("ReferenceURL").toText();
    r.fullRefURL = rs.field("FullRefURL").toText();
    r.refCount = rs.field("RefCount").toDouble();
    r.fromBase = rs.field("FromBase").toBool();
    r.resultCode = rs.field("ResultCode").toText();
    r.resultType = static_cast<int>(rs.field("ResultType").toLong());
    r.resultMessage = rs.field("ResultMessage").toText();
    return r;
}

// Gives the words for result types 2 to 6, with a colon for the start of an item line or in
// parentheses for a group heading. The arrays begin at type 2, so type 4 reads index 2, "Broken
// link: ".
const char* kindLabel(int resultType, bool inParentheses)
{
    static const char* const colon[] = {
        "Good link: ", "Skipped link: ", "Broken link: ", "Can't Check URL: ", "Warning message: "};
    static const char* const paren[] = {"(Good link)", "(Skipped link)", "(Broken link)", "(Can't Check URL)",
                                        "(Warning message)"};
    // Keeps the index inside the five entries. An item of another type is still written, without a
    // label.
    if (resultType < 2 || resultType > 6)
        return "";
    return inParentheses ? paren[resultType - 2] : colon[resultType - 2];
}

// The lines of one item: each with its level, its HTML and its printed text.
struct ItemLine
{
    // 1 is the outermost level. Within an item the levels must not fall again, because writeItem
    // closes its lists only at the end.
    int level;
    std::string html;
    std::string printed;
};

// Nests the HTML by opening a list whenever a line lies deeper than the line before it. Levels 1,
// 2, 2 open two lists, put the last two lines side by side in the inner one, and close both at the
// end. The first line needs a level of at least 1, or its entry would stand outside a list.
void writeItem(Output& out, const std::vector<ItemLine>& lines)
{
    int current = 0;
    int opened = 0;
    for (const ItemLine& line : lines) {
        if (line.level > current) {
            out.html("<ul><li>" + line.html);
            current = line.level;
            // Counts the lists really opened rather than the depth reached, since a jump from
            // level 1 to level 3 opens just one. The closing tags then match the opening ones.
            ++opened;
        } else {
            out.html("<li>" + line.html);
        }
        out.print("N", line.level, line.printed);
    }
    for (int i = 0; i < opened; ++i)
        out.html("</ul>");
}

std::string repeatHtml(const Row& r)
{
    // A link found once gets no suffix; the count is shown from 2 upwards.
    return r.refCount > 1 ? " (<b>" + NumberText(r.refCount) + " times</b>)" : "";
}

std::string repeatPrinted(const Row& r)
{
    return r.refCount > 1 ? " (" + NumberText(r.refCount) + " times)" : "";
}

// Encoded here because the result goes into the page as markup. titleSuffixPrinted leaves the
// title as it is, since printed text has no markup and would show the entities.
std::string titleSuffixHtml(const Row& r)
{
    return r.pageTitle.empty() ? "" : " (" + HTMLEncode(r.pageTitle) + ")";
}

std::string titleSuffixPrinted(const Row& r)
{
    return r.pageTitle.empty() ? "" : " (" + r.pageTitle + ")";
}

// The first line of an item when the heading is a page or a referenced URL. Grouping by code does
// not use it, because the code and message are then in the heading. Level 1 opens the outer list
// of the item.
ItemLine resultLine(const Row& r)
{
    const char* label = kindLabel(r.resultType, false);
    return {1,
            "<input type=\"checkbox\"> " + std::string(label) + HTMLEncode(r.resultCode) + " " +
                HTMLEncode(r.resultMessage) + repeatHtml(r),
            "- " + std::string(label) + r.resultCode + " " + r.resultMessage + repeatPrinted(r)};
}

// Adds up to two lines, for the reference type and for the reference as the page has it. The
// vector must already hold a line, because the second one takes its level from the line before it.
void addReferenceLines(std::vector<ItemLine>& lines, const Row& r, int typeLevel)
{
    if (!r.referenceType.empty())
        lines.push_back({typeLevel, "Reference type:<i> " + HTMLEncode(r.referenceType) + "</i>",
                         "- Reference type: " + r.referenceType});
    if (!r.referenceURL.empty()) {
        const std::string text = MaskURLCredentials(r.referenceURL);
        // With a reference type this is typeLevel. Without one it is the level of the caller's
        // last line: 1 under a page heading, where just the result line comes before, and 2 in the
        // other two groupings, after the "Referenced from" line.
        lines.push_back({lines.back().level,
                         "Reference as contained in page:<i> " + HTMLEncode(text) + "</i>",
                         "- Reference as contained in page: " + text});
    }
}

enum class Grouping { ByPage, ByReferenced, ByCode };

// The group key of a row (what is compared with the key of the group, and what the key becomes when
// the row starts a group), its heading (HTML, printed) and its item lines.
struct GroupedRow
{
    std::string value;
    std::string key;
    std::string headingHtml, headingPrinted;
    std::vector<ItemLine> lines;
};

// Works from the one row alone and does not know the group before it; writeDetailList decides
// whether the heading is used. The value and the key are the same text except for a row without a
// full URL when grouping by referenced URL.
GroupedRow groupRow(Grouping g, const Row& r)
{
    GroupedRow out;
    switch (g) {
    case Grouping::ByPage: {
        out.value = out.key = r.pageURL;
        if (!r.pageURL.empty()) {
            out.headingHtml = LinkOrText(r.pageURL) + titleSuffixHtml(r);
            out.headingPrinted = MaskURLCredentials(r.pageURL) + titleSuffixPrinted(r);
        } else {
            // Rows without a page URL have the empty key, so neighbours among them share one
            // group. Its heading shows the title of the first such row, even where later titles
            // differ.
            out.headingHtml = "***No page URL*** (" + HTMLEncode(r.pageTitle) + ")";
            out.headingPrinted = "***No page URL*** (" + r.pageTitle + ")";
        }
        out.lines.push_back(resultLine(r));
        addReferenceLines(out.lines, r, 2);
        if (!r.fullRefURL.empty()) {
            const char* label =
                r.fromBase ? "Translated to Full URL (from base):" : "Translated to Full URL:";
            // Takes the level of the line before it, so it stays beside the reference lines, or
            // beside the result line when neither of them was written.
            out.lines.push_back({out.lines.back().level,
                                 std::string(label) + "<i> " + LinkOrText(r.fullRefURL) + "</i>",
                                 "- " + std::string(label) + " " + MaskURLCredentials(r.fullRefURL)});
        }
        break;
    }
    // The heading is the URL that the links lead to, so the page that holds the link moves down
    // into the item at level 2 and the reference lines go to level 3.
    case Grouping::ByReferenced: {
        out.value = r.fullRefURL;
        if (!r.fullRefURL.empty()) {
            out.key = r.fullRefURL;
            out.headingHtml = LinkOrText(r.fullRefURL);
            out.headingPrinted = MaskURLCredentials(r.fullRefURL);
        } else {
            // Never equal to the next row's empty value: each page problem heads a group of its own.
            out.key = "***No Referenced URL***";
            out.headingHtml = out.headingPrinted = out.key;
        }
        out.lines.push_back(resultLine(r));
        std::string fromHtml, fromPrinted;
        if (!r.pageURL.empty()) {
            fromHtml = LinkOrText(r.pageURL) + titleSuffixHtml(r);
            fromPrinted = MaskURLCredentials(r.pageURL) + titleSuffixPrinted(r);
        } else {
            fromHtml = "***No page URL***(" + HTMLEncode(r.pageTitle) + ")";
            fromPrinted = "***No page URL*** (" + r.pageTitle + ")";
        }
        out.lines.push_back({2, "Referenced from:<i> " + fromHtml + "</i>", fromPrinted});
        addReferenceLines(out.lines, r, 3);
        break;
    }
    case Grouping::ByCode: {
        // Just the code is compared. The kind and the message in the heading come from the first
        // row of the group, so a later row with the same code but another message does not get a
        // heading of its own.
        out.value = out.key = r.resultCode;
        const char* label = kindLabel(r.resultType, true);
        out.headingHtml = HTMLEncode(r.resultCode) + " <i>" + label + "</i> " + HTMLEncode(r.resultMessage);
        out.headingPrinted = r.resultCode + " " + label + " " + r.resultMessage;
        // The repeat count goes on this line because resultLine, which otherwise carries it, is
        // not used in this grouping.
        out.lines.push_back(
            {1, "<input type=\"checkbox\"> Reference URL: " + LinkOrText(r.fullRefURL) + repeatHtml(r),
             "- Reference URL: " + MaskURLCredentials(r.fullRefURL) + repeatPrinted(r)});
        std::string fromHtml, fromPrinted;
        if (!r.pageURL.empty()) {
            fromHtml = LinkOrText(r.pageURL) + titleSuffixHtml(r);
            fromPrinted = MaskURLCredentials(r.pageURL) + titleSuffixPrinted(r);
        } else {
            fromHtml = "***No page URL*** (" + HTMLEncode(r.pageTitle) + ")";
            fromPrinted = "***No page URL*** (" + r.pageTitle + ")";
        }
        out.lines.push_back(
            {2, "Referenced from:<i> " + fromHtml + "</i>", "- Referenced from: " + fromPrinted});
        addReferenceLines(out.lines, r, 3);
        break;
    }
    }
    return out;
}

// The rows must come sorted by the grouping, since a heading is written at each change of key;
// unsorted rows would repeat the heading of a group. itemCount serves the opening sentence and the
// progress display, while the loop itself runs to the end of the recordset.
bool writeDetailList(Grouping g, std::uint32_t itemCount, const std::string& path, ReportPage* page,
                     dao::Recordset& report)
{
    Output out(page);
    try {
        // The recordset may have been read before, so it goes back to its first row; an empty one
        // has no row to go to.
        if (report.recordCount() > 0)
            report.moveFirst();
        out.html("<center><b>This report contains " + count(itemCount) + " items.</b></center><p>");
        out.html("<form>");
        out.html("");
        // BuildSuppressionNotice may have left its lines in the buffer, or just its blank line
        // when no notice applied. Without this they would be printed with the item count.
        out.clear();
        out.print("N", 0, "");
        out.print("B", 99, "This report contains " + count(itemCount) + " items.");
        out.block();

        ReportProgress& progress = reportProgress();
        // Sets the numbers but not the caption, which the caller must have saved already. A
        // countdown of 0 makes the first item refresh the display.
        progress.remaining = itemCount;
        progress.countdown = 0;
        bool first = true;
        std::string key;
        for (; !report.eof(); report.moveNext()) {
            const GroupedRow row = groupRow(g, readRow(report));
            out.clear();
            // The flag is needed besides the comparison: a first row with an empty value equals
            // the key's starting value and would get no heading.
            if (first || row.value != key) {
                if (!first) {
                    out.html("<p>");
                    out.print("N", 0, "");
                }
                first = false;
                key = row.key;
                out.html("<b>" + row.headingHtml + "</b>");
                out.print("B", 0, row.headingPrinted);
            }
            writeItem(out, row.lines);
            // Called once for each row, so the remaining number falls in step with the items.
            ShowReportProgress();
            // A group heading stays on the page of its first item, and each item stays whole.
            out.print("N", 0, "");
            out.block();
        }
        out.html("</form>");
        out.html("");
    } catch (const PrintStopped&) {
        // PrintStopped does not derive from std::exception, so the handler below does not see it
        // and no second box appears for the same failure.
        return false;
    } catch (const std::exception& e) {
        prompter().message(joinLines({"An error has occurred writing the page detail - filename: " + path,
                                      ErrorLine(e), "Report preparation aborted!"}),
                           MsgIcon::Critical);
        return false;
    }
    return true;
}

// Counts the HTML pages of the home site for the summary. The null test stands beside the
// comparison because in SQL a comparison with null is never true, and rows without a parsed name
// would be lost.
long long homeSitePages()
{
    dao::Recordset rs =
        database().openRecordset("select count(*) as N from [UniqueURL] where [HomeSite] = TRUE and "
                                 "([ParsedName] = ? or [ParsedName] is "
                                 "null) and [DocumentType] = ?",
                                 dao::RecordsetType::Snapshot, {dao::Value(""), dao::Value("text/html")});
    const long long n = rs.field("N").toLong();
    rs.close();
    return n;
}

// The URL of a stored list entry: the part before its first comma (the ID and password follow it).
std::string entryURL(const std::string& entry)
{
    // An entry of the form url,id,password gives just url, so the ID and password do not reach the
    // report. Without a comma, find returns npos and substr keeps the whole entry. Credentials
    // inside the URL itself are left to the masking.
    return MaskURLCredentials(entry.substr(0, entry.find(',')));
}

} // namespace

ReportProgress& reportProgress()
{
    // Made on first use and kept for the life of the program. Callers share this one object
    // through the reference, so two report loops cannot keep separate progress.
    static ReportProgress progress;
    return progress;
}

void StartReportProgress(std::uint32_t count)
{
    ReportProgress& p = reportProgress();
    // Must be read before the first refresh. ShowReportProgress builds each display from this
    // saved text; a caption read later would already contain a number, and the next one would be
    // added behind it.
    p.caption = reportHost().active();
    p.remaining = count;
    p.countdown = 0;
}

void ShowReportProgress()
{
    ReportProgress& p = reportProgress();
    // Stops at 0, because the unsigned number would otherwise wrap to a huge value when more items
    // come than were announced.
    if (p.remaining > 0)
        --p.remaining;
    if (p.countdown > 0) {
        --p.countdown;
        return;
    }
    // A draw from 0 to 1 gives 1 to 4 calls that just count. With 0.5 the sum is 2.5, which rounds
    // to 3: the next three calls return early and the fourth refreshes.
    p.countdown = static_cast<std::uint16_t>(std::lround(3 * reportHost().random01() + 1));
    reportHost().setActive(p.caption + " (" + std::to_string(p.remaining) + ")");
    // Event handlers run here, in the middle of the caller's loop. Whatever that loop relies on,
    // such as the open recordset and the shared run options, must stay as it is while they run.
    reportHost().processPendingEvents();
}

// Writes the run times, the settings, the URL lists and the totals, but neither the page head nor
// its end; the caller adds those around it, and for a printed run it also starts and ends the
// document. A false result means that the failure has been reported.
bool WriteTestSummary(ReportPage* page)
{
    Output out(page);
    const TestSettings& s = testSettings();
    const RunCounters& c = runCounters();
    try {
        // Queried before the first line is written, so a database error leaves no half-written
        // summary body.
        const long long pages = homeSitePages();

        out.clear();
        const std::string started = RunTimeText(s.RunStarted);
        out.html("<center><b>Test started:</b> " + HTMLEncode(started) + "<br>");
        out.print("N", 0, "");
        out.print("N", 99, "Test started: " + started);
        std::string elapsedHtml, elapsedPrinted;
        // An empty finish time means that the test is still going or was broken off. The elapsed
        // time is then worded as a time so far.
        if (!s.RunFinished.empty()) {
            const std::string finished = RunTimeText(s.RunFinished);
            out.html("<b>Test finished:</b> " + HTMLEncode(finished) + "<br>");
            out.print("B", 99, "Test finished: " + finished);
            elapsedHtml = "<b>Elapsed time:</b> ";
            elapsedPrinted = "Elapsed time: ";
        } else {
            out.html("<b>**Test not yet completed**</b><br>");
            out.print("B", 99, "**Test not yet completed**");
            elapsedHtml = "<b>Elapsed time so far:</b> ";
            elapsedPrinted = "Elapsed time so far: ";
        }
        // Hours are left out when they are 0: 0 and 5 give "5 minutes", 2 and 5 give "2 hours, 5
        // minutes".
        std::string elapsed;
        if (s.Hours != 0)
            elapsed = std::to_string(s.Hours) + " hours, ";
        elapsed += std::to_string(s.Minutes) + " minutes";
        out.html(elapsedHtml + elapsed + "<br>");
        out.print("N", 99, elapsedPrinted + elapsed);
        if (s.HomeSite) {
            out.html("<i>Testing only home site</i>");
            out.print("I", 99, "Testing only home site");
        }
        if (s.StartPages) {
            out.html("<i>Testing only URLs in starting pages</i>");
            out.print("I", 99, "Testing only URLs in starting pages");
        }
        out.html("</center>");
        // The printed summary goes in one block per section, so a long list of URLs breaks across
        // pages between its sections rather than running off the bottom of one.
        out.block();

        // Made of fixed words and numbers, so the loop below writes these lines without
        // HTMLEncode. A setting that holds free text would need encoding if it were added here.
        const std::string settings[] = {
            "Connect Wait Timeout: " + std::to_string(s.WaitConnect) + " seconds",
            "Response Wait Timeout: " + std::to_string(s.WaitResponse) + " seconds",
            "Number of Retries: " + std::to_string(s.Retries),
            s.NoSpeedLimit ? std::string("No speed limit set")
                           : "Speed limit set to " + std::to_string(s.MaxPerMin) + " per minute per server",
            s.IgnoreRobotstxt ? "Set to ignore 'robots.txt' file" : "Set to obey 'robots.txt' file"};
        out.html("<b>Settings</b><dl>");
        out.print("N", 0, "");
        out.print("B", 0, "Settings");
        out.print("N", 0, "");
        for (const std::string& line : settings) {
            out.html("<dd>" + line);
            out.print("N", 2, line);
        }
        out.html("</dl>");
        out.block();

        // Writes one headed list and ends it with a block of its own. The text is masked once for
        // both outputs and encoded just for the page.
        auto list = [&](const char* heading, const std::vector<std::string>& entries, bool urlPart) {
            out.html(std::string("<b>") + heading + "</b><dl>");
            out.print("N", 0, "");
            out.print("B", 0, heading);
            out.print("N", 0, "");
            for (const std::string& entry : entries) {
                const std::string text = urlPart ? entryURL(entry) : MaskURLCredentials(entry);
                out.html("<dd>" + HTMLEncode(text));
                out.print("N", 2, text);
            }
            out.html("</dl>");
            out.block();
        };
        // Starting entries can carry an ID and password after the URL and are cut at the first
        // comma. Skipped entries are written whole, so a comma inside one stays. An empty skip
        // list gets no heading, while the starting list has one even when empty.
        list("Starting URLs", s.URLTest, true);
        if (!s.URLSkip.empty())
            list("Skipped URLs", s.URLSkip, false);

        // The numbers come from the run counters as they stand; nothing is added up here, so the
        // total and the rows below agree only as far as the counters do.
        out.html("<b>Total links checked: </b>" + count(c.CheckedCount) + "<dl><dd><table>");
        out.print("N", 0, "");
        out.print("N", 0, "Total links checked: " + count(c.CheckedCount));
        out.print("N", 0, "");
        const std::pair<std::uint32_t, const char*> totals[] = {
            {c.GoodCount, "good links"},
            {c.SkippedCount, "skipped links"},
            {c.BrokenCount, "broken links"},
            {c.CantCount, "links this program couldn't check"}};
        for (const auto& [n, what] : totals) {
            // Kinds without links get no row, so a test without broken links does not mention
            // them.
            if (n == 0)
                continue;
            out.html("<tr><td align=right>" + count(n) + "</td><td>" + what + "</td></tr>");
            out.print("N", 2, count(n) + " " + what);
        }
        out.html("</table></dl>");
        if (c.WarnCount != 0) {
            out.html("There are " + count(c.WarnCount) + " warning messages<br>");
            out.print("N", 0, "");
            out.print("N", 0, count(c.WarnCount) + " warning messages");
        }
        out.html("There are " + count(c.UniqueCount) + " Unique URLs");
        out.print("N", 0, "");
        out.print("N", 0, count(c.UniqueCount) + " Unique URLs");
        out.html("<br>The site contains " + std::to_string(pages) + " HTML pages");
        out.print("N", 0, "");
        out.print("N", 0, "The site contains " + std::to_string(pages) + " HTML pages");
        if (c.LeftCount != 0) {
            out.html("<br><i>There are still " + count(c.LeftCount) + " left to check</i>");
            out.print("N", 0, "");
            out.print("I", 0, "There are still " + count(c.LeftCount) + " left to check");
        }
        out.html("<hr>");
        out.block();
    } catch (const PrintStopped&) {
        return false;
    } catch (const std::exception& e) {
        prompter().message(joinLines({"An error has occurred setting up the report summary page",
                                      ErrorLine(e), "Report preparation aborted!"}),
                           MsgIcon::Critical);
        return false;
    }
    return true;
}

// Each argument says whether a notice belongs on the page, and the filters say whether those
// messages were suppressed; a sentence appears when both hold. In a printed run the buffer is
// emptied first and gets a blank line even if no sentence follows, so the caller should print it
// only when the returned text is not empty.
std::string BuildSuppressionNotice(bool cantCheckNotice, bool warningNotice, bool skippedNotice)
{
    const ReportFilters& f = reportRunOptions().filters;
    PrintedOutput* printed = reportRunOptions().choices.printed ? printedOutput() : nullptr;
    if (printed) {
        printed->ClearPrintBuffer();
        printed->AddPrintLine("N", 0, "");
    }
    std::string notice;
    auto add = [&](const std::string& sentence) {
        notice += sentence + "<br>";
        if (printed)
            printed->AddPrintLine("N", 2, sentence);
    };
    if (cantCheckNotice && f.anyCantCheck()) {
        // The order here is the order in the sentence. With FTP and Mail suppressed the list reads
        // "FTP URLs, Mailto URLs".
        const std::pair<bool, const char*> names[] = {
            {f.FTP, "FTP URLs"},           {f.File, "File URLs"},
            {f.Gopher, "Gopher URLs"},     {f.Mail, "Mailto URLs"},
            {f.News, "News URLs"},         {f.NNTP, "NNTP URLs"},
            {f.Prospero, "Prospero URLs"}, {f.Javascript, "Javascript URLs"},
            {f.HTTPS, "HTTPS URLs"},       {f.Telnet, "Telnet URLs"},
            {f.WAIS, "WAIS URLs"}};
        std::string list;
        for (const auto& [on, name] : names) {
            if (!on)
                continue;
            if (!list.empty())
                list += ", ";
            list += name;
        }
        add("The \"can't check\" messages for " + list + " have been suppressed.");
    }
    if (warningNotice && f.Warn)
        add("The HTML warning messages have been suppressed.");
    if (skippedNotice && f.Skipped)
        add("The messages for skipped URLs have been suppressed.");
    // The empty text is returned without the centre tags, because the caller tests it to learn
    // whether there is a notice.
    return notice.empty() ? notice : "<center>" + notice + "</center>";
}

// Makes one complete detail page or printed document: head, navigation, notice, items, navigation
// again and footer. The recordset must be open, with its rows sorted for the grouping in the run
// options. In a printed run the path serves just the error messages.
bool DoDetailReport(const std::string& pageTitle, const std::string& navigation, std::uint32_t itemCount,
                    bool cantCheckNotice, bool warningNotice, bool skippedNotice, const std::string& path,
                    dao::Recordset& report)
{
    const ReportChoices& c = reportRunOptions().choices;
    ReportPage page;
    if (c.html && !WriteReportPageHead(pageTitle, path, page))
        return false;
    PrintedOutput* printed = c.printed ? printedOutput() : nullptr;
    if (printed && !printed->SetupPrintedReport(pageTitle))
        return false;
    Output out(&page);
    try {
        out.html(navigation + "<hr>");
        const std::string notice = BuildSuppressionNotice(cantCheckNotice, warningNotice, skippedNotice);
        if (!notice.empty()) {
            out.html(notice);
            // Calls PrintBlock directly and returns, instead of going through Output::block,
            // because this function has no handler for PrintStopped.
            if (printed && !printed->PrintBlock())
                return false;
        }
        bool listed = false;
        switch (reportRunOptions().grouping()) {
        case ReportGrouping::ByPageURL:
            listed = WriteDetailByPageURL(itemCount, path, &page, report);
            break;
        case ReportGrouping::ByReferencedURL:
            listed = WriteDetailByReferencedURL(itemCount, path, &page, report);
            break;
        case ReportGrouping::ByResultCode:
            listed = WriteDetailByResultCode(itemCount, path, &page, report);
            break;
        }
        // The writer has already reported the failure, so there is no further message. The lines
        // that complete the page are not written.
        if (!listed)
            return false;
        out.html("<hr>" + navigation + "<hr>");
        out.html(currentReportSet().footer);
        out.html("</body></html>");
        if (c.html)
            page.close();
        if (printed) {
            printed->ClearPrintBuffer();
            if (!printed->EndPrintedReport())
                return false;
        }
        report.close();
    } catch (const std::exception& e) {
        prompter().message(joinLines({"An error has occurred preparing the reports - filename: " + path,
                                      ErrorLine(e), "Report preparation aborted!!"}),
                           MsgIcon::Critical);
        return false;
    }
    return true;
}

// This writer and the two after it differ just in the Grouping they pass on. Each needs rows with
// the same group value next to one another, so the sort order of the query must fit the writer
// chosen.
bool WriteDetailByPageURL(std::uint32_t itemCount, const std::string& path, ReportPage* page,
                          dao::Recordset& report)
{
    return writeDetailList(Grouping::ByPage, itemCount, path, page, report);
}

bool WriteDetailByReferencedURL(std::uint32_t itemCount, const std::string& path, ReportPage* page,
                                dao::Recordset& report)
{
    return writeDetailList(Grouping::ByReferenced, itemCount, path, page, report);
}

bool WriteDetailByResultCode(std::uint32_t itemCount, const std::string& path, ReportPage* page,
                             dao::Recordset& report)
{
    return writeDetailList(Grouping::ByCode, itemCount, path, page, report);
}

} // namespace linktest
