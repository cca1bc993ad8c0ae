/*
 * Turns typed search and replace texts into the literal or compiled pattern a search uses, and
 * holds the macro and entity routines that this conversion shares with the rest of the run.
 * Preparation works in a fixed order: binary-mode texts are fetched first, environment macros are
 * expanded next, white space or table characters are then rewritten as pattern text, and the
 * compile comes last. The expanders build their result in a second string and swap it in at the
 * end, so inserted text is not scanned again. Character conversions go through one helper that
 * takes the single-byte or UTF-8 choice from its caller.
 */
#include "searchtool/engine/run/ItemPrep.h"

#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/base/TextEscapes.h"
#include "searchtool/engine/pattern/SearchPattern.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

namespace searchtool {
namespace {

// Applied to the raw value, before escaping, so an escaped value can come out longer than this.
constexpr std::size_t kMaxEnvValue = 10240;

// Case-blind find of an ASCII needle from `from`; npos when absent.
std::size_t findNoCase(std::string_view s, std::string_view needle, std::size_t from)
{
    // An empty needle counts as absent. The size test also spares the scan when the text is too
    // short.
    if (needle.empty() || s.size() < needle.size())
        return std::string_view::npos;
    // The bound is written as a sum because a difference of unsigned sizes could wrap. A `from`
    // past the end skips the loop and gives npos.
    for (std::size_t i = from; i + needle.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && upperByte(static_cast<unsigned char>(s[i + k])) ==
                                        upperByte(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

// The order matters. "&" comes first so that the replacing passes deal with typed ampersands
// before they put in entities that begin with one: "<&" becomes "<&amp;" and then "&lt;&amp;".
// Entries of the same character stand next to each other, the preferred text first, because the
// passes detect a repeat by comparing with the previous entry.
const HtmlEntity kTable[] = {
    {38, "&amp;"},     {34, "&quot;"},    {60, "&lt;"},      {62, "&gt;"},      {160, "&nbsp;"},
    {161, "&iexcl;"},  {162, "&cent;"},   {163, "&pound;"},  {164, "&curren;"}, {165, "&yen;"},
    {166, "&brvbar;"}, {166, "&brkbar;"}, {167, "&sect;"},   {168, "&uml;"},    {168, "&die;"},
    {169, "&copy;"},   {170, "&ordf;"},   {171, "&laquo;"},  {172, "&not;"},    {173, "&shy;"},
    {174, "&reg;"},    {175, "&macr;"},   {175, "&hibar;"},  {176, "&deg;"},    {177, "&plusmn;"},
    {178, "&sup2;"},   {179, "&sup3;"},   {180, "&acute;"},  {181, "&micro;"},  {182, "&para;"},
    {183, "&middot;"}, {184, "&cedil;"},  {185, "&sup1;"},   {186, "&ordm;"},   {187, "&raquo;"},
    {188, "&frac14;"}, {189, "&frac12;"}, {190, "&frac34;"}, {191, "&iquest;"}, {192, "&Agrave;"},
    {193, "&Aacute;"}, {194, "&Acirc;"},  {195, "&Atilde;"}, {196, "&Auml;"},   {197, "&Aring;"},
    {198, "&AElig;"},  {199, "&Ccedil;"}, {200, "&Egrave;"}, {201, "&Eacute;"}, {202, "&Ecirc;"},
    {203, "&Euml;"},   {204, "&Igrave;"}, {205, "&Iacute;"}, {206, "&Icirc;"},  {207, "&Iuml;"},
    {208, "&ETH;"},    {208, "&Dstrok;"}, {209, "&Ntilde;"}, {210, "&Ograve;"}, {211, "&Oacute;"},
    {212, "&Ocirc;"},  {213, "&Otilde;"}, {214, "&Ouml;"},   {215, "&215;"},    {216, "&Oslash;"},
    {217, "&Ugrave;"}, {218, "&Uacute;"}, {219, "&Ucirc;"},  {220, "&Uuml;"},   {221, "&Ygrave;"},
    {222, "&THORN;"},  {223, "&szlig;"},  {224, "&agrave;"}, {225, "&aacute;"}, {226, "&acirc;"},
    {227, "&atilde;"}, {228, "&auml;"},   {229, "&aring;"},  {230, "&aelig;"},  {231, "&ccedil;"},
    {232, "&egrave;"}, {233, "&eacute;"}, {234, "&ecirc;"},  {235, "&euml;"},   {236, "&igrave;"},
    {237, "&iacute;"}, {238, "&icirc;"},  {239, "&iuml;"},   {240, "&eth;"},    {241, "&ntilde;"},
    {242, "&ograve;"}, {243, "&oacute;"}, {244, "&ocirc;"},  {245, "&otilde;"}, {246, "&ouml;"},
    {247, "&divide;"}, {248, "&oslash;"}, {249, "&ugrave;"}, {250, "&uacute;"}, {251, "&ucirc;"},
    {252, "&uuml;"},   {253, "&ygrave;"}, {254, "&thorn;"},  {255, "&yuml;"},   {0, nullptr},
};
// The extra element is the {0, nullptr} end mark that the loops stop at.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kHtmlEntityCount + 1);

// The bytes of a Latin-1 code point in the text's character set.
std::string charBytes(unsigned cp, bool utf8)
{
    std::string s;
    // In a single-byte text the low byte of the code is the character. In UTF-8 the table's
    // characters from 160 up take two bytes: 233 gives C3 A9. The longer forms serve numeric
    // entities, whose value can go beyond the table.
    if (!utf8 || cp < 0x80) {
        s.push_back(static_cast<char>(cp & 0xFF));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
}

// Replaces every occurrence of `from` in `text` by `to`, never rescanning what was put in.
int replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // An empty `from` would be found at every position without advancing, so the loop below would
    // not end.
    if (from.empty() || text.find(from) == std::string::npos)
        return 0;
    std::string out;
    out.reserve(text.size());
    int count = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
        ++count;
    }
    out.append(text, pos, std::string::npos);
    text.swap(out);
    return count;
}

// A negative flag asks the locale; 0 and positive values decide by themselves.
bool resolveUtf8(int flag)
{
    return flag < 0 ? LocaleIsUtf8() : flag != 0;
}

} // namespace

bool LocaleIsUtf8()
{
    // Reflects the locale in force at the time of the call, which is "C" until the program has
    // called setlocale.
    const char* cs = nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

const HtmlEntity* HtmlEntityTable()
{
    return kTable;
}

// Looks for both macros from the same position and takes the nearer one, so they may come in any
// order. For "/home/a/b.txt" the folder is "/home/a/" and the name "b.txt"; a path without a slash
// gives an empty folder and the whole path as name.
void ExpandFileMacros(std::string& text, std::string_view filePath)
{
    if (text.find("%%") == std::string::npos)
        return;
    static constexpr std::string_view kPath = "%%QVPATH%%";
    static constexpr std::string_view kFile = "%%QVFILE%%";
    const std::size_t slash = filePath.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : filePath.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? filePath : filePath.substr(slash + 1);
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t p = findNoCase(text, kPath, pos);
        std::size_t f = findNoCase(text, kFile, pos);
        // npos is the largest size value, so the minimum is a real hit whenever either macro is
        // found, and npos when neither is.
        std::size_t hit = std::min(p, f);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out.append(hit == p ? folder : name);
        pos = hit + kPath.size(); // both macros have the same length
    }
    out.append(text, pos, std::string::npos);
    text.swap(out);
}

// The name runs from the "=" to the next "%%". Scanning resumes behind that closing mark, so a
// value that holds a macro itself stays as it is.
void ExpandEnvVars(std::string& text, const std::string_view* escapeSet)
{
    if (text.find("%%") == std::string::npos)
        return;
    static constexpr std::string_view kEnv = "%%ENVVAR=";
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = findNoCase(text, kEnv, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        std::size_t nameStart = hit + kEnv.size();
        std::size_t close = text.find("%%", nameStart);
        if (close == std::string::npos) {
            // Unclosed: the macro goes, the text after it stays.
            pos = nameStart;
            break;
        }
        std::string name = text.substr(nameStart, close - nameStart);
        std::string value;
        // getenv stops at the first NUL, so a name with one inside would look up a different,
        // shorter name. Such a name gives an empty value instead.
        if (name.find('\0') == std::string::npos) {
            if (const char* v = std::getenv(name.c_str()))
                value.assign(v, std::min(std::strlen(v), kMaxEnvValue));
        }
        if (escapeSet)
            EscapeChars(value, *escapeSet);
        out += value;
        pos = close + 2;
    }
    out.append(text, pos, std::string::npos);
    text.swap(out);
}

// Works on an escaped copy and swaps it in once a run is known to exist. With a blank as the set,
// "a  b" becomes "a+[ ]b" and the result is 1.
int BuildWhitespacePattern(std::string& text, std::string_view whitespaceChars)
{
    // The decoded set is for comparing bytes here; the class text further down takes the
    // characters in their escape-coded form.
    std::string set(whitespaceChars);
    DecodeEscapes(set);
    if (set.empty())
        return 0;
    std::string t = text;
    EscapeChars(t, kPatternSpecials);
    if (FindUnescapedAny(t, set) < 0)
        return 0;
    const std::string cls = "+[" + std::string(whitespaceChars) + "]";
    std::string out;
    int runs = 0;
    std::size_t i = 0;
    while (i < t.size()) {
        // A backslash and the byte after it are one literal character and are copied together, so
        // an escaped byte neither starts a run nor loses its backslash.
        if (t[i] == '\\' && i + 1 < t.size()) {
            out.append(t, i, 2);
            i += 2;
            continue;
        }
        if (set.find(t[i]) != std::string::npos) {
            while (i < t.size() && set.find(t[i]) != std::string::npos)
                ++i;
            out += cls;
            ++runs;
            continue;
        }
        out.push_back(t[i++]);
    }
    text.swap(out);
    return runs;
}

// Tries the numeric form first, then the table. The table names are compared as prefixes and with
// regard to case, since "&Agrave;" and "&agrave;" are different characters. When nothing matches,
// `t` is left as it was.
std::string HtmlDecodeEntity(std::string& t, bool utf8)
{
    if (t.empty() || t[0] != '&')
        return {};
    // A number as atoi reads it: white space, a sign, digits.
    std::size_t i = 1;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i])))
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        neg = t[i++] == '-';
    std::size_t digits = i;
    long long number = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        // Stops the value growing at nine digits, so it cannot overflow, while the remaining
        // digits are still passed over. A value capped this way lies above 0x10FFFF and is handled
        // like other numbers out of range.
        if (number < 100000000)
            number = number * 10 + (t[i] - '0');
        ++i;
    }
    // Zero is not taken as a character, so "&0;" stays as written.
    if (i > digits && number != 0 && i < t.size() && t[i] == ';') {
        long long v = neg ? -number : number;
        t.erase(0, i + 1);
        // The low byte is the answer for single-byte texts, and in UTF-8 for negative numbers,
        // surrogates and values above 0x10FFFF. For instance, "&-1;" gives character 255.
        unsigned cp = static_cast<unsigned>(v) & 0xFF;
        if (utf8 && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
            cp = static_cast<unsigned>(v);
        return charBytes(cp, utf8);
    }
    for (const HtmlEntity* e = kTable; e->entity; ++e) {
        std::size_t len = std::strlen(e->entity);
        if (t.compare(0, len, e->entity) == 0) {
            t.erase(0, len);
            return charBytes(e->character, utf8);
        }
    }
    return {};
}

std::string HtmlDecodeEntity(std::string& t)
{
    return HtmlDecodeEntity(t, LocaleIsUtf8());
}

void HtmlDecode(std::string& text, bool utf8)
{
    if (text.find('&') == std::string::npos)
        return;
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t amp = text.find('&', pos);
        if (amp == std::string::npos)
            break;
        out.append(text, pos, amp - pos);
        std::size_t semi = text.find(';', amp + 1);
        // The longest table name has its ";" seven bytes after the "&", so this distance covers
        // the names and numbers of up to eight digits, and a stray "&" in running text is
        // dismissed cheaply.
        if (semi != std::string::npos && semi - amp <= 9) {
            std::string rest = text.substr(amp, semi - amp + 1);
            std::string c = HtmlDecodeEntity(rest, utf8);
            if (!c.empty()) {
                out += c;
                pos = semi + 1 - rest.size();
                continue;
            }
        }
        // Just the "&" is given up, so an entity that starts before the same ";" is still found:
        // "&&lt;" becomes "&<". Decoded output is not read again, so "&amp;lt;" becomes "&lt;".
        out.push_back('&');
        pos = amp + 1;
    }
    out.append(text, pos, std::string::npos);
    text.swap(out);
}

void HtmlDecode(std::string& text)
{
    HtmlDecode(text, LocaleIsUtf8());
}

// The pattern put in accepts any entity, not just that of the replaced character. A match
// therefore still has to be compared with the typed text, which HtmlMatchEquals does. The text
// must be escaped before this call, because escaping afterwards would turn the inserted pattern
// into literal text.
int BuildEntityPattern(std::string& text, bool utf8)
{
    static constexpr std::string_view kAnyEntity = "&+1-6[0-9a-zA-Z];";
    int count = 0;
    unsigned char last = 0;
    for (const HtmlEntity* e = kTable; e->entity; ++e) {
        if (e->character == last)
            continue; // a second entry of the same character
        last = e->character;
        count += replaceAll(text, charBytes(e->character, utf8), kAnyEntity);
    }
    return count;
}

int EncodeHtmlEntities(std::string& text, bool utf8)
{
    int count = 0;
    unsigned char last = 0;
    for (const HtmlEntity* e = kTable; e->entity; ++e) {
        if (e->character == last)
            continue;
        last = e->character;
        count += replaceAll(text, charBytes(e->character, utf8), e->entity);
    }
    return count;
}

// Only `matched` is decoded; `typed` is compared as it stands. The exact comparison comes first,
// and the case-blind one goes byte by byte, so it needs equal lengths.
bool HtmlMatchEquals(std::string_view matched, std::string_view typed, bool caseSensitive, bool utf8)
{
    std::string m(matched);
    HtmlDecode(m, utf8);
    if (m == typed)
        return true;
    if (caseSensitive || m.size() != typed.size())
        return false;
    for (std::size_t i = 0; i < m.size(); ++i)
        if (upperByte(static_cast<unsigned char>(m[i])) != upperByte(static_cast<unsigned char>(typed[i])))
            return false;
    return true;
}

// Rewrites the item itself: a converted item ends with m_bRegExpr set and pattern text in
// m_strSearch. Preparing it again would take that text for a pattern the user typed, so each
// preparation has to start from the typed texts.
bool PrepareSearchItem(CSearchItem& item, PrepareContext& ctx)
{
    // Stands in when the caller gave no state; the parse error text is then lost on return.
    PatternState localState;
    PatternState& st = ctx.state ? *ctx.state : localState;
    const bool utf8 = resolveUtf8(ctx.utf8);
    const std::string marker = BinaryModeMarker();

    // Cleared first so that an item prepared earlier does not keep a special operation its present
    // text no longer asks for.
    item.m_bAppend = 0;
    item.m_bPrepend = 0;
    item.m_nReformatColumns = 0;

    if (item.m_strSearch == marker) {
        item.m_strSearch = item.m_strBinarySearch;
        const std::string appendBlock = engineText(
            3000, "This search string will not be used\r\nThe replace block will be appended to the file.");
        const std::string prependBlock = engineText(
            3001,
            "This search string will not be used\r\nThe replace block will be added at the top of the file.");
        // The two operations are recognised by comparing the whole text with the engine's own
        // wording, line break included. An edited block is therefore an ordinary search text.
        if (item.m_strSearch == appendBlock) {
            item.m_bAppend = 1;
            item.m_bRegExpr = 0;
        } else if (item.m_strSearch == prependBlock) {
            item.m_bPrepend = 1;
            item.m_bRegExpr = 0;
        } else if (findNoCase(item.m_strSearch, "%%QVFORMAT%%=", 0) == 0) {
            item.m_nReformatColumns = std::atoi(item.m_strSearch.c_str() + 13);
        } else {
            if (ctx.setHitBox)
                ctx.setHitBox(1);
            // Escape codes are decoded for literals. A pattern keeps them, as decoding could turn
            // an escaped special into an active one.
            if (!item.m_bRegExpr)
                DecodeEscapes(item.m_strSearch);
        }
    } else if (ctx.setHitBox) {
        ctx.setHitBox(0);
    }

    // Tested apart from the search text, so either side can be in binary mode without the other.
    if (item.m_strReplace == marker) {
        item.m_strReplace = item.m_strBinaryReplace;
        if (!item.m_bRegExpr)
            DecodeEscapes(item.m_strReplace);
    }

    // Expansion comes before the white-space and HTML conversions below, so blanks or table
    // characters from a variable's value are converted like typed ones.
    if (item.m_bRegExpr) {
        const std::string_view searchEsc = kPatternSpecials;
        const std::string_view replaceEsc = kReplacementSpecials;
        ExpandEnvVars(item.m_strSearch, &searchEsc);
        ExpandEnvVars(item.m_strReplace, &replaceEsc);
        item.m_bIgnoreWhitespace = 0;
        item.m_bHtmlMode = 0;
    } else {
        ExpandEnvVars(item.m_strSearch, nullptr);
        ExpandEnvVars(item.m_strReplace, nullptr);
        if (item.m_bIgnoreWhitespace) {
            // With no white space in the text the item remains a literal, and its replacement must
            // then stay unescaped. White-space mode takes precedence when HTML mode is set too.
            if (BuildWhitespacePattern(item.m_strSearch, item.m_strWhitespaceChars) > 0) {
                EscapeChars(item.m_strReplace, kReplacementSpecials);
                item.m_bRegExpr = 1;
            }
        } else if (item.m_bHtmlMode) {
            // Kept because the search text may become a pattern below, and a match can be checked
            // just against what was typed.
            item.m_strTypedSearch = item.m_strSearch;
            // The typed text is escaped only when it becomes a pattern: a text without table characters
            // stays the literal the user typed.
            std::string pattern = item.m_strSearch;
            EscapeChars(pattern, kPatternSpecials);
            const int converted = BuildEntityPattern(pattern, utf8);
            // Runs even if the search text needs no conversion. It must precede the escaping of
            // the replacement, since "<" and ">" are replacement specials: escaped first, "<"
            // would end up as "\&lt;".
            EncodeHtmlEntities(item.m_strReplace, utf8);
            if (converted > 0) {
                item.m_strSearch = pattern;
                EscapeChars(item.m_strReplace, kReplacementSpecials);
                item.m_bRegExpr = 1;
            }
        }
        if (!item.m_bRegExpr) {
            item.m_pPattern.reset();
            return true;
        }
    }

    // The old pattern goes before the compile, so a failure leaves the item without one instead of
    // with a pattern for other text.
    item.m_pPattern.reset();
    auto* p = new CSearchPattern(&item.m_strSearch, &item.m_strReplace, false, st);
    // The constructor reports failure through the state. The new object has no owner yet at this
    // point, so it is deleted here.
    if (!st.PatternParseError.empty()) {
        delete p;
        if (!ctx.quietMode) {
            std::string msg = "Error parsing: " + st.PatternParseError;
            // The limit counts the "Error parsing: " prefix as well.
            if (msg.size() > 80)
                msg.resize(80);
            showEngineMessage(msg);
        }
        if (ctx.clearFileListCache)
            ctx.clearFileListCache();
        return false;
    }
    item.m_pPattern = AdoptPattern(p);
    return true;
}

} // namespace searchtool
