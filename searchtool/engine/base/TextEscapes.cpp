/*
 * Decodes and adds backslash escapes, finds characters and brackets outside them, reads counted
 * strings and folds case. The folding functions share one pair of tables, filled on first use from
 * the locale then in force, so a later setlocale takes effect only after refreshCaseTables.
 * IsEscaped and the FindUnescaped and FindGroupMatch scans go by the parity of the backslashes
 * just before a character: an odd run escapes it, an even run is made of escaped backslashes and
 * leaves it free.
 */
#include "searchtool/engine/base/TextEscapes.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace searchtool {

namespace {

// The tables are refilled in place, so a pointer from upperTable() stays valid after a refresh and
// sees the new mapping. Nothing locks them: no other thread may be folding during a refill.
struct CaseTables
{
    unsigned char upper[256];
    unsigned char lower[256];
    CaseTables() { fill(); }
    void fill()
    {
        // A multi-byte locale has no single-byte meaning for bytes from 0x80 upward: they are
        // pieces of characters and must stay as they are.
        const bool singleByte = MB_CUR_MAX == 1;
        for (int c = 0; c < 256; ++c) {
            // Each byte starts as its own upper and lower form, and only letters are changed after
            // that.
            unsigned char u = static_cast<unsigned char>(c);
            unsigned char l = static_cast<unsigned char>(c);
            if (c >= 'a' && c <= 'z')
                u = static_cast<unsigned char>(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z')
                l = static_cast<unsigned char>(c - 'A' + 'a');
            else if (c >= 0x80 && singleByte) {
                u = static_cast<unsigned char>(std::toupper(c));
                l = static_cast<unsigned char>(std::tolower(c));
            }
            upper[c] = u;
            lower[c] = l;
        }
    }
};

CaseTables& tables()
{
    static CaseTables t;
    return t;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

unsigned char upperByte(unsigned char c)
{
    return tables().upper[c];
}
unsigned char lowerByte(unsigned char c)
{
    return tables().lower[c];
}
const unsigned char* upperTable()
{
    return tables().upper;
}
void refreshCaseTables()
{
    tables().fill();
}

void UpperCasePattern(std::string& s)
{
    const unsigned char* t = tables().upper;
    // The index goes through unsigned char, because a plain char may be negative from 0x80 upward.
    for (char& c : s)
        c = static_cast<char>(t[static_cast<unsigned char>(c)]);
}

void LowerCaseText(std::string& s)
{
    const unsigned char* t = tables().lower;
    for (char& c : s)
        c = static_cast<char>(t[static_cast<unsigned char>(c)]);
}

bool ReadCountedString(std::string& out, std::istream& in)
{
    unsigned char len[2];
    if (!in.read(reinterpret_cast<char*>(len), 2))
        return false;
    // The low byte comes first: bytes 5 and 1 give 5 + 256 = 261.
    const std::size_t n = len[0] | (std::size_t(len[1]) << 8);
    if (n == 0)
        return true;
    std::string text(n, '\0');
    in.read(text.data(), static_cast<std::streamsize>(n));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    // A short read keeps what did arrive, and the caller gets that part along with false.
    text.resize(got);
    out = std::move(text);
    return got == n;
}

bool ReadCountedString(std::string& out, const char* data, std::size_t size, std::size_t& pos)
{
    // Testing pos > size first keeps the unsigned subtraction from wrapping round.
    if (pos > size || size - pos < 2)
        return false;
    const std::size_t n =
        static_cast<unsigned char>(data[pos]) | (std::size_t(static_cast<unsigned char>(data[pos + 1])) << 8);
    pos += 2;
    if (n == 0)
        return true;
    const std::size_t avail = size - pos;
    // With size 10, pos 2 and a stored length of 20, pos moves to 4, six bytes are left and taken,
    // pos ends at 10 and the result is false.
    const std::size_t take = n < avail ? n : avail;
    out.assign(data + pos, take);
    pos += take;
    return take == n;
}

// The caller must pass the position of a backslash; it is not checked here. The return value
// counts that backslash too, so adding it to `pos` gives the next character to read.
std::size_t DecodeOneEscape(std::string_view s, std::size_t pos, std::string& out)
{
    if (pos + 1 >= s.size())
        return 1; // a trailing backslash stands for nothing
    const char c = s[pos + 1];
    switch (c) {
    case 'a':
        out += '\a';
        return 2;
    case 'b':
        out += '\b';
        return 2;
    case 'f':
        out += '\f';
        return 2;
    case 'n':
        out += '\n';
        return 2;
    case 'r':
        out += '\r';
        return 2;
    case 't':
        out += '\t';
        return 2;
    case 'v':
        out += '\v';
        return 2;
    default:
        break;
    }
    if (isDigit(c)) {
        // strtol with base 0 over a copy of at most four characters, as the number is written.
        char buf[5] = {0, 0, 0, 0, 0};
        // The fifth byte of buf stays 0, so strtol has an end even when four characters are
        // copied.
        const std::size_t avail = s.size() - (pos + 1);
        const std::size_t take = avail < 4 ? avail : 4;
        std::memcpy(buf, s.data() + pos + 1, take);
        char* end = nullptr;
        // Base 0 lets the prefix choose: "65" is decimal, "0101" octal, "0x41" hexadecimal. In
        // "\08" octal reading stops at the 8, so the result is a NUL byte and the 8 stays as text.
        const long v = std::strtol(buf, &end, 0);
        std::size_t used = static_cast<std::size_t>(end - buf);
        if (used == 0)
            used = 1;
        // Only the low eight bits are kept: "\300" gives 300 - 256 = 44, a comma.
        out += static_cast<char>(static_cast<unsigned char>(v & 0xff));
        return 1 + used;
    }
    out += c; // ? ' " \ and every other character stand for themselves
    return 2;
}

void DecodeEscapes(std::string& s)
{
    if (s.find('\\') == std::string::npos)
        return;
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t bs = s.find('\\', i);
        if (bs == std::string::npos) {
            out.append(s, i, std::string::npos);
            break;
        }
        out.append(s, i, bs - i);
        // Decoded bytes go to `out` and are not scanned again, so two backslashes and an "n"
        // become one backslash and an "n", not a line feed.
        i = bs + DecodeOneEscape(s, bs, out);
    }
    s = std::move(out);
}

std::int64_t FindChar(std::string_view s, char c)
{
    const std::size_t p = s.find(c);
    return p == std::string_view::npos ? -1 : static_cast<std::int64_t>(p);
}

bool IsEscaped(std::string_view s, std::size_t index)
{
    // An index equal to the size is allowed and asks whether a character appended there would be
    // escaped.
    if (index == 0 || index > s.size())
        return false;
    std::size_t n = 0;
    for (std::size_t i = index; i > 0 && s[i - 1] == '\\'; --i)
        ++n;
    return (n & 1) != 0;
}

std::int64_t FindUnescapedAny(std::string_view s, std::string_view set)
{
    bool member[256] = {};
    for (char c : set)
        member[static_cast<unsigned char>(c)] = true;
    std::size_t run = 0; // consecutive backslashes just before i
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (member[static_cast<unsigned char>(c)] && (run & 1) == 0)
            return static_cast<std::int64_t>(i);
        // The run is updated after the test, so a backslash that is itself in the set is judged by
        // the ones before it.
        run = c == '\\' ? run + 1 : 0;
    }
    return -1;
}

std::int64_t FindUnescaped(std::string_view s, char c)
{
    return FindUnescapedAny(s, std::string_view(&c, 1));
}

// In "a(b\)c)d" the escaped bracket at 4 is passed over, so start is 1 and end is 7. `open` and
// `close` must differ: `open` is tested first, so an equal pair would never close.
void FindGroupMatch(std::string_view s, char open, char close, std::int64_t& start, std::int64_t& end)
{
    start = -1;
    end = -1;
    std::size_t run = 0;
    std::int64_t depth = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Escaping is read from the run before this character is added to it.
        const bool escaped = (run & 1) != 0;
        run = c == '\\' ? run + 1 : 0;
        if (escaped)
            continue;
        if (c == open) {
            if (start < 0)
                start = static_cast<std::int64_t>(i);
            ++depth;
        } else if (c == close && start >= 0) {
            if (--depth == 0) {
                end = static_cast<std::int64_t>(i) + 1;
                return;
            }
        }
    }
    // The scan ended with no closing bracket, so a start that was found is withdrawn and both
    // results are -1.
    start = -1;
}

std::int64_t FindGroupEnd(std::string_view s)
{
    if (s.size() < 2)
        return -1;
    char open = 0, close = 0;
    // The second character counts so that one may stand before the group: "^(ab)c" gives 5. Round
    // brackets are tried first, so "[(a)]" is measured by its "(" and gives 4.
    if (s[0] == '(' || s[1] == '(') {
        open = '(';
        close = ')';
    } else if (s[0] == '[' || s[1] == '[') {
        open = '[';
        close = ']';
    } else {
        return 0;
    }
    std::int64_t start, end;
    FindGroupMatch(s, open, close, start, end);
    return end;
}

// `upper` must already be upper-cased by the same tables; only `bytes` is folded here.
bool EqualsUpperCased(std::string_view upper, const char* bytes, std::size_t length)
{
    if (upper.size() != length)
        return false;
    const unsigned char* t = upperTable();
    for (std::size_t i = 0; i < length; ++i)
        if (t[static_cast<unsigned char>(bytes[i])] != static_cast<unsigned char>(upper[i]))
            return false;
    return true;
}

int EscapeChar(std::string& s, char c, bool countOnly)
{
    if (!countOnly) {
        int n = 0;
        std::string out;
        out.reserve(s.size());
        for (char x : s) {
            // Every c gets a backslash, even one that already has one before it.
            if (x == c) {
                out += '\\';
                ++n;
            }
            out += x;
        }
        s = std::move(out);
        return n;
    }
    static constexpr std::string_view kEscapeStarts = "\\0abtnvfr\"'?";
    int n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != c)
            continue;
        if (i + 1 < s.size() && kEscapeStarts.find(s[i + 1]) != std::string_view::npos) {
            if (s[i + 1] == c)
                ++i;
            continue;
        }
        ++n;
    }
    return n;
}

int EscapeChars(std::string& s, std::string_view set)
{
    int total = 0;
    // Each pass works on the result of the one before. A backslash in the set must come first, or
    // it also doubles the backslashes just put in for the other characters.
    for (char c : set)
        total += EscapeChar(s, c, false);
    return total;
}

void ReplaceAllNoCase(std::string& s, std::string_view find, std::string_view replacement)
{
    if (find.empty() || s.size() < find.size())
        return;
    // The search runs on upper-cased copies. Folding maps byte to byte, so positions found there
    // hold for `s` too, from which the kept text is taken.
    std::string us(s);
    std::string uf(find);
    UpperCasePattern(us);
    UpperCasePattern(uf);
    std::string out;
    std::size_t i = 0;
    bool any = false;
    while (true) {
        const std::size_t p = us.find(uf, i);
        if (p == std::string::npos)
            break;
        any = true;
        out.append(s, i, p - i);
        out.append(replacement);
        // The search goes on behind the match in the original text, so a replacement that contains
        // `find` is not replaced again.
        i = p + uf.size();
    }
    if (!any)
        return;
    out.append(s, i, std::string::npos);
    s = std::move(out);
}

} // namespace searchtool
