#pragma once
// The document structure rules of a home-site page: the order and number of its <!DOCTYPE, html,
// head, body and frameset tags, and titles and bases outside the head.
//
// The page parser hands every tag's code (TagScanner.h) to CheckDocumentStructure, and
// tagcode::EndOfPage when the page has no tag left. Each broken rule becomes one document warning
// (page problem 3004) through the DocumentWarnings the caller gives; a missing tag is reported once.
// Pure rule table: no I/O of its own.
//
//   linktest::StructureFlags flags;               // all 0 for a new page
//   CheckDocumentStructure(flags, tagcode::Anchor, warnings);
//   // warnings got "The document is missing the <html> tag!" ... as the rules say
#include <cstdint>
#include <string>

namespace linktest {

// The seven tri-state flags of one page: 0 not seen, 1 seen, -1 reported missing (or assumed).
struct StructureFlags
{
    std::int16_t doctype = 0;
    std::int16_t html = 0;
    std::int16_t endHtml = 0; // also tells the parser that "</html>" has been passed
    std::int16_t head = 0;
    std::int16_t endHead = 0;
    std::int16_t body = 0;    // a body or frameset tag
    std::int16_t endBody = 0; // an end tag of body or frameset
};

// Where document warnings go: the page parser writes them as page problems.
class DocumentWarnings
{
public:
    virtual ~DocumentWarnings() = default;
    // True when the warning was stored (and counted).
    virtual bool RecordDocumentWarning(const std::string& message) = 0;
};

// Applies the rules of `tagCode` (tagcode::EndOfPage for the end of the page). False only when
// recording a warning failed; the check then stops at once.
bool CheckDocumentStructure(StructureFlags& flags, int tagCode, DocumentWarnings& warnings);

} // namespace linktest
