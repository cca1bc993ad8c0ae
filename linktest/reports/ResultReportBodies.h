#pragma once
// The contents of a result report: the body of the summary page, and each detail report with its
// suppression notice and its items grouped by page URL, by referenced URL or by result code.
//
// Every writer serves the one output of the run (reportRunOptions().choices): HTML lines into the
// open page, or printed lines through printedOutput() (ReportOutputSeams.h), block by block. An item
// is made once as a list of lines, each with its level and its HTML and printed text; the HTML side
// nests them in lists, the printed side indents them by level.
//
// Every text from the test database or the settings passes through HTMLEncode on its way into a page;
// URLs become live links only for http, https, ftp and mailto, with credentials masked (ReportText.h).
//
// The report recordset is the detail query of the driver (ResultReportDriver.h), read from its first
// row; DoDetailReport closes it.
//
//   linktest::ReportPage page;                          // opened by WriteReportPageHead
//   if (!linktest::WriteTestSummary(&page)) return;     // after its box
//   dao::Recordset rs = ...;                            // the detail query
//   linktest::DoDetailReport("Broken URLs - Sorted by Page URL", nav, count, false, false, false,
//                            set.path(linktest::SetPage::Broke), rs);
#include "linktest/reports/ReportText.h"
#include "platform/dao/Recordset.h"

#include <cstdint>
#include <string>

namespace linktest {

// Report progress, shared with the analysis reports: the caption saved from pnlActive, the items
// still to write and the items until the next refresh.
struct ReportProgress
{
    std::string caption;
    std::uint32_t remaining = 0;
    std::uint16_t countdown = 0;
};
ReportProgress& reportProgress();
// Sets the progress state before a loop: caption from pnlActive, `count` items, refresh at once.
void StartReportProgress(std::uint32_t count);
// Counts one item; on the first and then every one to four items after (drawn at random) it shows
// the caption + " (" + remaining + ")" in pnlActive and lets the window system run.
void ShowReportProgress();

// `page` is the open summary page in an HTML run (nullptr in a printed one).
bool WriteTestSummary(ReportPage* page);
bool DoDetailReport(const std::string& pageTitle, const std::string& navigation, std::uint32_t itemCount,
                    bool cantCheckNotice, bool warningNotice, bool skippedNotice, const std::string& path,
                    dao::Recordset& report);
// The HTML notice ("" when none applies); in a printed run it leaves the printed notice in the
// print buffer.
std::string BuildSuppressionNotice(bool cantCheckNotice, bool warningNotice, bool skippedNotice);

bool WriteDetailByPageURL(std::uint32_t itemCount, const std::string& path, ReportPage* page,
                          dao::Recordset& report);
bool WriteDetailByReferencedURL(std::uint32_t itemCount, const std::string& path, ReportPage* page,
                                dao::Recordset& report);
bool WriteDetailByResultCode(std::uint32_t itemCount, const std::string& path, ReportPage* page,
                             dao::Recordset& report);

} // namespace linktest
