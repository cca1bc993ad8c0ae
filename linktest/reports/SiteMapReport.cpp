/*
 * Writes the home site as an indented tree, to HTML and to print side by side, from one sorted
 * query. Each row is split into its host and folders and compared with the row before it, so that
 * only folders not yet open get a line of their own, and the item follows beneath them. The tree
 * object carries this state from row to row, which is why one object must see all rows of a
 * report, in query order. The number formatter at the end is independent of the tree.
 */
#include "linktest/reports/SiteMapReport.h"

#include "linktest/reports/ResultReportBodies.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/UrlParser.h"

namespace linktest {

namespace {

// Non-breaking spaces, because a browser collapses ordinary ones and the indentation would vanish.
const char kIndent[] = "&nbsp;&nbsp;&nbsp;&nbsp;";
const char kFolderIcon[] = "<img src=\"folder.gif\" alt=\"Folder image\">";

std::string indent(int level)
{
    std::string out;
    for (int i = 0; i < level; ++i)
        out += kIndent;
    return out;
}

// Result types 0, 1 and 2 keep an item's normal icon; other values lead to the broken or skipped
// kinds.
bool goodOrUntested(int resultType)
{
    return resultType == 0 || resultType == 1 || resultType == 2;
}

// The code is trimmed because it can carry leading blanks: "  404" with "Not Found" gives " [404
// Not Found]". The text is not HTML-encoded here; the caller does that for the HTML line only.
std::string resultPart(const std::string& code, const std::string& message)
{
    return " [" + std::string(TrimBlanks(code)) + " " + message + "]";
}

// The columns of the selection; the service and port give each item its link.
const char kSelect[] =
    "select [ParsedHost] + [ParsedIP] as [Root], [ParsedPath1] + [ParsedPath2] + [ParsedPath3] + "
    "[ParsedPath4] + [ParsedPath5] as [Path], [ParsedFile], [DocumentType], [ResultCode], "
    "[ResultMessage], [ResultType], [URLLink], [ParsedService], [ParsedPort]  from [UniqueURL] "
    "where [HomeSite] = true  and [ParsedName]= \"\"";
// Continues the WHERE that ends kSelect, so it has to be placed before kOrder.
const char kSiteMapOnly[] = " and [DocumentType] = \"text/html\"";
// Sorting on the joined path keeps the rows of a folder together. The tree remembers just the
// previous row, so a folder met again after another one would get a second line.
const char kOrder[] = " order by [ParsedHost] + [ParsedIP], [ParsedPath1] + [ParsedPath2] + [ParsedPath3] + "
                      "[ParsedPath4] + [ParsedPath5], [ParsedFile]";
// The parameter is the link number of the page itself, looked up among the links that stand on
// that page.
const char kTitleQuery[] =
    "select distinctrow [SiteTable].[PageTitle] from [SiteTable] where [SiteTable].[PageURLLink] = ?";

void writeLegend(AnalysisRun& run, bool siteMap, long rows)
{
    run.html("This report maps " + std::to_string(rows) + " files<p><center>");
    run.html("<b>Legend</b><table>");
    if (siteMap) {
        run.html(
            "<tr><td><img src=\"folder.gif\" alt=\"Folder image\"></td><td>Directory or Folder</td></tr>");
        run.html("<tr><td><img src=\"htmlpage.gif\" alt=\"HTML page image\"></td><td>HTML page</td></tr>");
        run.html("<tr><td><img src=\"broke.gif\" alt=\"Broken image\"></td><td>Broken link</td></tr>");
    } else {
        // Two entries share each table row here: the first call opens the row and the second
        // closes it, so the calls must stay in pairs.
        run.html("<tr><td><img src=\"folder.gif\" alt=\"Folder image\"></td><td>Directory or Folder</td>");
        run.html("<td><img src=\"skipped.gif\" alt=\"Skipped image\"></td><td>Skipped item</td></tr>");
        run.html("<tr><td><img src=\"htmlpage.gif\" alt=\"HTML page image\"></td><td>HTML page</td>");
        run.html(
            "<td><img src=\"question.gif\" alt=\"Question mark image\"></td><td>Unknown item type</td></tr>");
        run.html("<tr><td><img src=\"images.gif\" alt=\"Images image\"></td><td>Image</td>");
        run.html("<td><img src=\"broke.gif\" alt=\"Broken image\"></td><td>Broken link</td></tr>");
    }
    run.html("</table></center>");

    run.print("N", 0, "This report maps " + std::to_string(rows) + " files");
    run.print("N", 0, " ");
    run.print("B", 99, "Legend");
    const char* const siteMapLegend[] = {"(F) - Directory or Folder", "(H) - HTML Page",
                                         "(*B*) - Broken Link"};
    const char* const structureLegend[] = {
        "(F) - Directory or Folder", "(H) - HTML Page",    "(I) - Image", "(S) - Skipped",
        "(?) - Unknown item type",   "(*B*) - Broken Link"};
    if (siteMap)
        for (const char* line : siteMapLegend)
            run.print("N", 99, line);
    else
        for (const char* line : structureLegend)
            run.print("N", 99, line);
    run.print("N", 0, " ");
    run.block();
}

} // namespace

// Cuts the path at each slash after dropping its first character, which is taken to be the leading
// "/" without a check. "/a/b" becomes "/a/b/", then "a/b/", and yields a and b.
std::vector<std::string> SiteTree::PathSegments(const std::string& path)
{
    std::string rest(TrimBlanks(path));
    // The loop takes a segment only when a slash follows it, so the last one needs a closing
    // slash. For an empty path this also supplies the character that the erase below removes.
    if (rest.empty() || rest.back() != '/')
        rest += '/';
    rest.erase(0, 1);
    std::vector<std::string> segments;
    // A "/" at the start of what is left is an empty segment: the folders after it are not shown.
    for (std::size_t slash; (slash = rest.find('/')) != std::string::npos && slash != 0;) {
        segments.push_back(rest.substr(0, slash));
        rest.erase(0, slash + 1);
    }
    return segments;
}

// Compares the row's host and folders with the stack left by the previous row, opens lines from
// the first difference downwards, then writes the item one level deeper. After host h with "/a/",
// a row with "/a/b/" matches h and a, which brings the level to 3; b gets a folder line at level 3
// and the item stands at 4.
void SiteTree::WriteSiteTreeLine(const std::string& root, const std::string& path,
                                 const std::string& fileName, const std::string& documentType,
                                 const std::string& resultCode, const std::string& resultMessage,
                                 int resultType, const std::string& pageTitle, const std::string& url)
{
    std::vector<std::string> entries{root};
    for (std::string& s : PathSegments(path))
        entries.push_back(std::move(s));
    const std::size_t i = entries.size() - 1;
    const std::string display = fileName.empty() ? "???" : fileName;

    // m_count is the last index used by the previous row, so a row in a shallower folder cuts the
    // stack down to its own depth.
    if (i < m_count)
        m_stack.resize(i + 1);
    int level = 1;
    std::size_t differsAt = entries.size();
    for (std::size_t j = 0; j <= i; ++j) {
        // A row deeper than the last is compared with an empty entry. PathSegments returns no
        // empty segment, so the extra folder always counts as new.
        if (m_stack.size() < j + 1)
            m_stack.emplace_back();
        if (entries[j] != m_stack[j]) {
            differsAt = j;
            break;
        }
        ++level;
    }
    if (differsAt < entries.size()) {
        // Everything below the first difference is opened again, even under an equal name: going
        // from "/a/x/" to "/b/x/" writes both b and x.
        for (std::size_t j = differsAt; j <= i; ++j) {
            m_run.html("<p>" + indent(level) + kFolderIcon + " <b>" + HTMLEncode(entries[j]) + "</b><br>");
            m_run.print("N", 0, " ");
            m_run.print("B", level, "(F) " + entries[j]);
            m_run.block();
            // The level stays on the last folder when the loop ends; the increment after the loop
            // then moves to the item.
            if (j < i)
                ++level;
        }
        ++level;
    }

    ItemKind kind;
    std::string extra;
    bool titled = false;
    // The document type is tested before the result type, so the skipped kind is reached only by
    // items that are neither pages nor images.
    if (IsHtmlType(documentType)) {
        titled = true;
        kind = goodOrUntested(resultType) ? ItemKind::HtmlPage : ItemKind::Broken;
        if (kind == ItemKind::Broken)
            extra = resultPart(resultCode, resultMessage);
    } else if (IsImageType(documentType)) {
        kind = goodOrUntested(resultType) ? ItemKind::Image : ItemKind::Broken;
        if (kind == ItemKind::Broken)
            extra = resultPart(resultCode, resultMessage);
    } else if (resultType == 3 || resultType == 5) {
        kind = ItemKind::Skipped;
    } else if (!goodOrUntested(resultType)) {
        kind = ItemKind::Broken;
        extra = resultPart(resultCode, resultMessage);
    } else {
        kind = ItemKind::Unknown;
        extra = " [" + documentType + "]";
    }
    const std::string title = titled ? TitlePart(pageTitle) : std::string();
    // The file name is encoded before the link is put around it, since encoding afterwards would
    // destroy the link's own tags. The printed line takes the same texts unencoded.
    m_run.html(indent(level) + ItemIcon(kind) + " <i>" + LinkAround(url, HTMLEncode(display)) +
               HTMLEncode(title) + "</i> " + HTMLEncode(extra) + "<br>");
    m_run.print("I", level, ItemMark(kind) + display + title + extra);
    m_run.block();

    // Done last, because the folder lines above still read the entries. The stack now describes
    // this row for the next call.
    m_stack = std::move(entries);
    m_count = i;
}

// Runs the query, writes the legend and feeds the rows to one tree. An empty result ends with its
// message before any legend is written.
void SiteMapReport(bool siteMap)
{
    AnalysisRun run("An error has occurred preparing the Site File Structure report.",
                    siteMap ? "Site Map" : "Site File Structure");
    run.execute(false, [&] {
        dao::Recordset rows = run.selectRows(std::string(kSelect) + (siteMap ? kSiteMapOnly : "") + kOrder);
        if (rows.eof())
            return run.noRecords(siteMap ? "There are no records selected for a site map report."
                                         : "There are no records selected for a site file struture report.",
                                 99);
        writeLegend(run, siteMap, rows.recordCount());
        SiteTree tree(run);
        for (; !rows.eof(); rows.moveNext()) {
            const std::string root = rows.field("Root").toText();
            const std::string path = rows.field("Path").toText();
            const std::string file = rows.field("ParsedFile").toText();
            const std::string type = rows.field("DocumentType").toText();
            // Only a page has a title; the other rows need no look-up.
            std::string pageTitle;
            // Costs one more query for each HTML row. The first title found is used, and a page
            // without a row in SiteTable keeps an empty title.
            if (IsHtmlType(type)) {
                dao::Recordset t = database().openRecordset(kTitleQuery, dao::RecordsetType::Snapshot,
                                                            {rows.field("URLLink")});
                if (!t.eof())
                    pageTitle = t.field("PageTitle").toText();
            }
            tree.WriteSiteTreeLine(root, path, file, type, rows.field("ResultCode").toText(),
                                   rows.field("ResultMessage").toText(),
                                   static_cast<int>(rows.field("ResultType").toLong()), pageTitle,
                                   DisplayURL(rows.field("ParsedService").toText(), root,
                                              rows.field("ParsedPort").toText(), path, file));
            ShowReportProgress();
        }
    });
}

// Takes groups of three from the right while more than three digits remain, so "123" gets no
// comma. "-1234567" loses its sign, collects ",567" and then ",234,567", and ends as "-1,234,567".
std::string FormatByteCount(const std::string& number, int width, const std::string& fill)
{
    std::string digits(TrimBlanks(number));
    // A sign stays in front of the groups.
    std::string sign;
    if (!digits.empty() && digits[0] == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    std::string out;
    while (digits.size() > 3) {
        out = "," + digits.substr(digits.size() - 3) + out;
        digits.erase(digits.size() - 3);
    }
    out = sign + digits + out;
    // The shortfall is measured once, before padding, and each missing place adds one whole copy
    // of the fill, so a fill such as "&nbsp;" counts as one place. A text longer than the width is
    // returned uncut.
    for (int n = width - static_cast<int>(out.size()); n > 0; --n)
        out = fill + out;
    return out;
}

} // namespace linktest
