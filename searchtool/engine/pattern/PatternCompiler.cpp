/*
 * Compiles search, wildcard and replacement text into lists of nodes. CompileSearchChain cuts the
 * text at unescaped operators and hands bracket contents to parseSet or parseGroup;
 * CompileReplacement then needs the finished chain to resolve its group references.
 * ConvertUnixSyntax and SplitSubPatterns work on the raw text instead of nodes. Text is split
 * first and decoded afterwards, so that an escaped operator stays an ordinary character. Faults
 * are reported by putting the offending text into `error`, where the first one found is kept.
 */
#include "searchtool/engine/pattern/PatternCompiler.h"

#include "searchtool/engine/base/TextEscapes.h"

#include <algorithm>

namespace searchtool {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string decoded(std::string_view s)
{
    std::string out(s);
    DecodeEscapes(out);
    return out;
}

// Replaces each member by its upper-case byte, so "[a-c]" ends up holding A, B and C alone. Text
// has to be folded the same way before it is tested against the set.
void foldSet(std::array<std::uint8_t, 256>& set)
{
    std::array<std::uint8_t, 256> folded{};
    const unsigned char* up = upperTable();
    for (int c = 0; c < 256; ++c)
        if (set[c])
            folded[up[c]] = 1;
    set = folded;
}

// Reads one set character at s[i], decoding an escape; false when it stands for nothing.
bool readSetChar(std::string_view s, std::size_t& i, unsigned char& byte)
{
    if (s[i] != '\\') {
        byte = static_cast<unsigned char>(s[i++]);
        return true;
    }
    std::string one;
    // The index moves on even when the escape yields no byte, so parseSet can skip it and still
    // make progress.
    i += DecodeOneEscape(s, i, one);
    if (one.empty())
        return false;
    byte = static_cast<unsigned char>(one[0]);
    return true;
}

// Fills the set from the text between the brackets, where a character is either single or the
// start of a range. For "0-9a" the first turn reads '0', sees the '-', reads '9' and marks ten
// digits; the second marks 'a'.
void parseSet(std::string_view inner, CPatternNode& node, std::string& error)
{
    node.isSet = true;
    node.set.fill(0);
    if (inner.empty()) {
        node.set.fill(1); // "[]" is every byte
        return;
    }
    const std::size_t n = inner.size();
    std::size_t i = 0;
    while (i < n) {
        // A '-' at either end has no partner for a range and stands for itself, as in "[-9]" or
        // "[+-]".
        if (inner[i] == '-' && (i == 0 || i == n - 1)) {
            node.set['-'] = 1;
            ++i;
            continue;
        }
        unsigned char from;
        if (!readSetChar(inner, i, from))
            continue;
        if (i + 1 < n && inner[i] == '-') {
            std::size_t j = i + 1;
            unsigned char to;
            // The upper end decoded to nothing, so the start and the '-' count as two single
            // characters.
            if (!readSetChar(inner, j, to)) {
                node.set[from] = 1;
                node.set['-'] = 1;
                i = j;
                continue;
            }
            // The bounds are compared as written, before any folding: "a-Z" is reversed because 97
            // is above 90. Such a range adds no bytes and is reported as text.
            if (to < from) {
                if (error.empty()) {
                    error.push_back(static_cast<char>(from));
                    error.push_back('-');
                    error.push_back(static_cast<char>(to));
                }
            } else {
                // The counter is an int because an unsigned char would wrap at 255 and the loop
                // would not end when `to` is 255.
                for (int c = from; c <= to; ++c)
                    node.set[c] = 1;
            }
            i = j;
            continue;
        }
        node.set[from] = 1;
    }
}

// The first alternative goes into `content`, the later ones into `alternatives`: "ab|cd|" gives
// "ab", then "cd" and an empty text. Splitting before decoding keeps an escaped bar inside its
// alternative.
void parseGroup(std::string_view inner, CPatternNode& node)
{
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::int64_t bar = FindUnescaped(inner.substr(start), '|');
        const std::string_view alt =
            bar < 0 ? inner.substr(start) : inner.substr(start, static_cast<std::size_t>(bar));
        if (first)
            node.content = decoded(alt);
        else
            node.alternatives.push_back(decoded(alt));
        first = false;
        if (bar < 0)
            break;
        start += static_cast<std::size_t>(bar) + 1;
    }
}

// Marks a set made up of nothing but digits and '-', and holding at least one of them. "[0-9]"
// qualifies, while "[]", which holds every byte, does not. CompileReplacement reads the mark to
// tell a counter from a case change.
void markCounter(CPatternNode& node)
{
    if (!node.isSet)
        return;
    bool any = false;
    for (int c = 0; c < 256; ++c) {
        if (!node.set[c])
            continue;
        any = true;
        if (!((c >= '0' && c <= '9') || c == '-'))
            return;
    }
    node.counter = any;
}

void foldNode(CPatternNode& node, const CompileOptions& opt)
{
    if (opt.caseSensitive)
        return;
    if (node.isSet) {
        foldSet(node.set);
    } else {
        UpperCasePattern(node.content);
        for (std::string& a : node.alternatives)
            UpperCasePattern(a);
    }
}

// Reads a decimal count at s[i], saturating far above any limit.
bool readCount(std::string_view s, std::size_t& i, std::int64_t& value)
{
    if (i >= s.size() || !isDigit(s[i]))
        return false;
    value = 0;
    while (i < s.size() && isDigit(s[i])) {
        // Further digits are still consumed once the value stops growing, so the index ends behind
        // the whole number. The value stays below 10 to the 10th and cannot overflow.
        if (value < 1000000000)
            value = value * 10 + (s[i] - '0');
        ++i;
    }
    return true;
}

} // namespace

int clampMaxRegExpr(int value)
{
    return std::clamp(value, kMinRegExpr, kMaxRegExpr);
}

const std::array<std::uint8_t, 256>& anyCharacterSet()
{
    // Leaves out bytes 0 to 8, line feed and carriage return; tab stays in. It is built on first
    // use and shared by reference from then on.
    static const std::array<std::uint8_t, 256> set = [] {
        std::array<std::uint8_t, 256> s{};
        s.fill(1);
        for (int c = 0; c <= 8; ++c)
            s[c] = 0;
        s['\n'] = 0;
        s['\r'] = 0;
        return s;
    }();
    return set;
}

// Operators stand in front of what they repeat: "ab*[0-9]" becomes a literal node "ab" and a '*'
// node with the digit set. Each turn consumes one literal run, one line break or one operator with
// its bracket, and appends one node. An unclosed bracket ends the compile.
void CompileSearchChain(std::string_view text, const CompileOptions& opt, std::vector<CPatternNode>& chain,
                        std::string& error)
{
    // Has to be at least 1, because the clamps below use it as the upper bound with 1 as the
    // lower.
    const std::int64_t maxRep = opt.maxRegExpr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view rest = text.substr(pos);
        const std::int64_t k = FindUnescapedAny(rest, "?*+$^[(");
        CPatternNode node;
        node.max = maxRep;
        if (k != 0) {
            // A literal run up to the next operator (or the end).
            const std::size_t len = k < 0 ? rest.size() : static_cast<std::size_t>(k);
            node.source = std::string(rest.substr(0, len));
            node.content = decoded(node.source);
            node.min = node.max = 1;
            foldNode(node, opt);
            chain.push_back(std::move(node));
            pos += len;
            continue;
        }
        const char c = rest[0];
        if (c == '^' || c == '$') {
            node.lineBreak = true;
            node.isSet = true;
            // Both signs build the same set, and `writtenOp` remembers which one was used. One to
            // two characters cover a lone line feed as well as a carriage return with its line
            // feed.
            node.set['\r'] = 1;
            node.set['\n'] = 1;
            node.op = '?';
            node.writtenOp = c;
            node.min = 1;
            node.max = 2;
            std::size_t used = 1;
            // The same sign twice makes one node with `doubled` set, not two line breaks.
            if (rest.size() > 1 && rest[1] == c) {
                node.doubled = true;
                used = 2;
            }
            node.source = std::string(rest.substr(0, used));
            chain.push_back(std::move(node));
            pos += used;
            continue;
        }
        std::size_t j = 0;
        bool fixedRange = false;
        if (c == '?' || c == '*' || c == '+') {
            node.op = c;
            node.writtenOp = c;
            j = 1;
            if (c == '+') {
                std::int64_t n = 0, m = 0;
                // Digits right after '+' are a count: "+3" is exactly 3, "+3+" is 3 up to the
                // limit, "+2-5" is 2 to 5 and "+2-" is exactly 2. Without a first number, "+" is 1
                // up to the limit, "+-4" is 1 to 4 and "+-" is exactly 1.
                const bool hasN = readCount(rest, j, n);
                std::int64_t lo = 1, hi = maxRep;
                if (hasN) {
                    lo = std::clamp<std::int64_t>(n, 1, maxRep);
                    if (j < rest.size() && rest[j] == '+') {
                        ++j;
                        hi = maxRep;
                    } else if (j < rest.size() && rest[j] == '-') {
                        ++j;
                        // The lower clamp bound is `lo`, so min cannot exceed max: "+5-2" becomes
                        // exactly 5.
                        hi = readCount(rest, j, m) ? std::clamp<std::int64_t>(m, lo, maxRep) : lo;
                    } else {
                        hi = lo;
                    }
                } else if (j < rest.size() && rest[j] == '-') {
                    ++j;
                    hi = readCount(rest, j, m) ? std::clamp<std::int64_t>(m, 1, maxRep) : 1;
                }
                node.min = lo;
                node.max = hi;
                fixedRange = true;
            }
        } else {
            node.op = '?'; // a bare class or group
            node.writtenOp = '?';
        }
        // A bracket belongs to the operator only when it follows directly, after the counts of a
        // '+'. Otherwise the operator applies to any character.
        if (j < rest.size() && (rest[j] == '[' || rest[j] == '(')) {
            const char open = rest[j];
            const char close = open == '[' ? ']' : ')';
            std::int64_t gs, ge;
            FindGroupMatch(rest.substr(j), open, close, gs, ge);
            if (ge < 0 || gs != 0) {
                // Unclosed: the element keeps the rest as its text and the compile reports it.
                node.content = decoded(rest.substr(j));
                node.source = std::string(rest);
                if (error.empty())
                    error = node.content;
                if (!fixedRange)
                    node.min = node.max = 1;
                foldNode(node, opt);
                chain.push_back(std::move(node));
                return;
            }
            // `ge` is the length with both brackets: for "[ab]" it is 4, which leaves 2 characters
            // inside.
            const std::string_view inner = rest.substr(j + 1, static_cast<std::size_t>(ge) - 2);
            if (open == '[')
                parseSet(inner, node, error);
            else
                parseGroup(inner, node);
            j += static_cast<std::size_t>(ge);
        } else {
            node.isSet = true;
            node.set = anyCharacterSet();
        }
        // A '+' has its range already. Of the rest '*' may match nothing, while '?' and a bare
        // bracket take exactly one.
        if (!fixedRange) {
            if (node.writtenOp == '*') {
                node.min = 0;
                node.max = maxRep;
            } else {
                node.min = node.max = 1;
            }
        }
        node.source = std::string(rest.substr(0, j));
        markCounter(node);
        foldNode(node, opt);
        chain.push_back(std::move(node));
        pos += j;
    }
}

// Knows '?' and '*' alone, so brackets and '+' are plain text and there is no error to report.
// "a*.c" gives three nodes: "a", a star of 0 to starMax, and ".c". The star's limit comes from
// starMax, not from the options.
void CompileWildcardChain(std::string_view text, const CompileOptions& opt, std::int64_t starMax,
                          std::vector<CPatternNode>& chain)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view rest = text.substr(pos);
        const std::int64_t k = FindUnescapedAny(rest, "?*");
        CPatternNode node;
        if (k != 0) {
            const std::size_t len = k < 0 ? rest.size() : static_cast<std::size_t>(k);
            node.source = std::string(rest.substr(0, len));
            node.content = decoded(node.source);
            node.min = node.max = 1;
            foldNode(node, opt);
            chain.push_back(std::move(node));
            pos += len;
            continue;
        }
        node.isSet = true;
        node.set = anyCharacterSet();
        node.op = node.writtenOp = rest[0];
        if (rest[0] == '*') {
            node.min = 0;
            node.max = starMax;
        } else {
            node.min = node.max = 1;
        }
        node.source = std::string(rest.substr(0, 1));
        foldNode(node, opt);
        chain.push_back(std::move(node));
        ++pos;
    }
}

// Moves an operator written behind a bracket to its front, the order CompileSearchChain reads:
// "[0-9]+" becomes "+[0-9]". Bracket contents are skipped whole and stay as they are. True when
// something moved.
bool ConvertUnixSyntax(std::string& text)
{
    bool changed = false;
    std::size_t i = 0;
    std::size_t run = 0; // backslashes just before i
    while (i < text.size()) {
        const char c = text[i];
        // An odd run of backslashes escapes the bracket; an even run is made of escaped
        // backslashes and leaves it active.
        if ((c == '[' || c == '(') && (run & 1) == 0) {
            const char close = c == '[' ? ']' : ')';
            std::int64_t gs, ge;
            FindGroupMatch(std::string_view(text).substr(i), c, close, gs, ge);
            if (ge < 0 || gs != 0)
                break; // an unclosed bracket ends the conversion
            const std::size_t end = i + static_cast<std::size_t>(ge);
            if (end < text.size() && std::string_view("+*?!").find(text[end]) != std::string_view::npos) {
                const char op = text[end];
                // Erasing first keeps `i` valid, as the operator lies behind it. In "x[ab]*y" `i`
                // is 1 and `end` is 5; the text becomes "x*[ab]y" and `i` moves to 6, the 'y'.
                text.erase(end, 1);
                text.insert(i, 1, op);
                changed = true;
                i = end + 1;
            } else {
                i = end;
            }
            run = 0;
            continue;
        }
        run = c == '\\' ? run + 1 : 0;
        ++i;
    }
    return changed;
}

// Returns the text before the first "!(" and appends the rest to `subs` in order, with 0 for an
// exclusion and 1 for the text behind it. "foo!(bar)baz" returns "foo" and adds "bar" with 0 and
// "baz" with 1. On an unclosed group the parts found so far are kept.
std::string SplitSubPatterns(std::string_view text, std::vector<SubPatternText>& subs, std::string& error)
{
    std::size_t q = text.find("!(");
    if (q == std::string_view::npos || q == 0)
        return std::string(text); // no exclusion, or no main text in front of it
    std::string main(text.substr(0, q));
    while (q != std::string_view::npos) {
        const std::string_view group = text.substr(q + 1); // begins with "("
        std::int64_t gs, ge;
        FindGroupMatch(group, '(', ')', gs, ge);
        if (ge < 0 || gs != 0) {
            // An exclusion that is never closed is reported rather than guessed at.
            if (error.empty())
                error = decoded(group);
            break;
        }
        subs.push_back({std::string(group.substr(1, static_cast<std::size_t>(ge) - 2)), 0});
        const std::size_t after = q + 1 + static_cast<std::size_t>(ge);
        q = text.find("!(", after);
        const std::string_view piece =
            text.substr(after, q == std::string_view::npos ? std::string_view::npos : q - after);
        // Exclusions that touch, or one at the end, leave no text between them, and no entry is
        // added.
        if (!piece.empty())
            subs.push_back({std::string(piece), 1});
    }
    return main;
}

// Cuts the text at each unescaped '%' into literals and group references. A reference may carry a
// suffix: '>' or '<' sets upper or lower case, or, on a counter group, one of two counter modes.
void CompileReplacement(std::string_view text, const std::vector<CPatternNode>& chain,
                        std::vector<ReplacementNode>& out)
{
    // Group numbers: the elements that have an operator, an alternative or a set, in chain order.
    std::vector<int> groups;
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i].isGroup())
            groups.push_back(static_cast<int>(i));

    auto addLiteral = [&out](std::string_view raw) {
        if (raw.empty())
            return;
        ReplacementNode node;
        node.literal = decoded(raw);
        out.push_back(std::move(node));
    };

    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view rest = text.substr(pos);
        const std::int64_t pc = FindUnescaped(rest, '%');
        if (pc < 0) {
            addLiteral(rest);
            return;
        }
        const std::size_t p = static_cast<std::size_t>(pc);
        // A single character gives the number, as its code less that of '0': "%9" is 9, "%:" is 10
        // and "%A" is 17. A '%' at the very end gives 0 and so becomes literal.
        const int g = p + 1 < rest.size() ? static_cast<unsigned char>(rest[p + 1]) - '0' : 0;
        if (g < 1 || g > 65) {
            addLiteral(rest); // a stray "%": the rest is literal text
            return;
        }
        addLiteral(rest.substr(0, p));
        ReplacementNode ref;
        ref.group = g;
        // A number beyond the last group still yields a node, whose `element` keeps its default.
        if (static_cast<std::size_t>(g) <= groups.size())
            ref.element = groups[static_cast<std::size_t>(g) - 1];
        std::size_t j = p + 2;
        if (j < rest.size() && (rest[j] == '>' || rest[j] == '<')) {
            const char dir = rest[j];
            ++j;
            if (ref.element >= 0 && chain[static_cast<std::size_t>(ref.element)].counter) {
                ref.counterMode = dir == '>' ? 1 : 2;
                std::size_t k = j;
                while (k < rest.size() && isDigit(rest[k]))
                    ++k;
                // The start value counts only when the same sign closes it: "%1>001>" starts at 1
                // with a width of 3, and "%1>5>" starts at 5 without padding. In "%1>5" the mode
                // is set and the 5 stays literal text.
                if (k < rest.size() && rest[k] == dir) {
                    if (k == j) {
                        ref.resetPerFile = false; // "%1>>": keeps running from file to file
                    } else {
                        std::int64_t v = 0;
                        for (std::size_t d = j; d < k; ++d)
                            if (v < 100000000000000000LL)
                                v = v * 10 + (rest[d] - '0');
                        ref.counterStart = v;
                        if (rest[j] == '0')
                            ref.zeroPad = static_cast<int>(std::min<std::size_t>(k - j, 32767));
                    }
                    j = k + 1;
                }
            } else if (dir == '>') {
                ref.upper = true;
            } else {
                ref.lower = true;
            }
        }
        out.push_back(std::move(ref));
        pos += j;
    }
}

} // namespace searchtool
