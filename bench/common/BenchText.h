#pragma once
// What the search benchmarks make their trees from: a fixed-seed xorshift, so that every run makes the same
// text and two runs can be compared, and the words of ordinary prose.
//
//   bench::XorShift next(0x9E3779B97F4A7C15ull);
//   text += bench::kProseWords[next() % std::size(bench::kProseWords)];
#include <cstdint>

namespace bench {

class XorShift
{
public:
    explicit XorShift(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t operator()()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }

private:
    std::uint64_t m_state;
};

inline const char* const kProseWords[] = {
    "the",   "search",  "and",     "replace", "function", "return", "value",  "folder", "file", "Index",
    "of",    "options", "pattern", "line",    "text",     "a",      "to",     "in",     "is",   "with",
    "block", "Result",  "count",   "item",    "match",    "window", "report", "data"};

} // namespace bench
