#pragma once
// The result report run: one request (InitStandardReports or InitCustomReports, ReportRunOptions.h)
// becomes one run per chosen output, HTML first, then printed, then on screen, each with only its own
// output flag set (DoReportsForEachOutput). A run (DoResultReports) builds the report description and
// the SQL, opens the test database when it is closed, counts the items, writes the summary and the
// detail pages (all kinds together, or one page per kind: good, skipped, broken, can't check,
// warnings), makes the folder's index.htm fit, and closes the database again when it opened it, also
// after a failure, never twice.
//
// The printed and on-screen runs go through the output seams (ReportOutputSeams.h): the program's
// printed document and its grid window unless a test has put its own in their place.
//
// The end of a completed test run calls RunAutomaticReports, which makes the reports the test settings
// ask for. Unattended, every question takes its default answer (Prompter.h).
//
//   linktest::InitStandardReports(filters, choices);
//   linktest::DoReportsForEachOutput();          // the boxes of a failure have been shown
#include "linktest/reports/ReportRunOptions.h"

#include <cstdint>

namespace linktest {

void DoReportsForEachOutput();
void DoResultReports();
// The link occurrences and page problems the clause selects, each weighted by its RefCount (a null
// sum counts 0). False after its box, and the database closed when the running report opened it.
bool CountReportItems(const SqlClause& selection, std::uint32_t& total);

// A standard result report as the test settings describe it (the filters, the grouping and
// arrangement, ReportMulti, ReportDir), for the outputs given.
void ReportsFromSettings(bool html, bool printed);
// The result reports of a completed run: ReportsFromSettings with the HTMLReport and PrintedReport
// settings; nothing when both are off.
void RunAutomaticReports();

} // namespace linktest
