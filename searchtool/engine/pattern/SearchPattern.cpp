/*
 * Searches a buffer for a compiled chain of literals, groups and byte sets, and builds the
 * replacement for the hit. Construction compiles the texts, and prepare() derives byte tables,
 * length sums and a placing order, the plan. A search slides a window over the text: an attempt
 * places the elements in plan order, checkMatch() demands that they adjoin, and advance() picks
 * the next window from the states of the failed attempt. Simple chain shapes take shorter routes
 * meant to find the same hits. Element states and the text pointer outlive the search, because
 * GetMatchedText() and BuildReplacement() read them.
 */
#include "searchtool/engine/pattern/SearchPattern.h"

#include "searchtool/engine/base/TextEscapes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <queue>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace searchtool {

namespace {

// Means "no limit from the element placed last". attempt() passes it for the first element of the
// plan and after an element that matched nothing; matchHere() then falls back on the window and
// the placed neighbours.
constexpr std::int64_t kNoBound = -1;

// Cleared only by tests that compare the fast paths with the plain algorithm.
bool g_shortcuts = true;

// Sum capped at a quarter of the 64-bit range. Two operands that are already capped add up to at
// most half the range, so a + b itself cannot overflow, and a saturated sum can go into the next
// addition, as the prefix sums in prepare() do.
std::int64_t satAdd(std::int64_t a, std::int64_t b)
{
    const std::int64_t lim = std::numeric_limits<std::int64_t>::max() / 4;
    const std::int64_t r = a + b;
    return r > lim ? lim : r;
}

// Product of non-negative counts and lengths with the same cap as satAdd(). The limit is tested by
// division before multiplying, and a zero factor skips the division. 32767 repetitions of a 3-byte
// literal give 98301, far below the cap.
std::int64_t satMul(std::int64_t a, std::int64_t b)
{
    const std::int64_t lim = std::numeric_limits<std::int64_t>::max() / 4;
    if (a != 0 && b > lim / a)
        return lim;
    return a * b;
}

// True when `c` is the only byte that folds to itself, so an exact search finds every folded match.
bool foldsAlone(unsigned char c)
{
    // The argument is a byte of a literal that is already folded. 'A' fails, because 'a' folds to
    // it as well. A literal whose bytes all pass can be compared byte for byte even when the
    // pattern ignores case.
    const unsigned char* up = upperTable();
    for (int x = 0; x < 256; ++x)
        if (x != c && up[x] == c)
            return false;
    return up[c] == c;
}

#if defined(__x86_64__) || defined(__i386__)
bool haveAvx2()
{
    // The processor is asked once; later calls read the stored answer, so the check is cheap
    // enough to sit in front of each scan.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// countLf() 32 bytes at a time, without a branch per block; `b` moves to where it stopped.
__attribute__((target("avx2,popcnt"))) std::int64_t countLfAvx2(const unsigned char*& b,
                                                                const unsigned char* e)
{
    std::int64_t n = 0;
    const __m256i lf = _mm256_set1_epi8('\n');
    // Each LF sets one bit of the 32-bit mask, so the popcount is the number of LFs in the block.
    // Up to 31 bytes remain when the loop stops; countLf() finishes them from the moved `b`.
    for (; e - b >= 32; b += 32)
        n += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), lf))));
    return n;
}
#endif

// Number of LF bytes in [b, e), and in `last` the last of them; the line counter's inner loop.
std::int64_t countLf(const unsigned char* b, const unsigned char* e, const unsigned char*& last)
{
    std::int64_t n = 0;
    last = nullptr;
#if defined(__x86_64__) || defined(__i386__)
    // Kept because `b` moves while counting, whereas the search for the last LF has to run
    // backwards over the whole range. That search is made only when n > 0, so `last` stays null
    // for a range without a line break.
    const unsigned char* const start = b;
    if (haveAvx2()) {
        n = countLfAvx2(b, e);
        for (; b < e; ++b)
            n += *b == '\n';
        if (n > 0)
            last =
                static_cast<const unsigned char*>(memrchr(start, '\n', static_cast<std::size_t>(e - start)));
        return n;
    }
#else
    const unsigned char* const start = b;
#endif
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (e - b >= 16) {
        // Up to 255 blocks of 16 bytes are summed in byte lanes, then folded into n.
        __m128i acc = zero;
        int blocks = 0;
        // A match is 0xFF in its lane, and subtracting it adds 1. After 255 blocks a lane can hold
        // 255, and one more would wrap it to 0, so the lanes are emptied into n before that.
        while (e - b >= 16 && blocks < 255) {
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), lf));
            b += 16;
            ++blocks;
        }
        // Adds the 16 lanes into two sums of 8 lanes each, at most 8 * 255 = 2040 apiece, one in
        // each half of the register. That is why two values are extracted and added.
        const __m128i sums = _mm_sad_epu8(acc, zero);
        n += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; b < e; ++b)
        n += *b == '\n';
    if (n > 0)
        last = static_cast<const unsigned char*>(memrchr(start, '\n', static_cast<std::size_t>(e - start)));
    return n;
}

// How a probe byte of a literal is compared in the block filter: the text byte ORed with `mask`
// must equal `want`. False when the byte's case class is wider than an ASCII letter pair.
bool probeFor(unsigned char p, bool caseSensitive, unsigned char& want, unsigned char& mask)
{
    // With exact comparison every byte can be probed as it is: a zero mask leaves the text byte
    // unchanged. So a literal that needs no folding always gets the block filter in rawSearch().
    if (caseSensitive) {
        want = p;
        mask = 0;
        return true;
    }
    const unsigned char* up = upperTable();
    int members = 0;
    bool asciiPair = true;
    // Here `p` is a folded byte, and the loop collects all bytes that fold to it. One member that
    // is `p` itself needs no mask. Otherwise only the upper and lower form of one ASCII letter
    // will do, since a single OR can merge those two and nothing more.
    for (int x = 0; x < 256; ++x)
        if (up[x] == p) {
            ++members;
            if (x != p && x != (p | 0x20))
                asciiPair = false;
        }
    if (members == 1 && up[p] == p) {
        want = p;
        mask = 0;
        return true;
    }
    // For 'K' (0x4B) this gives want 0x6B and mask 0x20: 'K' and 'k' both become 0x6B after the
    // OR, and no other byte does. A letter with a third byte in its class has cleared asciiPair
    // and is refused.
    if (asciiPair && p >= 'A' && p <= 'Z') {
        want = static_cast<unsigned char>(p | 0x20);
        mask = 0x20;
        return true;
    }
    return false;
}

// A rough rank of how common a byte is in text and source files (higher: more common), so the
// block filter probes a literal's rarest bytes and verifies fewer candidates.
int byteCommonness(unsigned char c)
{
    static const char* const order = " etaoinsrhldcumfpgwybvkxjqz"; // most common first
    // The test for zero is needed because strchr() would find the string's terminator for it. A
    // space ranks 200, 'e' 199 and 'z' 174, so all lower-case letters rank above upper-case ones
    // at 120, and control or high bytes end up at 10.
    if (const char* p = c ? std::strchr(order, c) : nullptr)
        return 200 - static_cast<int>(p - order);
    if (c >= 'A' && c <= 'Z')
        return 120;
    if (c >= '0' && c <= '9')
        return 110;
    if (c == '\n' || c == '.' || c == ',' || c == ';' || c == '(' || c == ')' || c == '"' || c == '=')
        return 105;
    if (c >= 0x21 && c < 0x7f)
        return 90;
    if (c == '\t' || c == '\r')
        return 80;
    return 10;
}

#if defined(__x86_64__) || defined(__i386__)
#define PATFAST_X86 1

// The first candidate start in [pos, count) whose two probe bytes fit, or `count`; 32 at a time.
__attribute__((target("avx2"))) std::size_t probeAvx2(const unsigned char* hay, std::size_t pos,
                                                      std::size_t count, std::size_t of, std::size_t ol,
                                                      unsigned char wf, unsigned char mf, unsigned char wl,
                                                      unsigned char ml)
{
    const __m256i vf = _mm256_set1_epi8(static_cast<char>(wf)), vl = _mm256_set1_epi8(static_cast<char>(wl));
    const __m256i mfv = _mm256_set1_epi8(static_cast<char>(mf)),
                  mlv = _mm256_set1_epi8(static_cast<char>(ml));
    // `count` is the number of starts at which the whole literal fits. The farthest byte read is
    // pos + 31 + ol, with ol below the literal's length, so a load stays inside the haystack.
    // Starts left over after the last full block are tested one by one below.
    for (; pos + 32 <= count; pos += 32) {
        const __m256i x =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + pos + of)), mfv);
        const __m256i y =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + pos + ol)), mlv);
        const unsigned bits = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x, vf), _mm256_cmpeq_epi8(y, vl))));
        // The lowest set bit is the leftmost start. Only two bytes have been compared, so the
        // caller must verify the full literal and, if that fails, call again from the next
        // position.
        if (bits)
            return pos + static_cast<std::size_t>(__builtin_ctz(bits));
    }
    for (; pos < count; ++pos)
        if ((hay[pos + of] | mf) == wf && (hay[pos + ol] | ml) == wl)
            return pos;
    return count;
}
// Window starts from `pos` on, 33 - need per load of 32 bytes: true with `pos` at the first start
// of `need` bytes inside the ranges; false with `pos` at the first start not yet tried.
__attribute__((target("avx2"))) bool runScanAvx2(const unsigned char* t, std::size_t& pos, std::size_t count,
                                                 int need, int ranges, const std::uint8_t* lo,
                                                 const std::uint8_t* span)
{
    __m256i vlo[4], vspan[4];
    for (int r = 0; r < ranges; ++r) {
        vlo[r] = _mm256_set1_epi8(static_cast<char>(lo[r]));
        vspan[r] = _mm256_set1_epi8(static_cast<char>(span[r]));
    }
    // A window of `need` bytes fits the 32-byte load only at its first 33 - need starts. With need
    // = 3 the mask keeps starts 0 to 29 and the step is 30, so start 30 is the first of the next
    // load and none is skipped. The shift requires need to be from 1 to 32.
    const std::size_t step = static_cast<std::size_t>(33 - need);
    const std::uint32_t startsMask = 0xffffffffu >> (need - 1); // starts whose window fits the load
    for (; pos + 32 <= count; pos += step) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + pos));
        __m256i in = _mm256_setzero_si256();
        for (int r = 0; r < ranges; ++r) {
            const __m256i d = _mm256_sub_epi8(x, vlo[r]); // wraps: inside when d <= span unsigned
            in = _mm256_or_si256(in, _mm256_cmpeq_epi8(_mm256_min_epu8(d, vspan[r]), d));
        }
        const std::uint32_t m = static_cast<std::uint32_t>(_mm256_movemask_epi8(in));
        // Bit s survives if bits s to s + need - 1 of m are all set. With need = 3 and members at
        // offsets 5, 6 and 7, m, m >> 1 and m >> 2 have just bit 5 in common, so the run starts at
        // pos + 5.
        std::uint32_t wins = m & startsMask;
        for (int i = 1; i < need && wins; ++i)
            wins &= m >> i;
        if (wins) {
            pos += static_cast<std::size_t>(__builtin_ctz(wins));
            return true;
        }
    }
    return false;
}
#endif

} // namespace

void CSearchPattern::setShortcutsForTesting(bool on)
{
    // The flag is shared by all patterns of the process, not held per object. When it is off,
    // findCore() uses attempt() for every shape, findLit() keeps no cache, and advance() and
    // matchHere() skip nothing.
    g_shortcuts = on;
}

CSearchPattern::CSearchPattern(std::string_view search, std::string_view replace, PatternState& state)
{
    // Copies are made because init() takes pointers, where null stands for "not given". Through
    // this constructor both texts count as given, even when they are empty.
    const std::string s(search), r(replace);
    init(&s, &r, false, state);
}

CSearchPattern::CSearchPattern(const std::string* search, const std::string* replace, bool wildcard,
                               PatternState& state)
{
    init(search, replace, wildcard, state);
}

void CSearchPattern::init(const std::string* search, const std::string* replace, bool wildcard,
                          PatternState& state)
{
    // Cleared first, so whatever is in it afterwards comes from this compile. The same field is
    // handed to each compile step below, and those store a text only while it is empty, which
    // keeps the first error found.
    state.PatternParseError.clear();
    m_caseSensitive = state.caseSensitive;
    m_maxRegExpr = clampMaxRegExpr(state.maxRegExpr);
    // Without a search text the chain stays empty and findCore() reports no hit. The single empty
    // replacement node makes BuildReplacement() yield an empty text.
    if (!search) {
        m_repl.emplace_back();
        prepare();
        return;
    }
    // Sub-patterns compile from a work list, so nesting costs no stack.
    struct Job
    {
        // A plain pointer without ownership. A child belongs to its parent's m_subs, and moving
        // the unique_ptr into that list leaves the object at its address, so the pointer stays
        // good while the job waits.
        CSearchPattern* target;
        std::string text;
        int depth;
    };
    std::vector<Job> jobs;
    jobs.push_back({this, *search, 0});
    while (!jobs.empty()) {
        // The newest job comes first, so the sub-patterns of the last parent are finished before
        // older ones. The job is moved out before pop_back(), because pushing children below may
        // reallocate the list.
        Job job = std::move(jobs.back());
        jobs.pop_back();
        CSearchPattern& p = *job.target;
        p.m_caseSensitive = state.caseSensitive;
        p.m_maxRegExpr = clampMaxRegExpr(state.maxRegExpr);
        const CompileOptions opt{p.m_caseSensitive, p.m_maxRegExpr};
        // In wildcard mode the text is not split, so no child jobs arise and the root is the only
        // pattern compiled. Neither the Unix conversion nor the "!(" syntax applies there.
        if (wildcard && &p == this) {
            p.m_mainText = job.text;
            CompileWildcardChain(p.m_mainText, opt, p.m_maxRegExpr, p.m_chain);
        } else {
            std::string text = std::move(job.text);
            if (state.unixRegExp)
                ConvertUnixSyntax(text);
            std::vector<SubPatternText> subs;
            p.m_mainText = SplitSubPatterns(text, subs, state.PatternParseError);
            // At the nesting limit the sub-patterns are dropped and the text of the first becomes
            // the parse error, unless an earlier error is already stored. The main text still
            // compiles, so the pattern remains usable without those conditions.
            if (!subs.empty() && job.depth >= kMaxNesting) {
                if (state.PatternParseError.empty())
                    state.PatternParseError = subs.front().text;
                subs.clear();
            }
            for (SubPatternText& sub : subs) {
                std::unique_ptr<CSearchPattern> child(new CSearchPattern());
                // The role has to be set before the child is used: checkSubPatterns() compares it
                // with the outcome of the child's search. The raw pointer is put into the job
                // first and the ownership handed over after that.
                child->m_role = sub.role;
                jobs.push_back({child.get(), std::move(sub.text), job.depth + 1});
                p.m_subs.push_back(std::move(child));
            }
            CompileSearchChain(p.m_mainText, opt, p.m_chain, state.PatternParseError);
        }
        // Only the root gets the replacement text, and only after its chain is compiled, because
        // group references are bound to chain elements. Sub-patterns are searched for presence
        // alone.
        if (&p == this && replace)
            CompileReplacement(*replace, p.m_chain, p.m_repl);
        if (p.m_repl.empty())
            p.m_repl.emplace_back();
        p.prepare();
    }
}

CSearchPattern::~CSearchPattern() = default;

// Turns the compiled chain into the tables the search reads. The steps build on each other: the
// window and the length sums need the alternatives and staticPlanLen, the trees need the fresh
// states, and buildPlan() needs all of that plus m_subs, which init() fills beforehand.
void CSearchPattern::prepare()
{
    const std::size_t k = m_chain.size();
    m_leadingBreak = k > 0 && m_chain.front().lineBreak;
    m_trailingBreak = k > 0 && m_chain.back().lineBreak;
    if (m_leadingBreak) {
        m_chain.front().max = m_maxRegExpr; // a leading break may span blank lines
        m_chain.front().min = 1;
    }
    m_sofForm = false;
    m_rt.assign(k, Runtime{});
    const unsigned char* up = upperTable();
    for (std::size_t i = 0; i < k; ++i) {
        const CPatternNode& node = m_chain[i];
        Runtime& rt = m_rt[i];
        if (node.isSet) {
            // Folding is settled here, so the scan loops can look up the raw text byte. If case is
            // ignored, 'a' and 'A' both take the entry of 'A' in the compiled set.
            for (int c = 0; c < 256; ++c)
                rt.member[c] = node.set[m_caseSensitive ? c : up[c]];
            // Few ranges: the vector search for the next member can test them directly.
            int r = 0;
            // A range starts at a member whose predecessor is not one, and is stored as first byte
            // and distance to the last. [a-z0-9] with exact case gives '0' with span 9 and 'a'
            // with span 25. A fifth range sets r to -1, which leaves rt.ranges at 0 and sends the
            // scans to the member table.
            for (int c = 0; c < 256 && r >= 0; ++c) {
                if (!rt.member[c] || (c > 0 && rt.member[c - 1]))
                    continue;
                int e = c;
                while (e + 1 < 256 && rt.member[e + 1])
                    ++e;
                if (r == 4) {
                    r = -1;
                    break;
                }
                rt.rangeLo[r] = static_cast<std::uint8_t>(c);
                rt.rangeSpan[r] = static_cast<std::uint8_t>(e - c);
                ++r;
            }
            rt.ranges = std::max(r, 0);
            rt.staticPlanLen = node.max;
            continue;
        }
        {
            // The first alternative is stored apart from the others in the node. It goes in first,
            // because the matching loops take the first alternative that fits, so the written
            // order decides between "ab" and "abc".
            Alt first;
            first.text = node.content;
            rt.alts.push_back(std::move(first));
        }
        for (const std::string& a : node.alternatives) {
            Alt alt;
            alt.text = a;
            rt.alts.push_back(std::move(alt));
        }
        // Chooses how each literal will be searched. plainSearch drops when some byte has another
        // byte folding to it; the two probe positions then serve rawSearch(), which turns to
        // Horspool when probeOk is false.
        for (Alt& a : rt.alts) {
            if (!m_caseSensitive)
                for (char c : a.text)
                    if (!foldsAlone(static_cast<unsigned char>(c))) {
                        a.plainSearch = false;
                        break;
                    }
            const std::int64_t len = static_cast<std::int64_t>(a.text.size());
            if (len > 0) {
                const unsigned char* t = reinterpret_cast<const unsigned char*>(a.text.data());
                const bool exact = m_caseSensitive || a.plainSearch;
                // Probe the two rarest bytes that the filter can test (first and last when none).
                int best = -1, second = -1;
                for (std::int64_t i = 0; i < len; ++i) {
                    unsigned char w, m;
                    if (!probeFor(t[i], exact, w, m))
                        continue;
                    // Case-blind literals are folded to upper case; rank them as the text has them.
                    auto rank = [&](unsigned char c) {
                        return byteCommonness(!exact && c >= 'A' && c <= 'Z' ? c | 0x20 : c);
                    };
                    const int r = rank(t[i]);
                    // Keeps the rarest byte in `best` and the next rarest different one in
                    // `second`. For "the box" the ranks are 198, 191, 199, 200, 180, 196 and 177,
                    // so the probes become 'b' at 4 and 'x' at 6.
                    if (best < 0 || r < rank(t[best])) {
                        second = best;
                        best = static_cast<int>(i);
                    } else if (t[i] != t[best] && (second < 0 || r < rank(t[second]))) {
                        second = static_cast<int>(i);
                    }
                }
                // No second distinct byte was found, as in "aaa", so the other end of the literal
                // is probed: positions 0 and 2. For a single byte both probes are position 0. If
                // no byte can be probed at all, the ends are taken and probeOk turns out false
                // below.
                if (second < 0)
                    second = best == 0 ? static_cast<int>(len - 1) : 0;
                if (best < 0) {
                    best = 0;
                    second = static_cast<int>(len - 1);
                }
                a.of = static_cast<std::uint32_t>(std::min(best, second));
                a.ol = static_cast<std::uint32_t>(std::max(best, second));
                a.probeOk = probeFor(t[a.of], exact, a.wf, a.mf) && probeFor(t[a.ol], exact, a.wl, a.ml);
            }
            // maxAltLen is the longest alternative once, staticPlanLen that length times the
            // highest count. The second serves as the element's length while it is not placed.
            // (ab|cde) repeated up to 4 times gives 3 and 12.
            rt.maxAltLen = std::max(rt.maxAltLen, len);
            rt.staticPlanLen = std::max(rt.staticPlanLen, satMul(len, node.max));
        }
    }
    // The window of an attempt: twice the chain's longest match while that is below Max Reg Expr.
    std::int64_t ml = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const std::int64_t one = elementLongestMatch(i);
        ml = satAdd(ml, one);
    }
    // A lone "abc" has a longest match of 6 by elementLongestMatch(), so its window is 12 bytes.
    // Once the sum reaches Max Reg Expr it is used as it stands. An attempt may still push the
    // window's end further through m_E.
    m_m2 = ml < m_maxRegExpr ? ml * 2 : ml;
    // Prefix sums of the fewest and most bytes per element, so doomCheck() gets the limits for any
    // stretch of elements by one subtraction. The first element never lies between two others, so
    // a later change of a leading break's min does not make those limits stale.
    m_minSum.assign(k + 1, 0);
    m_maxSum.assign(k + 1, 0);
    for (std::size_t i = 0; i < k; ++i) {
        const CPatternNode& node = m_chain[i];
        std::int64_t lo = node.min, hi = node.max;
        if (!node.isSet) {
            std::int64_t shortest = std::numeric_limits<std::int64_t>::max();
            for (const Alt& a : m_rt[i].alts)
                shortest = std::min<std::int64_t>(shortest, static_cast<std::int64_t>(a.text.size()));
            lo = satMul(node.min, shortest);
            hi = m_rt[i].staticPlanLen;
        }
        m_minSum[i + 1] = satAdd(m_minSum[i], lo);
        m_maxSum[i + 1] = satAdd(m_maxSum[i], hi);
    }
    m_st.assign(k, Elem{});
    m_touched.clear();
    rebuildTrees();
    buildPlan();
}

void CSearchPattern::buildPlan()
{
    // Picks in the order the plan rules give, in O(k log k): literals and fixed counts next to a
    // picked element come from a heap of candidates (smallest chain index first); the other rules
    // take the first unpicked element of their kind, found by pointers that only move forward.
    const int k = static_cast<int>(m_chain.size());
    m_plan.clear();
    m_plan.reserve(static_cast<std::size_t>(k));
    std::vector<char> picked(static_cast<std::size_t>(k), 0), queued(static_cast<std::size_t>(k), 0);
    std::priority_queue<int, std::vector<int>, std::greater<int>> candidates;
    for (int i = 0; i < k; ++i)
        if (m_chain[i].op == 0) {
            candidates.push(i);
            queued[i] = 1;
        }
    // Only neighbours of a picked element with a fixed count join the heap. In "a[0-9]b" the set
    // has min = max = 1, is queued after 'a' and is picked before 'b': plan 0, 1, 2. In "a+[0-9]b"
    // the count is open, so 'b' goes first: plan 0, 2, 1.
    auto offer = [&](int i) {
        if (i < 0 || i >= k || picked[i] || queued[i])
            return;
        if (m_chain[i].min == m_chain[i].max) {
            candidates.push(i);
            queued[i] = 1;
        }
    };
    int nextQ = 0, nextPlus = 0, nextAny = 0;
    for (int round = 0; round < k; ++round) {
        int pick = -1;
        while (!candidates.empty() && pick < 0) {
            const int i = candidates.top();
            candidates.pop();
            if (!picked[i])
                pick = i;
        }
        // Runs only if the heap gave nothing. A pointer stays on the element it yields and moves
        // past it in a later round, when that is marked as picked. The last of the three loops
        // takes whatever is left, so every round ends with a pick.
        while (pick < 0 && nextQ < k) {
            if (!picked[nextQ] && m_chain[nextQ].op == '?')
                pick = nextQ;
            else
                ++nextQ;
        }
        while (pick < 0 && nextPlus < k) {
            if (!picked[nextPlus] && m_chain[nextPlus].op == '+')
                pick = nextPlus;
            else
                ++nextPlus;
        }
        while (pick < 0 && nextAny < k) {
            if (!picked[nextAny])
                pick = nextAny;
            else
                ++nextAny;
        }
        picked[pick] = 1;
        m_plan.push_back(pick);
        offer(pick - 1);
        offer(pick + 1);
    }
    // From here on the shape of the chain is classified for findCore(). A simple head is a
    // non-empty literal that occurs once and is placed first; its next occurrence alone tells
    // whether an attempt can begin, which findCore() and advance() use to skip text.
    m_simpleHead = false;
    if (!m_plan.empty()) {
        const int h = m_plan.front();
        const CPatternNode& e = m_chain[h];
        m_simpleHead = !e.isSet && e.op == 0 && e.alternatives.empty() && !e.content.empty() && e.max == 1;
    }
    m_singleLiteral = m_simpleHead && k == 1 && m_subs.empty() && !m_chain.front().lineBreak;
    m_singleSet = k == 1 && m_subs.empty() && m_chain.front().isSet && !m_chain.front().lineBreak &&
                  m_chain.front().min >= 1;
    // The forward route needs the plan to equal the chain order, no sub-patterns, no line breaks
    // and no empty alternatives. Then each element simply has to start where the one before it
    // ended. The loop clears the flag at the first element that breaks a condition.
    m_forwardChain = m_simpleHead && k >= 2 && m_subs.empty() && m_chain.front().min == 1;
    std::int64_t total = 0;
    for (int i = 0; i < k && m_forwardChain; ++i) {
        const CPatternNode& e = m_chain[i];
        if (m_plan[i] != i || e.lineBreak)
            m_forwardChain = false;
        if (!e.isSet)
            for (const Alt& a : m_rt[i].alts)
                if (a.text.empty())
                    m_forwardChain = false;
        total = satAdd(total, m_rt[i].staticPlanLen);
    }
    // The sums the trees would give must not overflow.
    if (total >= std::numeric_limits<std::int64_t>::max() / 8)
        m_forwardChain = false;
    // The shape "literal, set, literal" with an open count in the middle, where the plan places
    // both ends before the set. The limit on the lengths lets attemptBetween() add them without
    // overflow.
    m_between = false;
    if (m_simpleHead && k == 3 && m_subs.empty() && m_plan[0] == 0 && m_plan[1] == 2 && m_chain[1].isSet &&
        !m_chain[1].lineBreak) {
        const CPatternNode& t = m_chain[2];
        m_between = m_chain[0].min == 1 && !t.isSet && !t.lineBreak && t.op == 0 && t.alternatives.empty() &&
                    !t.content.empty() && t.min == 1 && t.max == 1 &&
                    satAdd(m_rt[1].staticPlanLen, m_rt[2].staticPlanLen) <
                        std::numeric_limits<std::int64_t>::max() / 8;
    }
    // m_restLen[i] becomes the sum of the planned lengths of all elements after i. With lengths 3,
    // 5 and 2 it is 7, 2, 0. The plain additions rely on the bound on `total` checked above.
    m_restLen.assign(static_cast<std::size_t>(k), 0);
    for (int i = k - 1; i > 0 && m_forwardChain; --i)
        m_restLen[i - 1] = m_restLen[i] + m_rt[i].staticPlanLen;
}

// Holds one number per element and answers prefix sums. Small chains keep the bare values, as
// adding up a few numbers is cheap; longer ones use a binary indexed tree, filled in one pass by
// handing each node's sum to its parent. Tree slots count from 1, element indexes from 0.
void CSearchPattern::Fenwick::build(const std::vector<std::int64_t>& v)
{
    const std::size_t n = v.size();
    plain = n <= kPlainUpTo;
    if (plain) {
        t = v;
        return;
    }
    t.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        t[i] += v[i - 1];
        // i & (~i + 1) is the lowest set bit of i. Node 6 covers elements 5 and 6 counted from 1,
        // and its parent is 6 + 2 = 8. By the time a node is passed on, all smaller nodes have
        // already added their share to it.
        const std::size_t j = i + (i & (~i + 1));
        if (j <= n)
            t[j] += t[i];
    }
}

void CSearchPattern::Fenwick::add(int i, std::int64_t d)
{
    if (plain) {
        t[static_cast<std::size_t>(i)] += d;
        return;
    }
    for (std::size_t j = static_cast<std::size_t>(i) + 1; j < t.size(); j += j & (~j + 1))
        t[j] += d;
}

// Sums the first `i` elements, so the element with index i is not included. Callers that want it
// pass i + 1, and passing the chain length gives the total.
std::int64_t CSearchPattern::Fenwick::prefix(int i) const
{
    std::int64_t s = 0;
    if (plain) {
        for (std::size_t j = 0; j < static_cast<std::size_t>(i); ++j)
            s += t[j];
        return s;
    }
    for (std::size_t j = static_cast<std::size_t>(i); j > 0; j -= j & (~j + 1))
        s += t[j];
    return s;
}

// Index of the first element at which the running sum reaches `c`, or the number of elements when
// it never does. With matched flags 0, 1, 0, 1, kth(2) is 3. The values must not be negative,
// which holds for the flags it is used on.
int CSearchPattern::Fenwick::kth(std::int64_t c) const
{
    if (plain) {
        std::int64_t s = 0;
        for (std::size_t j = 0; j < t.size(); ++j) {
            s += t[j];
            if (s >= c)
                return static_cast<int>(j);
        }
        return static_cast<int>(t.size());
    }
    std::size_t pos = 0;
    std::size_t step = 1;
    while (step * 2 < t.size())
        step *= 2;
    // Walks down by powers of two. A block whose sum is still below the remaining `c` is passed
    // over as a whole and its sum taken off, so `pos` ends as the number of elements before the
    // wanted one.
    for (; step > 0; step /= 2)
        if (pos + step < t.size() && t[pos + step] < c) {
            pos += step;
            c -= t[pos];
        }
    return static_cast<int>(pos); // 0-based index of the element
}

// Fills four trees from the states: the planned length of each element, the length and number of
// those not yet tried, and the number of those placed. In m_st a start of -1 means not tried, -2
// matched nothing, and 0 or more placed, with `end` as the last byte.
void CSearchPattern::rebuildTrees()
{
    const std::size_t k = m_chain.size();
    std::vector<std::int64_t> plan(k), unLen(k), unCnt(k), matchedCnt(k);
    for (std::size_t i = 0; i < k; ++i) {
        const int ii = static_cast<int>(i);
        plan[i] = planLen(ii);
        const bool un = m_st[i].start == -1;
        unLen[i] = un ? m_rt[i].staticPlanLen : 0;
        unCnt[i] = un ? 1 : 0;
        matchedCnt[i] = m_st[i].start >= 0 ? 1 : 0;
    }
    m_fPlan.build(plan);
    m_fUnLen.build(unLen);
    m_fUnCnt.build(unCnt);
    m_fMatched.build(matchedCnt);
}

// Changes one state and passes the differences on to the trees, so they agree with m_st after each
// placement. The old planned length must be read before the state is overwritten. An element
// enters m_touched as it leaves the untried state, so resetStates() visits only what was used.
void CSearchPattern::setState(int i, const Elem& e)
{
    const Elem old = m_st[i];
    const std::int64_t oldPlan = planLen(i);
    m_st[i] = e;
    m_fPlan.add(i, planLen(i) - oldPlan);
    const bool wasUn = old.start == -1, isUn = e.start == -1;
    if (wasUn != isUn) {
        m_fUnLen.add(i, isUn ? m_rt[i].staticPlanLen : -m_rt[i].staticPlanLen);
        m_fUnCnt.add(i, isUn ? 1 : -1);
    }
    const bool wasM = old.start >= 0, isM = e.start >= 0;
    if (wasM != isM)
        m_fMatched.add(i, isM ? 1 : -1);
    if (wasUn && !isUn)
        m_touched.push_back(i);
}

void CSearchPattern::resetStates()
{
    // The special attempts write m_st without touching the trees, which therefore still describe
    // an untried chain. Clearing the states is enough then; taking differences back out of the
    // trees would falsify them.
    if (m_statesOffTree) {
        for (int i : m_touched)
            m_st[i] = Elem{};
        m_touched.clear();
        m_statesOffTree = false;
        return;
    }
    // Undoes in the trees what setState() added. Work is limited to the touched elements, so a
    // failed attempt on a long chain costs little if it stopped early.
    for (int i : m_touched)
        if (m_st[i].start != -1) {
            const std::int64_t oldPlan = planLen(i);
            const bool wasM = m_st[i].start >= 0;
            m_st[i] = Elem{};
            m_fPlan.add(i, planLen(i) - oldPlan);
            m_fUnLen.add(i, m_rt[i].staticPlanLen);
            m_fUnCnt.add(i, 1);
            if (wasM)
                m_fMatched.add(i, -1);
        }
    m_touched.clear();
}

// The most bytes element i can match: its repeat count times its longest alternative (a set's count is
// its bytes), plus one more alternative's length for counts below 3, as the plan's window allows.
std::int64_t CSearchPattern::elementLongestMatch(std::size_t i) const
{
    const CPatternNode& node = m_chain[i];
    if (node.isSet)
        return node.max;
    std::int64_t one = 0;
    for (const Alt& a : m_rt[i].alts) {
        const std::int64_t len = static_cast<std::int64_t>(a.text.size());
        // With counts below 3 one more length is added: "abc" once gives 3 + 3 = 6, twice 6 + 3 =
        // 9, and three times just 9.
        one = std::max(one, satAdd(satMul(node.max, len), node.max < 3 ? len : 0));
    }
    return one;
}

// Real length for a placed element, 0 for one that matched nothing, and the longest planned length
// for an untried one. Their sum in m_fPlan therefore shrinks towards the true length as the
// attempt goes on.
std::int64_t CSearchPattern::planLen(int i) const
{
    const Elem& e = m_st[i];
    if (e.start >= 0)
        return e.end - e.start + 1;
    if (e.start == -2)
        return 0;
    return m_rt[i].staticPlanLen;
}

bool CSearchPattern::litAt(const Alt& a, std::int64_t b) const
{
    const std::int64_t len = static_cast<std::int64_t>(a.text.size());
    // m_n may lie beyond m_real: the positions in between are implied line breaks that exist in no
    // buffer. A literal that touches them is read through at() in the last loop, as m_text must
    // not be read from m_real on.
    if (b < 0 || b + len > m_n)
        return false;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(a.text.data());
    if (b + len <= m_real) {
        if (m_caseSensitive)
            return len == 0 || std::memcmp(m_text + b, t, static_cast<std::size_t>(len)) == 0;
        const unsigned char* up = upperTable();
        // Only the text byte is folded, because the literal was folded when the pattern was
        // compiled.
        for (std::int64_t i = 0; i < len; ++i)
            if (up[m_text[b + i]] != t[i])
                return false;
        return true;
    }
    const unsigned char* up = upperTable();
    for (std::int64_t i = 0; i < len; ++i) {
        const unsigned char c = at(b + i);
        if ((m_caseSensitive ? c : up[c]) != t[i])
            return false;
    }
    return true;
}

// Finds the first start at or after `from` whose occurrence ends by `to`, or -1. An empty literal
// is found at `from` itself. Occurrences inside the buffer are looked for first; those that reach
// the implied line breaks begin later, so the result is still the leftmost.
std::int64_t CSearchPattern::rawSearch(Alt& a, std::int64_t from, std::int64_t to) const
{
    const std::int64_t len = static_cast<std::int64_t>(a.text.size());
    if (from < 0)
        from = 0;
    if (len == 0)
        return from <= to ? from : -1;
    // Occurrences that lie wholly in the real bytes.
    const std::int64_t realTo = std::min(to, m_real);
    if (realTo - from >= len) {
        const unsigned char* hay = m_text + from;
        const std::size_t hayLen = static_cast<std::size_t>(realTo - from);
        const unsigned char* pat = reinterpret_cast<const unsigned char*>(a.text.data());
        const unsigned char* up = upperTable();
        auto verify = [&](std::size_t pos) {
            if (m_caseSensitive)
                return std::memcmp(hay + pos, pat, static_cast<std::size_t>(len)) == 0;
            for (std::int64_t i = 0; i < len; ++i)
                if (up[hay[pos + static_cast<std::size_t>(i)]] != pat[i])
                    return false;
            return true;
        };
        if (a.probeOk) {
            const unsigned char wf = a.wf, mf = a.mf, wl = a.wl, ml = a.ml;
            const std::size_t of = a.of, ol = a.ol;
            // Candidates whose two probe bytes fit, 16 or 32 at a time, then a full compare.
            const std::size_t last = static_cast<std::size_t>(len) - 1;
            // A literal of 3 bytes in 10 bytes of text has 8 possible starts. The probe loops are
            // bounded by this count and not by hayLen, so adding a probe offset cannot lead past
            // the end.
            const std::size_t count = hayLen - last; // candidate starts
            std::size_t pos = 0;
#if defined(PATFAST_X86)
            if (haveAvx2()) {
                while ((pos = probeAvx2(hay, pos, count, of, ol, wf, mf, wl, ml)) < count) {
                    if (verify(pos))
                        return from + static_cast<std::int64_t>(pos);
                    ++pos;
                }
                // The AVX2 search has tried every start, so the two loops that follow have nothing
                // left to do and the code goes on to the implied line breaks.
                pos = count;
            }
#endif
#if defined(__SSE2__)
            const __m128i vf = _mm_set1_epi8(static_cast<char>(wf)),
                          vl = _mm_set1_epi8(static_cast<char>(wl));
            const __m128i mfv = _mm_set1_epi8(static_cast<char>(mf)),
                          mlv = _mm_set1_epi8(static_cast<char>(ml));
            for (; pos + 16 <= count; pos += 16) {
                const __m128i x =
                    _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + pos + of)), mfv);
                const __m128i y =
                    _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + pos + ol)), mlv);
                unsigned bits = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, vf), _mm_cmpeq_epi8(y, vl))));
                // Candidates are verified from the lowest bit up, so the first success is the
                // leftmost occurrence in the block. bits & (bits - 1) removes the candidate that
                // has just failed.
                while (bits) {
                    const std::size_t cand = pos + static_cast<std::size_t>(__builtin_ctz(bits));
                    if (verify(cand))
                        return from + static_cast<std::int64_t>(cand);
                    bits &= bits - 1;
                }
            }
#endif
            for (; pos < count; ++pos)
                if ((hay[pos + of] | mf) == wf && (hay[pos + ol] | ml) == wl && verify(pos))
                    return from + static_cast<std::int64_t>(pos);
        } else {
            // Horspool over case-folded bytes.
            if (a.shift.empty()) {
                // Built at the first search and kept in the Alt. For "ABCD" the shifts are 3 for
                // A, 2 for B, 1 for C and 4 for the rest. The last byte is left out, so no shift
                // is 0. Entries are 16 bits wide: longer literals record only their final 65535
                // bytes, and a capped shift is merely shorter than possible.
                const std::uint16_t def = static_cast<std::uint16_t>(std::min<std::int64_t>(len, 65535));
                a.shift.assign(256, def);
                for (std::int64_t i = std::max<std::int64_t>(0, len - 65535); i + 1 < len; ++i)
                    a.shift[pat[i]] = static_cast<std::uint16_t>(len - 1 - i);
            }
            const unsigned char lastByte = pat[len - 1];
            std::size_t pos = 0;
            while (pos + static_cast<std::size_t>(len) <= hayLen) {
                // Folding the text byte fits here because only case-blind literals arrive: with
                // exact case probeFor() accepts every byte, and the block filter is used.
                const unsigned char c = up[hay[pos + static_cast<std::size_t>(len) - 1]];
                if (c == lastByte && verify(pos))
                    return from + static_cast<std::int64_t>(pos);
                pos += a.shift[c];
            }
        }
    }
    // Occurrences that reach into the implied line break at the end of the file.
    if (to > m_real) {
        // The first start whose occurrence passes the real end: with m_real = 10 and a literal of
        // 3 bytes that is 8, covering bytes 8, 9 and the implied 10.
        for (std::int64_t b = std::max(from, m_real - len + 1); b + len <= to; ++b)
            if (litAt(a, b))
                return b;
    }
    return -1;
}

// rawSearch() with a memory of the last answer. The cached position is the first occurrence from
// c.from on, so it also answers a later `from` that has not passed it, whatever the limit. If it
// is 250, a query from 180 with limit 200 gives -1 without scanning, and one with limit 300 gives
// 250.
std::int64_t CSearchPattern::findLit(Alt& a, std::int64_t from, std::int64_t limit, bool toEnd)
{
    const std::int64_t len = static_cast<std::int64_t>(a.text.size());
    if (from + len > limit)
        return -1;
    if (!g_shortcuts)
        return rawSearch(a, from, limit);
    LitCache& c = a.cache;
    if (c.from >= 0 && from >= c.from) {
        if (c.pos >= from)
            return c.pos + len <= limit ? c.pos : -1;
        // A stored "not found" holds only for the range that was searched. If the new limit lies
        // beyond c.to, the text has to be searched again.
        if (c.pos < 0 && limit <= c.to)
            return -1;
    }
    // Search ahead of the limit as well, so later attempts find the answer cached; the look-ahead
    // is no longer than the window itself, so no text is searched over and over.
    const std::int64_t to = toEnd ? m_n : std::min(m_n, limit + std::max<std::int64_t>(limit - from, 4096));
    c.from = from;
    c.to = to;
    c.pos = rawSearch(a, from, to);
    return c.pos >= 0 && c.pos + len <= limit ? c.pos : -1;
}

// Places element x between the placed elements around it, and within the bounds given by
// attempt(). If the next element is already placed and the previous one is not, it works backwards
// from that element; otherwise it searches forward. False means the attempt fails; an element
// allowed to occur zero times is marked -2 instead.
bool CSearchPattern::matchHere(int x, std::int64_t startBound, std::int64_t endBound)
{
    const int k = static_cast<int>(m_chain.size());
    const CPatternNode& node = m_chain[x];
    Runtime& rt = m_rt[x];
    Elem me;

    int before = -1, after = -1;
    // The direct neighbours are tested first because that needs no tree. Otherwise the number of
    // placed elements below x gives the rank of the nearest one, and kth() turns the rank into an
    // index; the next higher rank is the nearest one above.
    if (x > 0 && matched(x - 1)) {
        before = x - 1;
    } else {
        const std::int64_t below = m_fMatched.prefix(x);
        if (below > 0)
            before = m_fMatched.kth(below);
    }
    if (x + 1 < k && matched(x + 1)) {
        after = x + 1;
    } else {
        const std::int64_t upTo = m_fMatched.prefix(x + 1);
        if (upTo < m_fMatched.prefix(k))
            after = m_fMatched.kth(upTo + 1);
    }
    std::int64_t lo = before >= 0 ? m_st[before].end + 1 : m_S;
    if (startBound != kNoBound)
        lo = std::max(lo, startBound);
    std::int64_t hi = after >= 0 ? m_st[after].start : m_E;
    if (endBound != kNoBound)
        hi = std::min(hi, endBound);

    if (node.lineBreak && x == 0 && hi < m_E && hi > lo) {
        // A leading break that meets a placed element takes the last line break before it.
        std::int64_t q = -1;
        if (hi > m_real) {
            q = hi - 1; // an implied LF at the end of the file
        } else {
            const void* lf = memrchr(m_text + lo, '\n', static_cast<std::size_t>(hi - lo));
            if (lf)
                q = static_cast<const unsigned char*>(lf) - m_text;
        }
        // A CR directly before the LF belongs to the same break, so the forward search starts at
        // the CR. With breaks at bytes 1-2 and 3-4 and the placed element at 5, the LF found is 4
        // and `lo` becomes 3.
        if (q >= 0)
            lo = (q - 1 >= lo && at(q - 1) == '\r') ? q - 1 : q;
    }

    const bool prevMatched = x > 0 && matched(x - 1);
    const bool nextMatched = x + 1 < k && matched(x + 1);
    std::int64_t count = 0;
    bool found = false;

    if (nextMatched && !prevMatched) {
        // Backwards: x must end right before the element after it. With nothing matched before it, it
        // may reach back past where this attempt began: the attempt that began there failed only
        // because x had no room before the element after it ("?a" in "aa").
        std::int64_t minPos = before >= 0 ? m_st[before].end + 1 : hi - planLen(x);
        minPos = std::max(minPos, std::int64_t(0));
        std::int64_t pos = hi;
        if (node.isSet) {
            while (pos - 1 >= minPos && count < node.max && rt.member[at(pos - 1)]) {
                --pos;
                ++count;
            }
        } else {
            const bool plus = node.op == '+';
            // A "+" group may take one repetition more than allowed, so that a run that is too
            // long shows up as count > max and is turned down below. Other elements just stop at
            // their maximum.
            while (plus ? count <= node.max : count < node.max) {
                bool took = false;
                for (const Alt& a : rt.alts) {
                    const std::int64_t len = static_cast<std::int64_t>(a.text.size());
                    if (pos - len >= minPos && litAt(a, pos - len)) {
                        pos -= len;
                        ++count;
                        took = true;
                        // An empty alternative fits without moving. It is counted once and ends
                        // the loop, which would otherwise go round on the same spot until the
                        // maximum is reached.
                        if (len == 0)
                            goto backDone;
                        break;
                    }
                }
                if (!took)
                    break;
            }
        backDone:;
        }
        if (count >= 1 && count >= node.min && count <= node.max) {
            me.start = pos;
            me.end = hi - 1;
            me.reps = count;
            found = true;
        }
    } else {
        // loOnly permits one start position. At the beginning of a file a leading break either
        // sits at the window's start or matches nothing.
        bool loOnly = x == 0 && m_leadingBreak && m_sofForm;
        // An optional last element has to adjoin the element before it. If the nearest earlier
        // element that took part is placed, a hit further on would only leave a gap, so it is
        // tried at `lo` and otherwise counts as absent.
        if (x == k - 1 && node.min == 0) {
            for (int i = x - 1; i >= 0; --i) {
                if (m_st[i].start == -2)
                    continue;
                loOnly = matched(i);
                break;
            }
        }
        const std::int64_t limit = hi;
        if (node.isSet) {
            for (std::int64_t b = lo; b < limit; ++b) {
                std::int64_t c = 0;
                while (b + c < limit && c < node.max && rt.member[at(b + c)])
                    ++c;
                if (c >= 1 && c >= node.min) {
                    me.start = b;
                    me.end = b + c - 1;
                    me.reps = c;
                    found = true;
                    break;
                }
                if (loOnly)
                    break;
                if (g_shortcuts)
                    b += c; // every start inside this run stops at the same byte with fewer
            }
        } else {
            const bool plus = node.op == '+';
            const bool toEnd = m_simpleHead && x == m_plan.front();
            std::int64_t b = lo;
            while (b < limit) {
                if (!loOnly) {
                    std::int64_t next = -1;
                    for (Alt& a : rt.alts) {
                        const std::int64_t p = findLit(a, b, limit, toEnd);
                        if (p >= 0 && (next < 0 || p < next))
                            next = p;
                    }
                    if (next < 0)
                        break;
                    b = next;
                }
                std::int64_t pos = b;
                std::int64_t c = 0;
                // For a "+" group of exactly 3 "ab" on "abababab", the start at 0 takes 4
                // repetitions and is refused. The search goes on from byte 1, finds the next "ab"
                // at 2, counts 3 and accepts bytes 2 to 7.
                while (plus ? c <= node.max : c < node.max) {
                    bool took = false;
                    for (const Alt& a : rt.alts) {
                        const std::int64_t len = static_cast<std::int64_t>(a.text.size());
                        if (pos + len <= limit && litAt(a, pos)) {
                            pos += len;
                            ++c;
                            took = true;
                            if (len == 0)
                                goto fwdDone;
                            break;
                        }
                    }
                    if (!took)
                        break;
                }
            fwdDone:
                if (c >= 1 && c >= node.min && c <= node.max) {
                    me.start = b;
                    me.end = pos - 1;
                    me.reps = c;
                    found = true;
                    break;
                }
                if (loOnly)
                    break;
                ++b;
            }
        }
    }

    if (!found) {
        if (node.min > 0)
            return false;
        me.start = me.end = -2;
        setState(x, me);
        return true;
    }
    setState(x, me);
    // Gives up as soon as the element does not reach the one already placed after it. checkMatch()
    // looks at all neighbours again once the chain is complete.
    if (x + 1 < k && me.start > 0 && m_st[x + 1].start > 0 && m_st[x + 1].start != me.end + 1)
        return false;
    return true;
}

bool CSearchPattern::doomCheck(int x)
{
    // An attempt whose placed elements leave a gap that the elements between them can never fill
    // exactly fails in checkMatch. Stopping it now changes nothing as long as the restart point
    // (advance) only reads states that are already final: the plan head's, and those of the
    // elements up to it.
    const int h = m_plan.front();
    // With a head in the middle of the chain, advance() looks at the states from the first element
    // to the head. While one of these is still untried, stopping early could change the restart
    // point, so the attempt has to go on.
    if (h != 0 && m_fUnCnt.prefix(h + 1) != 0)
        return true;
    const int k = static_cast<int>(m_chain.size());
    const Elem& e = m_st[x];
    // Can the elements strictly between `from` and `to` fill [begin, end) exactly?
    auto fillable = [&](int from, int to, std::int64_t begin, std::int64_t end) {
        // In "a+[0-9]b" the set must fill from 1 byte up to the maximum count. If 'b' directly
        // follows 'a', the gap is 0, below the minimum of 1, and the attempt ends before the set
        // is tried. The byte test after it is limited to four sets to keep the check cheap.
        const std::int64_t gap = end - begin;
        if (gap < m_minSum[to] - m_minSum[from + 1] || gap > m_maxSum[to] - m_maxSum[from + 1])
            return false;
        // Between a few sets only, every byte of the gap must belong to one of them.
        if (to - from - 1 < 1 || to - from - 1 > 4)
            return true;
        for (int i = from + 1; i < to; ++i)
            if (!m_chain[i].isSet)
                return true;
        for (std::int64_t p = begin; p < end; ++p) {
            const unsigned char c = at(p);
            bool member = false;
            for (int i = from + 1; i < to && !member; ++i)
                member = m_rt[i].member[c] != 0;
            if (!member)
                return false;
        }
        return true;
    };
    const std::int64_t below = m_fMatched.prefix(x);
    if (below > 0) {
        const int b = m_fMatched.kth(below);
        if (!fillable(b, x, m_st[b].end + 1, e.start))
            return false;
    }
    const std::int64_t upTo = m_fMatched.prefix(x + 1);
    if (upTo < m_fMatched.prefix(k)) {
        const int a = m_fMatched.kth(upTo + 1);
        if (!fillable(x, a, e.end + 1, m_st[a].start))
            return false;
    }
    return true;
}

// Places the elements in plan order and derives bounds for the next one from each placement. It
// returns true when no element failed; that does not yet make a hit, since gaps are judged by
// checkMatch().
bool CSearchPattern::attempt()
{
    const int k = static_cast<int>(m_chain.size());
    std::int64_t sb = kNoBound, eb = kNoBound;
    for (int x : m_plan) {
        if (!matchHere(x, sb, eb))
            return false;
        const Elem& e = m_st[x];
        if (e.start < 0) {
            sb = eb = kNoBound;
            continue;
        }
        if (g_shortcuts && !doomCheck(x))
            return false;
        const bool anyUnmatched = m_fUnCnt.prefix(x) > 0;
        const std::int64_t unmatchedBefore = m_fUnLen.prefix(x);
        // If untried elements come before x, the next one may begin as far back as their greatest
        // lengths allow: with 5 bytes untried before a literal placed at 50, that is 45. Otherwise
        // it must begin after x.
        sb = anyUnmatched ? std::max<std::int64_t>(0, e.start - unmatchedBefore) : e.end + 1;
        const std::int64_t rest = m_fPlan.prefix(k) - m_fPlan.prefix(x);
        // Counts x and everything after it at planned length, starting from the end of x. The
        // window's end moves along when this goes further, so elements late in a long chain can
        // still be reached; it is never pulled back within an attempt.
        eb = std::min(satAdd(e.end + 1, rest), m_n);
        if (m_E < eb)
            m_E = eb;
    }
    return true;
}

bool CSearchPattern::attemptForward()
{
    // attempt() for a chain whose plan is its own order from a plain literal head. Every element
    // after the head meets a placed element before it and none after it, so it is searched
    // forward from where the chain has got to; a hit anywhere later would leave a gap that
    // checkMatch() refuses, so the attempt fails there at once instead of in doomCheck().
    const int k = static_cast<int>(m_chain.size());
    m_statesOffTree = true;
    Alt& head = m_rt[0].alts.front();
    const std::int64_t hl = static_cast<std::int64_t>(head.text.size());
    const std::int64_t p = findLit(head, m_S, m_E, true);
    if (p < 0)
        return false;
    // States are written directly, without the trees; the flag set above tells resetStates() so.
    // Each index has to be added to m_touched by hand, or its state would survive into the next
    // attempt.
    m_st[0] = Elem{p, p + hl - 1, 1};
    m_touched.push_back(0);
    std::int64_t lo = p + hl; // where the next element must begin
    // The end bound counts the placed element's own length again, as attempt()'s sums do.
    std::int64_t eb = std::min(satAdd(lo, hl + m_restLen[0]), m_n);
    if (m_E < eb)
        m_E = eb;
    std::int64_t limit = eb; // the end bound the element before gives, or the window's end
    for (int x = 1; x < k; ++x) {
        const CPatternNode& node = m_chain[x];
        const Runtime& rt = m_rt[x];
        const bool loOnly = x == k - 1 && node.min == 0;
        std::int64_t c = 0, end = lo;
        bool atLo = false, later = false; // a hit at lo; one after it
        if (node.isSet) {
            while (lo + c < limit && c < node.max && rt.member[at(lo + c)])
                ++c;
            end = lo + c;
            atLo = c >= 1 && c >= node.min;
            // Nothing fits at `lo`. A required element ends the attempt. An optional one in the
            // middle counts as absent only if it occurs nowhere up to the limit, because attempt()
            // would have placed it there and then failed on the gap.
            if (!atLo && !loOnly) {
                if (node.min > 0)
                    return false; // no hit here; any later one leaves a gap
                for (std::int64_t b = lo + 1; b < limit && !later; ++b)
                    later = rt.member[at(b)] != 0 && node.max >= 1;
            }
        } else {
            const bool plus = node.op == '+';
            std::int64_t pos = lo;
            while (plus ? c <= node.max : c < node.max) {
                bool took = false;
                for (const Alt& a : rt.alts) {
                    const std::int64_t len = static_cast<std::int64_t>(a.text.size());
                    if (pos + len <= limit && litAt(a, pos)) {
                        pos += len;
                        ++c;
                        took = true;
                        break;
                    }
                }
                if (!took)
                    break;
            }
            end = pos;
            atLo = c >= 1 && c >= node.min && c <= node.max;
            if (!atLo && !loOnly) {
                if (node.min > 0)
                    return false;
                for (Alt& a : m_rt[x].alts)
                    if (findLit(a, lo + 1, limit, false) >= 0)
                        later = true;
            }
        }
        if (later)
            return false;
        if (!atLo) {
            if (node.min > 0)
                return false;
            m_st[x] = Elem{-2, -2, 0};
            m_touched.push_back(x);
            limit = m_E; // an element that matched nothing passes on no bounds
            continue;
        }
        // The element is placed at `lo`, and the next one must start at its end. The new limit is
        // worked out as in attempt(), with the element's own length counted again, so both routes
        // see the same stretch of text.
        m_st[x] = Elem{lo, end - 1, c};
        m_touched.push_back(x);
        eb = std::min(satAdd(end, satAdd(end - lo, m_restLen[x])), m_n);
        lo = end;
        if (m_E < eb)
            m_E = eb;
        limit = eb;
    }
    return true;
}

#if defined(PATFAST_X86)
namespace {
// The first byte in [from, count) inside one of the ranges, or count; 32 at a time.
__attribute__((target("avx2"))) std::size_t rangeScanAvx2(const unsigned char* t, std::size_t from,
                                                          std::size_t count, int ranges,
                                                          const std::uint8_t* lo, const std::uint8_t* span)
{
    __m256i vlo[4], vspan[4];
    for (int r = 0; r < ranges; ++r) {
        vlo[r] = _mm256_set1_epi8(static_cast<char>(lo[r]));
        vspan[r] = _mm256_set1_epi8(static_cast<char>(span[r]));
    }
    std::size_t pos = from;
    for (; pos + 32 <= count; pos += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + pos));
        __m256i in = _mm256_setzero_si256();
        for (int r = 0; r < ranges; ++r) {
            const __m256i d = _mm256_sub_epi8(x, vlo[r]); // wraps: inside when d <= span unsigned
            in = _mm256_or_si256(in, _mm256_cmpeq_epi8(_mm256_min_epu8(d, vspan[r]), d));
        }
        const unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(in));
        if (bits)
            return pos + static_cast<std::size_t>(__builtin_ctz(bits));
    }
    for (; pos < count; ++pos)
        for (int r = 0; r < ranges; ++r)
            if (static_cast<unsigned char>(t[pos] - lo[r]) <= span[r])
                return pos;
    return count;
}
} // namespace
#endif

// Position of the first member in [from, to), or `to` itself when there is none. The caller in
// advance() needs no special case for that: its loop condition fails at the end of the text.
std::int64_t CSearchPattern::nextMember(const Runtime& rt, std::int64_t from, std::int64_t to) const
{
    // Members among the real bytes, then the implied line breaks after them.
    const std::int64_t realTo = std::min(to, m_real);
    std::int64_t i = from;
#if defined(PATFAST_X86)
    if (rt.ranges > 0 && haveAvx2() && i < realTo) {
        i = static_cast<std::int64_t>(rangeScanAvx2(m_text, static_cast<std::size_t>(i),
                                                    static_cast<std::size_t>(realTo), rt.ranges,
                                                    rt.rangeLo.data(), rt.rangeSpan.data()));
        if (i < realTo)
            return i;
    }
#endif
    for (; i < realTo; ++i)
        if (rt.member[m_text[i]])
            return i;
    for (i = std::max(i, m_real); i < to; ++i)
        if (rt.member[at(i)])
            return i;
    return to;
}

bool CSearchPattern::attemptBetween()
{
    // attempt() for "literal set literal" planned as head, tail, middle: the tail is the first
    // occurrence within the head's reach, and the set must fill the gap between them exactly
    // (what doomCheck() asks before the middle is placed).
    m_statesOffTree = true;
    Alt& head = m_rt[0].alts.front();
    Alt& tail = m_rt[2].alts.front();
    const CPatternNode& mid = m_chain[1];
    const Runtime& midRt = m_rt[1];
    const std::int64_t p0 = findLit(head, m_S, m_E, true);
    if (p0 < 0)
        return false;
    const std::int64_t lo = p0 + static_cast<std::int64_t>(head.text.size());
    const std::int64_t eb = std::min(satAdd(lo, static_cast<std::int64_t>(head.text.size()) +
                                                    m_rt[1].staticPlanLen + m_rt[2].staticPlanLen),
                                     m_n);
    if (m_E < eb)
        m_E = eb;
    m_st[0] = Elem{p0, lo - 1, 1};
    m_touched.push_back(0);
    const std::int64_t p2 = findLit(tail, lo, eb, false);
    if (p2 < 0)
        return false;
    const std::int64_t gap = p2 - lo;
    // For a set the byte count is the repetition count, so the gap can be compared with min and
    // max directly. With "a+[0-9]b" on "a12b", the head is at 0, the tail at 3 and the gap is 2,
    // which the set takes as bytes 1 to 2.
    if (gap < mid.min || gap > mid.max)
        return false;
    const std::int64_t realEnd = std::min(p2, m_real);
    for (std::int64_t i = lo; i < realEnd; ++i)
        if (!midRt.member[m_text[i]])
            return false;
    for (std::int64_t i = std::max(lo, m_real); i < p2; ++i)
        if (!midRt.member[at(i)])
            return false;
    m_st[2] = Elem{p2, p2 + static_cast<std::int64_t>(tail.text.size()) - 1, 1};
    m_touched.push_back(2);
    // An empty gap passes only if the set may occur zero times; it is then marked as having
    // matched nothing, as attempt() would do.
    m_st[1] = gap > 0 ? Elem{lo, p2 - 1, gap} : Elem{-2, -2, 0};
    m_touched.push_back(1);
    return true;
}

bool CSearchPattern::attemptSet()
{
    // attempt() for a chain of one set: its first run in the window that is long enough.
    const CPatternNode& node = m_chain.front();
    const Runtime& rt = m_rt.front();
    m_statesOffTree = true;
    const std::int64_t limit = m_E;
    const std::int64_t realLimit = std::min(limit, m_real);
    for (std::int64_t b = m_S; b < limit; ++b) {
        std::int64_t c = 0;
        // If even the longest run from here ends within the buffer, the inner loop can leave out
        // the end test and read m_text directly. Near the end, the other loop checks the limit and
        // goes through at() for implied line breaks.
        if (b + node.max <= realLimit) {
            while (c < node.max && rt.member[m_text[b + c]])
                ++c;
        } else {
            while (b + c < limit && c < node.max && rt.member[at(b + c)])
                ++c;
        }
        if (c >= 1 && c >= node.min) {
            m_st[0] = Elem{b, b + c - 1, c};
            m_touched.push_back(0);
            return true;
        }
        b += c; // every start inside this run stops at the same byte with fewer
    }
    return false;
}

// Searches each sub-pattern in the bytes of the hit as though they were a whole file: offset 0 and
// last block, so "^^" and "$$" refer to the ends of the hit. All conditions must hold; role 1
// wants an occurrence, role 0 none. Null counters keep these searches out of the line count.
bool CSearchPattern::checkSubPatterns(std::int64_t from, std::int64_t to)
{
    for (const std::unique_ptr<CSearchPattern>& sub : m_subs) {
        const std::int64_t realEnd = std::min(to, m_real);
        const std::int64_t realLen = std::max<std::int64_t>(0, realEnd - from);
        // Line breaks inside the hit that lie beyond the buffer are passed as a number. With
        // m_real = 10 and a hit from 8 to 11, the sub-pattern sees 2 real bytes and 1 implied
        // break.
        const int implied = static_cast<int>(to - std::max(from, std::min(to, m_real)));
        const bool found = sub->findCore(m_text + from, realLen, implied, true, 0, nullptr, nullptr) >= 0;
        if (found != (sub->m_role == 1))
            return false;
    }
    return true;
}

// Accepts the states if every element has been tried, the placed ones follow each other without a
// gap, and they cover at least one byte. It returns the position after the last byte and leaves
// the start in m_matchStart. Sub-patterns come last, as each one costs a search of its own.
std::int64_t CSearchPattern::checkMatch()
{
    std::int64_t prevEnd = 0;
    bool any = false;
    std::int64_t first = -1;
    std::int64_t total = 0;
    for (const Elem& e : m_st) {
        if (e.start == -2)
            continue;
        if (e.start < 0)
            return -1;
        if (any && e.start != prevEnd + 1)
            return -1;
        if (!any)
            first = e.start;
        any = true;
        prevEnd = e.end;
        total += e.end - e.start + 1;
    }
    if (!any || total <= 0 || prevEnd + 1 <= first)
        return -1;
    if (!m_subs.empty() && !checkSubPatterns(first, prevEnd + 1))
        return -1;
    m_matchStart = first;
    return prevEnd + 1;
}

// Chooses the start of the next window from the states the failed attempt left behind, so it must
// run before resetStates(). A placed set head is passed as a whole, a placed literal head by one
// byte; an absent head allows longer jumps.
void CSearchPattern::advance()
{
    const int h = m_plan.front();
    const CPatternNode& head = m_chain[h];
    const std::int64_t oldS = m_S;
    std::int64_t s = oldS + 1;
    if (matched(h)) {
        s = head.isSet ? m_st[h].end + 1 : m_st[h].start + 1;
        // The head lies further on in the chain and the first element is placed too. The walk
        // looks for the first element that does not adjoin the previous placed one, and the
        // restart is taken from that previous one, since the chain came apart there.
        if (h != 0 && matched(0) && !m_chain[0].lineBreak) {
            int prev = 0;
            for (int i = 1; i <= h; ++i) {
                if (m_st[i].start == -2)
                    continue;
                if (matched(i) && m_st[i].start == m_st[prev].end + 1) {
                    prev = i;
                    continue;
                }
                s = head.isSet ? m_st[prev].end + 1 : m_st[prev].start + 1;
                break;
            }
        }
    } else if (head.isSet && m_st[h].start == -1 && g_shortcuts && !head.lineBreak && head.min >= 1) {
        // A set head that found no run: the attempts fail, one byte apart, until the window
        // reaches the end of the next long enough run. Find that run and go there at once.
        // The first window of `need` members from oldS + 1: test its last byte and walk back; a
        // non-member there rules out every window that holds it. Each byte is read at most twice.
        const Runtime& rt = m_rt[h];
        const std::int64_t need = head.min;
        // After a non-member, no window can start before the next member.
        std::int64_t found = -1;
        std::int64_t w = oldS + 1;
#if defined(PATFAST_X86)
        // Short runs of a range set: 32 window starts at a time (found stays the leftmost).
        if (rt.ranges > 0 && need <= 16 && haveAvx2() && w < m_real) {
            std::size_t pos = static_cast<std::size_t>(w);
            if (runScanAvx2(m_text, pos, static_cast<std::size_t>(m_real), static_cast<int>(need), rt.ranges,
                            rt.rangeLo.data(), rt.rangeSpan.data()))
                found = static_cast<std::int64_t>(pos);
            else
                w = static_cast<std::int64_t>(pos); // the starts before it were all tried
        }
#endif
        while (found < 0 && w + need <= m_n) {
            std::int64_t q = w + need - 1;
            if (q < m_real) {
                while (q >= w && rt.member[m_text[q]])
                    --q;
            } else {
                while (q >= w && rt.member[at(q)])
                    --q;
            }
            if (q < w) {
                found = w;
                break;
            }
            w = nextMember(rt, q + 1, m_n);
        }
        // Goes to the first window that holds the whole run. With need = 2, a window of 4 and a
        // run at 100, s is 98 and the window covers 98 to 101. If there is no such run, s = m_n
        // ends the search.
        s = found < 0 ? m_n : std::max(oldS + 1, found + need - m_m2);
    } else if (!head.isSet && m_st[h].start == -1) {
        const std::int64_t pl = m_rt[h].staticPlanLen;
        if (m_E - pl > oldS) {
            s = m_E - pl;
        } else {
            // The window was no longer than the element: restart where an occurrence that did not
            // fit could still begin, never past it.
            s = std::max(oldS + 1, m_E - m_rt[h].maxAltLen + 1);
        }
        if (g_shortcuts && m_simpleHead && m_E >= m_n) {
            s = m_n; // the head is not in the rest of the text: nothing later can match
        } else if (g_shortcuts && m_simpleHead && s > oldS) {
            // Skip the windows that cannot hold the head's next occurrence, as the failed
            // attempts would have, without making them.
            Alt& a = m_rt[h].alts.front();
            const std::int64_t len = static_cast<std::int64_t>(a.text.size());
            const std::int64_t p = findLit(a, std::max(s, oldS + 1), m_n, true);
            if (p < 0) {
                s = m_n;
            } else {
                const std::int64_t d = m_m2 - pl;
                // Failed attempts would move on by d bytes each, and the jump keeps to multiples
                // of d so that it lands on the window they would reach. With window 20, planned
                // length 3, s = 100 and a 3-byte head at 500, d is 17; 23 steps lead to 491, the
                // first window that reaches byte 503.
                if (d > 0 && s + m_m2 < p + len && s + m_m2 < m_n) {
                    std::int64_t steps = (p + len - m_m2 - s + d - 1) / d;
                    // Stop at the window that reaches the end of the text, if that comes first.
                    const std::int64_t toEnd = (m_n - m_m2 - s + d - 1) / d;
                    steps = std::max<std::int64_t>(0, std::min(steps, toEnd));
                    s += steps * d;
                }
            }
        }
    }
    // The start grows by at least one byte, which guarantees that the loop in findCore() ends, and
    // it stops at m_n, the value that loop takes as "text used up".
    if (s < oldS + 1)
        s = oldS + 1;
    if (s > m_n)
        s = m_n;
    m_S = s;
    if (m_atFileStart && m_sofForm && m_firstLf >= 0 && m_S > m_firstLf) {
        // A line break has been passed: from here on a leading "^" needs one.
        m_sofForm = false;
        // With min back at 1 the break must really occur. The plan depends on min and max, so it
        // has to be built anew.
        m_chain.front().min = 1;
        buildPlan();
    }
}

// Runs one search from the start of `text` and returns the end of the hit, or -1; m_matchStart
// holds its start. `real` bytes are readable and `virtualLf` line breaks are assumed after them.
// Callers that pass the two counters get the line breaks before the hit counted, or those of the
// whole buffer when there is no hit.
std::int64_t CSearchPattern::findCore(const unsigned char* text, std::int64_t real, int virtualLf,
                                      bool lastBlock, std::int64_t fileOffset, std::int64_t* lastLineBreak,
                                      std::int64_t* lineCount)
{
    m_text = text;
    m_real = std::max<std::int64_t>(0, real);
    m_n = m_real + virtualLf;
    if (lastBlock && m_trailingBreak)
        ++m_n; // the end of the file counts as a line break
    m_fileOffset = fileOffset;
    m_atFileStart = fileOffset == 0;
    m_matchStart = m_matchEnd = -1;

    auto count = [&](std::int64_t upTo) {
        if (!lastLineBreak || !lineCount)
            return;
        upTo = std::min(upTo, m_real);
        // Counting resumes behind the last line break already counted, which is kept as a file
        // offset. With lastLineBreak = 120 and a buffer that starts at 100, it goes on at byte 21,
        // so a repeated search does not count a line twice.
        std::int64_t from = std::max<std::int64_t>(0, *lastLineBreak - fileOffset + 1);
        if (from >= upTo)
            return;
        const unsigned char* b = m_text + from;
        const unsigned char* e = m_text + upTo;
        const unsigned char* last = nullptr;
        const std::int64_t n = countLf(b, e, last);
        if (n > 0) {
            *lineCount += n;
            *lastLineBreak = fileOffset + (last - m_text);
        }
    };

    if (m_chain.empty()) {
        count(m_real);
        return -1;
    }
    // Cached positions refer to the previous text and would be wrong for this one.
    for (Runtime& rt : m_rt)
        for (Alt& a : rt.alts)
            a.cache = LitCache{};
    resetStates();
    // The start of a file counts as the start of a line, so a leading break may match nothing
    // there and its min is 0. In any later block it must occur. The states are reset before this,
    // and the plan is rebuilt only when the form changes.
    if (m_leadingBreak && m_sofForm != m_atFileStart) {
        m_sofForm = m_atFileStart;
        m_chain.front().min = m_sofForm ? 0 : 1;
        buildPlan();
    }
    m_firstLf = -1;
    if (m_atFileStart && m_sofForm && m_real > 0) {
        const void* lf = std::memchr(m_text, '\n', static_cast<std::size_t>(m_real));
        if (lf)
            m_firstLf = static_cast<const unsigned char*>(lf) - m_text;
    }

    const int k = static_cast<int>(m_chain.size());
    if (g_shortcuts && m_singleLiteral) {
        // Every attempt of a lone literal either holds its next occurrence or fails, so the hit is
        // simply that occurrence.
        Alt& a = m_rt.front().alts.front();
        const std::int64_t p = rawSearch(a, 0, m_n);
        if (p < 0) {
            count(m_real);
            return -1;
        }
        const std::int64_t len = static_cast<std::int64_t>(a.text.size());
        m_st[0] = Elem{p, p + len - 1, 1};
        m_touched.push_back(0);
        m_statesOffTree = true;
        const std::int64_t hs = std::min(p, m_real);
        const std::int64_t he = std::min(p + len, m_real);
        // Implied line breaks are cut off the hit. An occurrence that ends at 0 after that covers
        // no byte of the buffer and is not reported, so a hit always returns a value above 0.
        if (he > 0) {
            m_matchStart = hs;
            m_matchEnd = std::max(he, hs);
            count(hs);
            return m_matchEnd;
        }
        count(m_real);
        return -1;
    }
    m_S = 0;
    m_E = std::min(m_m2, m_n);
    while (true) {
        if (g_shortcuts && m_simpleHead) {
            // The head's next occurrence decides whether this attempt can get past it.
            Alt& a = m_rt[m_plan.front()].alts.front();
            const std::int64_t p = findLit(a, m_S, m_n, true);
            if (p < 0) {
                count(m_real);
                return -1;
            }
            // The head begins or ends beyond the window, so the attempt could not place it.
            // advance() finds its state untried and takes the branch for a missing head. Nothing
            // has been placed, so there are no states to reset.
            if (p + static_cast<std::int64_t>(a.text.size()) > m_E) {
                advance();
                if (m_S >= m_n) {
                    count(m_real);
                    return -1;
                }
                m_E = std::min(satAdd(m_S, m_m2), m_n);
                continue;
            }
        }
        const bool placed = !g_shortcuts     ? attempt()
                            : m_forwardChain ? attemptForward()
                            : m_between      ? attemptBetween()
                            : m_singleSet    ? attemptSet()
                                             : attempt();
        if (placed) {
            const std::int64_t end = checkMatch();
            if (end >= 0) {
                std::int64_t hs = m_matchStart;
                std::int64_t he = end;
                bool ok = true;
                const CPatternNode& first = m_chain.front();
                const CPatternNode& last = m_chain.back();
                // "^^" holds only at offset 0 of the file, and "$$" only in the last block with
                // the hit reaching the very end, including the implied break. A leading break that
                // matched nothing at the file's start is accepted only for a hit at position 0.
                if (m_leadingBreak && first.doubled && fileOffset + hs != 0)
                    ok = false;
                if (m_trailingBreak && last.doubled && (!lastBlock || he != m_n))
                    ok = false;
                if (m_leadingBreak && m_atFileStart && m_sofForm && !matched(0) && hs != 0)
                    ok = false;
                if (ok) {
                    // Line breaks at either end belong to the pattern, not to the hit.
                    if (m_leadingBreak && matched(0)) {
                        // The hit begins after the break, and the element is marked as having
                        // matched nothing, so GetMatchedText() and BuildReplacement() leave it
                        // out. If the pattern is the break alone, the hit is the empty place
                        // behind it.
                        hs = m_st[0].end + 1;
                        if (k == 1)
                            he = hs;
                        setState(0, Elem{-2, -2, 0});
                    }
                    if (m_trailingBreak && k > 1 && matched(k - 1)) {
                        he = m_st[k - 1].start;
                        setState(k - 1, Elem{-2, -2, 0});
                    }
                    hs = std::min(hs, m_real);
                    he = std::min(he, m_real);
                    if (he < hs)
                        he = hs;
                    if (he > 0) {
                        m_matchStart = hs;
                        m_matchEnd = he;
                        count(hs);
                        return he;
                    }
                }
            }
        }
        // checkMatch() may have stored a start for a candidate that was refused afterwards. The
        // old states are cleared only after advance() has read them.
        m_matchStart = -1;
        advance();
        resetStates();
        if (m_S >= m_n) {
            count(m_real);
            return -1;
        }
        m_E = std::min(satAdd(m_S, m_m2), m_n);
    }
}

// Public entry for one block of a file. A null text is treated as empty. The buffer is not copied,
// so it must stay in place until GetMatchedText() and BuildReplacement() have been called for the
// hit.
std::int64_t CSearchPattern::FindNext(const char* text, std::int64_t n, bool lastBlock,
                                      std::int64_t textFileOffset, std::int64_t* lastLineBreak,
                                      std::int64_t* lineCount)
{
    if (!text)
        n = 0;
    return findCore(reinterpret_cast<const unsigned char*>(text), n, 0, lastBlock, textFileOffset,
                    lastLineBreak, lineCount);
}

// Joins the bytes of the placed elements. Line breaks trimmed from the ends are marked -2 and so
// skipped, and the test against m_real leaves out implied ones. Without a hit the result is empty.
void CSearchPattern::GetMatchedText(std::string& out) const
{
    out.clear();
    if (m_matchEnd < 0)
        return;
    for (const Elem& e : m_st) {
        if (e.start < 0)
            continue;
        for (std::int64_t i = e.start; i <= e.end && i < m_real; ++i)
            out.push_back(static_cast<char>(m_text[i]));
    }
}

// Builds the text that replaces the current hit from literals, matched groups and counters. Each
// call moves the counters on, so a second call for the same hit would give the next number. A
// reference to a group that does not exist or matched nothing contributes no text.
void CSearchPattern::BuildReplacement(
    std::string& out, const std::function<void(std::string_view literal, std::string& out)>& literalHook)
{
    out.clear();
    for (ReplacementNode& r : m_repl) {
        if (r.group == 0) {
            if (literalHook)
                literalHook(r.literal, out);
            else
                out += r.literal;
            continue;
        }
        std::string text;
        if (r.element >= 0 && m_matchEnd >= 0 && static_cast<std::size_t>(r.element) < m_st.size()) {
            const Elem& e = m_st[static_cast<std::size_t>(r.element)];
            if (e.start >= 0)
                for (std::int64_t i = e.start; i <= e.end && i < m_real; ++i)
                    text.push_back(static_cast<char>(m_text[i]));
        }
        if (r.counterMode != 0) {
            // The first use picks the starting value: a fixed start if there is one, otherwise the
            // number in the matched text, or 1 when that text is empty. The counter moves before
            // it is written, so matched "007" counting up gives "008", then "009" for the next
            // hit.
            if (r.counterValue == ReplacementNode::kNotStarted) {
                if (r.counterStart != ReplacementNode::kNotStarted) {
                    r.counterValue = r.counterStart;
                } else if (text.empty()) {
                    r.counterValue = 1;
                } else {
                    std::size_t i = 0;
                    bool neg = false;
                    if (text[0] == '-' || text[0] == '+') {
                        neg = text[0] == '-';
                        ++i;
                    }
                    std::int64_t v = 0;
                    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                        // Further digits are dropped once the value is this large, which keeps the
                        // multiplication within 64 bits. The index still runs over all digits, so
                        // the width taken for zero padding is the full one.
                        if (v < 100000000000000000LL)
                            v = v * 10 + (text[i] - '0');
                        ++i;
                    }
                    r.counterValue = neg ? -v : v;
                    if (text[0] == '0')
                        r.zeroPad = static_cast<int>(std::min<std::size_t>(i, 32767));
                }
            }
            const std::int64_t lim = 1000000000000000000LL;
            if (r.counterMode == 1 && r.counterValue < lim)
                ++r.counterValue;
            else if (r.counterMode == 2 && r.counterValue > -lim)
                --r.counterValue;
            const std::int64_t v = r.counterValue;
            std::string digits = std::to_string(v < 0 ? -v : v);
            std::string num;
            if (v < 0)
                num += '-';
            if (r.zeroPad >= 2) {
                // The width includes the minus sign. A counter of width 3 that falls from 0 to -1
                // is padded to 2 digits and written as "-01".
                const std::size_t width = static_cast<std::size_t>(r.zeroPad) - (v < 0 ? 1 : 0);
                if (digits.size() < width)
                    num.append(width - digits.size(), '0');
            }
            num += digits;
            out += num;
            continue;
        }
        if (r.upper)
            UpperCasePattern(text);
        else if (r.lower)
            LowerCaseText(text);
        out += text;
    }
}

// Puts counters back to their start, all of them or just those that restart per file. A counter
// without a fixed start becomes unstarted again and takes value and width from the next matched
// text, so its old padding is dropped.
void CSearchPattern::ResetCounters(bool all)
{
    for (ReplacementNode& r : m_repl) {
        if (r.counterMode == 0 || (!all && !r.resetPerFile))
            continue;
        r.counterValue = r.counterStart;
        if (r.counterStart == ReplacementNode::kNotStarted)
            r.zeroPad = 0;
    }
    // Also returns a leading break to its start-of-file form, in which it may match nothing.
    // findCore() checks this form against the offset it is given and corrects it for a later
    // block.
    if (m_leadingBreak && !m_sofForm) {
        m_sofForm = true;
        m_chain.front().min = 0;
        buildPlan();
    }
}

std::int64_t CSearchPattern::MaxMatchLength() const
{
    // Each element's longest match together with all elements after it, summed over the chain.
    const std::size_t k = m_chain.size();
    std::int64_t suffix = 0, total = 0;
    // Going backwards lets one running sum serve all suffixes. For "abc" followed by one set byte
    // the lengths are 6 and 1, the suffix sums 1 and 7, and the result is 8.
    for (std::size_t i = k; i-- > 0;) {
        const std::int64_t one = elementLongestMatch(i);
        suffix = satAdd(suffix, one);
        total = satAdd(total, suffix);
    }
    return std::min(total, kMaxMatchLengthCap);
}

// Sums the planned lengths without the extra allowance of elementLongestMatch(): "abc" and one set
// byte give 4. Open counts enter with their maximum, so the value can be large, but satAdd() keeps
// it bounded.
std::int64_t CSearchPattern::LongestMatch() const
{
    std::int64_t total = 0;
    for (const Runtime& rt : m_rt)
        total = satAdd(total, rt.staticPlanLen);
    return total;
}

} // namespace searchtool
