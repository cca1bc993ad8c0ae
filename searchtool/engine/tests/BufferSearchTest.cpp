#include "searchtool/engine/run/BufferSearch.h"

#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/pattern/SearchPattern.h"
#include "searchtool/engine/records/SearchItem.h"
#include "searchtool/engine/records/SearchOptions.h"
#include "searchtool/engine/run/ItemPrep.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>

using namespace searchtool;

namespace {

// The hit lines (markers made visible as [ and ]) and the hit data of one block searched as a whole file.
struct Result
{
    int hits = 0;
    std::vector<std::string> lines;
    std::vector<RecordingSink::Hit> data;
};

std::string visible(std::string line)
{
    PlainTextForm(line, "[", "]");
    return line;
}

Result searchText(const std::string& text, CSearchItem item, CSearchOptions opt = CSearchOptions(),
                  bool binary = false)
{
    RunState rs;
    rs.m_bIdle = 0;
    rs.m_bBinaryFile = binary;
    rs.StartPass();
    rs.m_strCurFile = "/t/f.txt";
    RecordingSink sink;
    ResultsWriter writer(&sink);
    writer.m_strPendingFile = rs.m_strCurFile;
    PatternState st;
    st.caseSensitive = item.m_bCaseSensitive != 0;
    PrepareContext ctx;
    ctx.state = &st;
    ctx.utf8 = 0;
    EXPECT_TRUE(PrepareSearchItem(item, ctx)) << st.PatternParseError;
    CBufferSearch bs(rs, opt, item);
    bs.utf8 = false;
    bs.results = &writer;
    bs.SetItem();
    Result r;
    int repl = 0;
    r.hits = bs.SearchBuffer(static_cast<int64_t>(text.size()), text.data(), &repl);
    for (const std::string& l : sink.lines)
        r.lines.push_back(visible(l));
    r.data = sink.hits;
    return r;
}

CSearchItem literal(const std::string& s, int cs = 1, int ww = 0)
{
    CSearchItem item;
    item.m_strSearch = s;
    item.m_bCaseSensitive = cs;
    item.m_bWholeWord = ww;
    return item;
}

} // namespace

TEST(BufferSearch, LiteralHitsWithLinesContextAndColumns)
{
    struct Case
    {
        std::string text;
        CSearchItem item;
        std::vector<std::string> lines; // after the header line
        std::vector<int64_t> columns;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"the cat sat\nno\ncat", literal("cat"), {"Line   1 - the [cat] sat", "Line   3 - [cat]"}, {4, 0}});
    cases.push_back(
        {"Cat CAT cAt dog",
         literal("cat", 0),
         {"Line   1 - [Cat] CAT cAt dog", "Line   1 - Cat [CAT] cAt dog", "Line   1 - Cat CAT [cAt] dog"},
         {0, 4, 8}});
    cases.push_back(
        {"cats _cat (cat) cat_ xcat cat",
         literal("cat", 1, 1),
         {"Line   1 - cats _cat ([cat]) cat_ xcat cat", "Line   1 - cats _cat (cat) cat_ xcat [cat]"},
         {11, 26}});
    // A hit that begins with the line break ending line 2 is shown under line 3, column 0.
    cases.push_back({"a\nb\r\nc", literal("\r\nc"), {"Line   3 - [  c]"}, {0}});
    cases.push_back({"aaaa", literal("aa"), {"Line   1 - [aa]aa", "Line   1 - aa[aa]"}, {0, 2}});
    cases.push_back({"x\ty\x01z", literal("y"), {"Line   1 - x [y] z"}, {2}});
    for (const Case& c : cases) {
        Result r = searchText(c.text, c.item);
        ASSERT_EQ(r.lines.size(), c.lines.size() + 1) << c.text;
        EXPECT_EQ(r.lines[0], "Processing file : /t/f.txt");
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(r.lines[i + 1], c.lines[i]) << c.text;
        ASSERT_EQ(r.data.size(), c.columns.size()) << c.text;
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            EXPECT_EQ(r.data[i].column, c.columns[i]) << c.text;
            EXPECT_EQ(r.data[i].length, static_cast<int64_t>(c.item.m_strSearch.size()));
        }
        EXPECT_EQ(r.hits, static_cast<int>(c.lines.size()));
    }
}

TEST(BufferSearch, PatternAndHtmlHits)
{
    CSearchItem pat;
    pat.m_strSearch = "x+[0-9]";
    pat.m_bRegExpr = 1;
    Result r = searchText("a x12 b\n\nx3", pat);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[1], "Line   1 - a [x12] b");
    EXPECT_EQ(r.lines[2], "Line   3 - [x3]");

    CSearchItem html;
    html.m_strSearch = "a<b";
    html.m_bHtmlMode = 1;
    r = searchText("a<b a&gt;b a&lt;b", html);
    EXPECT_EQ(r.hits, 1);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1], "Line   1 - a<b a&gt;b [a&lt;b]");

    CSearchItem ws;
    ws.m_strSearch = "a b";
    ws.m_bIgnoreWhitespace = 1;
    r = searchText("a\t\tb ab a b", ws);
    EXPECT_EQ(r.hits, 2);
}

TEST(BufferSearch, BinaryLinesAndLimits)
{
    std::string text = std::string("ab\x01") + "hello world" + std::string("\x02zz", 3);
    Result r = searchText(text, literal("world"), CSearchOptions(), true);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1], "Offset 0x9      - hello [world]");

    // A hit longer than the display limit is cut at the limit and still closed.
    CSearchOptions opt;
    opt.m_nMaxDisplayChars = 128;
    std::string longHit(300, 'q');
    r = searchText("pre " + longHit + " post", literal(longHit), opt);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1], "Line   1 - pre [" + std::string(128, 'q') + "]");

    // The context reaches at most M - 1 bytes before the hit.
    r = searchText(std::string(500, 'p') + "HIT", literal("HIT"), opt);
    EXPECT_EQ(r.lines[1], "Line   1 - " + std::string(127, 'p') + "[HIT]");
}

TEST(BufferSearch, HitLineContextIsTheBytewiseWalk)
{
    // The context of a text-file hit line found by memchr/memrchr and a table, against the walk byte by
    // byte as the line's rule gives it, over random blocks of CR, LF, TAB, control and plain bytes, with
    // hits anywhere (also on a break) and display limits from 1 to beyond the line.
    RunState rs;
    CSearchOptions opt;
    CSearchItem item;
    CBufferSearch bs(rs, opt, item);
    bs.utf8 = false;
    std::mt19937 rng(29);
    const char alphabet[] = {'\n', '\r', '\t', '\x01', '\x7f', '\xa0', '\xe9', 'a', 'b', ' '};
    for (int round = 0; round < 3000; ++round) {
        std::string block(1 + rng() % 200, 'x');
        for (char& c : block)
            c = alphabet[rng() % sizeof alphabet];
        const int64_t n = static_cast<int64_t>(block.size());
        const int64_t m = rng() % n, L = 1 + rng() % std::min<int64_t>(8, n - m);
        const int64_t M = 1 + rng() % 40;
        opt.m_nMaxDisplayChars = static_cast<int32_t>(M);
        const auto b = reinterpret_cast<const unsigned char*>(block.data());
        auto isBreak = [&](int64_t i) { return b[i] == '\r' || b[i] == '\n'; };
        int64_t s = m;
        while (s > 0 && s > m - M && !isBreak(s))
            --s;
        if (s > 0 && s < m)
            ++s;
        std::string expected = LinePrefix((m < n && isBreak(m)) ? 2 : 1);
        for (int64_t i = s; i < n && i < m + M; ++i) {
            if (i >= m + L && isBreak(i))
                break;
            if (i == m)
                expected += HitStartMarker;
            const unsigned char c = b[i];
            expected.push_back((c == '\t' || !CBufferSearch::IsDisplayByte(c)) ? ' ' : static_cast<char>(c));
            if (i == m + L - 1)
                expected += HitEndMarker;
        }
        if (expected.find(HitEndMarker) == std::string::npos)
            expected += HitEndMarker;
        EXPECT_EQ(bs.BuildHitLine(block.data(), m, n, L), expected) << "round " << round;
    }
}

TEST(BufferSearch, OneHitShowFilesAndReplacementLines)
{
    CSearchOptions opt;
    opt.m_bOneHit = 1;
    Result r = searchText("cat cat cat", literal("cat"), opt);
    EXPECT_EQ(r.hits, 1);

    opt = CSearchOptions();
    opt.m_bShowFiles = 0;
    r = searchText("cat cat", literal("cat"), opt);
    EXPECT_EQ(r.hits, 2);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(r.data.empty());

    opt = CSearchOptions();
    opt.m_bDisplayReplaceString = 1;
    CSearchItem pat;
    pat.m_strSearch = "x+[0-9]";
    pat.m_strReplace = "y%1-%%QVFILE%%";
    pat.m_bRegExpr = 1;
    r = searchText("x7", pat, opt);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[1], "Line   1 - [x7]");
    EXPECT_EQ(r.lines[2], "y7-f.txt[]"); // file macros expand in the replacement's own text only
}

TEST(BufferSearch, PromptTextAndDisplayBytes)
{
    RunState rs;
    CSearchOptions opt;
    CSearchItem item;
    CBufferSearch bs(rs, opt, item);
    std::string hitLine =
        "Line   4 - ab" + std::string(HitStartMarker) + "cd" + std::string(HitEndMarker) + "ef";
    EXPECT_EQ(visible(bs.BuildPromptText("Replace - ", hitLine, "X\tY")), "Replace - ab[X Y]ef");
    EXPECT_EQ(bs.BuildPromptText("P", "no dash", "r"), "P");
    for (int c = 0; c < 256; ++c) {
        const bool expected = c == 9 || (c >= 32 && c <= 126) || c >= 161;
        EXPECT_EQ(CBufferSearch::IsDisplayByte(static_cast<unsigned char>(c)), expected) << c;
    }
    // In UTF-8 a whole character is displayable, a stray continuation byte is not.
    bs.utf8 = true;
    const unsigned char u[] = {'a', 0xC3, 0xA9, 0xA9};
    EXPECT_TRUE(bs.IsDisplayChar(u, 1, 4));
    EXPECT_TRUE(bs.IsDisplayChar(u, 2, 4));
    EXPECT_FALSE(bs.IsDisplayChar(u, 3, 4));
}

TEST(BufferSearch, Utf8WholeWordsAndContext)
{
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale";
    RunState rs;
    rs.m_bIdle = 0;
    rs.StartPass();
    RecordingSink sink;
    ResultsWriter writer(&sink);
    CSearchOptions opt;
    CSearchItem item = literal("cat", 1, 1);
    CBufferSearch bs(rs, opt, item);
    bs.utf8 = true;
    bs.results = &writer;
    bs.SetItem();
    // "caté" and "écat" hold no whole word cat: é is a letter; the context keeps é whole.
    const std::string text = "cat\xC3\xA9 \xC3\xA9"
                             "cat \xC3\xA9 cat";
    int repl = 0;
    EXPECT_EQ(bs.SearchBuffer(static_cast<int64_t>(text.size()), text.data(), &repl), 1);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(visible(sink.lines[0]), "Line   1 - cat\xC3\xA9 \xC3\xA9"
                                      "cat \xC3\xA9 [cat]");
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(BufferSearch, HitLinesCountedAcrossLongBlocks)
{
    // The vector scan counts the line breaks it passes in byte counters summed every few thousand bytes:
    // hits far into a block, just before and after such a sum and in the bytes left after the last whole
    // step must still name their lines, case-blind too.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        std::string text(1 + rng() % 40000, 'a');
        const unsigned every = round % 3 == 0 ? 1 : 9; // some blocks nearly all breaks: full counters
        for (char& c : text)
            c = (rng() % every == 0) ? '\n' : static_cast<char>('a' + rng() % 3);
        const bool blind = round % 2 == 1;
        std::vector<std::size_t> at;
        for (int k = 0, hits = 1 + static_cast<int>(rng() % 6); k < hits; ++k) {
            const std::size_t p = rng() % text.size();
            if (p + 6 > text.size() || (!at.empty() && p < at.back() + 6))
                continue;
            text.replace(p, 6, blind ? "NeEdLe" : "needle");
            at.push_back(p);
        }
        std::vector<std::string> expected;
        for (const std::size_t p : at)
            expected.push_back(LinePrefix(1 + std::count(text.begin(), text.begin() + p, '\n')));
        Result r = searchText(text, literal("needle", blind ? 0 : 1));
        ASSERT_EQ(r.lines.size(), at.empty() ? 0 : at.size() + 1) << "round " << round;
        for (std::size_t i = 0; i < at.size(); ++i)
            EXPECT_EQ(r.lines[i + 1].substr(0, expected[i].size()), expected[i]) << "round " << round;
    }
}
