#pragma once
// The HTML page parser: reads one home-site page through its window (TagScanner.h) and turns it into
// the test's data: every link it finds, every name anchor, every badly written link, tag or document
// structure (page problems 3002 to 3015).
//
// What it finds goes to a PageSink, which the database layer implements over the link queue, the URL
// records and the page-problem table; tests give it a recording fake. The parser updates the run
// counters for the problems it records (a broken one counts in Broken and Checked, a warning in Warn)
// and calls ShowCounters() after every tag; counting links and anchors is the sink's work.
//
// Guarantees: any bytes (binary, truncated, enormous, hostile) end the parse: one pass through the
// window, no recursion, no read outside the window, at most one select body held whole. Page text
// reaches the sink as UTF-8 text (WebTextToUTF8); URLs keep the page's bytes, with bytes that are not
// UTF-8 percent-encoded. False only when the sink or the window reported a failure.
//
//   linktest::MemoryPageWindow window(body);
//   linktest::PageParser parser(window, sink, settings);
//   linktest::PageRecord page{"http://www.example.test/dir/", {"http://", "www.example.test", "", "",
//                                                              "/dir/", ""}};
//   if (!parser.ParseDocument(page)) { /* the run ends as aborted */ }
#include "linktest/engine/DocumentChecks.h"
#include "linktest/engine/LinkResolver.h"
#include "linktest/engine/TagScanner.h"

#include <cstdint>
#include <string>

namespace linktest {

// The page being parsed: its URL as stored and the URL parser's parts of it.
struct PageRecord
{
    std::string URL;
    LinkBase parts;
};

// One link occurrence for the link queue (a SiteTable row: RecNumber 0, FromBase, RefCount, Tested and
// DoTest are the queue's to set).
struct FoundLink
{
    std::string PageURL;
    std::string PageTitle;     // the title read so far, "***No Title Yet***" before one
    std::string ReferenceType; // "<A HREF", "<IMG SRC", ...
    std::string ReferenceURL;  // the reference as written, backslashes turned to "/"
    std::string FullRefURL;    // the resolved URL to test, at most 1,275 characters
};

// One page problem (a MiscErrors row).
struct PageProblem
{
    std::string PageURL;
    std::string PageTitle;
    std::string ReferenceType; // empty for a document warning; "???" for a tag that could not be read
    std::string ReferenceURL;  // usually the whole tag text
    std::string ResultCode;    // "3002" ... "3015", unpadded
    std::int16_t ResultType;   // 4 broken, 6 warning
    std::string ResultMessage;
};

// A name anchor of the page: a UniqueURL row for the page's URL with "#" and the name, carrying the
// page's result.
struct NameAnchor
{
    std::string PageURL;
    std::string URL; // PageURL + "#" + Name; Name is at most 254 characters
    std::string Name;
};

// Where the parser's findings go. Each call returns false when storing failed (the implementation has
// reported it); the parse then stops with false.
class PageSink
{
public:
    virtual ~PageSink() = default;
    virtual bool addLink(const FoundLink& link) = 0;             // NewSiteEntry
    virtual bool addPageProblem(const PageProblem& problem) = 0; // InsertIntoMiscErr
    virtual bool addNameAnchor(const NameAnchor& anchor) = 0;    // Retrieve, then Update or Insert
};

// The parser's turns for the window: yielding between tags and the control screen's byte count.
class PageProgress
{
public:
    virtual ~PageProgress() = default;
    virtual void yieldToWindowSystem() {}
    virtual void showBytesLeft(std::uint64_t bytes) { (void)bytes; }
};

// The test settings the parser reads.
struct PageParserSettings
{
    bool doCGI = false;          // for the URL parser's test of a base URL
    bool selectAbsolute = false; // option values that are absolute http URLs are links
    bool selectRelative = false; // every option value of a list named "veltro..." is a link
    bool emptyValues = false;    // an empty option value is no problem
};

class PageParser : private DocumentWarnings
{
public:
    PageParser(PageWindow& window, PageSink& sink, const PageParserSettings& settings,
               PageProgress* progress = nullptr);

    // Reads the page for links, anchors and problems, to its end (or to data after "</html>").
    bool ParseDocument(const PageRecord& page);

    // Reads the page only for its name anchors (a page fetched because a link names an anchor in it).
    bool CollectNameAnchors(const PageRecord& page);

    // Resolves `referenceText` against `base` (its backslashes become "/") and queues the link, or
    // records the 3013 warning when the URL cannot be stored.
    bool StoreFoundLink(const std::string& referenceType, std::string& referenceText, const LinkBase& base);

    // Records a page problem of class broken or warning and counts it.
    bool RecordLinkProblem(bool broken, const std::string& referenceType, const std::string& referenceText,
                           int code, const std::string& message);

    // The page title as read so far.
    const std::string& pageTitle() const { return m_title; }

private:
    bool RecordDocumentWarning(const std::string& message) override;

    bool tagAction(int code, const std::string& tag);
    bool linkAttribute(const char* name, const char* referenceType, const std::string& tag,
                       const LinkBase& base, bool cutAtHash = false);
    bool anchorTag(const std::string& tag);
    bool baseTag(const std::string& tag);
    bool metaTag(const std::string& tag);
    bool commentTag(const std::string& tag);
    bool titleTag();
    bool scriptTag();
    bool selectList(const std::string& tag);
    bool examineOptions(std::string_view body, bool marked);
    bool nameAnchorRow(const std::string& name);
    bool attributeProblem(int code, bool nameAttribute, const char* referenceType, const std::string& tag,
                          const std::string& message);
    void showBytes(std::uint64_t extra = 0);
    void yield();

    PageWindow& m_window;
    PageSink& m_sink;
    PageParserSettings m_settings;
    PageProgress* m_progress;

    const PageRecord* m_page = nullptr;
    LinkBase m_base;
    std::string m_title;
    StructureFlags m_flags;
};

} // namespace linktest
