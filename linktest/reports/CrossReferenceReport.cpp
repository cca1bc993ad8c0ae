/*
 * Lists which pages link to which items, grouped by page or by item. CrossReferenceReport builds
 * one query from the options and runs it inside AnalysisRun on the temporary table joined with
 * SiteTable. Each row is classified, turned into a ListingRow and handed to GroupedListing, which
 * writes it to the page or the paper. The suppress option shapes the query, the classification and
 * the legend alike, so these three must change together.
 */
#include "linktest/reports/CrossReferenceReport.h"

#include "linktest/reports/AnalysisReport.h"
#include "linktest/reports/ResultReportBodies.h"
#include "linktest/reports/WhatsNewReport.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/UrlParser.h"

namespace linktest {

namespace {

// Other result codes make an item skipped or broken in classify, unless result messages are
// suppressed.
bool goodOrUntested(int resultType)
{
    return resultType == 0 || resultType == 1 || resultType == 2;
}

// The kind of a row's item and what its text gets added.
ItemKind classify(const dao::Recordset& row, bool suppressed, std::string& marks)
{
    // The caller reuses one marks string for all rows, so it is cleared below before any return.
    // With suppression on, every item counts as good and Broken cannot be returned.
    const std::string type = row.field("DocumentType").toText();
    const int resultType = static_cast<int>(row.field("ResultType").toLong());
    const bool good = suppressed || goodOrUntested(resultType);
    marks.clear();
    if (IsHtmlType(type) && good)
        return ItemKind::HtmlPage;
    if (IsImageType(type) && good)
        return ItemKind::Image;
    if (!IsHtmlType(type) && !IsImageType(type)) {
        // Tested before good, so that an item with code 3 still shows as skipped when suppression
        // is on.
        if (resultType == 3 || resultType == 5)
            return ItemKind::Skipped;
        if (good) {
            // An unknown item shows its type if it has one: "application/pdf" adds "
            // [application/pdf]".
            if (!type.empty())
                marks = " [" + type + "]";
            return ItemKind::Unknown;
        }
    }
    // Reached only without suppression, which matters because the suppressed query does not select
    // these two columns. Code "404" with message "Not Found" gives " [404 Not Found]".
    marks = " [" + std::string(TrimBlanks(row.field("ResultCode").toText())) + " " +
            row.field("ResultMessage").toText() + "]";
    return ItemKind::Broken;
}

void writeLegend(AnalysisRun& run, long rows, bool suppressed)
{
    run.html("This report cross references " + std::to_string(rows) + " items<p><center>");
    run.html("<b>Legend</b><table>");
    run.html("<tr><td><img src=\"htmlpage.gif\" alt=\"HTML page image\"></td><td>HTML page</td>");
    run.html("<td><img src=\"skipped.gif\" alt=\"Skipped image\"></td><td>Skipped item</td></tr>");
    run.html("<tr><td><img src=\"images.gif\" alt=\"Images image\"></td><td>Image</td>");
    run.html(
        "<td><img src=\"question.gif\" alt=\"Question mark image\"></td><td>Unknown item type</td></tr>");
    // With suppression classify returns no broken items, so the legend leaves the mark out.
    if (!suppressed) {
        run.html("<tr><td>&nbsp;</td><td>&nbsp;</td>");
        run.html("<td><img src=\"broke.gif\" alt=\"Broken image\"></td><td>Broken link</td></tr>");
    }
    run.html("</table></center>");
    run.print("N", 0, "This report cross references " + std::to_string(rows) + " items");
    run.print("N", 0, " ");
    run.print("B", 99, "Legend");
    for (const char* line : {"(H) - HTML Page", "(I) - Image", "(S) - Skipped", "(?) - Unknown item type"})
        run.print("N", 99, line);
    if (!suppressed)
        run.print("N", 99, "(*B*) - Broken Link");
    run.print("N", 0, " ");
    run.block();
}

} // namespace

std::string CrossReferenceDescription(const CrossReferenceOptions& o)
{
    // By page with only the HTML filter this gives "Cross Reference by Page showing Links (HTML
    // pages only)".
    return std::string(o.byPage ? "Cross Reference by Page showing Links"
                                : "Cross Reference by Links showing Page") +
           FilterDescription({o.htmlOnly, o.hrefOnly});
}

void CrossReferenceReport(const CrossReferenceOptions& o)
{
    const std::string select =
        TempTableSelectStart() +
        (o.suppressResultMessages
             ? "[TempTable].[DocumentType], [TempTable].[ResultType]from [TempTable] inner join [SiteTable] "
               "on "
               "[TempTable].[URLLink] = [SiteTable].[FullRefURLLink]"
             : "[TempTable].[DocumentType], [TempTable].[ResultType], [TempTable].[ResultCode], "
               "[TempTable].[ResultMessage] from [TempTable] inner join [SiteTable] on [TempTable].[URLLink] "
               "= "
               "[SiteTable].[FullRefURLLink]");
    // Both forms begin with "where", so the conditions below can simply be added with "and".
    std::string where =
        o.hrefOnly ? " where [ReferenceType] = \"<A HREF\"" : " where [ReferenceType] <> \"start\"";
    // Items that could not be checked are never listed.
    where += " and [TempTable].[ResultType] <> 5";
    if (o.htmlOnly)
        where += " and [TempTable].[DocumentType] = \"text/html\"";
    // GroupedListing needs this order: the group's column first, then the entry's, so that equal
    // rows stand next to each other.
    const std::string order =
        o.byPage ? " order by [PageURL], [FullRefURL]" : " order by [FullRefURL], [PageURL]";

    AnalysisRun run("An error has occurred preparing the Cross Reference report.",
                    CrossReferenceDescription(o));
    run.execute(true, [&] {
        // The order clause comes after the second select and sorts the whole union. The recordset
        // belongs to the body, so it is gone before the run drops the temporary table.
        dao::Recordset rows = run.selectRows(select + where + " union " + select + where + order);
        if (rows.eof())
            return run.noRecords("There are no records selected for a cross reference report.", 99);
        writeLegend(run, rows.recordCount(), o.suppressResultMessages);
        // The outer list, which listing.finish() closes together with the last group.
        run.html("<ul>");
        GroupedListing listing(run, o.byPage);
        std::string marks;
        for (; !rows.eof(); rows.moveNext()) {
            const ItemKind kind = classify(rows, o.suppressResultMessages, marks);
            listing.add(TempTableRow(rows, o.byPage, kind, marks));
            ShowReportProgress();
        }
        listing.finish();
    });
}

} // namespace linktest
