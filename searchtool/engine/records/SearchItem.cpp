/*
 * Copies search items, formats the text header of a run and builds the default OR expression. Copy
 * construction goes through the assignment operator, which carries over the fields but not the
 * compiled pattern. The header code resolves binary texts through the marker string and takes its
 * labels from the engine's string table, with English fallbacks.
 */
#include "searchtool/engine/records/SearchItem.h"

#include "platform/locale/Locale.h"
#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/records/DateFields.h"

namespace searchtool {
namespace {

// A command string holds its name, then "\n" and a tool-tip; the header names only the first part.
std::string switchName(int id, const char* fallback)
{
    std::string t = engineText(id, fallback);
    // Without a line break find() gives npos, and substr then keeps the whole string.
    return t.substr(0, t.find('\n'));
}

} // namespace

std::string BinaryModeMarker()
{
    return engineText(2143, "Binary mode -->>");
}

// The default member initialisers run first, so m_pPattern is already a valid empty pointer when
// the assignment resets it.
CSearchItem::CSearchItem(const CSearchItem& other)
{
    *this = other;
}

// Fields are copied by hand: one added to the class but not here would silently keep the target's
// old value.
CSearchItem& CSearchItem::operator=(const CSearchItem& o)
{
    // Self-assignment must stop here, or the reset below would destroy the item's own pattern.
    if (this == &o)
        return *this;
    m_strReplace = o.m_strReplace;
    m_strSearch = o.m_strSearch;
    m_bCaseSensitive = o.m_bCaseSensitive;
    m_bWholeWord = o.m_bWholeWord;
    m_bRegExpr = o.m_bRegExpr;
    m_bAppend = o.m_bAppend;
    m_bPrepend = o.m_bPrepend;
    m_nReformatColumns = o.m_nReformatColumns;
    m_strBinarySearch = o.m_strBinarySearch;
    m_strBinaryReplace = o.m_strBinaryReplace;
    // The old pattern was built for the texts just overwritten, and its single owner rule forbids
    // sharing the source's.
    m_pPattern.reset();
    m_strSearchComment = o.m_strSearchComment;
    m_strReplaceComment = o.m_strReplaceComment;
    m_nFileHits = o.m_nFileHits;
    m_nFileReplacements = o.m_nFileReplacements;
    m_nRunHits = o.m_nRunHits;
    m_nRunReplacements = o.m_nRunReplacements;
    m_nFilesWithHits = o.m_nFilesWithHits;
    m_bIgnoreWhitespace = o.m_bIgnoreWhitespace;
    m_strWhitespaceChars = o.m_strWhitespaceChars;
    m_bHtmlMode = o.m_bHtmlMode;
    m_strTypedSearch = o.m_strTypedSearch;
    return *this;
}

void CSearchItem::FormatHeader(std::string& out, const std::string& path, const std::string& mask,
                               bool searchSubdirs, bool searchZip, files::FileTime nowUtc) const
{
    const files::FileTime local = files::utcToLocal(nowUtc ? nowUtc : files::nowUtc());
    files::CalendarTime c;
    files::fileTimeToCalendar(local, c);
    out += FileTimeToDateText(local) + " " + loc::formatTime(c.hour, c.minute, c.second) + "\r\n";

    const std::string marker = BinaryModeMarker();
    // Texts go in unescaped, so a line break inside one adds a physical line to the header.
    out += engineText(2179, "Search String") + ": " +
           (m_strSearch == marker ? m_strBinarySearch : m_strSearch) + "\r\n";
    out += engineText(2180, "Replace String") + ": " +
           (m_strReplace == marker ? m_strBinaryReplace : m_strReplace) + "\r\n";
    out += engineText(2181, "Path") + ": " + path + "\r\n";
    out += engineText(2182, "File Mask") + ": " + mask + "\r\n";

    std::string switches;
    auto add = [&](bool on, int id, const char* fallback) {
        if (!on)
            return;
        // The separator precedes every switch but the first: case and whole word give "Case
        // Sensitive, Whole Word Match" with the fallback names.
        if (!switches.empty())
            switches += ", ";
        switches += switchName(id, fallback);
    };
    add(searchSubdirs, 32790, "Search Subdirectories");
    add(searchZip, 32793, "Search ZIP Files");
    add(m_bCaseSensitive, 32789, "Case Sensitive");
    add(m_bWholeWord, 32791, "Whole Word Match");
    add(m_bRegExpr, 32792, "Regular Expression");
    add(m_bIgnoreWhitespace, 32794, "Ignore Whitespace");
    // Written even when no switch is on, leaving an empty line so the line count stays the same.
    out += switches + "\r\n";
}

void BuildDefaultExpression(std::string& out, long n)
{
    if (n <= 0)
        return;
    // Assignment discards earlier content; n = 3 gives "E1 OR E2 OR E3", and n = 1 skips the loop.
    out = "E1";
    for (long k = 2; k <= n; ++k)
        out += " OR E" + std::to_string(k);
}

} // namespace searchtool
