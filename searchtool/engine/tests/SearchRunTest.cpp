#include "searchtool/engine/run/SearchRun.h"

#include "WalkTree.h"
#include "searchtool/engine/base/BlockSize.h"
#include "searchtool/engine/files/FileErrors.h"
#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/pattern/SearchPattern.h"
#include "searchtool/engine/walk/FileListCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace searchtool;
using walktest::readAll;
using walktest::TempTree;

namespace {

struct Harness
{
    RunState state;
    RecordingSink sink;
    ResultsWriter writer{&sink};
    HeadlessHost host;
    CFileListCache cache;
    ScriptedRunPrompter prompter;
    SearchRun run{state, writer, host, cache};
    CSearchOptions options;
    SearchRunRequest request;

    explicit Harness(const std::string& root, const std::string& mask = "*.txt")
    {
        run.prompter = &prompter;
        options.m_strBeforeHit = "[";
        options.m_strAfterHit = "]";
        options.m_bSearchSubdir = 1;
        options.m_bCacheFileList = 0;
        request.selection.path = root;
        request.selection.mask = mask;
        request.selection.sortKey = SortPath;
        request.quietMode = true;
    }
    void search(const CSearchItem& item) { run.RunSearchReplace(item, options, request); }
};

CSearchItem makeItem(const std::string& s, int cs = 1, int ww = 0, int re = 0)
{
    CSearchItem item;
    item.m_strSearch = s;
    item.m_bCaseSensitive = cs;
    item.m_bWholeWord = ww;
    item.m_bRegExpr = re;
    return item;
}

// The output file without its first line (the run's date and time), with the root written as {ROOT}.
std::string outputBody(const std::string& path, const std::string& root)
{
    std::string text = readAll(path);
    const std::size_t eol = text.find("\r\n");
    text = eol == std::string::npos ? text : text.substr(eol + 2);
    for (std::size_t at; (at = text.find(root)) != std::string::npos;)
        text.replace(at, root.size(), "{ROOT}/");
    return text;
}

void makeTree(TempTree& t)
{
    t.file("a.txt", "the cat sat\r\nno match\r\ncat\r\n");
    t.file("b.txt", "Cat CAT\n(cat)cats_cat"); // no final line break
    t.file("sub/c.txt", "xx\ncat");
    t.file("sub/skip.dat", "cat");
    t.file("bin.txt", std::string("\x01\x02 cat\x00", 7));
}

} // namespace

TEST(SearchRun, OutputFilesOfFixtureRuns)
{
    struct Case
    {
        const char* name;
        CSearchItem item;
        int oneHit, fileStats, withoutHits;
        std::string expected; // after the header's first line
    };
    const std::string header =
        "Replace String: \r\nPath: {ROOT}/\r\nFile Mask: *.txt\r\nSearch Subdirectories";
    std::vector<Case> cases = {
        {"plain", makeItem("cat"), 0, 1, 0,
         "Search String: cat\r\n" + header +
             ", Case Sensitive\r\n"
             "Processing file : {ROOT}/a.txt\r\n"
             "Line   1 - the [cat] sat\r\n"
             "Line   3 - [cat]\r\n"
             "Found 2 occurrences.[]\r\n"
             "Processing file : {ROOT}/b.txt\r\n"
             "Line   2 - ([cat])cats_cat\r\n"
             "Line   2 - (cat)[cat]s_cat\r\n"
             "Line   2 - (cat)cats_[cat]\r\n"
             "Found 3 occurrences.[]\r\n"
             "Processing file : {ROOT}/bin.txt\r\n"
             "Offset 0x3      -  [cat]\r\n"
             "Found 1 occurrences.[]\r\n"
             "Processing file : {ROOT}/sub/c.txt\r\n"
             "Line   2 - [cat]\r\n"
             "Found 1 occurrences.[]\r\n"
             "Searched 4 file(s), found 7 occurrences in 4 file(s)\r\n"},
        {"whole word, case-blind, without stats", makeItem("CAT", 0, 1), 0, 0, 1,
         "Search String: CAT\r\n" + header +
             ", Whole Word Match\r\n"
             "Processing file : {ROOT}/a.txt\r\n"
             "Line   1 - the [cat] sat\r\n"
             "Line   3 - [cat]\r\n"
             "Processing file : {ROOT}/b.txt\r\n"
             "Line   1 - [Cat] CAT\r\n"
             "Line   1 - Cat [CAT]\r\n"
             "Line   2 - ([cat])cats_cat\r\n"
             "Processing file : {ROOT}/bin.txt\r\n"
             "Offset 0x3      -  [cat]\r\n"
             "Processing file : {ROOT}/sub/c.txt\r\n"
             "Line   2 - [cat]\r\n"
             "Searched 4 file(s), found 7 occurrences in 4 file(s)\r\n"},
        {"pattern, one hit, files without hits", makeItem("c+[a-z]t", 1, 0, 1), 1, 1, 1,
         "Search String: c+[a-z]t\r\n" + header +
             ", Case Sensitive, Regular Expression\r\n"
             "Processing file : {ROOT}/a.txt\r\n"
             "Line   1 - the [cat] sat\r\n"
             "Found 1 occurrences.[]\r\n"
             "Processing file : {ROOT}/b.txt\r\n"
             "Line   2 - ([cat])cats_cat\r\n"
             "Found 1 occurrences.[]\r\n"
             "Processing file : {ROOT}/bin.txt\r\n"
             "Offset 0x3      -  [cat]\r\n"
             "Found 1 occurrences.[]\r\n"
             "Processing file : {ROOT}/sub/c.txt\r\n"
             "Line   2 - [cat]\r\n"
             "Found 1 occurrences.[]\r\n"
             "Searched 4 file(s), found 4 occurrences in 4 file(s)\r\n"},
        {"no hits", makeItem("dog"), 0, 1, 1,
         "Search String: dog\r\n" + header +
             ", Case Sensitive\r\n"
             "Processing file : {ROOT}/a.txt\r\nNo occurrences found![]\r\n"
             "Processing file : {ROOT}/b.txt\r\nNo occurrences found![]\r\n"
             "Processing file : {ROOT}/bin.txt\r\nNo occurrences found![]\r\n"
             "Processing file : {ROOT}/sub/c.txt\r\nNo occurrences found![]\r\n"
             "Searched 4 file(s), found 0 occurrences in 0 file(s)\r\n"},
    };
    TempTree t("srun_fixture");
    makeTree(t);
    TempTree outFolder("srun_out");
    const std::string out = outFolder.root() + "out.txt";
    for (const Case& c : cases) {
        Harness h(t.root());
        h.options.m_strOutputFile = out;
        h.options.m_bOneHit = c.oneHit;
        h.options.m_bDisplayFileStats = c.fileStats;
        h.options.m_bShowFilesWithoutHits = c.withoutHits;
        h.search(c.item);
        EXPECT_TRUE(h.run.HadOutputFile()) << c.name;
        EXPECT_EQ(outputBody(out, t.root()), c.expected) << c.name;
        EXPECT_EQ(h.state.m_bIdle, 1);
        EXPECT_FALSE(h.run.WasStopped());
    }
}

namespace {

void checkBorders(unsigned seed)
{
    // Hits straddling each 102,400-byte border, and some exactly at it, for literals, whole words and a
    // pattern; the run must list each exactly once with its line number.
    constexpr int64_t B = kBlockSize;
    std::mt19937 rng(seed);
    std::string text;
    text.reserve(5 * B);
    auto filler = [&](int64_t until) {
        while (static_cast<int64_t>(text.size()) < until)
            text.push_back(rng() % 13 == 0 ? '\n' : static_cast<char>('a' + rng() % 3));
    };
    // Around each border, hits at every alignment: the borders move with each item's overlap (block j
    // starts j * (B - K) in), so the dense stretch covers every K up to 40.
    const char* tokens[] = {" needle9 ",   "needle9", " needle95 ", "aneedle9",
                            "\nneedle9\n", "a\nb",    "needle9_"};
    for (int k = 1; k <= 4; ++k) {
        filler(k * B - 41 * k - 40);
        while (static_cast<int64_t>(text.size()) < k * B + 40) {
            text += tokens[rng() % 7];
            for (unsigned gap = rng() % 3; gap > 0; --gap)
                text.push_back(static_cast<char>('a' + rng() % 3));
        }
    }
    filler(5 * B - 123);
    TempTree t("srun_border" + std::to_string(seed));
    t.file("big.txt", text);

    // The reference: a plain whole-file scan, leftmost hits, never overlapping.
    auto word = [&](int64_t i) {
        return i >= 0 && i < static_cast<int64_t>(text.size()) &&
               (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_');
    };
    auto reference = [&](const std::string& s, bool caseBlind, bool wholeWord, bool digitsAfter) {
        std::vector<std::pair<int64_t, std::string>> hits;
        const int64_t n = static_cast<int64_t>(text.size()), L = static_cast<int64_t>(s.size());
        int64_t counted = 0, lines = 0; // LF bytes in text[0, counted)
        for (int64_t i = 0; i + L <= n;) {
            int64_t k = 0;
            while (k < L && (caseBlind ? std::toupper(static_cast<unsigned char>(text[i + k])) ==
                                             std::toupper(static_cast<unsigned char>(s[k]))
                                       : text[i + k] == s[k]))
                ++k;
            int64_t end = i + L;
            bool ok = k == L && (!wholeWord || (!word(i - 1) && !word(end)));
            if (ok && digitsAfter) {
                while (end < n && std::isdigit(static_cast<unsigned char>(text[end])))
                    ++end;
                ok = end > i + L;
            }
            if (!ok) {
                ++i;
                continue;
            }
            lines += std::count(text.begin() + counted, text.begin() + i, '\n');
            counted = i;
            int64_t line = lines + 1;
            if (text[i] == '\n')
                ++line;
            hits.push_back({line, text.substr(i, end - i)});
            i = end;
        }
        return hits;
    };
    struct Case
    {
        CSearchItem item;
        std::vector<std::pair<int64_t, std::string>> expected;
    } cases[] = {
        {makeItem("needle9"), reference("needle9", false, false, false)},
        {makeItem("NEEDLE9", 0, 1), reference("needle9", true, true, false)},
        {makeItem("needle+[0-9]", 1, 0, 1), reference("needle", false, false, true)},
        {makeItem("a\nb"), reference("a\nb", false, false, false)},
    };
    for (auto shortcuts : {true, false}) {
        CSearchPattern::setShortcutsForTesting(shortcuts);
        for (const Case& c : cases) {
            const auto& expected = c.expected;
            ASSERT_GT(expected.size(), 10u);
            Harness h(t.root());
            h.options.m_bDisplayFileStats = 0;
            h.search(c.item);
            std::vector<std::pair<int64_t, std::string>> got;
            for (const std::string& l : h.sink.lines) {
                if (ClassifyLine(l) != ResultLineKind::Hit)
                    continue;
                const std::size_t s = l.find(HitStartMarker), e = l.find(HitEndMarker);
                std::string hit = l.substr(s + 2, e - s - 2);
                std::replace(hit.begin(), hit.end(), ' ', '\n'); // line breaks show as blanks
                got.push_back({std::stoll(l.substr(5)), hit});
            }
            EXPECT_EQ(got, expected) << c.item.m_strSearch << " seed " << seed;
            EXPECT_EQ(h.run.Totals().hits, static_cast<int32_t>(expected.size()));
        }
    }
    CSearchPattern::setShortcutsForTesting(true);
}

} // namespace

TEST(SearchRun, HitsAcrossBlockBordersMatchAWholeFileSearch)
{
    // Each seed puts the hits at other alignments to the borders.
    for (unsigned seed = 1; seed <= 8; ++seed)
        checkBorders(seed);
}

TEST(SearchRun, BinaryDetectionLooksAtTheFirstKilobyte)
{
    TempTree t("srun_binary");
    t.file("early.txt", std::string(1023, 'a') + '\x08' + "\nhit");
    t.file("late.txt", std::string(1024, 'a') + '\x08' + "\nhit");
    Harness h(t.root());
    h.search(makeItem("hit"));
    std::vector<std::string> hits;
    for (const std::string& l : h.sink.lines)
        if (l.rfind("Offset", 0) == 0 || l.rfind("Line", 0) == 0)
            hits.push_back(l.substr(0, l.find(" - ")));
    EXPECT_EQ(hits, (std::vector<std::string>{"Offset 0x401   ", "Line   2"}));
}

TEST(SearchRun, ScriptItemsWithExpressionAndStats)
{
    TempTree t("srun_script");
    t.file("both.txt", "alpha beta\nbeta");
    t.file("one.txt", "alpha only");
    std::vector<CSearchItem> items = {makeItem("alpha"), makeItem("beta")};
    Harness h(t.root());
    h.request.scriptItems = &items;
    h.request.scriptExpression = "E1 AND E2";
    h.options.m_bDisplayFileStats = 1;
    h.search(CSearchItem());
    std::vector<std::string> lines;
    for (std::string l : h.sink.lines) {
        PlainTextForm(l, "[", "]");
        lines.push_back(l);
    }
    const std::string root = t.root();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Processing file : " + root + "both.txt",
                         "Line   1 - [alpha] beta",
                         "Line   1 - alpha [beta]",
                         "Line   2 - [beta]",
                         "Found 3 occurrences.[]",
                         "Searched 2 file(s), found 3 occurrences in 1 file(s)",
                         "alpha - Searched 2 file(s), found 2 occurrences in 2 file(s)",
                         "beta - Searched 2 file(s), found 2 occurrences in 1 file(s)",
                     }));
    for (const CSearchItem& it : items)
        EXPECT_FALSE(it.m_pPattern);
}

TEST(SearchRun, StopInTheMiddle)
{
    TempTree t("srun_stop");
    for (int i = 0; i < 20; ++i)
        t.file("f" + std::to_string(100 + i) + ".txt", std::string(250000, 'x') + "cat");
    Harness h(t.root());
    h.options.m_bCacheFileList = 1;
    int64_t stopAt = -1;
    h.host.onPump = [&](int64_t n) {
        // Stop during the fourth file's second block.
        if (h.state.m_strCurFile.find("f103") != std::string::npos && stopAt < 0)
            stopAt = n + 1;
        if (n == stopAt)
            h.state.m_bIdle = 1;
    };
    h.search(makeItem("cat"));
    EXPECT_TRUE(h.run.WasStopped());
    EXPECT_EQ(h.state.m_bIdle, 1);
    ASSERT_GE(h.sink.lines.size(), 2u);
    EXPECT_EQ(h.sink.lines.back(), "Execution interrupted by the user!");
    EXPECT_EQ(h.sink.lines[h.sink.lines.size() - 2],
              TotalsLine("Searched 4 file(s), found 3 occurrences in 3 file(s)"));
    EXPECT_EQ(h.cache.m_list.Count(), 0);

    // Without a stop the cache keeps the list for the next run.
    Harness again(t.root());
    again.options.m_bCacheFileList = 1;
    again.run.RunSearchReplace(makeItem("cat"), again.options, again.request);
    EXPECT_EQ(again.cache.m_list.Count(), 20);
    EXPECT_EQ(again.run.Totals().hits, 20);
}

TEST(SearchRun, PerFileErrorsAndTheOutputFileAreHandled)
{
    TempTree t("srun_errors");
    t.file("a.txt", "cat");
    t.file("out.txt", "cat cat");
    std::vector<std::string> files = {t.path("a.txt"), t.path("gone.txt"), t.path("out.txt")};
    Harness h(t.root());
    h.request.collectedFiles = &files;
    h.request.quietMode = false;
    h.options.m_strOutputFile = t.path("out.txt");
    h.search(makeItem("cat"));
    // The output file is one of the files searched: it is not opened, so it is searched unchanged.
    EXPECT_FALSE(h.run.HadOutputFile());
    EXPECT_EQ(readAll(t.path("out.txt")), "cat cat");
    EXPECT_EQ(h.run.Totals().filesProcessed, 3);
    EXPECT_EQ(h.run.Totals().hits, 3);
    bool errorLine = false;
    for (const std::string& l : h.sink.lines)
        errorLine = errorLine || l == "Error opening  gone.txt: No such file or directory";
    EXPECT_TRUE(errorLine);
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_EQ(h.prompter.messages[0], "Error opening  gone.txt: No such file or directory");

    // The same from the walk, which knows the output file under its own name and under a linked
    // folder's, with and without the cache that skips the walk; a file of the output's name elsewhere is
    // no reason to leave it out.
    std::filesystem::create_directory_symlink(t.root(), t.path("via"));
    t.file("sub/out.txt", "x");
    for (const std::string& output : {t.path("out.txt"), t.path("via/out.txt")}) {
        for (int cached : {0, 1}) {
            Harness walked(t.root());
            walked.options.m_bCacheFileList = cached;
            walked.options.m_strOutputFile = output;
            walked.search(makeItem("cat"));
            if (cached) // the cached list, compared file by file
                walked.search(makeItem("cat"));
            EXPECT_FALSE(walked.run.HadOutputFile()) << output << cached;
            EXPECT_EQ(readAll(t.path("out.txt")), "cat cat");
        }
    }
    Harness elsewhere(t.path("sub"));
    elsewhere.options.m_strOutputFile = t.path("out.txt");
    elsewhere.search(makeItem("cat"));
    EXPECT_TRUE(elsewhere.run.HadOutputFile());
    t.file("out.txt", "cat cat");

    // An empty list: the totals with 0 files and the dialog (not in Quiet Mode).
    Harness none(t.root(), "*.none");
    none.request.quietMode = false;
    none.search(makeItem("cat"));
    EXPECT_EQ(none.prompter.noFilesFoundShown, 1);
    EXPECT_EQ(none.sink.lines.back(), TotalsLine("Searched 0 file(s), found 0 occurrences in 0 file(s)"));

    // A pattern that does not compile ends the run before any file.
    Harness bad(t.root());
    bad.request.quietMode = false;
    bad.search(makeItem("[abc", 1, 0, 1));
    EXPECT_FALSE(bad.run.ParseError().empty());
    EXPECT_EQ(bad.run.Totals().filesProcessed, 0);
    ASSERT_FALSE(bad.prompter.messages.empty());
    EXPECT_EQ(bad.prompter.messages[0].rfind("Error parsing: ", 0), 0u);
    // An early end writes no "Searched" line, and no file was processed.
    for (const std::string& l : bad.sink.lines)
        EXPECT_EQ(l.find("Searched"), std::string::npos) << l;
    EXPECT_EQ(bad.prompter.noFilesFoundShown, 1);
}

TEST(SearchRun, LongLinesAndHugeFiles)
{
    // Reads 4 GiB of a sparse file (seconds of kernel time): set QV_SKIP_HUGE to leave it out.
    TempTree t("srun_huge");
    // One line of 100 MB with a hit near its end: line 1, the context cut at the display limit.
    std::string line(100 * 1000 * 1000, 'y');
    line.replace(line.size() - 1000, 6, "needle");
    t.file("long.txt", line);
    line.clear();
    line.shrink_to_fit();
    Harness h(t.root());
    h.options.m_bDisplayFileStats = 0;
    h.search(makeItem("needle"));
    ASSERT_EQ(h.sink.lines.size(), 3u);
    std::string hit = h.sink.lines[1];
    PlainTextForm(hit, "[", "]");
    EXPECT_EQ(hit, "Line   1 - " + std::string(511, 'y') + "[needle]" + std::string(506, 'y'));

    if (std::getenv("QV_SKIP_HUGE"))
        GTEST_SKIP() << "QV_SKIP_HUGE is set: the file beyond 4 GiB is left out";
    // A sparse file beyond 4 GiB: the hit after the 4 GiB mark has its true line and offset.
    const std::string big = t.path("sparse/big.txt");
    // Text first, so that the file is no binary one (the hole reads as zero bytes).
    t.file("sparse/big.txt", "text start\n" + std::string(2048, 'x') + "\n");
    const int64_t at = (int64_t(1) << 32) + 12345;
    {
        FILE* f = std::fopen(big.c_str(), "r+b");
        ASSERT_TRUE(f);
        ASSERT_EQ(fseeko(f, at, SEEK_SET), 0);
        std::fputs("\nneedle\n", f);
        std::fclose(f);
    }
    Harness s(t.root() + "sparse/");
    s.options.m_bDisplayFileStats = 0;
    s.search(makeItem("needle"));
    ASSERT_EQ(s.sink.lines.size(), 3u);
    EXPECT_EQ(s.sink.lines[1].substr(0, 11), "Line   4 - ");
    EXPECT_EQ(s.run.Totals().hits, 1);
}

TEST(SearchRun, ZipMembersAreSearchedAfterThePlainFiles)
{
    TempTree t("srun_zip");
    t.file("plain.txt", "cat");
    TempTree src("srun_zip_src");
    src.file("inner.txt", "a cat");
    src.file("sub/deep.txt", "cat\ncat");
    src.file("skip.bin", "cat");
    ASSERT_EQ(std::system(("cd '" + src.root() + "' && zip -qr '" + t.path("arch.zip") + "' .").c_str()), 0);
    TempTree unzip("srun_unzip");

    Harness h(t.root());
    h.request.searchZips = true;
    h.options.m_strUnzipDir = unzip.root();
    h.options.m_bDisplayFileStats = 0;
    h.host.keepProgress = true;
    h.search(makeItem("cat"));
    std::vector<std::string> lines;
    for (std::string l : h.sink.lines) {
        PlainTextForm(l, "[", "]");
        lines.push_back(l);
    }
    const std::string archive = t.path("arch.zip");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Processing file : " + t.root() + "plain.txt",
                         "Line   1 - [cat]",
                         "Processing file : " + archive + " | inner.txt",
                         "Line   1 - a [cat]",
                         "Processing file : " + archive + " | sub/deep.txt",
                         "Line   1 - [cat]",
                         "Line   2 - [cat]",
                         "Searched 3 file(s), found 4 occurrences in 3 file(s)",
                     }));
    EXPECT_EQ(h.run.Totals().archiveNumber, 1);
    EXPECT_NE(std::find(h.host.progress.begin(), h.host.progress.end(), "Processing ZIP file - extracting"),
              h.host.progress.end());
    // The extraction folder is gone after the run.
    EXPECT_TRUE(std::filesystem::is_empty(unzip.root()));
}

TEST(SearchRun, ZipMembersFollowTheScriptsMasksWhenTheScriptSuppliesThem)
{
    TempTree t("srun_zipscript");
    t.file("plain.txt", "cat");
    t.file("web/plain.htm", "cat");
    TempTree src("srun_zipscript_src");
    src.file("inner.txt", "a cat");
    src.file("inner.htm", "cat");
    src.file("other.dat", "cat");
    ASSERT_EQ(std::system(("cd '" + src.root() + "' && zip -qr '" + t.path("arch.zip") + "' .").c_str()), 0);
    TempTree unzip("srun_zipscript_unzip");

    // The mask field names the script; the script's own pairs hold the masks.
    Harness h(t.root(), "Use Script file: /somewhere/paths.qvs");
    h.request.selection.scriptPaths = true;
    h.request.selection.scriptMasks = true;
    h.request.selection.scriptPathMasks = {t.root(), "*.txt", t.root() + "web/", "*.htm"};
    h.request.searchZips = true;
    h.options.m_strUnzipDir = unzip.root();
    h.options.m_bDisplayFileStats = 0;
    h.search(makeItem("cat"));
    std::vector<std::string> files;
    for (const std::string& l : h.sink.lines)
        if (ClassifyLine(l) == ResultLineKind::File)
            files.push_back(std::string(FileLinePath(l)));
    const std::string archive = t.path("arch.zip");
    EXPECT_EQ(files, (std::vector<std::string>{t.root() + "plain.txt", t.root() + "web/plain.htm",
                                               archive + " | inner.htm", archive + " | inner.txt"}));

    // A ZIP File Mask picks the members itself, for the extraction as for the search.
    Harness z(t.root());
    z.request.searchZips = true;
    z.request.zipFileMask = "*.dat";
    z.options.m_strUnzipDir = unzip.root();
    z.options.m_bDisplayFileStats = 0;
    z.search(makeItem("cat"));
    files.clear();
    for (const std::string& l : z.sink.lines)
        if (ClassifyLine(l) == ResultLineKind::File)
            files.push_back(std::string(FileLinePath(l)));
    EXPECT_EQ(files, (std::vector<std::string>{t.root() + "plain.txt", archive + " | other.dat"}));
    EXPECT_TRUE(std::filesystem::is_empty(unzip.root()));
}

TEST(SearchRun, OutputToTheDefaultPrinterIsPrintedAtTheEndAndLeavesNoFile)
{
    TempTree t("srun_printer");
    makeTree(t);
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(t.root());
    const std::string tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", t.root().c_str(), 1);

    Harness h(t.root());
    h.options.m_strOutputFile = "DEFAULT Printer";
    h.options.m_bDisplayFileStats = 0;
    h.host.defaultPrinter = true;
    h.search(makeItem("cat"));
    ASSERT_EQ(h.host.printed.size(), 1u);
    EXPECT_NE(h.host.printed[0].find("Line   1 - the [cat] sat"), std::string::npos);
    EXPECT_NE(h.host.printed[0].find("Searched"), std::string::npos);
    EXPECT_EQ(h.options.m_strOutputFile, "DEFAULT Printer");
    for (const auto& e : std::filesystem::directory_iterator(t.root()))
        EXPECT_EQ(e.path().filename().string().rfind("QVP", 0), std::string::npos) << e.path();
    EXPECT_FALSE(std::filesystem::exists(t.path("DEFAULT Printer")));

    // Without a printer the output is a file of that name in the current folder.
    Harness none(t.root());
    none.options.m_strOutputFile = "Default Printer";
    none.search(makeItem("cat"));
    EXPECT_TRUE(none.host.printed.empty());
    EXPECT_NE(readAll(t.path("Default Printer")).find("the [cat] sat"), std::string::npos);

    if (tmp.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", tmp.c_str(), 1);
    std::filesystem::current_path(cwd);
}

namespace {

// Makes `name` below the folders `parts` (made one at a time, through descriptors, so that the whole path
// may be longer than the system's path limit) below `root`; returns the whole path.
std::string deepFile(const std::string& root, const std::vector<std::string>& parts, const std::string& name,
                     const std::string& content)
{
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = root;
    for (const std::string& part : parts) {
        ::mkdirat(dir, part.c_str(), 0755);
        const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        dir = next;
        path += part + "/";
    }
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    ::close(dir);
    return path + name;
}

// Removes what deepFile made (the tree's own clean-up goes by path, which is too long there).
void removeDeep(const std::string& root, const std::vector<std::string>& parts)
{
    std::vector<int> dirs{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    for (const std::string& part : parts)
        dirs.push_back(::openat(dirs.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::unlinkat(dirs.back(), "deep.txt", 0);
    for (std::size_t i = parts.size(); i-- > 0;) {
        ::close(dirs[i + 1]);
        ::unlinkat(dirs[i], parts[i].c_str(), AT_REMOVEDIR);
    }
    ::close(dirs[0]);
}

} // namespace

// Every file the masks take is searched, or a result line says why not: names with control bytes (shown
// with "?" and opened by their real names), a path longer than the system's path limit, a folder the user
// may not read, and ZIP members whose names hold a line feed or a NUL byte or are too long for a file.
TEST(SearchRun, EveryFileTheMasksTakeIsSearchedOrALineSaysWhyNot)
{
    TempTree t("srun_odd");
    const std::string root = t.root();
    const std::vector<std::string> odd = {"line\nfeed.txt", "carriage\rreturn.txt", "mark\x01\x01.txt",
                                          "unit\x1fsep.txt", "tab\tname.txt"};
    for (const std::string& name : odd)
        t.file(name, "cat");
    walktest::writeFile(t.path("arch.zip"), walktest::storedZip({
                                                {"zip\nfeed.txt", "cat"},
                                                {std::string("nul\0.txt", 8), "cat"},
                                                {std::string(300, 'z') + ".txt", "cat"},
                                            }));
    t.folder("unzip");

    walktest::asOrdinaryUser(t.path(""), [&] {
        // Made by the user who searches: the superuser would read the folder that its owner may not.
        std::vector<std::string> parts;
        for (int i = 0; i < 24; ++i)
            parts.push_back(std::string(200, 'd') + std::to_string(i));
        const std::string deep = deepFile(root, parts, "deep.txt", "a cat");
        ASSERT_GT(deep.size(), 4096u);
        t.file("noread/unseen.txt", "cat");
        ASSERT_EQ(::chmod(t.path("noread").c_str(), 0), 0);
        Harness h(root);
        h.request.searchZips = true;
        h.options.m_strUnzipDir = t.path("unzip");
        h.options.m_bDisplayFileStats = 0;
        h.search(makeItem("cat"));
        const std::vector<std::string>& lines = h.sink.lines;
        auto has = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        for (const std::string& name : odd) {
            std::string shown = name;
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20)
                    c = '?';
            SCOPED_TRACE(shown);
            EXPECT_TRUE(has(FileLine(root + shown)));
            EXPECT_EQ(h.writer.RealPath(root + shown), root + name);
        }
        EXPECT_TRUE(has(FileLine(deep)));
        EXPECT_TRUE(has("Cannot read folder " + root + "noread/: Permission denied"));
        const std::string archive = t.path("arch.zip");
        EXPECT_TRUE(has(FileLine(archive + " | zip?feed.txt")));
        EXPECT_TRUE(has("Cannot extract nul?.txt from " + archive + ": unsafe name"));
        EXPECT_TRUE(has("Cannot extract " + std::string(300, 'z') + ".txt from " + archive +
                        ": cannot create: File name too long"));
        for (const std::string& line : lines)
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(h.run.Totals().filesProcessed, 7);
        EXPECT_EQ(h.run.Totals().hits, 7);
        ::chmod(t.path("noread").c_str(), 0755);
        removeDeep(root, parts);
    });
}

// An interrupt while an archive is being extracted: the run stops and removes the extraction folder
// before the process ends by the signal. A kill leaves the folder; the next run removes it, as the
// folder of a run that is gone.
TEST(SearchRun, AnInterruptDuringAnExtractionLeavesNoFolderBehind)
{
    TempTree t("srun_zipint");
    t.file("plain.txt", "cat");
    std::vector<walktest::ZipEntry> members;
    for (int i = 0; i < 20; ++i)
        members.push_back({"m" + std::to_string(i) + ".txt", "cat " + std::to_string(i)});
    walktest::writeFile(t.path("arch.zip"), walktest::storedZip(members));
    t.folder("unzip");
    for (const int sig : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(::strsignal(sig));
        const int status = walktest::inChild([&] {
            Harness h(t.root());
            h.request.searchZips = true;
            h.options.m_strUnzipDir = t.path("unzip");
            int extracting = 0;
            h.host.onPump = [&](int64_t) {
                if (h.host.lastProgress == "Processing ZIP file - extracting" && ++extracting == 10)
                    ::raise(sig);
            };
            h.search(makeItem("cat"));
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(std::filesystem::is_empty(t.path("unzip")), sig != SIGKILL);
    }
    Harness next(t.root());
    next.request.searchZips = true;
    next.options.m_strUnzipDir = t.path("unzip");
    next.search(makeItem("cat"));
    EXPECT_EQ(next.run.Totals().filesProcessed, 21);
    EXPECT_TRUE(std::filesystem::is_empty(t.path("unzip")));
}

// A file whose read would wait for ever (a pipe with a writer that sends nothing here; under /proc and
// /sys some files read so) is skipped with a result line, and the run goes on. The run is made in a child
// that an alarm ends, so that the fault shows as a failure rather than a test that never ends.
TEST(SearchRun, AFileWhoseReadWouldBlockIsSkippedWithALine)
{
    TempTree t("srun_block");
    t.file("a.txt", "cat");
    const std::string fifo = t.path("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); // open, silent
    ASSERT_GE(writer, 0);
    const int status = walktest::inChild([&] {
        ::alarm(10);
        const std::vector<std::string> files = {fifo, t.path("a.txt")};
        Harness h(t.root());
        h.request.collectedFiles = &files;
        h.search(makeItem("cat"));
        const std::vector<std::string>& lines = h.sink.lines;
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(kSkippedWouldBlock) + " pipe.txt"),
                  lines.end());
        EXPECT_EQ(h.run.Totals().hits, 1);
    });
    ::close(writer);
    EXPECT_TRUE(walktest::exitedCleanly(status)) << status;
}

TEST(SearchRun, FileMacrosStayOutOfTheSearchText)
{
    TempTree t("srun_macro");
    t.file("m.txt", "find %%QVFILE%% here, not m.txt");
    Harness h(t.root());
    h.options.m_bDisplayFileStats = 0;
    h.options.m_bDisplayReplaceString = 1;
    CSearchItem item = makeItem("%%QVFILE%%");
    h.search(item);
    EXPECT_EQ(h.run.Totals().hits, 1);
}
