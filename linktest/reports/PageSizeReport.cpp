/*
 * Adds up the bytes of each selected page and its images and writes every figure twice, as rows of
 * an HTML table and as printed lines. PageSizeAnalysisReport runs the page query and calls
 * writePage for each row, which looks up the title, the links and the linked images with further
 * queries keyed by the page's URLLink. One AnalysisRun receives all output, so the order of the
 * html and print calls is the order of the report.
 */
#include "linktest/reports/PageSizeReport.h"

#include "linktest/reports/AnalysisReport.h"
#include "linktest/reports/ResultReportBodies.h"
#include "linktest/reports/SiteMapReport.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/UrlParser.h"
#include "linktest/testdb/UrlStore.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace linktest {

namespace {

// Host and Path exist only as aliases of joined columns. urlOf reads them by these names, so this
// query and kImageQuery must both supply them. The sort by service, host, port, path and file
// keeps pages of one folder together.
const char kPageQuery[] =
    "select [ParsedService], [ParsedHost] + [ParsedIP] as [Host], [ParsedPort], [ParsedPath1] + "
    "[ParsedPath2] + "
    "[ParsedPath3] + [ParsedPath4] + [ParsedPath5] as [Path], [ParsedFile], [URLLink], [DocumentSize] from "
    "[UniqueURL] where [HomeSite] = true  and [ParsedName]= \"\" and [DocumentType] = \"text/html\" and "
    "[ResultType] = 2 order by [ParsedService], [ParsedHost] + [ParsedIP], [ParsedPort], [ParsedPath1] + "
    "[ParsedPath2] + [ParsedPath3] + [ParsedPath4] + [ParsedPath5], [ParsedFile]";
const char kTitleQuery[] =
    "select distinctrow [SiteTable].[PageTitle] from [SiteTable] where [SiteTable].[PageURLLink] = ?";
// Gives a row for each reference, so a target named twice on the page comes back twice; writePage
// drops the repeats.
const char kLinksQuery[] =
    "select [SiteTable].[FullRefURLLink] from [SiteTable] where [SiteTable].[PageURLLink] = ?";
const char kImageQuery[] =
    "select [ParsedService], [ParsedHost] + [ParsedIP] as [Host], [ParsedPort], [ParsedPath1] + "
    "[ParsedPath2] + "
    "[ParsedPath3] + [ParsedPath4] + [ParsedPath5] as [Path], [ParsedFile], [URLLink], [DocumentSize], "
    "[DocumentType] from [UniqueURL] where [URLLink] = ? and [HomeSite] = true  and [ParsedName]= \"\" and "
    "[DocumentType] like \"image/*\" and [ResultType] = 2 order by [ParsedService], [ParsedHost] + "
    "[ParsedIP], "
    "[ParsedPort], [ParsedPath1] + [ParsedPath2] + [ParsedPath3] + [ParsedPath4] + [ParsedPath5], "
    "[ParsedFile]";

std::string urlOf(const dao::Recordset& rs)
{
    return DisplayURL(rs.field("ParsedService").toText(), rs.field("Host").toText(),
                      rs.field("ParsedPort").toText(), rs.field("Path").toText(),
                      rs.field("ParsedFile").toText());
}

// Sizes are widened to 64 bits so that a sum beyond the 32-bit range does not overflow.
std::int64_t sizeOf(const dao::Recordset& rs)
{
    return rs.field("DocumentSize").toLong();
}

std::string bytes(std::int64_t n)
{
    return FormatByteCount(std::to_string(n), 10, " ");
}

// Keeps a running total that starts with the page's own size and grows with each distinct image. A
// page of 5000 bytes that names an image of 1200 bytes twice and one of 800 bytes once gives 7000.
void writePage(AnalysisRun& run, const dao::Recordset& page)
{
    dao::Database& db = database();
    const dao::Value link = page.field("URLLink");
    std::string title;
    {
        // Only the first row is read, and a page without rows in SiteTable keeps an empty title.
        dao::Recordset t = db.openRecordset(kTitleQuery, dao::RecordsetType::Snapshot, {link});
        if (!t.eof())
            title = TrimBlanks(t.field("PageTitle").toText());
    }
    const std::string url = urlOf(page);
    // Masked before it is encoded, so that the masking sees the URL itself and not HTML entities.
    const std::string shown = HTMLEncode(MaskURLCredentials(url));
    std::int64_t total = sizeOf(page);

    run.html("");
    run.html("<!-- Page " + MarkerValue(title) + " -->");
    run.html("<p ALIGN=\"center\"><table BORDER width=\"90%\" CELLSPACING=\"3\" CELLPADDING=\"3\">");
    run.html("<tr><td colspan=\"3\">" + LinkAround(url, "<b>" + shown + "</b>") + "</td></tr>");
    run.html("<tr><td colspan=\"3\"><b>Page Title: </b>" + HTMLEncode(title) + "</td></tr>");
    run.html("<tr><td width=\"20%\" align=\"left\">HTML page</td><td width=\"20%\" align=\"right\">" +
             std::to_string(total) + "</td><td>&nbsp;</td></tr>");
    run.print("N", 0, " ");
    run.print("B", 0, MaskURLCredentials(url) + " (" + title + ")");
    run.print("I", 1, "HTML file size: " + bytes(total) + " bytes");

    // A browser loads each image of a page once, however often the page names it.
    std::vector<std::int64_t> seen;
    dao::Recordset links = db.openRecordset(kLinksQuery, dao::RecordsetType::Snapshot, {link});
    bool first = true;
    for (; !links.eof(); links.moveNext()) {
        const dao::Value target = links.field("FullRefURLLink");
        // Compares link numbers, not URL text. Targets that are not images are remembered too, so
        // links 7, 9, 7 cost two image queries whatever they point to.
        if (std::find(seen.begin(), seen.end(), target.toLong()) != seen.end())
            continue;
        seen.push_back(target.toLong());
        dao::Recordset image = db.openRecordset(kImageQuery, dao::RecordsetType::Snapshot, {target});
        for (; !image.eof(); image.moveNext()) {
            const std::int64_t size = sizeOf(image);
            const std::string imageURL = urlOf(image);
            total += size;
            // The first image carries the "Images" label and the later ones an empty cell. Either
            // way the row is left open, and the html call after this choice completes it. A page
            // without images gets neither label, and its total equals its own size.
            if (first) {
                run.html("<tr><td width=\"20%\" align=\"left\">Images</td>");
                run.print("I", 1, "Image Files:");
                first = false;
            } else {
                run.html("<tr><td>&nbsp;</td>");
            }
            run.html("<td align=\"right\">" + std::to_string(size) + "</td><td>" + LinkOrText(imageURL) +
                     "</td></tr>");
            run.print("I", 4, "    " + bytes(size) + " bytes (" + MaskURLCredentials(imageURL) + ")");
        }
    }
    // Ends the table begun above, so it must come after the last image row.
    run.html("<tr><td align=\"left\"><b>Total</b></td><td align=\"right\"><b>" + std::to_string(total) +
             "</b></td><td>bytes</td></tr></table></p>");
    // "Total:" and the 14 blanks put 20 characters in front of the padded number.
    run.print("B", 1, "Total:" + std::string(14, ' ') + bytes(total) + " bytes");
    // Closes the printed block only here, so that the page's heading, images and total belong to
    // one block and are kept together where they fit.
    run.block();
}

} // namespace

void PageSizeAnalysisReport()
{
    AnalysisRun run("An error has occurred preparing the Page Size Analysis report.", "Page Size Analysis");
    run.execute(false, [&] {
        dao::Recordset pages = run.selectRows(kPageQuery);
        // Leaves before any count or opening center tag is written, so an empty selection yields
        // only this message.
        if (pages.eof())
            return run.noRecords("There are no records selected for a page size analysis report.", 99);
        const std::string count = std::to_string(pages.recordCount());
        run.html("This report analyzes " + count + " files");
        run.html("<center>");
        run.print("N", 0, "This report analyzes " + count + " files");
        // Makes the count a printed block of its own, separate from the first page's block.
        run.block();
        for (; !pages.eof(); pages.moveNext()) {
            writePage(run, pages);
            // Called after each finished page, so progress moves on by pages and not by images.
            ShowReportProgress();
        }
        run.html("</center>");
    });
}

} // namespace linktest
