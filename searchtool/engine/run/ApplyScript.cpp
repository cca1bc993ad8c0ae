/*
 * Runs the search and replace pairs of a script over a text held in memory. ApplyScriptItems gives
 * each pair its own copy and pattern state; PrepareForApply then resolves the stored texts into a
 * literal search or a compiled pattern, and ApplyToText does the replacing. The text is handed
 * from pair to pair, so a later pair searches the result of the earlier ones. The preparation must
 * come first, since it settles which of the two search paths is used.
 */
#include "searchtool/engine/run/ApplyScript.h"

#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/base/TextEscapes.h"
#include "searchtool/engine/pattern/SearchPattern.h"
#include "searchtool/engine/run/BufferSearch.h"
#include "searchtool/engine/run/ItemPrep.h"

#include <cstdlib>

namespace searchtool {

namespace {

// PrepareForApply compares this with the item's entire search text, so a difference of one
// character, line break included, makes it an ordinary search.
std::string appendBlockText()
{
    return engineText(
        3000, "This search string will not be used\r\nThe replace block will be appended to the file.");
}

std::string prependBlockText()
{
    return engineText(
        3001,
        "This search string will not be used\r\nThe replace block will be added at the top of the file.");
}

// The case setting has to be in `state` before the pattern is built from it. On a parse error the
// new object is deleted and the item's earlier pattern is cleared too, so no outdated pattern can
// be used; on success AdoptPattern takes over the pointer.
bool compilePattern(CSearchItem& item, PatternState& state)
{
    state.caseSensitive = item.m_bCaseSensitive != 0;
    auto* p = new CSearchPattern(&item.m_strSearch, &item.m_strReplace, false, state);
    if (!state.PatternParseError.empty()) {
        delete p;
        item.m_pPattern.reset();
        return false;
    }
    item.m_pPattern = AdoptPattern(p);
    return true;
}

// Where the literal search text of `item` next matches in `text` at or after `from`, or npos.
size_t findLiteral(const CSearchItem& item, const std::string& text, size_t from, bool utf8)
{
    const std::string& s = item.m_strSearch;
    const bool caseBlind = !item.m_bCaseSensitive;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const auto n = static_cast<int64_t>(text.size());
    // Adding on the left side avoids an unsigned underflow when the search text is longer than the
    // text. An empty search text would match at every position; ApplyToText returns before that
    // can happen.
    for (size_t start = from; start + s.size() <= text.size(); ++start) {
        size_t k = 0;
        while (k < s.size()) {
            const auto t = static_cast<unsigned char>(text[start + k]);
            const auto c = static_cast<unsigned char>(s[k]);
            if (t != c && !(caseBlind && upperByte(t) == upperByte(c)))
                break;
            ++k;
        }
        if (k < s.size())
            continue;
        // A match counts only if neither neighbour is a word character. In "concat cat" the "cat"
        // at 3 is refused because of the "n" before it, and the one at 7 is returned.
        if (item.m_bWholeWord) {
            const auto at = static_cast<int64_t>(start);
            const auto end = static_cast<int64_t>(start + s.size());
            if (IsWordCharAt(b, at - 1, n, true, utf8) || IsWordCharAt(b, end, n, false, utf8))
                continue;
        }
        return start;
    }
    return std::string::npos;
}

} // namespace

// Rewrites the item in place, so a caller who needs the original must pass a copy. The order
// matters: marker texts are resolved first, then escapes decoded, then variables expanded, and
// only the finished text is compiled.
bool PrepareForApply(CSearchItem& item, PatternState& state, bool& binary, std::string& error)
{
    item.m_bAppend = 0;
    item.m_bPrepend = 0;
    item.m_nReformatColumns = 0;
    binary = false;
    const std::string marker = BinaryModeMarker();

    if (item.m_strSearch == marker) {
        item.m_strSearch = item.m_strBinarySearch;
        if (item.m_strSearch == appendBlockText()) {
            item.m_bAppend = 1;
            item.m_bRegExpr = 0;
        } else if (item.m_strSearch == prependBlockText()) {
            item.m_bPrepend = 1;
            item.m_bRegExpr = 0;
        } else if (item.m_strSearch.compare(0, 13, "%%QVFORMAT%%=") == 0) {
            // 13 is the length of the prefix, so "%%QVFORMAT%%=4" gives 4 columns. `binary` stays
            // false in this case.
            item.m_nReformatColumns = std::atoi(item.m_strSearch.c_str() + 13);
        } else {
            binary = true;
            if (!item.m_bRegExpr)
                DecodeEscapes(item.m_strSearch);
        }
    }
    if (item.m_strReplace == marker) {
        item.m_strReplace = item.m_strBinaryReplace;
        if (!item.m_bRegExpr)
            DecodeEscapes(item.m_strReplace);
    }

    const std::string_view searchEsc = kPatternSpecials;
    const std::string_view replaceEsc = kReplacementSpecials;
    ExpandEnvVars(item.m_strSearch, item.m_bRegExpr ? &searchEsc : nullptr);
    ExpandEnvVars(item.m_strReplace, item.m_bRegExpr ? &replaceEsc : nullptr);

    if (!item.m_bRegExpr) {
        // The whitespace pattern is built only when the option is on, and a result of 0 keeps the
        // search literal, with no pattern.
        if (!item.m_bIgnoreWhitespace ||
            BuildWhitespacePattern(item.m_strSearch, item.m_strWhitespaceChars) == 0) {
            item.m_pPattern.reset();
            return true;
        }
        // The search text has become a pattern, so the replacement will be read by pattern rules
        // as well. Escaping its special characters keeps a text meant literally unchanged.
        EscapeChars(item.m_strReplace, kReplacementSpecials);
        item.m_bRegExpr = 1;
    }
    if (!compilePattern(item, state)) {
        error = "Error parsing: " + state.PatternParseError;
        return false;
    }
    return true;
}

// Returns the number of replacements. `text` is touched only when there was at least one, and an
// empty search text or a pattern that fails to compile gives 0.
int ApplyToText(CSearchItem& item, std::string& text, PatternState& state)
{
    if (item.m_strSearch.empty())
        return 0;
    std::string out;
    int count = 0;
    size_t pos = 0;
    if (item.m_bRegExpr) {
        if (!item.m_pPattern && !compilePattern(item, state))
            return 0;
        CSearchPattern& p = *item.m_pPattern;
        p.ResetCounters(true);
        const auto n = static_cast<int64_t>(text.size());
        // The end position itself is included, so a pattern that matches nothing but the end of
        // the text gets its try there.
        while (pos <= text.size()) {
            const auto at = static_cast<int64_t>(pos);
            const int64_t end = p.FindNext(text.data() + pos, n - at, true, at, nullptr, nullptr);
            if (end < 0)
                break;
            std::string matched;
            p.GetMatchedText(matched);
            // FindNext's result is the match end counted from `pos`, and the start follows from
            // the matched length. With `pos` 10, a result of 7 and 3 matched characters, the match
            // is 14 to 17 and the 4 characters before it are copied.
            const size_t matchEnd = pos + static_cast<size_t>(end);
            const size_t matchStart = matchEnd - matched.size();
            out.append(text, pos, matchStart - pos);
            std::string replacement;
            p.BuildReplacement(replacement);
            out += replacement;
            ++count;
            pos = matchEnd;
            // An empty match does not move `pos`, so one character is copied and passed; otherwise
            // the same match would be found again without end.
            if (matched.empty()) {
                if (pos >= text.size())
                    break;
                out += text[pos++];
            }
        }
    } else {
        const bool utf8 = LocaleIsUtf8();
        for (;;) {
            const size_t at = findLiteral(item, text, pos, utf8);
            if (at == std::string::npos)
                break;
            out.append(text, pos, at - pos);
            out += item.m_strReplace;
            ++count;
            // The search goes on behind the match in the old text, so replacements are not
            // searched again: "aaa" with "aa" to "b" gives "ba" and a count of 1.
            pos = at + item.m_strSearch.size();
        }
    }
    if (count) {
        if (pos < text.size())
            out.append(text, pos, std::string::npos);
        text.swap(out);
    }
    return count;
}

int ApplyScriptItems(const std::vector<CSearchItem>& items, std::string& text, const PatternState& base)
{
    int total = 0;
    for (const CSearchItem& pair : items) {
        // Copies keep the caller's list and base state unchanged by preparation and by one pair's
        // compile. A pair that cannot be prepared is passed over and the next ones still run.
        CSearchItem item = pair;
        PatternState state = base;
        bool binary = false;
        std::string error;
        if (PrepareForApply(item, state, binary, error))
            total += ApplyToText(item, text, state);
    }
    return total;
}

} // namespace searchtool
