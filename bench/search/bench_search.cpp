// Speed of a whole search run (walk, item passes, block search, hit lines, output file) over a generated
// tree of about 1 GB: 10,000 text files, some of them minified single-line files, many of them tiny. Each
// search runs beside GNU grep -rn with the equivalent options on the same tree (both from the page cache,
// LC_ALL=C, each writing its lines to a file), best of three rounds each; the hit counts are checked
// against grep -rno.
//
//   bench_search [--root DIR] [--mb N] [--rounds N]     (default: $TMPDIR/qv_bench_tree, 1000 MB, 3)
//
// Prints, per search: our time, grep's time, the ratio (ours / grep; at or below 1 is as fast or faster),
// both hit counts, and the peak resident memory of our process and of grep.
#include "../common/BenchText.h"
#include "searchtool/engine/host/ResultsSink.h"
#include "searchtool/engine/host/RunHost.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/run/SearchRun.h"
#include "searchtool/engine/walk/FileListCache.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {

bench::XorShift next(0x9E3779B97F4A7C15ull);

const auto& kWords = bench::kProseWords;
// Planted rarely: a hit every few kilobytes, some of them no whole word or of another case.
const char* kNeedles[] = {"needle", "Needle", "needle42", "needles", "NEEDLE", "needle_x"};
const char* kCode[] = {
    "function(a,b){",        "return a+b;}", "var x=",          "1234;",       "if(x>0){", "y=x*2;}",
    "for(var i=0;i<n;i++){", "s+=t[i];}",    "console.log(s);", "\"Result\":", "{\"id\":", "42,",
    "width:100px;",          "color:#fff;"};

std::string prose(std::size_t bytes)
{
    std::string out;
    out.reserve(bytes + 256);
    const std::size_t nw = sizeof kWords / sizeof *kWords;
    while (out.size() < bytes) {
        const int n = 4 + static_cast<int>(next() % 12);
        for (int i = 0; i < n; ++i) {
            if (next() % 600 == 0)
                out += kNeedles[next() % 6];
            else
                out += kWords[next() % nw];
            out += (i + 1 < n) ? ' ' : '\n';
        }
    }
    return out;
}

std::string minified(std::size_t bytes)
{
    std::string out;
    out.reserve(bytes + 64);
    const std::size_t nc = sizeof kCode / sizeof *kCode;
    while (out.size() < bytes)
        out += next() % 800 == 0 ? "needle7," : kCode[next() % nc];
    return out; // one line, no final line break
}

void generate(const fs::path& root, std::size_t megabytes)
{
    if (fs::exists(root / ".complete"))
        return;
    fs::remove_all(root);
    const std::size_t total = megabytes * 1000 * 1000;
    // 10,000 files in 100 folders: 40 minified files of 2.5% of the bytes each... in all 10% of the bytes,
    // 6,000 tiny files (under 1 KB), the rest medium prose files.
    const int files = 10000, minifiedFiles = 40, tinyFiles = 6000;
    const std::size_t minifiedSize = total / 10 / minifiedFiles;
    const std::size_t mediumSize =
        (total - total / 10 - tinyFiles * 500) / (files - minifiedFiles - tinyFiles);
    for (int i = 0; i < files; ++i) {
        const fs::path dir = root / ("d" + std::to_string(i % 100)) / ("s" + std::to_string(i % 7));
        fs::create_directories(dir);
        std::string content;
        std::string name;
        if (i < minifiedFiles) {
            content = minified(minifiedSize);
            name = "m" + std::to_string(i) + ".min.js";
        } else if (i < minifiedFiles + tinyFiles) {
            content = prose(50 + next() % 900);
            name = "t" + std::to_string(i) + ".txt";
        } else {
            content = prose(mediumSize / 2 + next() % mediumSize);
            name = "f" + std::to_string(i) + ".txt";
        }
        std::ofstream(dir / name, std::ios::binary) << content;
    }
    std::ofstream(root / ".complete") << "done\n";
}

class DiscardSink : public ResultsSink
{
public:
    int64_t AddString(const std::string&) override { return m_n++; }
    void SetHitData(int64_t, int64_t, int64_t) override {}
    void SetHitBox(int) override {}
    void ResetContent() override { m_n = 0; }

private:
    int64_t m_n = 0;
};

class QuietHost : public RunHost
{
public:
    bool pump() override { return true; }
    void setProgressText(const std::string&) override {}
    void setWaitCursor(bool) override {}
    void updateCommandUI() override {}
    void resetResultsCaption() override {}
    void postClose() override {}
};

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs a shell-free command with its output to `outFile`; returns the wall time and the child's peak RSS.
double runTimed(const std::vector<std::string>& argv, const std::string& outFile, long& maxRssKb)
{
    std::fflush(stdout); // the child must not write our buffered lines again
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* f = std::freopen(outFile.c_str(), "w", stdout);
        (void)f;
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::setenv("LC_ALL", "C", 1);
        ::execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    maxRssKb = ru.ru_maxrss;
    return seconds(std::chrono::steady_clock::now() - t0);
}

int64_t countLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    int64_t n = 0;
    std::string line;
    while (std::getline(in, line))
        ++n;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path root = fs::path(tmp && *tmp ? tmp : "/tmp") / "qv_bench_tree";
    std::size_t mb = 1000;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--root")
            root = argv[i + 1];
        else if (a == "--mb")
            mb = std::strtoul(argv[i + 1], nullptr, 10);
        else if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
    }
    std::printf("generating %zu MB under %s ...\n", mb, root.c_str());
    generate(root, mb);
    const std::string rootText = root.string() + "/";
    const std::string ourOut = (fs::temp_directory_path() / "qv_bench_ours.txt").string();
    const std::string grepOut = (fs::temp_directory_path() / "qv_bench_grep.txt").string();

    struct Case
    {
        const char* name;
        std::string search;
        int cs, ww, re;
        std::vector<std::string> grepArgs;
    } cases[] = {
        {"literal", "needle", 1, 0, 0, {"-F", "needle"}},
        {"literal, case-blind", "Needle", 0, 0, 0, {"-F", "-i", "Needle"}},
        {"whole word", "needle", 1, 1, 0, {"-F", "-w", "needle"}},
        {"pattern, literal head", "needle+[0-9]", 1, 0, 1, {"-E", "needle[0-9]+"}},
    };

    // Warm the page cache once.
    long rss = 0;
    runTimed({"grep", "-r", "-c", "zzzzqqq", rootText}, grepOut, rss);

    std::printf("%-24s %9s %9s %7s %10s %10s %9s %9s\n", "search", "ours s", "grep s", "ratio", "our hits",
                "grep hits", "our MB", "grep MB");
    for (const Case& c : cases) {
        double best = 1e9, bestGrep = 1e9;
        int64_t hits = 0;
        long grepRss = 0;
        for (int r = 0; r < rounds; ++r) {
            RunState state;
            DiscardSink sink;
            ResultsWriter writer(&sink);
            QuietHost host;
            CFileListCache cache;
            SearchRun run(state, writer, host, cache);
            CSearchOptions options;
            options.m_bSearchSubdir = 1;
            options.m_bCacheFileList = 0;
            options.m_strOutputFile = ourOut;
            SearchRunRequest req;
            req.selection.path = rootText;
            req.selection.mask = "*.*";
            req.quietMode = true;
            CSearchItem item;
            item.m_strSearch = c.search;
            item.m_bCaseSensitive = c.cs;
            item.m_bWholeWord = c.ww;
            item.m_bRegExpr = c.re;
            const auto t0 = std::chrono::steady_clock::now();
            run.RunSearchReplace(item, options, req);
            best = std::min(best, seconds(std::chrono::steady_clock::now() - t0));
            hits = run.Totals().hits;

            std::vector<std::string> g = {"grep", "-r", "-n"};
            g.insert(g.end(), c.grepArgs.begin(), c.grepArgs.end());
            g.push_back(rootText);
            long childRss = 0;
            bestGrep = std::min(bestGrep, runTimed(g, grepOut, childRss));
            grepRss = std::max(grepRss, childRss);
        }
        // grep -o prints each occurrence on its own line: the count of hits.
        std::vector<std::string> g = {"grep", "-r", "-o", "-a"};
        g.insert(g.end(), c.grepArgs.begin(), c.grepArgs.end());
        g.push_back(rootText);
        long childRss = 0;
        runTimed(g, grepOut, childRss);
        const int64_t grepHits = countLines(grepOut);
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        std::printf("%-24s %9.3f %9.3f %7.2f %10lld %10lld %9.1f %9.1f%s\n", c.name, best, bestGrep,
                    best / bestGrep, static_cast<long long>(hits), static_cast<long long>(grepHits),
                    self.ru_maxrss / 1024.0, grepRss / 1024.0,
                    hits == grepHits ? "" : "   HIT COUNTS DIFFER");
    }
    std::remove(ourOut.c_str());
    std::remove(grepOut.c_str());
    return 0;
}
