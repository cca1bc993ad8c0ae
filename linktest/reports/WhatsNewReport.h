#pragma once
// What's new and what's old: the links of a tested site whose target is new or changed (answered 200
// with a last-modified date), unchanged (304 Not Modified, as a recheck records an unchanged page),
// or of unknown change status (200 without a last-modified date), grouped by the page that holds
// the links or by the linked item. Start URLs never appear. The rows come from the temporary table
// (AnalysisReport.h), which the report makes and drops.
//
// One page of a new HTML report set, or one printed document, as the analysis request says.
//
//   linktest::analysisRequest() = {true, false, folder, true};
//   linktest::WhatsNewOptions o;
//   o.byPage = true;
//   o.newItems = true;
//   linktest::WhatsNewWhatsOldReport(o);     // "New or Changed Items by Page showing Items"
#include "linktest/reports/AnalysisReport.h"
#include "platform/dao/Recordset.h"

#include <string>

namespace linktest {

// The dialog's choices. The class is new when `newItems` is set, else unchanged when `oldItems`
// is set, else unknown; `byItems` and `unknown` are passed and not read. The dialog never sets
// both home flags; with both, home only holds.
struct WhatsNewOptions
{
    bool byPage = false;
    bool byItems = false;
    bool newItems = false;
    bool oldItems = false;
    bool unknown = false;
    bool htmlItemsOnly = false;
    bool hrefItemsOnly = false;
    bool homeOnly = false;
    bool nonHomeOnly = false;
};

void WhatsNewWhatsOldReport(const WhatsNewOptions& options);

// The report description: "New or Changed Items by Page showing Items (HREF links only) ('Home'
// site only)" and the like.
std::string WhatsNewDescription(const WhatsNewOptions& options);

// The start of the select part of both temp-table reports' row query: the page URL, the link's
// columns and the item URL, up to "[SiteTable].[Tested], " (the caller adds the item columns).
std::string TempTableSelectStart();

// The page and item texts both temp-table reports show, from one row of their query: the page
// (a link and its title part), the item (a link, by page its " (N times)" when RefCount is not 1)
// and the item's type part for an item of unknown type. `marks` is added to the item text after
// the count (the type part or the result of the row).
ListingRow TempTableRow(const dao::Recordset& row, bool byPage, ItemKind kind, const std::string& marks);

} // namespace linktest
