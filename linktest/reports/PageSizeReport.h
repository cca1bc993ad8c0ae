#pragma once
// The page size analysis: every good HTML page of the home site with its own size, the good
// home-site images it references with theirs, and the bytes a browser loads for the page (the page
// and each of its images once). One page of a new HTML report set, or one printed document, as the
// analysis request says (AnalysisReport.h). Sizes on the HTML page are plain byte counts; printed,
// they are grouped by thousands and right-aligned in ten characters, and each page is one block.
//
//   linktest::analysisRequest() = {false, true, folder, false};
//   linktest::PageSizeAnalysisReport();
namespace linktest {

void PageSizeAnalysisReport();

} // namespace linktest
