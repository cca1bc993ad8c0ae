// libFuzzer target for the pattern engine: compiles a pattern and a replacement from the input,
// walks a text with it as the buffer search does, builds every replacement, checks that hits stay
// inside the text, and that the search shortcuts give the plain algorithm's results. The same
// bytes are also tried as a file mask.
//
// Input: one flag byte (bit 0 case-blind, bit 1 Unix syntax, bits 2-4 pick Max Reg Expr, bit 5
// wildcard syntax), then pattern, replacement and text separated by 0x00 0x00.
#include "searchtool/engine/pattern/MaskPattern.h"
#include "searchtool/engine/pattern/SearchPattern.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace searchtool;

namespace {

struct Hit
{
    std::int64_t start, end, lines;
    std::string text, rep;
    bool operator==(const Hit&) const = default;
};

std::vector<Hit> walk(CSearchPattern& p, std::string_view text)
{
    std::vector<Hit> hits;
    std::int64_t w = 0, lastLf = -1, lines = 0;
    const std::int64_t n = static_cast<std::int64_t>(text.size());
    while (w < n) {
        const std::int64_t end = p.FindNext(text.data() + w, n - w, true, w, &lastLf, &lines);
        if (end < 0)
            break;
        if (p.matchStart() < 0 || end < p.matchStart() || end > n - w || end <= 0)
            std::abort();
        Hit h{w + p.matchStart(), w + end, lines, {}, {}};
        p.GetMatchedText(h.text);
        if (static_cast<std::int64_t>(h.text.size()) != end - p.matchStart())
            std::abort();
        p.BuildReplacement(h.rep);
        hits.push_back(std::move(h));
        w += end;
    }
    return hits;
}

std::string_view take(std::string_view& rest)
{
    const std::size_t sep = rest.find(std::string_view("\0\0", 2));
    std::string_view part = rest.substr(0, sep);
    rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 2);
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string pattern(take(rest));
    const std::string replace(take(rest));
    const std::string_view text = rest;

    PatternState st;
    st.caseSensitive = (flags & 1) == 0;
    st.unixRegExp = (flags & 2) != 0;
    static const int limits[] = {1, 2, 3, 5, 8, 50, 300, 32767};
    st.maxRegExpr = limits[(flags >> 2) & 7];

    CSearchPattern fast(&pattern, &replace, (flags & 0x20) != 0, st);
    const std::vector<Hit> got = walk(fast, text);
    fast.ResetCounters(true);
    if (text.size() <= 4096) {
        CSearchPattern::setShortcutsForTesting(false);
        CSearchPattern plain(&pattern, &replace, (flags & 0x20) != 0, st);
        const std::vector<Hit> expected = walk(plain, text);
        CSearchPattern::setShortcutsForTesting(true);
        if (!(got == expected))
            std::abort();
    }
    (void)fast.MaxMatchLength();
    (void)fast.LongestMatch();

    CMaskPattern mask(pattern, true);
    (void)mask.Match(text, "/");
    return 0;
}
