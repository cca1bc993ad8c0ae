#pragma once
// The cross reference: the links of the tested site by page (each page with the items it links to)
// or by link (each item with the pages that link to it), each item marked as an HTML page, an image,
// a skipped item, an item of unknown type or a broken link with its result. Start URLs and items
// that could not be checked (unsupported schemes) never appear. It shares the temporary table and
// the grouped listing of the what's-new report (AnalysisReport.h, WhatsNewReport.h).
//
//   linktest::analysisRequest() = {true, false, folder, true};
//   linktest::CrossReferenceOptions o;
//   o.byPage = false;
//   o.suppressResultMessages = true;
//   linktest::CrossReferenceReport(o);       // "Cross Reference by Links showing Page"
#include <string>

namespace linktest {

struct CrossReferenceOptions
{
    bool byPage = false;
    bool htmlOnly = false;
    // No broken-link marks, result codes or messages.
    bool suppressResultMessages = false;
    bool hrefOnly = false;
};

void CrossReferenceReport(const CrossReferenceOptions& options);

std::string CrossReferenceDescription(const CrossReferenceOptions& options);

} // namespace linktest
