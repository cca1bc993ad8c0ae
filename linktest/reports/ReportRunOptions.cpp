/*
 * Turns one report request into the SQL clauses and texts the reports are built from, all kept in
 * one program-wide record. InitStandardReports or InitCustomReports must run first, because the
 * clause, sort and description builders read the choices it stores. Neither of them touches the
 * selection or sort clause, so those keep the previous request's text until their builders run
 * again.
 */
#include "linktest/reports/ReportRunOptions.h"

#include "linktest/reports/ReportHost.h"

#include <cassert>

namespace linktest {

// Warn and Skipped are deliberately not counted here, though both also exclude codes in
// BuildStandardWhereClause.
bool ReportFilters::anyCantCheck() const
{
    return FTP || File || Gopher || Mail || News || NNTP || Prospero || Javascript || HTTPS || Telnet || WAIS;
}

ReportGrouping ReportRunOptions::grouping() const
{
    // With both flags set the page wins. byResultCode is not read, since result code is the
    // fallback anyway.
    if (choices.byPage)
        return ReportGrouping::ByPageURL;
    if (choices.byReferencedURL)
        return ReportGrouping::ByReferencedURL;
    return ReportGrouping::ByResultCode;
}

ReportRunOptions& reportRunOptions()
{
    static ReportRunOptions options;
    return options;
}

std::vector<CustomCodeEntry>& customCodeTable()
{
    static std::vector<CustomCodeEntry> table;
    return table;
}

void InitStandardReports(const ReportFilters& filters, const ReportChoices& choices)
{
    reportHost().setActive("Doing Reports - initialize");
    ReportRunOptions& o = reportRunOptions();
    o.filters = filters;
    o.choices = choices;
    o.customSelection = false;
    o.customHoldsGood = false;
    o.titleSuffix.clear();
}

void InitCustomReports(const ReportChoices& choices)
{
    reportHost().setActive("Doing Reports - initialize");
    ReportRunOptions& o = reportRunOptions();
    // Clears the filters of an earlier standard request, which would otherwise still be on in the
    // record.
    o.filters = ReportFilters{};
    o.choices = choices;
    o.customSelection = true;
    o.titleSuffix = " (Custom Selection)";
    o.customHoldsGood = false;
}

// Builds one exclusion list from the flags that are on. FTP and Warn alone give: where  ResultCode
// not in (" 1004"," 3004"," 3008") and Tested = TRUE.
void BuildStandardWhereClause()
{
    const ReportFilters& f = reportRunOptions().filters;
    const struct
    {
        bool on;
        std::initializer_list<const char*> codes;
    } table[] = {
        {f.FTP, {"1004"}},
        {f.File, {"1011"}},
        {f.Gopher, {"1005"}},
        {f.Mail, {"1006"}},
        {f.News, {"1007"}},
        {f.NNTP, {"1008"}},
        {f.Prospero, {"1012"}},
        {f.Javascript, {"1013"}},
        {f.HTTPS, {"1022"}},
        {f.Telnet, {"1009"}},
        {f.WAIS, {"1010"}},
        {f.Warn, {"3004", "3008"}},
        {f.Skipped, {"2005", "2006", "2007"}},
    };
    std::string clause;
    for (const auto& row : table) {
        if (!row.on)
            continue;
        if (clause.empty())
            clause = " ResultCode not in (";
        for (const char* code : row.codes) {
            // Only the first code follows the opening bracket directly; each later one needs a
            // comma, also across table rows.
            if (clause.back() != '(')
                clause += ",";
            // The stored five-character form: right-aligned with one leading blank.
            clause += std::string("\" ") + code + "\"";
        }
    }
    SqlClause& s = reportRunOptions().selection;
    // A custom request may have left bound values here, and this text has no placeholders for
    // them.
    s.params.clear();
    s.text = clause.empty() ? " where Tested = TRUE" : " where " + clause + ") and Tested = TRUE";
}

void BuildCustomWhereClause()
{
    ReportRunOptions& o = reportRunOptions();
    o.customHoldsGood = false;
    SqlClause s;
    std::string list;
    for (const CustomCodeEntry& e : customCodeTable()) {
        if (!e.selected)
            continue;
        if (e.resultType == 2)
            o.customHoldsGood = true;
        if (!list.empty())
            list += ", ";
        // Placeholder and value are added in the same step, so the nth "?" belongs to the nth
        // parameter. Two chosen codes give "in (?, ?)".
        list += "?";
        s.params.emplace_back(e.code);
    }
    // Stops a build with asserts enabled; under NDEBUG the fallback in the next statement applies.
    assert(!list.empty() && "a custom report needs a chosen code");
    s.text = list.empty() ? " where Tested = TRUE" : " where  ResultCode in (" + list + ") and Tested = TRUE";
    o.selection = std::move(s);
}

void SetReportSortOrder()
{
    ReportRunOptions& o = reportRunOptions();
    // The columns after the first break ties, so rows with the same leading value still come in a
    // fixed order.
    switch (o.grouping()) {
    case ReportGrouping::ByPageURL:
        o.sortClause = " order by PageURL, FullRefURL";
        break;
    case ReportGrouping::ByReferencedURL:
        o.sortClause = " order by FullRefURL, PageURL";
        break;
    case ReportGrouping::ByResultCode:
        o.sortClause = " order by ResultCode, FullRefURL, PageURL";
        break;
    }
}

// A custom request with together and byPage gives "Custom selection, All URLs Together, Sorted by
// Page URL".
std::string BuildReportDescription()
{
    const ReportRunOptions& o = reportRunOptions();
    std::string d = o.customSelection ? "Custom selection, " : "";
    d += o.choices.together ? "All URLs Together, " : "Broken, Warnings, etc. separated, ";
    switch (o.grouping()) {
    case ReportGrouping::ByPageURL:
        return d + "Sorted by Page URL";
    case ReportGrouping::ByReferencedURL:
        return d + "Sorted by Referenced URL";
    case ReportGrouping::ByResultCode:
        break;
    }
    return d + "Sorted by Result Code and Page URL";
}

std::string BuildNavigationBar(const std::string& own, const std::string& f1, const std::string& f2,
                               const std::string& f3, const std::string& f4, const std::string& f5,
                               const std::string& f6)
{
    std::string joined = f1 + f2 + f3 + f4 + f5 + f6;
    // With own "A", the parts "A" and five empty strings give an empty bar, while "A" and "B" give
    // "AB".
    return joined == own ? std::string() : joined;
}

} // namespace linktest
