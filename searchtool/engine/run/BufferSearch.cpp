/*
 * Searches one block of a file for a literal text or a compiled pattern, builds the result lines
 * for the hits and, in a replace run, copies the block to the work file with the replacements put
 * in. SetItem() has to come before a literal search, because it folds the text and chooses the
 * scan. SearchBuffer() then drives a block: hits come from the pattern, or from FindLiteral()
 * through FindRaw(), and pass on to the display, prompt and write steps. The run state carries the
 * line count, the last counted offset and the overlap from one block to the next, so blocks must
 * come in file order. m_counted is that counted position within the current block.
 */
#include "searchtool/engine/run/BufferSearch.h"

#include "searchtool/engine/base/TextEscapes.h"
#include "searchtool/engine/files/FileErrors.h"
#include "searchtool/engine/files/RunFiles.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/pattern/SearchPattern.h"
#include "searchtool/engine/records/SearchItem.h"
#include "searchtool/engine/records/SearchOptions.h"
#include "searchtool/engine/run/ItemPrep.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#endif

namespace searchtool {
namespace {

bool isBreak(unsigned char c)
{
    return c == '\r' || c == '\n';
}

// Length of the valid UTF-8 sequence starting at b[i] (within [0, n)), 0 when there is none.
int utf8SeqLen(const unsigned char* b, int64_t i, int64_t n, uint32_t* cp = nullptr)
{
    const unsigned char c = b[i];
    int len;
    uint32_t v;
    if (c < 0x80) {
        if (cp)
            *cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        v = c & 0x07;
    } else {
        // Continuation bytes (80 to BF) cannot start a sequence, C0 and C1 could only start
        // overlong forms, and F5 to FF would lie beyond U+10FFFF.
        return 0;
    }
    if (i + len > n)
        return 0;
    // Each continuation byte adds six bits. For E2 82 AC, v goes from 2 to 0x82 and then to
    // 0x20AC.
    for (int k = 1; k < len; ++k) {
        if ((b[i + k] & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (b[i + k] & 0x3F);
    }
    // Well-formed bytes can still be invalid: overlong forms, the surrogates D800 to DFFF and
    // values above 10FFFF are refused. Overlong two-byte forms were already shut out by the lead
    // byte test.
    if ((len == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) ||
        (len == 4 && (v < 0x10000 || v > 0x10FFFF)))
        return 0;
    if (cp)
        *cp = v;
    return len;
}

// Start of the valid UTF-8 sequence that holds b[i], or -1; `lo` is the first readable index.
int64_t utf8SeqStart(const unsigned char* b, int64_t i, int64_t lo, int64_t n, uint32_t* cp = nullptr)
{
    // A sequence has at most four bytes, so the lead byte is at most three places back. The first
    // byte that is not a continuation byte decides.
    for (int64_t s = i; s >= lo && s > i - 4; --s) {
        if ((b[s] & 0xC0) != 0x80 || b[s] < 0x80) {
            int len = utf8SeqLen(b, s, n, cp);
            // The sequence must also reach i. With 'a' followed by a stray 82 and i on the 82, the
            // walk stops at 'a', whose length 1 ends before i, so the answer is -1.
            return (len > 0 && s + len > i) ? s : -1;
        }
    }
    return -1;
}

} // namespace

// std::isalnum() follows the current C locale, so which bytes above 7F count as word bytes depends
// on it. The unsigned parameter keeps the argument in the range isalnum() accepts.
bool IsWordByte(unsigned char b)
{
    return b == '_' || std::isalnum(b);
}

CBufferSearch::CBufferSearch(RunState& state, const CSearchOptions& options, CSearchItem& item)
    : m_rs(state), m_opt(options), m_item(item)
{
    utf8 = LocaleIsUtf8();
}

// Chooses among three scans for FindRaw(): the two-byte filter, memmem, or a skip table over
// folded bytes. Must be called again whenever the item's search text or case flag changes, because
// m_search is a copy.
void CBufferSearch::SetItem()
{
    m_caseBlind = !m_item.m_bCaseSensitive;
    m_search = m_item.m_strSearch;
    m_plain = true;
    m_filter = false;
    // The filter needs separate first and last bytes, so a one-byte text goes to memmem or to the
    // skip table. These values are taken before folding, yet they still hold when m_plain stays
    // true below, since then no byte of the text was changed by folding.
    if (m_search.size() >= 2) {
        m_filter = true;
        m_firstMask = m_lastMask = 0;
        m_first = static_cast<unsigned char>(m_search.front());
        m_last = static_cast<unsigned char>(m_search.back());
    }
    if (m_caseBlind) {
        const unsigned char* up = upperTable();
        // Only the text is folded here; the scans fold the block's bytes as they compare.
        // Searching "ab" without case stores "AB" and clears m_plain, because 'a' folds onto 'A',
        // while "12" stays plain.
        for (char& c : m_search)
            c = static_cast<char>(up[static_cast<unsigned char>(c)]);
        // memmem serves only when no other byte folds onto a byte of the folded text.
        for (int b = 0; b < 256 && m_plain; ++b)
            if (up[b] != b && m_search.find(static_cast<char>(up[b])) != std::string::npos)
                m_plain = false;
        if (!m_plain) {
            const int64_t L = static_cast<int64_t>(m_search.size());
            // The two-byte filter folds ASCII letters by setting bit 0x20; it serves only when no other
            // byte folds onto the first or the last byte of the text.
            auto filterable = [&](unsigned char f) {
                for (int c = 0; c < 256; ++c)
                    if (up[c] == f && c != f && c != (f | 0x20))
                        return false;
                return true;
            };
            if (L >= 2) {
                const unsigned char f = static_cast<unsigned char>(m_search[0]);
                const unsigned char l = static_cast<unsigned char>(m_search[L - 1]);
                m_filter = filterable(f) && filterable(l);
                m_firstMask = (f >= 'A' && f <= 'Z') ? 0x20 : 0;
                m_lastMask = (l >= 'A' && l <= 'Z') ? 0x20 : 0;
                m_first = static_cast<unsigned char>(f | m_firstMask);
                m_last = static_cast<unsigned char>(l | m_lastMask);
            }
            // Skip distances for the loop in FindRaw(), indexed by the folded byte under the
            // text's last place. Later places overwrite earlier ones, so the smallest distance
            // wins, and the last place is left out because it would give 0 and stall the loop. For
            // "ABCB": A gives 3, B gives 2, C gives 1, every other byte 4.
            m_shift.assign(256, L);
            for (int64_t i = 0; i + 1 < L; ++i)
                m_shift[static_cast<unsigned char>(m_search[i])] = L - 1 - i;
        }
    }
}

// Returns the index in b of the first match lying wholly within [from, to), or -1. An empty text
// never matches, which also keeps the skip loop away from a table of zeros.
int64_t CBufferSearch::FindRaw(const unsigned char* b, int64_t from, int64_t to)
{
    const int64_t L = static_cast<int64_t>(m_search.size());
    if (L == 0 || to - from < L)
        return -1;
    if (m_filter)
        return FilterFind(b, from, to);
    if (m_plain) {
        const void* p =
            memmem(b + from, static_cast<std::size_t>(to - from), m_search.data(), m_search.size());
        return p ? static_cast<const unsigned char*>(p) - b : -1;
    }
    const unsigned char* up = upperTable();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(m_search.data());
    const unsigned char lastS = s[L - 1];
    int64_t i = from;
    // The window's last byte is compared first, and its skip distance serves after a mismatch as
    // well as after a partial match. No match can start in the places skipped, so the leftmost one
    // is found.
    while (i + L <= to) {
        const unsigned char c = up[b[i + L - 1]];
        if (c == lastS) {
            int64_t k = 0;
            while (k < L - 1 && up[b[i + k]] == s[k])
                ++k;
            if (k == L - 1)
                return i;
        }
        i += m_shift[c];
    }
    return -1;
}

#if defined(__SSE2__)
namespace {

// The set bits of a 16-bit mask, without the popcnt instruction the baseline x86-64 lacks.
int bitsIn(unsigned mask)
{
    // The count for i is its lowest bit plus the count for i / 2, which is already filled in: 11
    // (binary 1011) gives 1 + t[5] = 1 + 2 = 3.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<unsigned char>((i & 1) + t[i / 2]);
        return t;
    }();
    return table[mask & 0xff] + table[(mask >> 8) & 0xff];
}

// The sum of the 16 byte counters.
int64_t sumBytes(__m128i counters)
{
    // The sum of absolute differences against zero adds up each half of eight bytes. A half is at
    // most 8 * 255 = 2040, so the low 16 bits of each half hold its whole sum.
    const __m128i s = _mm_sad_epu8(counters, _mm_setzero_si128());
    return _mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4);
}

#if defined(__x86_64__) && defined(__GNUC__)
bool haveAvx2()
{
    // popcnt is tested too because scanAvx2() is built for both. The static keeps the answer, so
    // the processor is asked only once.
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return have;
}

// The sum of the 32 byte counters.
__attribute__((target("avx2"), always_inline)) inline int64_t sumBytes256(__m256i counters)
{
    const __m256i s = _mm256_sad_epu8(counters, _mm256_setzero_si256());
    return _mm256_extract_epi64(s, 0) + _mm256_extract_epi64(s, 1) + _mm256_extract_epi64(s, 2) +
           _mm256_extract_epi64(s, 3);
}

// The scan below, 32 bytes a step where the processor has AVX2 (the build targets the baseline x86-64,
// so it is chosen at run time). From `i` while a whole step fits before `to`: the first candidate that
// `verify` takes (its index), or -1 with `i` where the scan stopped. `lines` gets the LFs passed before
// the hit or the stop when `counting`.
template <class Verify>
__attribute__((target("avx2,popcnt"))) int64_t scanAvx2(const unsigned char* b, int64_t& i, int64_t to,
                                                        int64_t L, const unsigned char pick[4], bool counting,
                                                        int64_t& lines, const Verify& verify)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i first = _mm256_set1_epi8(static_cast<char>(pick[0]));
    const __m256i last = _mm256_set1_epi8(static_cast<char>(pick[1]));
    const __m256i fm = _mm256_set1_epi8(static_cast<char>(pick[2]));
    const __m256i lm = _mm256_set1_epi8(static_cast<char>(pick[3]));
    const __m256i lf = counting ? _mm256_set1_epi8('\n') : zero;
    // When nothing is counted, lf is zero and would match NUL bytes; keep then clears those
    // matches.
    const __m256i keep = _mm256_set1_epi8(counting ? -1 : 0);
    __m256i counters = zero;
    int pending = 0;
    lines = 0;
    // The second load starts L - 1 bytes further on, so the bound covers its last byte as well.
    // With L = 5 and i = 0 it reads bytes 4 to 35, which needs to >= 36.
    for (; i + L - 1 + 32 <= to; i += 32) {
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i a = _mm256_or_si256(raw, fm);
        const __m256i z =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + L - 1)), lm);
        const __m256i breaks = _mm256_and_si256(_mm256_cmpeq_epi8(raw, lf), keep);
        // Bit j is set when byte i + j fits the first byte of the text and byte i + j + L - 1 fits
        // the last. Only these places are worth a call of verify.
        unsigned mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(z, last))));
        while (mask) {
            const int j = __builtin_ctz(mask);
            if (verify(i + j)) {
                if (counting) {
                    // Only the LFs below bit j lie before the hit. The 64-bit shift keeps the mask
                    // well defined for each j up to 31.
                    const unsigned before = static_cast<unsigned>(_mm256_movemask_epi8(breaks)) &
                                            static_cast<unsigned>((uint64_t(1) << j) - 1);
                    lines += sumBytes256(counters) + __builtin_popcount(before);
                }
                return i + j;
            }
            // Clears the lowest set bit, so candidates are tried from left to right and the first
            // one accepted is the leftmost.
            mask &= mask - 1;
        }
        // A matching byte is FF, that is -1, so subtracting it adds 1 to its counter. A counter
        // can rise by one in a step, hence the summing after 255 steps, the most a byte can hold.
        counters = _mm256_sub_epi8(counters, breaks);
        if (++pending == 255) {
            lines += sumBytes256(counters);
            counters = zero;
            pending = 0;
        }
    }
    lines += sumBytes256(counters);
    return -1;
}
#endif

} // namespace
#endif

// Needs a text of at least two bytes, as SetItem() ensures by setting m_filter. Returns the
// leftmost hit or -1, and may move m_counted and the line count forward in the run state.
int64_t CBufferSearch::FilterFind(const unsigned char* b, int64_t from, int64_t to)
{
    // Candidates are the places where the first and the last byte both fit; only those are compared.
    // In text files the same loop counts the line breaks it passes, so the lines up to a hit cost no
    // second scan (m_counted: the LFs before it are in m_nLineCount).
    const int64_t L = static_cast<int64_t>(m_search.size());
    const unsigned char* s = reinterpret_cast<const unsigned char*>(m_search.data());
    const unsigned char* up = upperTable();
    // The first and last bytes have already matched, so only the L - 2 bytes between them are
    // compared. For a two-byte text that is none, and the candidate is accepted at once.
    auto verify = [&](int64_t i) {
        if (!m_caseBlind)
            return std::memcmp(b + i + 1, s + 1, static_cast<std::size_t>(L - 2)) == 0;
        for (int64_t k = 1; k + 1 < L; ++k)
            if (up[b[i + k]] != s[k])
                return false;
        return true;
    };
    int64_t i = from;
#if defined(__SSE2__)
    const bool count = !m_rs.m_bBinaryFile;
    if (count)
        CountLinesTo(b, from); // bytes the scan starts behind (a hit's own bytes)
    // m_counted can already lie beyond from when the block begins with bytes that were read
    // before. Counting from here would then add their LFs twice, so the scan leaves it to a later
    // CountLinesTo().
    const bool counting = count && m_counted == from;
    // Each LF adds 1 to its byte's counter; the counters are summed before they can overflow.
    const __m128i zero = _mm_setzero_si128();
    __m128i counters = zero;
    int pending = 0;
    int64_t lines = 0;
    const __m128i first = _mm_set1_epi8(static_cast<char>(m_first));
    const __m128i last = _mm_set1_epi8(static_cast<char>(m_last));
    const __m128i fm = _mm_set1_epi8(static_cast<char>(m_firstMask));
    const __m128i lm = _mm_set1_epi8(static_cast<char>(m_lastMask));
    const __m128i lf = counting ? _mm_set1_epi8('\n') : zero; // nothing is counted in binary files
#if defined(__x86_64__) && defined(__GNUC__)
    if (haveAvx2()) {
        const unsigned char pick[4] = {m_first, m_last, m_firstMask, m_lastMask};
        int64_t passed = 0;
        const int64_t hit = scanAvx2(b, i, to, L, pick, counting, passed, verify);
        if (hit >= 0) {
            if (counting)
                AddLines(passed, hit);
            return hit;
        }
        lines = passed; // the 16-byte loop and the tail go on from where it stopped
    }
#endif
    for (; i + L - 1 + 16 <= to; i += 16) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i a = _mm_or_si128(raw, fm);
        const __m128i z = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + L - 1)), lm);
        const __m128i breaks = _mm_and_si128(_mm_cmpeq_epi8(raw, lf), _mm_set1_epi8(counting ? -1 : 0));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(z, last))));
        while (mask) {
            const int j = __builtin_ctz(mask);
            if (verify(i + j)) {
                if (counting) {
                    // With the hit at j = 5 the mask is 1F, so only LFs at places 0 to 4 are
                    // added. An LF inside the hit itself is counted when the scan moves past it.
                    const unsigned before =
                        static_cast<unsigned>(_mm_movemask_epi8(breaks)) & ((1u << j) - 1);
                    AddLines(lines + sumBytes(counters) + bitsIn(before), i + j);
                }
                return i + j;
            }
            mask &= mask - 1;
        }
        counters = _mm_sub_epi8(counters, breaks);
        if (++pending == 255) {
            lines += sumBytes(counters);
            counters = zero;
            pending = 0;
        }
    }
    // No hit before i, so the lines passed so far are recorded. The byte loop below does not
    // count, and CountLinesTo() picks up from i when a hit turns up there.
    if (counting)
        AddLines(lines + sumBytes(counters), i);
#endif
    // Takes the last starting places, too close to the end for a full vector load, or the entire
    // range where SSE2 is not available.
    for (; i + L <= to; ++i)
        if (static_cast<unsigned char>(b[i] | m_firstMask) == m_first &&
            static_cast<unsigned char>(b[i + L - 1] | m_lastMask) == m_last && verify(i))
            return i;
    return -1;
}

namespace {

bool wordCharIn(const unsigned char* b, int64_t i, int64_t lo, int64_t hi, bool before, bool utf8)
{
    // Outside the readable range there is no character, so the edge of the text acts as a word
    // boundary.
    if (i < lo || i >= hi)
        return false;
    if (!utf8 || b[i] < 0x80)
        return IsWordByte(b[i]);
    uint32_t cp = 0;
    // Before a hit, i is the last byte of the neighbouring character and its start has to be
    // found; after a hit, i is its first byte. A malformed sequence is not a word character.
    if (before) {
        if (utf8SeqStart(b, i, lo, hi, &cp) < 0)
            return false;
    } else if (utf8SeqLen(b, i, hi, &cp) == 0) {
        return false;
    }
    return std::iswalnum(static_cast<wint_t>(cp)) != 0;
}

} // namespace

bool IsWordCharAt(const unsigned char* text, int64_t i, int64_t n, bool before, bool utf8)
{
    return wordCharIn(text, i, 0, n, before, utf8);
}

// The indexes outside the block are read straight from memory, so the caller must keep
// m_nLookBehind bytes readable before b and m_nLookAhead bytes after b + n.
bool CBufferSearch::WordAt(const unsigned char* b, int64_t i, int64_t n, bool before) const
{
    // i may lie in the look-behind (i < 0) or the look-ahead (i >= n).
    return wordCharIn(b, i, -m_rs.m_nLookBehind, n + m_rs.m_nLookAhead, before, utf8);
}

int64_t CBufferSearch::FindLiteral(const unsigned char* b, int64_t from, int64_t n)
{
    const int64_t L = static_cast<int64_t>(m_search.size());
    int64_t p = from;
    for (;;) {
        int64_t h = FindRaw(b, p, n);
        if (h < 0 || !m_item.m_bWholeWord)
            return h;
        if (!WordAt(b, h - 1, n, true) && !WordAt(b, h + L, n, false))
            return h;
        // Moves on by one byte, not by L, because a whole word may overlap the rejected place. For
        // "aa" in "aaa aa", places 0 and 1 are rejected and place 4 is taken.
        p = h + 1;
    }
}

void CBufferSearch::AddLines(int64_t lines, int64_t index)
{
    // The LFs in [m_counted, index) were counted by the caller; none of them was counted before.
    m_rs.m_nLineCount += lines;
    // The counted position moves only forward. m_nLastLineBreak holds the file offset of the last
    // byte examined, which need not be an LF: with the block at offset 1000 and index 50 it
    // becomes 1049, and a next block starting at 1040 sets out with its first 10 bytes already
    // counted.
    if (index > m_counted) {
        m_counted = index;
        m_rs.m_nLastLineBreak = m_rs.m_nBytesRead + index - 1;
    }
}

// Does nothing for a position already reached, so it may be called repeatedly without counting a
// line twice. Only LF counts; a CR on its own adds no line.
void CBufferSearch::CountLinesTo(const unsigned char* b, int64_t index)
{
    if (m_rs.m_bBinaryFile)
        return;
    const int64_t from = m_counted;
    if (from >= index)
        return;
    const unsigned char* p = b + from;
    const unsigned char* end = b + index;
    int64_t count = 0;
    while (p < end) {
        const void* q = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!q)
            break;
        ++count;
        p = static_cast<const unsigned char*>(q) + 1;
    }
    AddLines(count, index);
}

// Leaves out the control bytes other than TAB, and 127 to 160, which in Latin-1 are DEL, the C1
// controls and the no-break space.
bool CBufferSearch::IsDisplayByte(unsigned char c)
{
    return c == 9 || (c >= 32 && c <= 126) || c >= 161;
}

// Judges the whole character that holds byte i, so all bytes of a multi-byte character get the
// same answer. Bytes that form no valid UTF-8 are not shown.
bool CBufferSearch::IsDisplayChar(const unsigned char* b, int64_t i, int64_t n) const
{
    const unsigned char c = b[i];
    if (!utf8 || c < 0x80)
        return IsDisplayByte(c);
    uint32_t cp = 0;
    if (utf8SeqStart(b, i, 0, n, &cp) < 0)
        return false;
    return cp >= 161;
}

// The column is counted in bytes from 0. In "ab\r\ncd" a hit on 'd' is at index 5, the LF at 3, so
// the column is 5 - 3 - 1 = 1. With no break before the hit in this block, the column is counted
// from the start of the block.
int64_t CBufferSearch::HitColumn(const char* block, int64_t h)
{
    if (isBreak(static_cast<unsigned char>(block[h])))
        return 0;
    // The nearest CR or LF before the hit: the last LF, then a CR after it.
    const void* lf = h > 0 ? memrchr(block, '\n', static_cast<std::size_t>(h)) : nullptr;
    const char* from = lf ? static_cast<const char*>(lf) + 1 : block;
    const void* cr = memrchr(from, '\r', static_cast<std::size_t>(block + h - from));
    const char* brk = cr ? static_cast<const char*>(cr) : static_cast<const char*>(lf);
    return brk ? h - (brk - block) - 1 : h;
}

std::string CBufferSearch::BuildHitLine(const char* block, int64_t m, int64_t n, int64_t L) const
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(block);
    const int64_t M = m_opt.m_nMaxDisplayChars;
    const bool binary = m_rs.m_bBinaryFile != 0;
    std::string line;
    if (binary)
        line = OffsetPrefix(static_cast<uint64_t>(m_rs.m_nBytesRead + m));
    else
        line = LinePrefix(m_rs.m_nHitLine + ((m < n && isBreak(b[m])) ? 2 : 1));

    auto stops = [&](int64_t i) { return binary ? !IsDisplayChar(b, i, n) : isBreak(b[i]); };
    // Back from the hit to the nearest stop after lo (the display limit or the block's start), which is
    // itself never looked at; in text files the stops are CR and LF, found by memrchr.
    const int64_t lo = std::max<int64_t>(0, m - M);
    int64_t s = m;
    if (binary) {
        while (s > lo && !stops(s))
            --s;
    } else if (s > lo && !isBreak(b[s])) {
        const std::size_t span = static_cast<std::size_t>(m - lo);
        const void* lf = memrchr(b + lo + 1, '\n', span);
        const void* cr = memrchr(b + lo + 1, '\r', span);
        const unsigned char* brk =
            static_cast<const unsigned char*>(std::max(lf, cr, std::less<const void*>()));
        s = brk ? brk - b : lo;
    }
    // s rests on the stop, or on lo when the display limit came first, and the context begins one
    // byte later. At 0 nothing is skipped, so the first byte of the block is kept.
    if (s > 0 && s < m)
        ++s;
    // Never start inside a UTF-8 character.
    if (utf8 && s > 0 && s < m) {
        int64_t st = utf8SeqStart(b, s, 0, n);
        if (st >= 0 && st < s)
            s = st + utf8SeqLen(b, st, n);
    }

    // The context ends at the first stop after the hit, or at the display limit.
    const int64_t limit = std::min(n, m + M);
    int64_t end = limit;
    // The search for a stop begins behind the hit, so a line break inside the hit does not cut it
    // short.
    const int64_t after = std::max(s, m + L);
    if (binary) {
        for (int64_t i = after; i < limit; ++i)
            if (stops(i)) {
                end = i;
                break;
            }
    } else if (after < limit) {
        const std::size_t span = static_cast<std::size_t>(limit - after);
        const void* lf = std::memchr(b + after, '\n', span);
        const void* cr = std::memchr(b + after, '\r', span);
        if (lf || cr)
            end = static_cast<const unsigned char*>(!lf   ? cr
                                                    : !cr ? lf
                                                          : std::min(lf, cr, std::less<const void*>())) -
                  b;
    }
    const std::size_t base = line.size();
    line.resize(base + static_cast<std::size_t>(end - s) + HitStartMarker.size() + HitEndMarker.size());
    char* out = line.data() + base;
    auto copy = [&](int64_t from, int64_t to) {
        if (!utf8) {
            // Single-byte text: TAB and bytes that are not shown become blanks.
            static const std::array<char, 256> shown = [] {
                std::array<char, 256> t{};
                for (int c = 0; c < 256; ++c)
                    t[c] = (c == '\t' || !IsDisplayByte(static_cast<unsigned char>(c)))
                               ? ' '
                               : static_cast<char>(c);
                return t;
            }();
            for (int64_t i = from; i < to; ++i)
                *out++ = shown[b[i]];
            return;
        }
        for (int64_t i = from; i < to; ++i)
            *out++ = (b[i] == '\t' || !IsDisplayChar(b, i, n)) ? ' ' : static_cast<char>(b[i]);
    };
    // A hit longer than the display limit is cut: with a limit of 40 and a hit of 60 bytes, end is
    // m + 40 and only the first 40 bytes stand between the markers.
    const int64_t hitEnd = std::min(m + L, end);
    copy(s, m);
    out = std::copy(HitStartMarker.begin(), HitStartMarker.end(), out);
    copy(m, hitEnd);
    out = std::copy(HitEndMarker.begin(), HitEndMarker.end(), out);
    copy(hitEnd, end);
    line.resize(static_cast<std::size_t>(out - line.data()));
    return line;
}

// Shows the hit line as it would read after the replacement, without its line or offset prefix.
// Writing the markers as [ and ], "12 - a [b] c" with the replacement "x" turns "Replace - " into
// "Replace - a [x] c". If the hit line has no '-', the prompt comes back unchanged.
std::string CBufferSearch::BuildPromptText(std::string prompt, const std::string& hitLine,
                                           const std::string& replaceText) const
{
    std::size_t dash = hitLine.find('-');
    if (dash == std::string::npos)
        return prompt;
    std::size_t pos = dash + 1;
    if (pos < hitLine.size() && hitLine[pos] == ' ')
        ++pos;
    std::size_t start = hitLine.find(HitStartMarker, pos);
    if (start == std::string::npos) {
        prompt.append(hitLine, pos, std::string::npos);
        return prompt;
    }
    prompt.append(hitLine, pos, start + HitStartMarker.size() - pos);
    const unsigned char* r = reinterpret_cast<const unsigned char*>(replaceText.data());
    const int64_t rn = static_cast<int64_t>(replaceText.size());
    for (int64_t i = 0; i < rn; ++i) {
        const bool shown = IsDisplayChar(r, i, rn);
        // In a binary file the replacement is cut at its first byte that cannot be shown; in a
        // text file such bytes become blanks.
        if (m_rs.m_bBinaryFile && !shown)
            break;
        prompt.push_back((r[i] == '\r' || r[i] == '\n' || r[i] == '\t' || !shown) ? ' '
                                                                                  : static_cast<char>(r[i]));
    }
    std::size_t end = hitLine.find(HitEndMarker, start + HitStartMarker.size());
    if (end == std::string::npos)
        return prompt;
    prompt.append(HitEndMarker);
    prompt.append(hitLine, end + HitEndMarker.size(), std::string::npos);
    return prompt;
}

void CBufferSearch::WriteLine(std::string line)
{
    if (!results)
        return;
    std::string header;
    // A header that is due goes out first, so that it stands above the file's lines.
    if (results->TakeFileHeader(header))
        results->AddLine(output, header);
    results->AddLine(output, line);
}

void CBufferSearch::WriteHitLine(std::string line, int64_t column, int64_t length)
{
    if (!results)
        return;
    std::string header;
    if (results->TakeFileHeader(header))
        results->AddLine(output, header);
    results->AddHitLine(output, line, column, length);
}

// Without a work file, or with nothing to write, this succeeds, so callers need not check for a
// search-only run. On failure it records the stop reason and sets m_bIdle, and the caller must
// return at once.
bool CBufferSearch::Write(const char* data, int64_t count, const char* message)
{
    if (!workOut || count <= 0)
        return true;
    try {
        workOut->Write(data, static_cast<std::size_t>(count));
        return true;
    } catch (const CFileException& e) {
        if (reportFileError)
            reportFileError(message, m_rs.m_strCurFile, e.m_lOsError);
        m_rs.m_strStopReason = FileErrorText(message, m_rs.m_strCurFile, e.m_lOsError);
        m_rs.m_bIdle = 1;
        return false;
    }
}

// Returns the number of hits in this block. replacements may be null; otherwise it is raised by
// one for each replacement written.
int CBufferSearch::SearchBuffer(int64_t n, const char* block, int* replacements)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(block);
    const bool replaceRun = workOut != nullptr;
    // m_nOverlap is kept as zero or a negative number. K is the number of bytes at the block's end
    // that are left for the next block to read again.
    const int64_t K = -m_rs.m_nOverlap;
    const bool last = m_rs.m_bLastBlock;
    const int32_t promptFlag = m_opt.m_nPromptFlag;
    CSearchPattern* pat = m_item.m_bRegExpr ? (pattern ? pattern : m_item.m_pPattern.get()) : nullptr;
    const std::string macroFile = m_rs.m_strCurFile;
    auto literalHook = [&macroFile](std::string_view lit, std::string& out) {
        std::string t(lit);
        ExpandFileMacros(t, macroFile);
        out += t;
    };

    // LFs at or before m_nLastLineBreak were counted (the block's first bytes may be read again).
    m_counted = std::clamp<int64_t>(m_rs.m_nLastLineBreak + 1 - m_rs.m_nBytesRead, 0, n);

    int hits = 0;
    // w is the end of what has been dealt with (in a replace run, written out), and p is where the
    // next search starts. They differ only after an empty match. Once the last hit ends within the
    // final K bytes, the loop stops and the next block takes over.
    int64_t w = 0;
    int64_t p = 0;
    while (p < n && n - w >= K) {
        int64_t h;
        int64_t L;
        if (pat) {
            const int64_t end =
                pat->FindNext(block + p, n - p, last, m_rs.m_nBytesRead + p, nullptr, nullptr);
            if (end < 0)
                break;
            // Pattern positions are relative to p. The start is held at w or later so that bytes
            // already dealt with are not taken twice, and L is worked out from the adjusted start.
            h = std::max(p + pat->matchStart(), w);
            L = p + end - h;
        } else {
            h = FindLiteral(b, p, n);
            if (h < 0)
                break;
            L = static_cast<int64_t>(m_search.size());
        }
        // Left to the next block, which reads it whole.
        if (!last && (h >= n - K || h + L >= n + (pat ? 0 : 1)))
            break;

        // Has to come before BuildHitLine(), which takes the line number from m_nHitLine.
        CountLinesTo(b, h);
        m_rs.m_nHitLine = m_rs.m_nLineCount;

        if (pat) {
            pat->GetMatchedText(m_item.m_strSearch);
            if (m_item.m_bHtmlMode && !HtmlMatchEquals(m_item.m_strSearch, m_item.m_strTypedSearch,
                                                       m_item.m_bCaseSensitive != 0, utf8)) {
                // A match that fails the HTML comparison is no hit: its bytes are copied unchanged
                // together with those before it, and it is not counted.
                if (!Write(block + w, h + L - w, "Error writing to temp file"))
                    return hits;
                w = h + L;
                p = L > 0 ? w : h + 1;
                continue;
            }
        }

        ++hits;
        // Prompt flags 1 and 2 replace without asking. With 0 the decision is made below: yes
        // after a "replace the rest" answer, otherwise by the callback, and no when there is no
        // callback.
        bool decision = (promptFlag == 1 || promptFlag == 2) && !m_rs.m_bSkipRestOfFile;
        std::string hitLine;
        if (!m_rs.m_bSkipRestOfFile) {
            hitLine = BuildHitLine(block, h, n, L);
            if (m_opt.m_bShowFiles)
                WriteHitLine(hitLine, HitColumn(block, h), L);
        }
        if (replaceRun) {
            if (pat) {
                pat->BuildReplacement(m_item.m_strReplace, literalHook);
            }
            if (promptFlag == 0 && !m_rs.m_bSkipRestOfFile) {
                if (m_rs.m_bReplaceRest || m_rs.m_bReplaceRestOfFolder) {
                    decision = true;
                } else if (confirmReplace) {
                    std::string prompt = BuildPromptText("Replace - ", hitLine, m_item.m_strReplace);
                    decision = confirmReplace(prompt, hitLine);
                } else {
                    decision = false;
                }
            }
        } else if (m_opt.m_bDisplayReplaceString && pat && !m_rs.m_bSkipRestOfFile) {
            pat->BuildReplacement(m_item.m_strReplace, literalHook);
        }
        // The run may have been stopped since the search for this hit, for instance while the
        // prompt was open. Returning here leaves the hit without a single byte written for it.
        if (m_rs.m_bIdle)
            return hits;
        if (replaceRun) {
            if (decision) {
                if (m_opt.m_bDisplayReplaceString)
                    WriteLine(StatusLine(m_item.m_strReplace));
                if (!Write(block + w, h - w, "Error writing to temp file"))
                    return hits;
                if (!m_item.m_strReplace.empty()) {
                    try {
                        workOut->Write(m_item.m_strReplace.data(), m_item.m_strReplace.size());
                    } catch (const CFileException& e) {
                        if (reportFileError)
                            reportFileError(e.what(), m_rs.m_strCurFile, 0);
                        m_rs.m_strStopReason = e.what();
                        m_rs.m_bIdle = 1;
                        return hits;
                    }
                }
                // Counts the bytes saved, so the sum is positive when the file shrinks: replacing
                // 5 bytes by 2 adds 3.
                m_rs.m_nSizeChange += L - static_cast<int64_t>(m_item.m_strReplace.size());
                if (replacements)
                    ++*replacements;
                // A replace run cannot simply return after one hit, because the rest of the file
                // still has to be copied. The flag makes later hits pass through unchanged; a
                // search-only run returns at once further down.
                if (m_opt.m_bOneHit)
                    m_rs.m_bSkipRestOfFile = 1;
            } else if (!Write(block + w, h + L - w, "Error writing to temp file")) {
                return hits;
            }
        } else {
            if (m_opt.m_bDisplayReplaceString && !m_rs.m_bSkipRestOfFile)
                WriteLine(StatusLine(m_item.m_strReplace));
            if (m_opt.m_bOneHit)
                return hits;
        }
        w = h + L;
        // After an empty match the search moves on by one byte, or it would find the same place
        // for ever. w stays at h, so the byte stepped over is still copied by the next write.
        p = L > 0 ? w : h + 1;
    }

    if (m_rs.m_bIdle)
        return hits;
    // Lines up to where the next block begins, no further: a hit left to it must see the count before it.
    CountLinesTo(b, n - w < K ? w : n - K);
    // With n = 1000 and K = 20, a last hit ending at 990 shortens the overlap to -10, so the next
    // block does not see its bytes again. If it ended at 900, bytes 900 to 979 are written and the
    // overlap stays at -20.
    if (n - w < K) {
        m_rs.m_nOverlap = -(n - w);
    } else if (!Write(block + w, n - K - w, "Error writing replace string to temp file")) {
        return hits;
    }
    return hits;
}

} // namespace searchtool
