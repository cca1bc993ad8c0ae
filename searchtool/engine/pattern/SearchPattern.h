// CSearchPattern: a compiled search pattern with its compiled replacement text, and the matcher
// that finds its hits in a buffer block by block.
//
// What it is for: the search run compiles each pattern item once (with the item's case flag and
// the options' Max Reg Expr and "UNIX RegExp" in a PatternState), then calls FindNext() on each
// block of each file, GetMatchedText() for the hit, and BuildReplacement() for its replacement.
// The syntax is described in PatternCompiler.h; the replacement syntax is:
//
//   %1 .. %9 %: .. %q   the text of group 1 .. 65 (elements with an operator, a set or a group)
//   %1>  %1<            that text upper-cased / lower-cased, or, for a counter group (a set of
//                       digits and "-"), a counter counting up / down from the number first found
//   %1>10>  %1>007>     a counter starting at 10 / at 7 padded to three digits
//   %1>>                a counter that keeps running from file to file
//   \%                  a percent sign; a "%" before anything else makes the rest literal
//
// Guarantees:
//   - Compiling never fails: errors go to PatternState::PatternParseError and the object is
//     always usable (an erroneous pattern simply finds what its chain finds).
//   - Matching allocates nothing per byte, never recurses per element and ends for every input:
//     each attempt works inside a window bounded by the pattern's longest match, and every failed
//     attempt moves the start forward. Element states are spans into the caller's text.
//   - Hits never start before the text passed in and never reach past its end.
//   - A pattern is not thread-safe; its match state belongs to one matcher at a time.
//
//   PatternState st;  st.caseSensitive = false;
//   std::string s = "x+[0-9]", r = "x%1>";
//   CSearchPattern p(&s, &r, false, st);             // st.PatternParseError is "" here
//   std::int64_t lastLf = -1, lines = 0;
//   std::int64_t end = p.FindNext(buf, n, true, 0, &lastLf, &lines);
//   if (end >= 0) { std::string hit, rep; p.GetMatchedText(hit); p.BuildReplacement(rep); }
#pragma once

#include "searchtool/engine/base/BlockSize.h"
#include "searchtool/engine/pattern/PatternCompiler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace searchtool {

class CSearchPattern
{
public:
    // The block length below which a block is the last of its file.
    static constexpr std::int64_t kBlockSize = searchtool::kBlockSize;
    // Sub-patterns ("!(...)") may nest this deep; deeper nesting is a compile error.
    static constexpr int kMaxNesting = 8;
    // The cap of MaxMatchLength().
    static constexpr std::int64_t kMaxMatchLengthCap = 10240;

    // Compiles `search` (null: an empty pattern that never matches) and `replace` (null: an empty
    // replacement). `wildcard` compiles the search text in the file-mask syntax ("?" and "*" only).
    // state.PatternParseError is emptied first and holds the first error afterwards.
    CSearchPattern(const std::string* search, const std::string* replace, bool wildcard, PatternState& state);
    CSearchPattern(std::string_view search, std::string_view replace, PatternState& state);
    ~CSearchPattern();
    CSearchPattern(const CSearchPattern&) = delete;
    CSearchPattern& operator=(const CSearchPattern&) = delete;

    // Finds the first hit in text[0, n). lastBlock: the text ends its file (the end of the file
    // then counts as a line break for a trailing "$"). textFileOffset: file offset of text[0]
    // (a leading "^" may match nothing at offset 0; "^^" needs it). Every LF before the hit
    // (or, without a hit, in the whole text) whose file offset is beyond *lastLineBreak is
    // counted into *lineCount and moves *lastLineBreak; both may be null.
    // Returns the hit's end (exclusive, from text[0]), or -1. matchStart() is its start.
    std::int64_t FindNext(const char* text, std::int64_t n, bool lastBlock, std::int64_t textFileOffset,
                          std::int64_t* lastLineBreak, std::int64_t* lineCount);
    // The same, told the block instead: the block is the last when blockLength < kBlockSize.
    std::int64_t FindNext(const char* text, std::int64_t n, std::int64_t blockLength,
                          std::int64_t blockFileOffset, std::int64_t offsetInBlock,
                          std::int64_t* lastLineBreak, std::int64_t* lineCount)
    {
        return FindNext(text, n, blockLength < kBlockSize, blockFileOffset + offsetInBlock, lastLineBreak,
                        lineCount);
    }

    // Offset of the last hit's first byte in the text of the last FindNext().
    std::int64_t matchStart() const { return m_matchStart; }
    // The last hit's bytes (as in the text, not case-folded).
    void GetMatchedText(std::string& out) const;
    // The replacement of the last hit. `literalHook`, when given, receives each piece of the
    // replacement's own literal text and appends what it becomes (e.g. with file macros expanded);
    // text taken from the hit is never passed to it.
    void
    BuildReplacement(std::string& out,
                     const std::function<void(std::string_view literal, std::string& out)>& literalHook = {});
    // Restarts the counters that restart per file (all: every counter).
    void ResetCounters(bool all);

    // The overlap bound of the original run: a sum over the chain, at most kMaxMatchLengthCap.
    std::int64_t MaxMatchLength() const;
    // The true bound on a hit's length (what block overlaps should use).
    std::int64_t LongestMatch() const;

    // Turns the search shortcuts (literal caches, window skipping) off or on for all patterns, so
    // tests can check that they change no result.
    static void setShortcutsForTesting(bool on);

    // Inspection (tests, the Binary Mode dialog's code table).
    bool isEmpty() const { return m_chain.empty(); }
    int role() const { return m_role; }
    const std::string& mainText() const { return m_mainText; }
    const std::vector<CPatternNode>& chain() const { return m_chain; }
    const std::vector<ReplacementNode>& replacementChain() const { return m_repl; }
    const std::vector<std::unique_ptr<CSearchPattern>>& subPatterns() const { return m_subs; }

private:
    struct Elem
    {
        std::int64_t start = -1; // -1 not matched, -2 matched nothing
        std::int64_t end = -1;   // inclusive
        std::int64_t reps = 0;
    };
    struct LitCache
    {
        std::int64_t from = -1; // searched [from, to)
        std::int64_t to = -1;
        std::int64_t pos = -1; // first occurrence there, -1 none
    };
    struct Alt
    {
        std::string text;                 // folded when case-blind
        std::vector<std::uint16_t> shift; // folded Horspool table (built on demand)
        bool plainSearch = true;          // memmem finds it (no byte of it has another case)
        LitCache cache;
        bool probeOk = false; // the block filter can find it (two probe bytes as below)
        unsigned char wf = 0, mf = 0, wl = 0, ml = 0;
        std::uint32_t of = 0, ol = 0; // offsets of the probe bytes (the literal's rarest two)
    };
    struct Runtime
    {
        std::array<std::uint8_t, 256> member{}; // sets: raw byte -> member
        int ranges = 0;                         // sets of 1-4 byte ranges: how many (else 0)
        std::array<std::uint8_t, 4> rangeLo{}, rangeSpan{};
        std::vector<Alt> alts; // literals: content first, then alternatives
        std::int64_t staticPlanLen = 0;
        std::int64_t maxAltLen = 0;
    };

    // Sums over the chain that the matcher asks for at every step, kept as Fenwick trees so
    // long patterns cost O(log k) per question, not O(k).
    // Short chains keep the plain values instead: a few adds beat the tree's index arithmetic.
    struct Fenwick
    {
        static constexpr std::size_t kPlainUpTo = 16;
        std::vector<std::int64_t> t; // the tree, or the values themselves for short chains
        bool plain = false;
        void build(const std::vector<std::int64_t>& v);
        void add(int i, std::int64_t d);
        std::int64_t prefix(int i) const; // sum over [0, i)
        int kth(std::int64_t c) const;    // index of the c-th counted element (1-based c)
    };

    CSearchPattern() = default;
    void setState(int i, const Elem& e);
    void rebuildTrees();
    void init(const std::string* search, const std::string* replace, bool wildcard, PatternState& state);
    void prepare();
    void buildPlan();
    void resetStates();

    // Matching on a text that may be followed by `virtualLf` implied LF bytes.
    std::int64_t findCore(const unsigned char* text, std::int64_t real, int virtualLf, bool lastBlock,
                          std::int64_t fileOffset, std::int64_t* lastLineBreak, std::int64_t* lineCount);
    bool attempt();
    bool attemptForward();
    bool attemptSet();
    bool attemptBetween();
    std::int64_t nextMember(const Runtime& rt, std::int64_t from, std::int64_t to) const;
    bool doomCheck(int x);
    bool matchHere(int x, std::int64_t startBound, std::int64_t endBound);
    std::int64_t checkMatch();
    bool checkSubPatterns(std::int64_t from, std::int64_t to);
    void advance();

    unsigned char at(std::int64_t i) const { return i < m_real ? m_text[i] : '\n'; }
    bool matched(int i) const { return m_st[i].start >= 0; }
    std::int64_t planLen(int i) const;
    std::int64_t elementLongestMatch(std::size_t i) const;
    bool litAt(const Alt& a, std::int64_t b) const;
    std::int64_t findLit(Alt& a, std::int64_t from, std::int64_t limit, bool toEnd);
    std::int64_t rawSearch(Alt& a, std::int64_t from, std::int64_t to) const;

    // Compiled form.
    std::vector<CPatternNode> m_chain;
    std::vector<Runtime> m_rt;
    std::vector<ReplacementNode> m_repl;
    std::vector<std::unique_ptr<CSearchPattern>> m_subs;
    std::string m_mainText;
    int m_role = 1;
    bool m_caseSensitive = true;
    std::int64_t m_maxRegExpr = 32767;
    std::vector<int> m_plan; // plan order (element indices)
    bool m_sofForm = false;  // leading "^" may match nothing (start of file)
    bool m_leadingBreak = false;
    bool m_trailingBreak = false;
    std::int64_t m_m2 = 0;
    bool m_simpleHead = false;
    bool m_singleLiteral = false; // the chain is one plain literal: its hit is its next occurrence
    // The plan takes the chain in order from a plain literal head, so each element can only go on
    // where the one before it ended: attemptForward() does what attempt() does without the trees.
    bool m_forwardChain = false;
    bool m_between = false;              // literal, set, literal, planned literals first: attemptBetween()
    bool m_singleSet = false;            // the chain is one set of at least one byte: attemptSet() tries it
    bool m_statesOffTree = false;        // m_st was set by attemptForward(), the trees were not
    std::vector<std::int64_t> m_restLen; // sum of the planning lengths after each element

    // Match state of the last call.
    const unsigned char* m_text = nullptr;
    std::int64_t m_real = 0; // bytes that exist
    std::int64_t m_n = 0;    // with the implied LF bytes
    std::int64_t m_S = 0;
    std::int64_t m_E = 0;
    std::int64_t m_matchStart = -1;
    std::int64_t m_matchEnd = -1;
    bool m_atFileStart = false;
    std::int64_t m_fileOffset = 0;
    std::int64_t m_firstLf = -1;
    std::vector<Elem> m_st;
    std::vector<std::int64_t> m_minSum; // prefix sums of the fewest bytes each element takes
    std::vector<std::int64_t> m_maxSum; // prefix sums of the most bytes each element takes
    std::vector<int> m_touched;         // elements whose state this attempt changed
    Fenwick m_fPlan;                    // planning length of each element
    Fenwick m_fUnLen;                   // planning length of the unmatched elements
    Fenwick m_fUnCnt;                   // 1 for each unmatched element
    Fenwick m_fMatched;                 // 1 for each element that matched some bytes
};

} // namespace searchtool
