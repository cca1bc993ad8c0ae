#pragma once
// The site map and the site file structure: the home site of a test as a tree of folders and files,
// the site map with its HTML pages only, the file structure with every home-site item (pages,
// images, skipped items, broken links, items of other types). One page of a new HTML report set, or
// one printed document, as the analysis request says (AnalysisReport.h).
//
// The rows are the home-site URLs without a name anchor, sorted by host, folder path and file name
// as the database compares texts (so folders that differ only in letter case sort together).
// SiteTree turns them into lines on the fly, comparing each row's folders with the previous row's
// exactly: a host opens a root line at level 1, each new folder of depth d a folder line at level
// d + 1, and the item stands at its folder's depth + 2. A "//" in a path ends its folders there.
//
// Each item links to its URL, port included, and is marked by kind: HTML page (with its title), a
// broken page or image (with its result), an image, a skipped item, a broken item, or an item of
// unknown type (with its type).
//
//   linktest::analysisRequest() = {true, false, folder, true};
//   linktest::SiteMapReport(true);        // the site map; false: the site file structure
#include "linktest/reports/AnalysisReport.h"

#include <string>
#include <vector>

namespace linktest {

void SiteMapReport(bool siteMap);

// The tree of one report: the folder stack of the previous row ("**??**" at first, a root no host
// has) and the lines each row opens. Written through the report's run.
class SiteTree
{
public:
    explicit SiteTree(AnalysisRun& run) : m_run(run) {}

    // One row's item and the folder lines it opens. `pageTitle` is the title of the item's page
    // (empty when it has none); `url` is the item's link.
    void WriteSiteTreeLine(const std::string& root, const std::string& path, const std::string& fileName,
                           const std::string& documentType, const std::string& resultCode,
                           const std::string& resultMessage, int resultType, const std::string& pageTitle,
                           const std::string& url);

    // The folder segments of a path: "/a/b/" gives {a, b}; "/" and "" give none; "/a//b/" gives {a}.
    static std::vector<std::string> PathSegments(const std::string& path);

private:
    AnalysisRun& m_run;
    std::vector<std::string> m_stack{"**??**"};
    std::size_t m_count = 0;
};

// The number text with a "," before every group of three digits from the right, padded on the left
// with `fill` to `width` characters: ("1234567", 10, " ") gives " 1,234,567".
std::string FormatByteCount(const std::string& number, int width, const std::string& fill);

} // namespace linktest
