#pragma once
// The SELECT texts every result report is made of, set into the report run options
// (ReportRunOptions.h): two count queries (the sum of RefCount as MyCount) and two row queries, one
// over the link occurrences (SiteTable joined to the result of each URL in UniqueURL) and one over
// the page problems (MiscErrors), with the same columns so that they read as one union. The URLs are
// rebuilt inside the SQL from the five LongURL parts and the #name part.
//
// Report form (HTML and printed output): PageURL, PageTitle, ReferenceType, ReferenceURL, FullRefURL,
// RefCount, FromBase, Tested, ResultCode, ResultType, ResultMessage; a page problem has an empty
// FullRefURL and the text "FALSE" as FromBase. On-screen form: "Page URL", "Page Title", "Ref Type",
// "Ref in Page", "Expanded Reference", "Result Code", "Message".
//
// None carries a WHERE or ORDER BY: callers append the selection clause (which names ResultCode,
// ResultType and Tested without a table, found in both halves) and the sort clause.
//
//   linktest::reportRunOptions().choices.onScreen = false;
//   linktest::BuildResultReportSQL();
//   const auto& o = linktest::reportRunOptions();
//   std::string detail = o.problemSelect + o.selection.text + " union " + o.linkSelect +
//                        o.selection.text + o.sortClause;
namespace linktest {

// Reads the on-screen flag of the report run options; touches no database.
void BuildResultReportSQL();

} // namespace linktest
