#pragma once
// Where the page parser's findings go in a test database: every link becomes a link-queue occurrence
// (NewSiteEntry), every page problem a MiscErrors row (InsertIntoMiscErr), every name anchor a UniqueURL
// row for the page URL with "#" and the name, carrying the page's result.
//
// PageStore is the PageSink of one page; ParsePageIntoTest is the parse part of the engine's
// parse-document step: it runs the parser over the body in the parse file (the window left at the
// body by ReadResponseHeader) with the test's settings and stores what it finds. Closing the parse
// file, marking the page's NameAnchors and writing the page are the engine's.
//
// Guarantees: page text reaches the database only through the record routines (bound values, cut to
// their columns); a failed routine has made its own report and closed the database, and the parse
// stops at once with false. ParsePageIntoTest writes a page in one transaction: a page whose parse
// fails leaves none of its rows, and the run counters are put back as they were before it. A name anchor row
// that already exists (a link named it before the page was read, or an earlier run) is rewritten with the
// page's result, so a later link to it takes that result over; its stored row is never copied back over the
// page's.
//
//   linktest::EngineHooks hooks;
//   hooks.parseDocument = [&](bool parse, linktest::SiteEntry& entry, linktest::UniqueURLRecord& page,
//                             linktest::ParseFile& parseFile) {
//       return linktest::ParsePageIntoTest(parse, entry, page, parseFile, &progress);
//   };
#include "linktest/engine/PageParser.h"
#include "linktest/engine/ParseFile.h"
#include "linktest/testdb/Records.h"
#include "linktest/testdb/UrlStore.h"

namespace linktest {

class PageStore : public PageSink
{
public:
    // `page` is the page's record as the engine holds it (URL, parsed parts and result); it is copied.
    explicit PageStore(const UniqueURLRecord& page) : m_page(page) {}

    bool addLink(const FoundLink& link) override;
    bool addPageProblem(const PageProblem& problem) override;
    bool addNameAnchor(const NameAnchor& anchor) override;

private:
    UniqueURLRecord m_page;
};

// The parser's view of a page record: its URL and the parts links are resolved against.
PageRecord PageRecordOf(const UniqueURLRecord& page);

// The parser settings of the current test (testSettings()).
PageParserSettings CurrentPageParserSettings();

// Reads the page body in `parseFile` (open, its window at the body) for links, anchors and problems
// when `parse` is true, only for its name anchors when false, into the open test database. `entry`
// (the engine's current queue row) is not used. False when a database routine or the parse file
// failed (already reported): the run then ends as aborted.
bool ParsePageIntoTest(bool parse, SiteEntry& entry, UniqueURLRecord& page, ParseFile& parseFile,
                       PageProgress* progress = nullptr);

} // namespace linktest
