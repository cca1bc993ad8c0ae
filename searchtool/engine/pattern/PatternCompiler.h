// The compiler of the search tool's own pattern syntax.
//
// Operators stand in front of the element they govern, groups hold literal alternatives only, and
// a pattern can exclude texts from its hits:
//
//   abc          the literal text abc          [a-z0-9]    one byte of the set ("[]" = any byte)
//   (ab|cd)      one of the literal texts      ?           one byte (any but 0-8, CR, LF)
//   *x           0 to Max Reg Expr of x        +x          1 to Max Reg Expr of x
//   +3x  +3+x  +3-5x  +-5x   exactly 3, 3 or more, 3 to 5, 1 to 5 of x
//   ^  $         a line break (CR/LF, 1-2 bytes; first element: start of line, spans blank lines)
//   ^^  $$       start / end of the whole file
//   t!(u)        hits of t that do not contain u;  t!(u)v  ... and that do contain v
//
// where x is a class, a group, or (with nothing bracketed after the operator) the any-character
// set. Backslash escapes follow DecodeEscapes(). With PatternState::unixRegExp, postfix operators
// after a class or group ("[0-9]+", "(a|b)*", "(x)!") are moved in front first.
//
// The compiler never fails outright: it always yields a usable chain and leaves the text of the
// first error in PatternState::PatternParseError ("[abc" for an unclosed bracket, "z-a" for a
// reversed range). It works in one loop per element, never recursing per element, and clamps every
// count to [1, Max Reg Expr].
//
// Most callers want CSearchPattern (SearchPattern.h), which compiles and matches; this header is
// the compiled form it and CMaskPattern share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace searchtool {

// Values the pattern engine reads while compiling and matching. The run fills one from its options
// record and passes it in; compiled patterns keep what they need, so the state may change later.
struct PatternState
{
    bool caseSensitive = true;     // the item's case flag
    int maxRegExpr = 32767;        // "Max Reg Expr": most repetitions of "*", "+" and open counts
    bool unixRegExp = false;       // "UNIX RegExp" of the Flags section
    std::string walkRoot;          // root folder of the current folder walk ("" when none)
    std::string PatternParseError; // text of the last compile error; "" when there was none
};

// The accepted range of Max Reg Expr; other values are pulled into it.
constexpr int kMinRegExpr = 1;
constexpr int kMaxRegExpr = 32767;
int clampMaxRegExpr(int value);

// "UNIX RegExp" as the run read it.
inline bool IsUnixRegExp(const PatternState& state)
{
    return state.unixRegExp;
}

// One element of a search chain.
struct CPatternNode
{
    std::string content;                   // literal text (the first alternative)
    std::vector<std::string> alternatives; // further alternatives of a group, in order
    bool isSet = false;
    std::array<std::uint8_t, 256> set{}; // isSet: 1 for every member byte (already case-folded)
    char op = 0;                         // effective operator: 0 (a literal once), '?', '*', '+'
    char writtenOp = 0;                  // as written: 0 ? * + ^ $ (bare classes and groups: '?')
    std::int64_t min = 1;
    std::int64_t max = 1;
    bool lineBreak = false; // "^" or "$"
    bool doubled = false;   // "^^" or "$$"
    bool counter = false;   // a set of digits and "-" only: a counter for replacements
    std::string source;     // the text this element was compiled from

    bool isGroup() const { return op != 0 || !alternatives.empty() || isSet; }
};

// One element of a replacement chain.
struct ReplacementNode
{
    static constexpr std::int64_t kNotStarted = -200686256;
    std::string literal; // group == 0: decoded literal text
    int group = 0;       // 1-based group number of the reference, 0 for literal text
    int element = -1;    // index of that group in the search chain, -1 when it does not exist
    int counterMode = 0; // 1 count up, 2 count down
    bool upper = false;
    bool lower = false;
    std::int64_t counterValue = kNotStarted;
    std::int64_t counterStart = kNotStarted;
    bool resetPerFile = true;
    int zeroPad = 0;
};

struct CompileOptions
{
    bool caseSensitive = true;
    std::int64_t maxRegExpr = 32767;
};

// Compiles pattern text (after the Unix conversion and the sub-pattern split) into `chain`.
// The first error is stored in `error` when it is empty.
void CompileSearchChain(std::string_view text, const CompileOptions& opt, std::vector<CPatternNode>& chain,
                        std::string& error);
// Wildcard syntax: only "?" (one byte) and "*" (0 to starMax bytes) are operators.
void CompileWildcardChain(std::string_view text, const CompileOptions& opt, std::int64_t starMax,
                          std::vector<CPatternNode>& chain);
// Moves "+", "*", "?" and "!" that follow a class or group in front of it; true when one moved.
bool ConvertUnixSyntax(std::string& text);

// The "!(" split: the main text and each sub-pattern text with its role (1 must occur, 0 must not).
struct SubPatternText
{
    std::string text;
    int role = 1;
};
// Returns the main text. An "!(" group that is never closed leaves its text in `error`.
std::string SplitSubPatterns(std::string_view text, std::vector<SubPatternText>& subs, std::string& error);

// Compiles replacement text bound to a search chain.
void CompileReplacement(std::string_view text, const std::vector<CPatternNode>& chain,
                        std::vector<ReplacementNode>& out);

// The 245 bytes "?" and "*" stand for: every byte except 0-8, LF and CR.
const std::array<std::uint8_t, 256>& anyCharacterSet();

} // namespace searchtool
