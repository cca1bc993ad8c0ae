/*
 * Runs CSearchPattern over sample and random texts and checks its hits, positions, line counts and
 * replacements. PatternState brings the settings in and takes the parse error out. After FindNext
 * reports a hit, matchStart, GetMatchedText and BuildReplacement describe that hit, so they are
 * called before the next search. Most tests go through walk, which carries the position and the
 * line counters from one search to the next. The random tests compare against an independent count
 * or against the same pattern with its shortcuts switched off.
 */
#include "searchtool/engine/pattern/SearchPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace searchtool;

namespace {

struct Hit
{
    std::int64_t start; // file offset
    std::string text;
    std::int64_t line; // LF bytes before the hit
    std::string replacement;
    // Compares offset, text, line and replacement together, which lets the shortcut tests check a
    // whole hit at once.
    bool operator==(const Hit&) const = default;
};

// Walks a text the way the buffer search does: each search starts behind the previous hit.
std::vector<Hit> walk(CSearchPattern& p, const std::string& text, bool lastBlock = true,
                      std::int64_t fileOffset = 0)
{
    std::vector<Hit> hits;
    // Starting one below the first file offset makes every LF of the text count as new. The
    // position w is relative to the text, while lastLf is a file offset.
    std::int64_t w = 0, lastLf = fileOffset - 1, lines = 0;
    const std::int64_t n = static_cast<std::int64_t>(text.size());
    while (w < n) {
        // The result is the end of the hit, counted from the pointer passed in and not from the
        // start of the text; a negative result means no hit.
        const std::int64_t end =
            p.FindNext(text.data() + w, n - w, lastBlock, fileOffset + w, &lastLf, &lines);
        if (end < 0)
            break;
        Hit h;
        p.GetMatchedText(h.text);
        h.start = fileOffset + w + p.matchStart();
        EXPECT_EQ(static_cast<std::int64_t>(h.text.size()), end - p.matchStart());
        // Taken before the LF bytes inside the hit are added, so it is the line on which the hit
        // begins.
        h.line = lines;
        // Called once per hit, because building a replacement with a counter such as "%1>" moves
        // that counter on.
        p.BuildReplacement(h.replacement);
        hits.push_back(h);
        // Count the LF bytes inside the hit, as the buffer search does.
        for (std::int64_t i = w + p.matchStart(); i < w + end; ++i)
            if (text[static_cast<std::size_t>(i)] == '\n' && fileOffset + i > lastLf) {
                // Moving lastLf along with the count keeps the next FindNext from counting the
                // same LF again.
                ++lines;
                lastLf = fileOffset + i;
            }
        // A hit that ends where the search began would leave w unchanged and the loop would not
        // finish.
        if (end <= 0)
            break;
        w += end;
    }
    return hits;
}

std::vector<std::string> texts(const std::string& pattern, const std::string& text, bool caseSensitive = true,
                               bool unix = false)
{
    PatternState st;
    st.caseSensitive = caseSensitive;
    st.unixRegExp = unix;
    CSearchPattern p(&pattern, nullptr, false, st);
    // Without this check, a pattern that failed to parse could pass a case that expects no hits.
    EXPECT_EQ(st.PatternParseError, "") << pattern;
    std::vector<std::string> out;
    for (const Hit& h : walk(p, text))
        out.push_back(h.text);
    return out;
}

using Strings = std::vector<std::string>;

} // namespace

// Operators stand before what they repeat: "+2-3[0-9]" takes two or three digits, so "1 12 1234"
// gives "12" and "123". With no set or group behind it, the operator repeats characters of the
// same line: "+3-5x" skips the "x" of "12x", which has just two characters in front, and later
// takes "23456x". A "*" may match nothing, as in "abc" on "abcx12", but "*[0-9]" alone reports no
// empty hits.
TEST(SearchPattern, HitsOfEachElement)
{
    struct Case
    {
        std::string pattern, text;
        Strings hits;
        // Comes last so that rows can leave it out and search with case.
        bool caseSensitive = true;
    } cases[] = {
        {"abc", "xabcabc ab", {"abc", "abc"}},
        {"abc*[0-9]", "abc123x", {"abc123"}},
        {"*[0-9]", "x12y", {"12"}},
        {"abc*[0-9]", "abcx12", {"abc"}},
        {"+2(ab)", "ababab", {"abab"}},
        {"+[0-9]", "a1b22c333", {"1", "22", "333"}},
        {"+2[0-9]", "12345", {"12", "34"}},
        {"+2-3[0-9]", "1 12 1234", {"12", "123"}},
        {"+3-5x", "12x 123456x", {"23456x"}},
        {"a?c", "abc a\nc a\tc", {"abc", "a\tc"}},
        // An element before a literal may reach back before where the attempt began.
        {"?a", "aaaa", {"aa", "aa"}},
        {"[0-9]0", "1000", {"10", "00"}},
        {"ab*cd", "ab-cd ab\ncd abcd", {"ab-cd", "abcd"}},
        {"(a*b|c)", "a*b c ab", {"a*b", "c"}},
        {"(cat|dog)s", "cats dogs cat", {"cats", "dogs"}},
        {"x(1|22)y", "x1y x22y x2y", {"x1y", "x22y"}},
        {"a\\*b", "a*b ab", {"a*b"}},
        {"\\0x41\\t", "A\tB", {"A\t"}},
        {"[abc]x", "ax bx dx", {"ax", "bx"}},
        {"[]", "\x01", {"\x01"}},
        {"+[a-z]!(q)", "abc aqc xyz", {"abc", "xyz"}},
        {"abc!(d)ef", "abcdef abcef abc", {}},
        {"+[a-z]!(q)u", "but quit cat", {"but"}},
        {"abc", "ABC aBc abd", {"ABC", "aBc"}, false},
        {"[a-c]+x", "AXX cx", {}, true},
        {"+[a-c]x", "AbX cx", {"AbX", "cx"}, false},
        {"(ab|cd)", "xABcD", {"AB", "cD"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(c.pattern, c.text, c.caseSensitive), c.hits) << c.pattern << " on " << c.text;
}

// "^" fits at the start of the file or behind a line break, and "$" at the end of the file or
// before a break; at the edge of a pattern the break is not part of the hit. In the middle it is,
// so "a$b" takes "a\r\nb" whole. The doubled forms fit only the very start or end: "^^abc" finds
// one hit in "abc\nabc".
TEST(SearchPattern, LineBreaks)
{
    struct Case
    {
        std::string pattern, text;
        Strings hits;
    } cases[] = {
        {"^abc", "abc\nxabc\nabc", {"abc", "abc"}},
        {"^abc", "abc\r\nabc", {"abc", "abc"}},
        {"^abc", "\n\n\nabc", {"abc"}},
        {"^abc", "xabc", {}},
        {"^^abc", "abc\nabc", {"abc"}},
        {"^^abc", "xabc\nabc", {}},
        {"abc$$", "abc\nabc", {"abc"}},
        {"abc$$", "abc\nx", {}},
        {"abc$", "xabc", {"abc"}},
        {"abc$", "abc\nabc\n", {"abc", "abc"}},
        {"abc$", "abc\r\nabcd", {"abc"}},
        {"a$b", "a\nb a\r\nb ab", {"a\nb", "a\r\nb"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(c.pattern, c.text), c.hits) << c.pattern << " on " << c.text;

    // The hit of a leading "^" starts after the break; it is not at the start of the text.
    PatternState st;
    std::string pat = "^abc";
    CSearchPattern p(&pat, nullptr, false, st);
    auto hits = walk(p, "x\nabc");
    ASSERT_EQ(hits.size(), 1u);
    // In "x\nabc" the break is at offset 1, so the hit starts at 2 with one LF before it.
    EXPECT_EQ(hits[0].start, 2);
    EXPECT_EQ(hits[0].line, 1);

    // A block that is not the last of its file: "$" finds no end of file in it.
    std::string end = "abc$";
    CSearchPattern q(&end, nullptr, false, st);
    EXPECT_TRUE(walk(q, "xabc", false).empty());
    // A block that does not begin the file: "^" needs a line break in front.
    CSearchPattern r(&pat, nullptr, false, st);
    // At file offset 100 the start of the text is not the start of the file, so "abc" alone fails
    // and "\nabc" is found.
    EXPECT_TRUE(walk(r, "abc", true, 100).empty());
    EXPECT_EQ(walk(r, "\nabc", true, 100).size(), 1u);
}

TEST(SearchPattern, LineCounting)
{
    PatternState st;
    std::string pat = "b+[0-9]";
    CSearchPattern p(&pat, nullptr, false, st);
    // Only LF counts, so CRLF is one line. One LF lies before "b1", two more before "b22" and
    // another two before "b3", which gives 1, 3 and 5.
    const auto hits = walk(p, "a\nb1\nc\r\nb22\n\nb3");
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].line, 1);
    EXPECT_EQ(hits[1].line, 3);
    EXPECT_EQ(hits[2].line, 5);

    // LF bytes at or before the caller's last counted LF are not counted again.
    std::int64_t lastLf = 4, lines = 7;
    // The text starts at file offset 3, so its LF bytes are at 3, 4 and 6. The first two are not
    // above lastLf, and the count goes from 7 to 8.
    const std::string text = "\n\nx\nb1";
    EXPECT_GE(p.FindNext(text.data(), 6, true, 3, &lastLf, &lines), 0);
    EXPECT_EQ(lines, 8); // only the LF at file offset 6
    EXPECT_EQ(lastLf, 6);

    // Without a hit every LF of the text is counted.
    lastLf = -1;
    lines = 0;
    const std::string none = "a\nb\nc\n";
    // The search fails but still moves both counters, so a caller can go on with the next block.
    EXPECT_EQ(p.FindNext(none.data(), 6, true, 0, &lastLf, &lines), -1);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(lastLf, 5);
}

// "%1" is the text of the first operator, set or group. A ">" behind it counts up from a number or
// puts letters in upper case; "<" counts down or puts them in lower case. The counter starts from
// the first hit and then runs by itself: three times "x7" gives 8, 9 and 10. A number between two
// ">" is the start value and sets the width, so "%1>007>" gives 008.
TEST(SearchPattern, Replacements)
{
    struct Case
    {
        std::string pattern, replace, text;
        Strings out;
        bool caseSensitive = true;
    } cases[] = {
        {"x+[0-9]", "x%1>", "x7, x7, x7", {"x8", "x9", "x10"}},
        {"x+[0-9]", "x%1>007>", "x7, x7, x7", {"x008", "x009", "x010"}},
        {"x+[0-9]", "x%1>10>", "x1 x1", {"x11", "x12"}},
        {"x+[0-9]", "%1<", "x5 x5", {"4", "3"}},
        {"x+[0-9]", "%1>", "x007 x1", {"008", "009"}},
        {"x+[0-9]", "50% of %1", "x1", {"50% of %1"}},
        {"x+[0-9]", "\\%%1", "x1", {"%1"}},
        {"x+[0-9]", "[%A]", "x1", {"[]"}},
        {"x+[0-9]", "a\\tb", "x1", {"a\tb"}},
        {"+[a-z]", "%1>-%1<", "aBc", {"ABC-abc"}, false},
        {"a+[0-9]b(x|y)", "%2%1", "a12bx", {"x12"}},
        {"(cat|dog)", "<%1>>", "dog", {"<DOG>"}},
        {"abc", "", "abc", {""}},
        {"^x", "[%1]", "\nx", {"[]"}},
    };
    for (const Case& c : cases) {
        // A new state and pattern for each case, so no counter runs on from the case before.
        PatternState st;
        st.caseSensitive = c.caseSensitive;
        CSearchPattern p(&c.pattern, &c.replace, false, st);
        Strings out;
        for (const Hit& h : walk(p, c.text))
            out.push_back(h.replacement);
        EXPECT_EQ(out, c.out) << c.pattern << " -> " << c.replace;
    }
}

// Separates counters that begin again with each file from those that run on. "%1>" takes its start
// from the first hit after a reset, while "%1>>" ignores ResetCounters(false) and gives 4 after 3,
// even though the text says 5.
TEST(SearchPattern, CountersAcrossFiles)
{
    PatternState st;
    std::string pat = "x+[0-9]", perFile = "%1>", running = "%1>>";
    CSearchPattern a(&pat, &perFile, false, st);
    CSearchPattern b(&pat, &running, false, st);
    EXPECT_EQ(walk(a, "x1 x1").back().replacement, "3");
    EXPECT_EQ(walk(b, "x1 x1").back().replacement, "3");
    a.ResetCounters(false);
    b.ResetCounters(false); // "%1>>" keeps running
    EXPECT_EQ(walk(a, "x5").back().replacement, "6");
    EXPECT_EQ(walk(b, "x5").back().replacement, "4");
    // With true, running counters are reset as well, so the next hit starts again from its own 5
    // and gives 6.
    b.ResetCounters(true);
    EXPECT_EQ(walk(b, "x5").back().replacement, "6");

    std::string started = "%1>100>";
    CSearchPattern c(&pat, &started, false, st);
    EXPECT_EQ(walk(c, "x1").back().replacement, "101");
    // A start value in the replacement is used again after a reset: 100 gives 101 both times,
    // whatever number the text holds.
    c.ResetCounters(false);
    EXPECT_EQ(walk(c, "x1").back().replacement, "101");
}

TEST(SearchPattern, LiteralHookSeesOnlyOwnText)
{
    PatternState st;
    std::string pat = "+[a-z]", rep = "(%1)";
    CSearchPattern p(&pat, &rep, false, st);
    const std::string text = "qvfile";
    // A hit has to be found first, since BuildReplacement works from the last search. Both line
    // counters may be null when no lines are wanted.
    ASSERT_GE(p.FindNext(text.data(), 6, true, 0, nullptr, nullptr), 0);
    std::vector<std::string> seen;
    std::string out;
    // The callback gets the replacement's own text piece by piece and appends the result itself.
    // Matched text goes straight to the output, so "qvfile" is not among the pieces seen.
    p.BuildReplacement(out, [&](std::string_view lit, std::string& o) {
        seen.emplace_back(lit);
        o += "[";
        o += lit;
        o += "]";
    });
    EXPECT_EQ(out, "[(]qvfile[)]");
    EXPECT_EQ(seen, (std::vector<std::string>{"(", ")"}));
}

TEST(SearchPattern, Lengths)
{
    PatternState st;
    std::string s = "abc";
    CSearchPattern lit(&s, nullptr, false, st);
    // MaxLength of "abc" is 3 + 3 (maximum below 3 adds the length once).
    EXPECT_EQ(lit.MaxMatchLength(), 6);
    EXPECT_EQ(lit.LongestMatch(), 3);
    s = "ab*cd";
    CSearchPattern star(&s, nullptr, false, st);
    EXPECT_EQ(star.MaxMatchLength(), 10240);
    // Two literals of two characters, with up to 32767 characters for the "*" between them.
    // MaxMatchLength stays far lower, at 10240.
    EXPECT_EQ(star.LongestMatch(), 2 + 32767 + 2);
    // A null pattern is allowed: it counts as empty and finds nothing.
    CSearchPattern none(nullptr, nullptr, false, st);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.FindNext("abc", 3, true, 0, nullptr, nullptr), -1);
    // Filled beforehand to show that the output is emptied and not just left alone.
    std::string out = "x";
    none.BuildReplacement(out);
    EXPECT_EQ(out, "");
}

TEST(SearchPattern, HitsStayInsideTheText)
{
    // Hits never begin before the text passed in or run past its end, whatever the pattern.
    const std::string patterns[] = {"^", "$",      "^$",     "^^",     "$$",  "*",
                                    "?", "^*[a]$", "+[\\n]", "$+[a]$", "*(a)"};
    const std::string text = "\n\na\n\r\naa\n";
    for (const std::string& pat : patterns) {
        PatternState st;
        CSearchPattern p(&pat, nullptr, false, st);
        // A search that does not move on would repeat forever; the guard turns that into a
        // failure. The text has nine bytes and a hit must advance by at least one, so 100 rounds
        // are plenty.
        std::int64_t w = 0, guard = 0;
        const std::int64_t n = static_cast<std::int64_t>(text.size());
        while (w < n && guard++ < 100) {
            const std::int64_t end = p.FindNext(text.data() + w, n - w, true, w, nullptr, nullptr);
            if (end < 0)
                break;
            ASSERT_GE(p.matchStart(), 0) << pat;
            ASSERT_LE(end, n - w) << pat;
            ASSERT_GE(end, p.matchStart()) << pat;
            ASSERT_GT(end, 0) << pat;
            w += end;
        }
        EXPECT_LT(guard, 100) << pat;
    }
}

TEST(SearchPattern, LiteralHitsEqualSubstringCount)
{
    // A literal without line breaks, as a pattern, finds exactly the non-overlapping occurrences.
    std::mt19937 rng(7);
    // Few different characters make hits frequent. The "." is also used in the literals, where it
    // has to stand for itself, while LF occurs in the text only.
    const std::string alphabet = "abAB\n.";
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i)
            text.push_back(alphabet[rng() % alphabet.size()]);
        std::string lit;
        const int m = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < m; ++i)
            lit.push_back("abAB."[rng() % 5]);
        const bool cs = (round & 1) == 0;
        std::string foldedText = text, foldedLit = lit;
        // The reference search knows no case, so text and literal are both folded. The cast to
        // unsigned char is required because toupper is undefined for other negative values.
        if (!cs) {
            for (char& c : foldedText)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : foldedLit)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        std::size_t expected = 0;
        // Continues behind the whole occurrence, as walk does: "aa" in "aaaa" counts twice and not
        // three times.
        for (std::size_t p = foldedText.find(foldedLit); p != std::string::npos;
             p = foldedText.find(foldedLit, p + foldedLit.size()))
            ++expected;
        PatternState st;
        st.caseSensitive = cs;
        CSearchPattern pat(&lit, nullptr, false, st);
        EXPECT_EQ(walk(pat, text).size(), expected) << lit << " in " << text;
    }
}

TEST(SearchPattern, HostilePatternsEnd)
{
    // Deep nesting, huge counts and long chains: each compiles, ends, and finds what the algorithm
    // says. Max Reg Expr 300 clamps every count.
    std::string chain;
    // Each "?a" takes two characters, so the chain matches exactly 600.
    for (int i = 0; i < 300; ++i)
        chain += "?a";
    std::string stars;
    // Fifty parts need fifty "b", but the text has one, so there can be no hit.
    for (int i = 0; i < 50; ++i)
        stars += "*[a]b";
    std::string nested = "a";
    // None of the 2000 groups is closed. The number of hits is left open, but a hit must still be
    // one character long.
    for (int i = 0; i < 2000; ++i)
        nested += "!(a";
    struct Case
    {
        const char* what;
        std::string pattern;
        bool parseError;
        int hits;              // -1: any number
        std::size_t hitLength; // of every hit
    } cases[] = {
        // The first "(" takes every "(" up to the first ")" as literal text; no "(" in the text.
        {"deep parentheses", std::string(20000, '(') + "a" + std::string(20000, ')'), false, 0, 0},
        {"unclosed brackets", std::string(20000, '['), true, 0, 0},
        // Sets take at most 300 bytes: 66 runs before the "b", 10 after it.
        {"an overflowing count", "+99999999999999999999999[a]", false, 76, 300},
        // A counted literal is rejected where it repeats past 300 in the window; after the "b" the
        // window restarts 300 bytes on, so 9 fit behind it.
        {"a count above the limit", "+32767(a)", false, 75, 300},
        // 33 hits before the "b", which a "?" takes, then 5 more.
        {"a long chain", chain, false, 38, 600},
        {"many stars", stars, false, 0, 0},
        // Too deep to compile: the caller discards it; it must still end.
        {"nested exclusions", nested, true, -1, 1},
        {"backslashes", std::string(5000, '\\'), false, 0, 0},
        {"empty alternatives", "(" + std::string(10000, '|') + ")", false, 0, 0},
    };
    // 23001 bytes in all. The chain of 600 fits 38 times with 201 bytes left over, and the "b" at
    // 20000 is the 201st character of its hit, where a "?" stands.
    const std::string text = std::string(20000, 'a') + "b" + std::string(3000, 'a');
    const std::int64_t n = static_cast<std::int64_t>(text.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PatternState st;
        st.maxRegExpr = 300;
        // The text holds letters only, so ">" and "<" change case and not length; that is why the
        // output cannot be longer than the hit.
        std::string rep = "%1>%2<";
        CSearchPattern p(&c.pattern, &rep, false, st);
        EXPECT_EQ(!st.PatternParseError.empty(), c.parseError) << st.PatternParseError.substr(0, 40);
        std::int64_t w = 0;
        int hits = 0;
        // The limit on hits ends the loop even if the searches never run out.
        while (w < n && hits <= n) {
            const std::int64_t end = p.FindNext(text.data() + w, n - w, true, w, nullptr, nullptr);
            if (end < 0)
                break;
            ASSERT_GT(end, 0);
            ASSERT_LE(end, n - w);
            std::string hit, out;
            p.GetMatchedText(hit);
            p.BuildReplacement(out);
            EXPECT_EQ(static_cast<std::int64_t>(hit.size()), end - p.matchStart());
            EXPECT_EQ(hit.size(), c.hitLength) << "hit " << hits << " at " << w + p.matchStart();
            EXPECT_LE(out.size(), hit.size()) << "the replacement is made of the hit's groups";
            ++hits;
            w += end;
        }
        EXPECT_LE(hits, n);
        if (c.hits >= 0) {
            EXPECT_EQ(hits, c.hits);
        }
    }
}

TEST(SearchPattern, ShortcutsChangeNoResult)
{
    // The literal caches and window skips must give exactly the plain algorithm's hits, lines and
    // replacements.
    std::mt19937 rng(11);
    const char* pieces[] = {"a",      "b",       "ab",     "abc", "?",       "*",       "+",   "+2", "+1-3",
                            "[ab]",   "[a-c]",   "(a|bb)", "^",   "$",       "!(b)",    "\\n", "x",  "*[a]",
                            "+[0-9]", "(cat|c)", "xa1bc",  "Cab", "+3[0-9]", "+2[a-c]", "cab0"};
    const std::string alphabet = "abcx\n\r 01AB";
    for (int round = 0; round < 6000; ++round) {
        std::string pat;
        const int parts = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < parts; ++i)
            pat += pieces[rng() % (sizeof pieces / sizeof *pieces)];
        std::string text;
        const int n = static_cast<int>(rng() % 300);
        for (int i = 0; i < n; ++i)
            text.push_back(alphabet[rng() % alphabet.size()]);
        PatternState st;
        st.caseSensitive = (round % 3) != 0;
        // Limits of 1 to 12 are small enough for repeats to run into them within texts of under
        // 300 characters.
        st.maxRegExpr = 1 + static_cast<int>(rng() % 12);
        const std::string rep = "<%1>%2<>";
        // The order matters: this pattern is built with shortcuts on and searched after they are
        // on again, while the plain one is built and searched with them off. Each is thus under
        // one setting throughout, whether it is read when building or when searching.
        CSearchPattern fast(&pat, &rep, false, st);
        CSearchPattern::setShortcutsForTesting(false);
        CSearchPattern plain(&pat, &rep, false, st);
        const auto expected = walk(plain, text);
        // Set back before the assertions, because a failed ASSERT leaves the test at once and
        // later tests would run without shortcuts.
        CSearchPattern::setShortcutsForTesting(true);
        const auto got = walk(fast, text);
        // Equal sizes are needed before the loop below may index both lists.
        ASSERT_EQ(got.size(), expected.size()) << pat << " on [" << text << "]";
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(got[i] == expected[i]) << pat << " hit " << i;
    }
}

TEST(SearchPattern, ShortcutShapesChangeNoResult)
{
    // The shapes with their own attempt (a lone literal, a lone set, a chain in its own order from a
    // literal head, literal-set-literal), built on purpose, against the plain algorithm.
    std::mt19937 rng(23);
    const char* lits[] = {"a", "ab", "ca", "abc", "b0", "Ab", "aa"};
    const char* sets[] = {"*",    "+",   "?",    "*[a]",    "+[0-9]",  "+2[ab]", "+1-3[a-c]", "*[ 0]",
                          "+3[]", "+[^", "[ab]", "+-2[0a]", "*[\r\n]", "+2+[b]", "?[a-c]",    "+[a-z]"};
    const std::string alphabet = "abc0 \nA\r1";
    const std::size_t nl = sizeof lits / sizeof *lits, ns = sizeof sets / sizeof *sets;
    for (int round = 0; round < 6000; ++round) {
        std::string pat;
        // Values 0 to 2 choose a lone literal, a lone set and literal-set-literal; 3 and 4 both
        // fall to the default, so chains make up about two fifths of the rounds.
        switch (rng() % 5) {
        case 0:
            pat = lits[rng() % nl];
            break;
        case 1:
            pat = sets[rng() % ns];
            break;
        case 2:
            pat = std::string(lits[rng() % nl]) + sets[rng() % ns] + lits[rng() % nl];
            break;
        default:
            pat = lits[rng() % nl];
            // Adds one to three parts to the literal head, about a third of them literals.
            // Neighbouring parts may join into something else, which does no harm since both
            // patterns get the same text.
            for (int i = 1 + static_cast<int>(rng() % 3); i > 0; --i)
                pat += (rng() % 3 == 0) ? lits[rng() % nl] : sets[rng() % ns];
            break;
        }
        std::string text;
        const int n = static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i)
            text.push_back(alphabet[rng() % alphabet.size()]);
        PatternState st;
        st.caseSensitive = (round % 3) != 0;
        st.maxRegExpr = 1 + static_cast<int>(rng() % 40);
        const std::string rep = "<%1>%2<%3>";
        CSearchPattern fast(&pat, &rep, false, st);
        CSearchPattern::setShortcutsForTesting(false);
        CSearchPattern plain(&pat, &rep, false, st);
        const auto expected = walk(plain, text);
        CSearchPattern::setShortcutsForTesting(true);
        const auto got = walk(fast, text);
        ASSERT_EQ(got.size(), expected.size()) << pat << " on [" << text << "]";
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_TRUE(got[i] == expected[i]) << pat << " hit " << i << " on [" << text << "]";
            // The line counter's vector loop against a plain count.
            ASSERT_EQ(got[i].line, std::count(text.begin(), text.begin() + got[i].start, '\n'));
        }
    }
}
