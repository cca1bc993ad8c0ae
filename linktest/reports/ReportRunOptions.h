#pragma once
// The request side of the result reports: the report run options one request sets (from the result
// report dialog or the end of a run), and what a run builds from them before it writes a page: the
// selection clause (standard filters or a custom list of result codes), the sort clause, the report
// description and the navigation bars.
//
// The options are one program-wide record, overwritten by every request and read by every report
// routine. A clause is a text with its bound values: the custom codes come from the test database and
// only ever reach SQL as parameters; the standard filter codes are program constants.
//
//   linktest::ReportFilters filters;          // all false: nothing suppressed
//   filters.Skipped = true;
//   linktest::ReportChoices c;
//   c.html = true; c.byPage = true; c.separate = true;
//   c.reportFolder = "/home/me/Reports";
//   linktest::InitStandardReports(filters, c);
//   linktest::BuildStandardWhereClause();
//   // reportRunOptions().selection.text ==
//   //   " where  ResultCode not in (\" 2005\",\" 2006\",\" 2007\") and Tested = TRUE"
#include "platform/dao/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace linktest {

// A WHERE (or ORDER BY) text and the values of its '?' placeholders, in order.
struct SqlClause
{
    std::string text;
    std::vector<dao::Value> params;

    SqlClause operator+(const std::string& more) const { return {text + more, params}; }
};

// The thirteen suppression flags, in their fixed order.
struct ReportFilters
{
    bool FTP = false, File = false, Gopher = false, Mail = false, News = false, NNTP = false,
         Prospero = false, Javascript = false, HTTPS = false, Telnet = false, WAIS = false;
    bool Warn = false;
    bool Skipped = false;

    // The eleven "can't check" flags are any on.
    bool anyCantCheck() const;
};

// What one request asks for besides the filters.
struct ReportChoices
{
    bool html = false, printed = false, onScreen = false;
    bool byPage = false, byReferencedURL = false, byResultCode = false;
    bool separate = false; // kept with the request; the layout follows `together` alone
    bool together = false;
    bool multipleSets = false;
    std::string reportFolder;
};

enum class ReportGrouping { ByPageURL, ByReferencedURL, ByResultCode };

struct ReportRunOptions
{
    ReportFilters filters;
    ReportChoices choices;
    bool customSelection = false;
    std::string titleSuffix; // " (Custom Selection)" for a custom selection
    bool customHoldsGood = false;

    SqlClause selection;
    std::string sortClause;

    // The SELECT texts of BuildResultReportSQL (ResultReportSql.h).
    std::string linkCountSelect, problemCountSelect, linkSelect, problemSelect;

    std::string reportDescription;
    bool databaseWasOpen = false;

    // The first sort flag set, in the order page URL, referenced URL, result code; none: result code.
    ReportGrouping grouping() const;
};

ReportRunOptions& reportRunOptions();

// One row of the custom code table that the custom selection fills: a result code as stored (five
// characters, right-aligned), its type, and whether the user chose it.
struct CustomCodeEntry
{
    bool selected = false;
    std::string code;
    int resultType = 0;
};
std::vector<CustomCodeEntry>& customCodeTable();

// Both set pnlActive to "Doing Reports - initialize" and overwrite the options.
void InitStandardReports(const ReportFilters& filters, const ReportChoices& choices);
void InitCustomReports(const ReportChoices& choices);

void BuildStandardWhereClause();
// Needs at least one chosen entry (the dialog refuses a custom report without one); with none the
// clause selects every tested item rather than ever giving "in ()".
void BuildCustomWhereClause();
void SetReportSortOrder();
// "Custom selection, " (custom only) + the arrangement + the grouping.
std::string BuildReportDescription();

// f1 .. f6 joined in order; empty when the join is exactly `own` (a bar that would name only the
// page it stands on).
std::string BuildNavigationBar(const std::string& own, const std::string& f1, const std::string& f2,
                               const std::string& f3, const std::string& f4, const std::string& f5,
                               const std::string& f6);

} // namespace linktest
