// Speed of the search tool's pattern matcher: typical patterns over 200 MB of mixed text and
// minified single-line files, in memory and in 102,400-byte blocks as a search run reads them,
// each beside grep -c on the same bytes (from a file in the page cache, LC_ALL=C).
//
//   bench_pattern [megabytes]      (default 200)
//
//   bench_pattern [megabytes] [case name part]
//
// Prints MB/s for each pattern, grep's MB/s and the ratio (ours / grep; above 1 is faster), twice:
// finding every hit (what a search run does), and counting as grep -c does, which stops at the
// first hit of a line and goes on at the next line. The second is the like-for-like comparison.
#include "../common/BenchText.h"
#include "searchtool/engine/pattern/SearchPattern.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace searchtool;

namespace {

bench::XorShift next(88172645463325252ull);

std::string makeData(std::size_t bytes)
{
    static const char* words[] = {"the",    "search", "and",   "replace", "function", "return", "value",
                                  "folder", "file",   "Index", "options", "pattern",  "line",   "text",
                                  "of",     "a",      "to",    "in",      "is",       "with",   "block",
                                  "Result", "count",  "item",  "match",   "window",   "report", "data"};
    static const char* code[] = {
        "function(a,b){",        "return a+b;}", "var x=",          "1234;",       "if(x>0){", "y=x*2;}",
        "for(var i=0;i<n;i++){", "s+=t[i];}",    "console.log(s);", "\"Result\":", "{\"id\":", "42,",
        "\"name\":\"file\"},",   "width:100px;", "color:#fff;"};
    const std::size_t nw = sizeof words / sizeof *words, nc = sizeof code / sizeof *code;
    std::string out;
    out.reserve(bytes + 4096);
    while (out.size() < bytes) {
        if (next() % 4 == 0) {
            // A minified file: one long line.
            const std::size_t len = 200000 + next() % 800000;
            const std::size_t stop = out.size() + len;
            while (out.size() < stop)
                out += code[next() % nc];
            out += '\n';
        } else {
            // Prose-like text lines.
            for (int line = 0; line < 2000; ++line) {
                const int n = 4 + static_cast<int>(next() % 12);
                for (int i = 0; i < n; ++i) {
                    out += words[next() % nw];
                    out += (i + 1 < n) ? ' ' : '\n';
                }
                if (next() % 7 == 0)
                    out += std::to_string(next() % 100000) + " items\n";
            }
        }
    }
    out.resize(bytes);
    return out;
}

struct Case
{
    const char* name;
    std::string pattern;
    bool caseSensitive;
    bool wholeWord; // literal search with the whole-word post-check
    std::string grepArgs;
};

bool wordByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// perLine: after a hit, go on at the start of the next line (as grep -c counts), else behind the hit.
// The text goes through the matcher in blocks as a search run reads them: a block that is not the last
// leaves a hit that starts in its last K bytes (K the longest possible hit) or reaches its end to the next
// block, which begins there at the latest, so that no hit is cut or lost at a border.
double runOurs(const Case& c, const std::string& data, bool perLine, std::int64_t& hits)
{
    PatternState st;
    st.caseSensitive = c.caseSensitive;
    CSearchPattern p(&c.pattern, nullptr, false, st);
    const std::int64_t K = std::max<std::int64_t>(1, p.LongestMatch());
    const std::int64_t blockSize = std::max(CSearchPattern::kBlockSize, 2 * K);
    const auto t0 = std::chrono::steady_clock::now();
    hits = 0;
    std::int64_t lastLf = -1, lines = 0;
    const std::int64_t total = static_cast<std::int64_t>(data.size());
    std::int64_t off = 0; // where the block begins in the data
    while (off < total) {
        const std::int64_t n = std::min(blockSize, total - off);
        const bool last = off + n == total;
        const char* block = data.data() + off;
        std::int64_t w = 0;     // where the search goes on in the block
        std::int64_t next = -1; // where the next block begins, once known
        while (w < n) {
            const std::int64_t end = p.FindNext(block + w, n - w, last, off + w, &lastLf, &lines);
            if (end <= 0)
                break;
            const std::int64_t h = w + p.matchStart(), e = w + end;
            if (!last && (h >= n - K || e >= n))
                break; // the next block reads it whole
            if (c.wholeWord) {
                const std::size_t s = static_cast<std::size_t>(off + h),
                                  f = static_cast<std::size_t>(off + e);
                const bool before = s > 0 && wordByte(static_cast<unsigned char>(data[s - 1]));
                const bool after = f < data.size() && wordByte(static_cast<unsigned char>(data[f]));
                if (before || after) {
                    w = h + 1;
                    continue;
                }
            }
            ++hits;
            if (perLine) {
                // The rest of the line is not searched: the next block begins after its line break.
                const void* lf =
                    std::memchr(data.data() + off + h, '\n', static_cast<std::size_t>(total - off - h));
                next = lf ? static_cast<const char*>(lf) - block + 1 : total - off;
                break;
            }
            w = e;
        }
        if (next < 0)
            next = last ? n : std::max(w, n - K);
        off += next;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<double>(data.size()) / 1e6 / secs;
}

double runGrep(const Case& c, const std::string& file, std::size_t bytes, long& lines)
{
    const std::string cmd = "LC_ALL=C grep -c " + c.grepArgs + " " + file;
    double best = 0;
    for (int i = 0; i < 2; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        FILE* f = popen(cmd.c_str(), "r");
        if (!f)
            return 0;
        lines = 0;
        if (std::fscanf(f, "%ld", &lines) != 1)
            lines = -1;
        pclose(f);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, static_cast<double>(bytes) / 1e6 / secs);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t mb = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 200;
    const std::string data = makeData(mb * 1000000);
    const char* tmp = std::getenv("TMPDIR");
    const std::string file =
        std::string(tmp ? tmp : "/tmp") + "/bench_pattern_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    const Case cases[] = {
        {"literal", "console", true, false, "-F 'console'"},
        {"literal, case-blind", "Result", false, false, "-Fi 'Result'"},
        {"whole word", "file", true, true, "-wF 'file'"},
        {"literal head", "var+[ ]+[a-z]", true, false, "-E 'var +[a-z]+'"},
        {"set head", "+4[0-9]", true, false, "-E '[0-9]{4}'"},
        {"* between literals", "function*return", true, false, "-E 'function.*return'"},
    };
    const char* only = argc > 2 ? argv[2] : nullptr;
    std::printf("%zu MB; MB/s: every hit (ours, ratio to grep, hits), grep -c, per line as grep counts "
                "(ours, ratio, lines), lines grep\n",
                mb);
    for (const Case& c : cases) {
        if (only && !std::strstr(c.name, only))
            continue;
        std::int64_t hits = 0, hitLines = 0;
        long lines = 0;
        const double ours = runOurs(c, data, false, hits);
        const double perLine = runOurs(c, data, true, hitLines);
        const double grep = runGrep(c, file, data.size(), lines);
        std::printf("%-22s %8.1f %5.2f %9lld %8.1f %8.1f %5.2f %8lld %8ld\n", c.name, ours,
                    grep > 0 ? ours / grep : 0.0, static_cast<long long>(hits), grep, perLine,
                    grep > 0 ? perLine / grep : 0.0, static_cast<long long>(hitLines), lines);
    }
    std::remove(file.c_str());
    return 0;
}
