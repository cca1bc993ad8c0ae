#include "platform/dao/JetText.h"

#include <cstdint>
#include <vector>

namespace dao {

namespace {

// Decodes one code point at s[i], advancing i. A byte that does not start a valid sequence
// becomes a code point of its own outside the Unicode range, so it compares only with itself.
char32_t decode(std::string_view s, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    }
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return 0x110000 + b0;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0x110000 + b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<size_t>(len);
    return cp;
}

char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131)
            return 'i';
        if (c == 0x178)
            return 0xFF;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c + 1 : c;
        if (c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

std::string_view trimTrailingBlanks(std::string_view s)
{
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return s.substr(0, n);
}

std::vector<char32_t> foldedCodePoints(std::string_view s)
{
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();)
        out.push_back(fold(decode(s, i)));
    return out;
}

// One element of a Like pattern; every kind but Star matches exactly one character.
struct Element
{
    enum Kind { Star, Any, Digit, Literal, Set } kind = Literal;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool matches(char32_t c) const
    {
        switch (kind) {
        case Any:
            return true;
        case Digit:
            return c >= '0' && c <= '9';
        case Literal:
            return c == ch;
        case Set: {
            bool in = false;
            for (const auto& r : ranges)
                in = in || (c >= r.first && c <= r.second);
            return in != negated;
        }
        case Star:
            break;
        }
        return false;
    }
};

std::vector<Element> compilePattern(const std::vector<char32_t>& p)
{
    std::vector<Element> out;
    for (size_t i = 0; i < p.size(); ++i) {
        Element e;
        const char32_t c = p[i];
        if (c == '*') {
            if (!out.empty() && out.back().kind == Element::Star)
                continue;
            e.kind = Element::Star;
        } else if (c == '?') {
            e.kind = Element::Any;
        } else if (c == '#') {
            e.kind = Element::Digit;
        } else if (c == '[') {
            size_t close = i + 1;
            if (close < p.size() && p[close] == '!')
                ++close;
            if (close < p.size())
                ++close; // a ']' right after '[' or '[!' belongs to the set
            while (close < p.size() && p[close] != ']')
                ++close;
            if (close >= p.size()) {
                e.ch = c; // unclosed: a literal '['
            } else {
                e.kind = Element::Set;
                size_t j = i + 1;
                if (p[j] == '!') {
                    e.negated = true;
                    ++j;
                }
                while (j < close) {
                    if (j + 2 < close && p[j + 1] == '-') {
                        char32_t lo = p[j], hi = p[j + 2];
                        if (lo > hi)
                            std::swap(lo, hi);
                        e.ranges.emplace_back(lo, hi);
                        j += 3;
                    } else {
                        e.ranges.emplace_back(p[j], p[j]);
                        ++j;
                    }
                }
                i = close;
            }
        } else {
            e.ch = c;
        }
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace

int jetTextCompare(std::string_view a, std::string_view b)
{
    a = trimTrailingBlanks(a);
    b = trimTrailingBlanks(b);
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Most text is ASCII (URLs above all): compared byte by byte without decoding.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if ((ca | cb) < 0x80) {
            if (ca != cb) {
                const unsigned fa = (ca >= 'A' && ca <= 'Z') ? ca + 32u : ca;
                const unsigned fb = (cb >= 'A' && cb <= 'Z') ? cb + 32u : cb;
                if (fa != fb)
                    return fa < fb ? -1 : 1;
            }
            ++i;
            ++j;
            continue;
        }
        const char32_t x = fold(decode(a, i));
        const char32_t y = fold(decode(b, j));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool jetLike(std::string_view text, std::string_view pattern)
{
    const std::vector<char32_t> t = foldedCodePoints(text);
    const std::vector<Element> p = compilePattern(foldedCodePoints(pattern));
    // Wildcard matching with one back-track point: on a mismatch the last star takes one more
    // character. Correct because every other element takes exactly one character.
    size_t ti = 0, pi = 0;
    size_t starP = SIZE_MAX, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi].kind == Element::Star) {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && p[pi].matches(t[ti])) {
            ++pi;
            ++ti;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == Element::Star)
        ++pi;
    return pi == p.size();
}

} // namespace dao
