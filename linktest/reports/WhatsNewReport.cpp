/*
 * Lists the links of a test by whether their targets changed, judged from the result code and
 * modification date held in TempTable. The options become a WHERE clause and a heading, the query
 * joins each target to the places that refer to it, and every row is turned into an HTML and a
 * printed text before it goes to the grouped listing. The sort order and the listing both follow
 * the by-page option and must agree, because grouping relies on related rows arriving together.
 */
#include "linktest/reports/WhatsNewReport.h"

#include "linktest/reports/ResultReportBodies.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/UrlStore.h"

namespace linktest {

namespace {

// A URL of the temporary table rebuilt from its parts, for the link number in `linkColumn`.
std::string urlOf(const char* linkColumn)
{
    // Reads TempTable, not the LongURL table, so a link number that has no row there gives Null
    // instead of a URL.
    return std::string(
               "(select [TempTable].[ParsedService] + [TempTable].[ParsedHost] + [TempTable].[ParsedIP] + "
               "[TempTable].[ParsedPort] + [TempTable].[ParsedPath1] + [TempTable].[ParsedPath2] + "
               "[TempTable].[ParsedPath3] + [TempTable].[ParsedPath4] + [TempTable].[ParsedPath5] + "
               "[TempTable].[ParsedFile] + [TempTable].[ParsedName] from [TempTable] where "
               "[TempTable].[URLLink] = ") +
           linkColumn + ")";
}

// New items win when both flags are set, and neither flag means unknown. The WHERE clause of the
// report tests the flags in the same order, which keeps the heading true to the rows.
const char* classText(const WhatsNewOptions& o)
{
    if (o.newItems)
        return "New or Changed Items";
    if (o.oldItems)
        return "Unchanged Items";
    return "Items with Unknown Change Status";
}

} // namespace

// Ends in a comma, so the caller must add at least one more column and then a FROM that includes
// SiteTable.
std::string TempTableSelectStart()
{
    return "select " + urlOf("[SiteTable].[PageURLLink]") +
           " as [PageURL], [SiteTable].[PageTitle], [SiteTable].[ReferenceType], "
           "[SiteTable].[ReferenceURL], " +
           urlOf("[SiteTable].[FullRefURLLink]") +
           " as [FullRefURL], [SiteTable].[RefCount], [SiteTable].[FromBase], [SiteTable].[Tested], ";
}

// For new items by page on the home site, the text starts "New or Changed Items by Page showing
// Items", then takes the filter description and ends with " ('Home' site only)".
std::string WhatsNewDescription(const WhatsNewOptions& o)
{
    std::string d = classText(o);
    d += o.byPage ? " by Page showing Items" : " by Item showing Page";
    d += FilterDescription({o.htmlItemsOnly, o.hrefItemsOnly});
    if (o.homeOnly)
        d += " ('Home' site only)";
    else if (o.nonHomeOnly)
        d += " ('Non-Home' site only)";
    return d;
}

// Needs the column names that TempTableSelectStart gives. The HTML texts are encoded or linked,
// while the printed ones go through MaskURLCredentials instead.
ListingRow TempTableRow(const dao::Recordset& row, bool byPage, ItemKind kind, const std::string& marks)
{
    const std::string pageURL = row.field("PageURL").toText();
    const std::string fullRefURL = row.field("FullRefURL").toText();
    const std::string title = TitlePart(row.field("PageTitle").toText());
    ListingRow out;
    out.kind = kind;
    out.pageHtml = LinkOrText(pageURL) + " " + HTMLEncode(title);
    out.pagePrinted = MaskURLCredentials(pageURL) + title;
    out.itemHtml = " " + LinkOrText(fullRefURL);
    out.itemPrinted = MaskURLCredentials(fullRefURL);
    const dao::Value refCount = row.field("RefCount");
    // The repeat count is shown only when grouping by page and only when it is not 1: a RefCount
    // of 3 adds " (3 times)" to the item.
    if (byPage && refCount.toDouble() != 1) {
        out.itemHtml += " (<b>" + NumberText(refCount.toDouble()) + " times</b>)";
        out.itemPrinted += " (" + NumberText(refCount.toDouble()) + " times)";
    }
    out.itemHtml += HTMLEncode(marks);
    out.itemPrinted += marks;
    return out;
}

void WhatsNewWhatsOldReport(const WhatsNewOptions& o)
{
    // One of the two conditions is always present, so each later one can begin with "and".
    std::string where =
        o.hrefItemsOnly ? " where [ReferenceType] = \"<A HREF\"" : " where [ReferenceType] <> \"start\"";
    if (o.htmlItemsOnly)
        where += " and [TempTable].[DocumentType] = \"text/html\"";
    if (o.homeOnly)
        where += " and [TempTable].[HomeSite] = true";
    else if (o.nonHomeOnly)
        where += " and [TempTable].[HomeSite] = false";
    // The codes are compared as stored, with two leading blanks; "200" alone would match nothing.
    // A 200 with a modification date counts as new or changed, a 304 (Not Modified) as unchanged,
    // and a 200 without a date as unknown.
    if (o.newItems)
        where += " and [TempTable].[ResultCode] = \"  200\" and [TempTable].[LastModDate] <> \"\"";
    else if (o.oldItems)
        where += " and [TempTable].[ResultCode] = \"  304\"";
    else
        where += " and [TempTable].[ResultCode] = \"  200\" and [TempTable].[LastModDate] = \"\"";
    const std::string select = TempTableSelectStart() +
                               "[TempTable].[DocumentType] from [TempTable] inner join [SiteTable] on "
                               "[TempTable].[URLLink] = [SiteTable].[FullRefURLLink]";
    // Sorts by the output names, since the ORDER BY of a union applies to the combined result and
    // not to either table.
    const std::string order =
        o.byPage ? " order by [PageURL], [FullRefURL]" : " order by [FullRefURL], [PageURL]";

    AnalysisRun run("An error has occurred preparing What's New, What's Old report.", WhatsNewDescription(o));
    run.execute(true, [&] {
        // Both halves are the same query. A union without "all" removes duplicate rows, so each
        // distinct row is listed and counted once; rows that differ in any column, RefCount
        // included, stay separate.
        dao::Recordset rows = run.selectRows(select + where + " union " + select + where + order);
        if (rows.eof())
            return run.noRecords(
                std::string("There are no ") + (o.newItems ? "New or Changed Items " : classText(o)), 0);
        const std::string n = std::to_string(rows.recordCount());
        run.html("This report lists " + n + " items<p><center>");
        run.html("<b>Legend</b><table>");
        run.html("<tr><td><img src=\"htmlpage.gif\" alt=\"HTML page image\"></td><td>HTML page</td>");
        run.html("<td><img src=\"images.gif\" alt=\"Images image\"></td><td>Image</td></tr>");
        run.html("<tr><td><img src=\"question.gif\" alt=\"Question mark image\"></td><td>Unknown item "
                 "type</td><td>&nbsp;</td></tr>");
        run.html("</table></center>");
        run.print("N", 0, "This report lists " + n + " items");
        run.print("N", 0, " ");
        run.print("B", 99, "Legend");
        for (const char* line : {"(H) - HTML Page", "(I) - Image", "(?) - Unknown item type"})
            run.print("N", 99, line);
        run.print("N", 0, " ");
        run.block();
        run.html("<ul>");

        GroupedListing listing(run, o.byPage);
        for (; !rows.eof(); rows.moveNext()) {
            const std::string type = rows.field("DocumentType").toText();
            // Only codes 200 and 304 are selected, so no broken or skipped kind is needed. Other
            // types stay unknown and show their name, as in " [application/pdf]"; an empty type
            // shows none.
            ItemKind kind = ItemKind::Unknown;
            std::string marks;
            if (IsHtmlType(type))
                kind = ItemKind::HtmlPage;
            else if (IsImageType(type))
                kind = ItemKind::Image;
            else if (!type.empty())
                marks = " [" + type + "]";
            listing.add(TempTableRow(rows, o.byPage, kind, marks));
            ShowReportProgress();
        }
        // Comes after the last row, when no further item can join the listing.
        listing.finish();
    });
}

} // namespace linktest
