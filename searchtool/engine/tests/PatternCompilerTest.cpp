/*
 * Checks the compiler that turns search, wildcard and replacement texts into node chains. The
 * tests look at the nodes themselves (literal content, byte set, minimum and maximum count) and
 * run no search. Some go straight to the compile functions, others build a CSearchPattern, which
 * takes its settings from a PatternState and leaves its parse error there. The replacement test
 * needs a compiled search chain first, because references such as %1 are resolved against its
 * elements.
 */
#include "searchtool/engine/pattern/PatternCompiler.h"
#include "searchtool/engine/pattern/SearchPattern.h"

#include <gtest/gtest.h>

using namespace searchtool;

namespace {

// Returns the members of a node's set in ascending byte order, so expected strings must be sorted:
// "[a-]" is compared with "-a". A zero byte is kept too, which lets size() count a full set as
// 256.
std::string setBytes(const CPatternNode& n)
{
    std::string s;
    for (int c = 0; c < 256; ++c)
        if (n.set[c])
            s.push_back(static_cast<char>(c));
    return s;
}

// Drops the error text, so callers see a failed compile only through the chain. maxRe is the
// ceiling that open counts such as "*" receive.
std::vector<CPatternNode> compile(const std::string& text, bool caseSensitive = true, int maxRe = 32767)
{
    std::vector<CPatternNode> chain;
    std::string error;
    CompileSearchChain(text, CompileOptions{caseSensitive, maxRe}, chain, error);
    return chain;
}

// Goes through CSearchPattern rather than CompileSearchChain, so errors from "!(...)" sub-patterns
// are seen as well.
std::string errorOf(const std::string& text, bool unix = false)
{
    PatternState st;
    st.unixRegExp = unix;
    CSearchPattern p(&text, nullptr, false, st);
    return st.PatternParseError;
}

} // namespace

TEST(PatternCompiler, Elements)
{
    auto c = compile("abc");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_FALSE(c[0].isSet);
    EXPECT_EQ(c[0].content, "abc");
    EXPECT_EQ(c[0].op, 0);

    c = compile("ab*cd");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].content, "ab");
    EXPECT_TRUE(c[1].isSet);
    EXPECT_EQ(c[1].op, '*');
    EXPECT_EQ(c[1].min, 0);
    EXPECT_EQ(c[1].max, 32767);
    // A "*" with no set or group after it repeats a default set, which leaves out 11 of the 256
    // byte values.
    EXPECT_EQ(setBytes(c[1]).size(), 245u);
    EXPECT_EQ(c[2].content, "cd");

    // The first alternative is kept in content and the others in alternatives. The star inside the
    // group is plain text, and a group without a count is taken exactly once.
    c = compile("(a*b|c)");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].content, "a*b");
    ASSERT_EQ(c[0].alternatives.size(), 1u);
    EXPECT_EQ(c[0].alternatives[0], "c");
    EXPECT_EQ(c[0].op, '?');
    EXPECT_EQ(c[0].min, 1);
    EXPECT_EQ(c[0].max, 1);

    c = compile("a\\*b\\n");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].content, "a*b\n");

    // Both anchors compile to sets of line break bytes. The maximum of 2 lets "$" take a CR LF
    // pair.
    c = compile("^abc$");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_TRUE(c[0].lineBreak);
    EXPECT_EQ(setBytes(c[0]), "\n\r");
    EXPECT_EQ(c[2].writtenOp, '$');
    EXPECT_EQ(c[2].max, 2);
    c = compile("^^x$$");
    EXPECT_TRUE(c[0].doubled);
    EXPECT_TRUE(c[2].doubled);
    EXPECT_EQ(c[0].source, "^^");

    // A leading line break may span blank lines.
    PatternState st;
    st.maxRegExpr = 300;
    std::string s = "^abc";
    CSearchPattern p(&s, nullptr, false, st);
    EXPECT_EQ(p.chain()[0].max, 300);
}

TEST(PatternCompiler, Counts)
{
    // Zero counts become 1, and an upper bound below the lower one is raised to it, so "+7-3"
    // means exactly 7. Numbers too long for 64 bits must end at the ceiling of 32767 instead of
    // wrapping. As "x" is a literal, the count applies to the default set and "x" stays a node of
    // its own.
    struct Case
    {
        std::string text;
        std::int64_t min, max;
        std::string nextLiteral;
    } cases[] = {
        {"+x", 1, 32767, "x"},
        {"+3x", 3, 3, "x"},
        {"+3+x", 3, 32767, "x"},
        {"+3-5x", 3, 5, "x"},
        {"+-5x", 1, 5, "x"},
        {"+3-x", 3, 3, "x"},
        {"+-x", 1, 1, "x"},
        {"+0x", 1, 1, "x"},
        {"+7-3x", 7, 7, "x"},
        {"+-0x", 1, 1, "x"},
        {"?x", 1, 1, "x"},
        {"*x", 0, 32767, "x"},
        {"+99999x", 32767, 32767, "x"},
        {"+99999999999999999999999x", 32767, 32767, "x"},
    };
    for (const Case& c : cases) {
        auto chain = compile(c.text);
        ASSERT_EQ(chain.size(), 2u) << c.text;
        EXPECT_TRUE(chain[0].isSet) << c.text;
        EXPECT_EQ(chain[0].min, c.min) << c.text;
        EXPECT_EQ(chain[0].max, c.max) << c.text;
        EXPECT_EQ(chain[1].content, c.nextLiteral) << c.text;
    }

    // Before a set or a group, the count belongs to that element, so one node results instead of
    // two.
    auto chain = compile("+2-4[0-9]");
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(setBytes(chain[0]), "0123456789");
    EXPECT_EQ(chain[0].min, 2);
    EXPECT_EQ(chain[0].max, 4);
    // The counter flag holds for a set of digits, with or without "-"; one letter in the set
    // clears it.
    EXPECT_TRUE(chain[0].counter);
    EXPECT_TRUE(compile("[-0-9]")[0].counter);
    EXPECT_FALSE(compile("[0-9a]")[0].counter);

    chain = compile("+7-3[a-z]");
    EXPECT_EQ(chain[0].min, 7);
    EXPECT_EQ(chain[0].max, 7);
    chain = compile("*(ab|cd)");
    EXPECT_EQ(chain[0].min, 0);
    EXPECT_EQ(chain[0].content, "ab");
}

TEST(PatternCompiler, MaxRegExprIsRangeChecked)
{
    // The setting is clamped to 1..32767, and the result shows up as the maximum of "*".
    struct Case
    {
        int given, used;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {300, 300}, {32767, 32767}, {100000, 32767}};
    for (const Case& c : cases) {
        PatternState st;
        st.maxRegExpr = c.given;
        std::string s = "*x";
        CSearchPattern p(&s, nullptr, false, st);
        EXPECT_EQ(p.chain()[0].max, c.used) << c.given;
    }
}

TEST(PatternCompiler, Sets)
{
    // A "-" is literal when it comes first, last or escaped. Without case sensitivity only the
    // capitals are stored, so "[aA]" holds the single byte "A".
    struct Case
    {
        std::string text;
        std::string bytes;
        bool caseSensitive = true;
    } cases[] = {
        {"[-a]", "-a"},          {"[a-]", "-a"},       {"[a-c]", "abc"},
        {"[a-c]", "ABC", false}, {"[aA]", "A", false}, {"[\\0x41-\\0x43]", "ABC"},
        {"[\\t\\n]", "\t\n"},    {"[a\\-c]", "-ac"},   {"[\\]]", "]"},
        {"[a-a]", "a"},
    };
    for (const Case& c : cases) {
        auto chain = compile(c.text, c.caseSensitive);
        ASSERT_EQ(chain.size(), 1u) << c.text;
        EXPECT_EQ(setBytes(chain[0]), c.bytes) << c.text;
    }
    // An empty set accepts every byte value, more than the default set of "*".
    EXPECT_EQ(setBytes(compile("[]")[0]).size(), 256u);
}

TEST(PatternCompiler, ErrorTexts)
{
    // The error is the offending piece of the pattern: the range alone when it is reversed, or
    // everything from the unclosed bracket to the end. Escapes are already decoded in it, and for
    // "[b-a" the missing bracket is reported, not the range.
    struct Case
    {
        std::string text, error;
    } cases[] = {
        {"[z-a]", "z-a"}, {"[abc", "[abc"},    {"ab(cd", "(cd"},   {"x+3[a\\tb", "[a\tb"}, {"abc!(d", "(d"},
        {"abc", ""},      {"(a|b)[c-d]x", ""}, {"+[a-z]!(q)", ""}, {"[b-a", "[b-a"},       {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.text), c.error) << c.text;

    // The error of a sub-pattern is kept although later parts compile cleanly.
    EXPECT_EQ(errorOf("abc!([z-a])d!(e)"), "z-a");

    // Nesting exclusions deeper than the limit is an error, not a deep recursion.
    std::string deep = "a";
    for (int i = 0; i < 50; ++i)
        deep += "!(a";
    // Closes all 50 groups, so that the error can come only from the depth and not from a missing
    // parenthesis.
    deep += std::string(50, ')');
    EXPECT_FALSE(errorOf(deep).empty());

    // Compiling empties the error of the compile before.
    PatternState st;
    std::string bad = "[x", good = "x";
    CSearchPattern p1(&bad, nullptr, false, st);
    EXPECT_EQ(st.PatternParseError, "[x");
    CSearchPattern p2(&good, nullptr, false, st);
    EXPECT_EQ(st.PatternParseError, "");
}

TEST(PatternCompiler, UnixSyntax)
{
    // The operator after a set or group moves in front of it. After a plain letter, an escaped
    // bracket or an unclosed one the text stays as it is, though a complete set before an unclosed
    // one is still converted.
    struct Case
    {
        std::string in, out;
        bool changed;
    } cases[] = {
        {"([0-9])+x(ab)", "+([0-9])x(ab)", true},
        {"[0-9]+", "+[0-9]", true},
        {"(a|b)*", "*(a|b)", true},
        {"(x)!", "!(x)", true},
        {"a[b]?c", "a?[b]c", true},
        {"ab*", "ab*", false},
        {"\\[a]+", "\\[a]+", false},
        {"[a+", "[a+", false},
        {"[a]+[b", "+[a][b", true},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(ConvertUnixSyntax(s), c.changed) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
    // The setting decides whether the compiler converts.
    PatternState st;
    st.unixRegExp = true;
    std::string s = "[0-9]+x";
    CSearchPattern p(&s, nullptr, false, st);
    EXPECT_EQ(p.mainText(), "+[0-9]x");
}

TEST(PatternCompiler, SubPatterns)
{
    // Role 0 marks the text of a "!(...)" and role 1 the plain text following it. A "!(" at the
    // very start has nothing before it to qualify, so the whole text stays the main pattern.
    struct Case
    {
        std::string text, main;
        std::vector<std::pair<std::string, int>> subs;
    } cases[] = {
        {"+[a-z]!(q)", "+[a-z]", {{"q", 0}}},
        {"abc!(d)ef", "abc", {{"d", 0}, {"ef", 1}}},
        {"a!(b)c!(d)e", "a", {{"b", 0}, {"c", 1}, {"d", 0}, {"e", 1}}},
        {"!(x)abc", "!(x)abc", {}},
        {"a\\!(b)", "a\\", {{"b", 0}}}, // escaping does not hide "!("
        {"a!((b))", "a", {{"(b)", 0}}},
    };
    for (const Case& c : cases) {
        std::vector<SubPatternText> subs;
        std::string error;
        EXPECT_EQ(SplitSubPatterns(c.text, subs, error), c.main) << c.text;
        ASSERT_EQ(subs.size(), c.subs.size()) << c.text;
        for (std::size_t i = 0; i < subs.size(); ++i) {
            EXPECT_EQ(subs[i].text, c.subs[i].first) << c.text;
            EXPECT_EQ(subs[i].role, c.subs[i].second) << c.text;
        }
    }
    PatternState st;
    std::string s = "abc!(d)ef";
    CSearchPattern p(&s, nullptr, false, st);
    ASSERT_EQ(p.subPatterns().size(), 2u);
    EXPECT_EQ(p.subPatterns()[0]->role(), 0);
    EXPECT_EQ(p.subPatterns()[1]->mainText(), "ef");
}

TEST(PatternCompiler, Wildcards)
{
    std::vector<CPatternNode> chain;
    // Folding to capitals applies to literals here, brackets are plain text, and the maximum of
    // "*" is the third argument, 500, not the 32767 in the options.
    CompileWildcardChain("a?b*[c]\\*", CompileOptions{false, 32767}, 500, chain);
    ASSERT_EQ(chain.size(), 5u);
    EXPECT_EQ(chain[0].content, "A");
    EXPECT_EQ(chain[1].max, 1);
    EXPECT_EQ(chain[2].content, "B");
    EXPECT_EQ(chain[3].max, 500);
    EXPECT_EQ(chain[4].content, "[C]*");
}

TEST(PatternCompiler, Replacement)
{
    auto chain = compile("x+[0-9](a|b)+[a-z]"); // groups: 1 digits, 2 (a|b), 3 letters
    // On the digits group ">" and "<" give counterMode 1 and 2; on other groups they set upper or
    // lower. A start value counts only when closed by a second ">": "%1>007>" starts at 7 padded
    // to 3 digits, while "%1>12" leaves "12" as literal text. An element of -1 means that the
    // chain has no such group.
    struct Ref
    {
        int group, element, counterMode;
        bool upper, lower;
        std::int64_t start;
        int pad;
        bool resetPerFile;
    };
    struct Case
    {
        std::string text;
        std::vector<std::string> literals; // literal pieces in order
        std::vector<Ref> refs;
    } cases[] = {
        {"x%1>", {"x"}, {{1, 1, 1, false, false, ReplacementNode::kNotStarted, 0, true}}},
        {"%1<", {}, {{1, 1, 2, false, false, ReplacementNode::kNotStarted, 0, true}}},
        {"%1>10>", {}, {{1, 1, 1, false, false, 10, 0, true}}},
        {"%1>007>", {}, {{1, 1, 1, false, false, 7, 3, true}}},
        {"%1>>", {}, {{1, 1, 1, false, false, ReplacementNode::kNotStarted, 0, false}}},
        {"%1>12", {"12"}, {{1, 1, 1, false, false, ReplacementNode::kNotStarted, 0, true}}},
        {"%3>", {}, {{3, 3, 0, true, false, ReplacementNode::kNotStarted, 0, true}}},
        {"%2<", {}, {{2, 2, 0, false, true, ReplacementNode::kNotStarted, 0, true}}},
        {"%A", {}, {{17, -1, 0, false, false, ReplacementNode::kNotStarted, 0, true}}},
        {"50% of %1", {"50% of %1"}, {}},
        {"\\%1", {"%1"}, {}},
        {"a%", {"a%"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<ReplacementNode> out;
        CompileReplacement(c.text, chain, out);
        // Literals and references are checked against separate lists, with group 0 marking a
        // literal. The asserts stop an extra node from reading past a list, and the two checks
        // after the loop catch missing ones.
        std::size_t li = 0, ri = 0;
        for (const ReplacementNode& r : out) {
            if (r.group == 0) {
                ASSERT_LT(li, c.literals.size()) << c.text;
                EXPECT_EQ(r.literal, c.literals[li++]) << c.text;
                continue;
            }
            ASSERT_LT(ri, c.refs.size()) << c.text;
            const Ref& e = c.refs[ri++];
            EXPECT_EQ(r.group, e.group) << c.text;
            EXPECT_EQ(r.element, e.element) << c.text;
            EXPECT_EQ(r.counterMode, e.counterMode) << c.text;
            EXPECT_EQ(r.upper, e.upper) << c.text;
            EXPECT_EQ(r.lower, e.lower) << c.text;
            EXPECT_EQ(r.counterStart, e.start) << c.text;
            EXPECT_EQ(r.zeroPad, e.pad) << c.text;
            EXPECT_EQ(r.resetPerFile, e.resetPerFile) << c.text;
        }
        EXPECT_EQ(li, c.literals.size()) << c.text;
        EXPECT_EQ(ri, c.refs.size()) << c.text;
    }
}
