// bench_compare: whole QV32 processes as a user starts them (`QV32 ... /dq`, offscreen), side by side with
// grep -rn, rg -j1 (when installed), find and sed -i on the same trees, pinned to one core, from a warm
// cache.
//
//   bench_compare [--work DIR] [--rounds N] [--cpu N] [--qv32 PATH] [--only WORD]
//
//   --work    scratch folder for the trees and outputs (default $TMPDIR/qv_compare; the trees are kept there
//             between runs and made again only when missing)
//   --rounds  timed rounds per pair (default 7); the figure is each side's median
//   --cpu     the core every process runs on (default: the last core this process may use)
//   --qv32    the program to measure (default: QV32 beside this benchmark)
//   --only    run only the cases whose tree or name contains WORD
//
// Trees: "gen", 6,000 generated text files of 2-16 KB in 60 folders with a word planted every few hundred
// words (in several cases and as part of longer words); "sys", a copy of the system's include folder and
// Python's library (symbolic links resolved, as both sides would read them); "list", 100,000 empty files in
// 5,000 folders; "one", a single small file, for the start-up.
//
// Every pair runs alternately in one loop (ours, peer, peer, ours, ...), each run once untimed before. Both
// sides write what they find into a file. The hits must agree: ours from the totals line of its output file,
// the peer's from an untimed count (grep -o, rg -o, find's lines); a disagreement is printed with "MISMATCH".
// Replaces run on a fresh copy of the tree each time (the copy and a sync are not timed; sed is given exactly
// the files that hold the text), and after the first round both results are compared byte for byte.
//
// Prints per case: both medians, the ratio (ours / peer: at or below 1 is as fast or faster), both hit counts
// and both peak resident sets.
#include "../common/BenchText.h"
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome
{
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs argv with its standard output in `out` (or /dev/null) and its errors in /dev/null.
Outcome run(const std::vector<std::string>& argv, const std::string& out = "")
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Outcome o;
    const double start = now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(fd, 1);
        ::dup2(null, 2);
        ::dup2(null, 0);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage ru{};
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    o.seconds = now() - start;
    o.peakKb = ru.ru_maxrss;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

bool onPath(const std::string& name)
{
    return run({"sh", "-c", "command -v " + name}).status == 0;
}

long countLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    long n = 0;
    std::string line;
    while (std::getline(in, line))
        ++n;
    return n;
}

// The number after `before` in the last line of QV32's output file that holds it.
long totalAfter(const std::string& path, const std::string& before)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    long value = -1;
    while (std::getline(in, line)) {
        const std::size_t at = line.find(before);
        if (at != std::string::npos)
            value = std::strtol(line.c_str() + at + before.size(), nullptr, 10);
    }
    return value;
}

// --- trees -----------------------------------------------------------------------------------------------

bench::XorShift next(0x9E3779B97F4A7C15ull);

const auto& kWords = bench::kProseWords;
const char* kNeedles[] = {"needle", "Needle", "needle42", "needles", "NEEDLE", "needle_x", "(needle)"};

void makeGenerated(const fs::path& root)
{
    const std::size_t nw = sizeof kWords / sizeof *kWords;
    const std::size_t nn = sizeof kNeedles / sizeof *kNeedles;
    for (int i = 0; i < 6000; ++i) {
        const fs::path dir = root / ("d" + std::to_string(i % 60));
        fs::create_directories(dir);
        const std::size_t size = 2048 + next() % (14 * 1024);
        std::string text;
        while (text.size() < size) {
            const int n = 4 + static_cast<int>(next() % 12);
            for (int w = 0; w < n; ++w) {
                text += next() % 300 == 0 ? kNeedles[next() % nn] : kWords[next() % nw];
                text += w + 1 < n ? ' ' : '\n';
            }
        }
        std::ofstream(dir / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << text;
    }
}

void makeListing(const fs::path& root)
{
    for (int d = 0; d < 5000; ++d) {
        const fs::path dir = root / ("d" + std::to_string(d / 50)) / ("s" + std::to_string(d % 50));
        fs::create_directories(dir);
        for (int f = 0; f < 20; ++f) {
            const std::string name =
                (dir / ("file" + std::to_string(f) + (f % 2 ? ".dat" : ".txt"))).string();
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
}

void makeSystem(const fs::path& root)
{
    fs::create_directories(root);
    run({"cp", "-rL", "/usr/include", (root / "include").string()});
    for (const char* lib : {"/usr/lib/python3.13", "/usr/lib/python3.12", "/usr/lib/python3.11"})
        if (fs::is_directory(lib)) {
            run({"cp", "-rL", lib, (root / "python").string()});
            break;
        }
    // Archives would be searched inside by one side only.
    run({"find", root.string(), "-name", "*.zip", "-delete"});
}

void ensure(const fs::path& root, void (*make)(const fs::path&))
{
    if (fs::exists(root / ".complete"))
        return;
    std::printf("making %s ...\n", root.c_str());
    std::fflush(stdout);
    fs::remove_all(root);
    fs::create_directories(root);
    make(root);
    std::ofstream(root / ".complete") << "done\n";
}

// FNV-1a of every file below root but the peer's backups, by relative path.
std::map<std::string, std::uint64_t> digest(const fs::path& root)
{
    std::map<std::string, std::uint64_t> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() == ".bak")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::uint64_t h = 1469598103934665603ull;
        char buf[65536];
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            for (std::streamsize i = 0; i < in.gcount(); ++i)
                h = (h ^ static_cast<unsigned char>(buf[i])) * 1099511628211ull;
            if (!in)
                break;
        }
        out[fs::relative(e.path(), root).string()] = h;
    }
    return out;
}

// --- cases -----------------------------------------------------------------------------------------------

enum class Kind { Search, Listing, Replace };

struct Case
{
    std::string tree;
    std::string name;
    Kind kind = Kind::Search;
    std::vector<std::string> ours;      // QV32's arguments
    std::string peerName;               // as printed
    std::vector<std::string> peer;      // the peer's command
    std::vector<std::string> peerCount; // a command whose output lines are the peer's hits ({} = peer's)
    std::string text;                   // replaces: the search text, for sed's file list
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Row
{
    std::string label;
    double ours = 0, peer = 0;
    long oursHits = 0, peerHits = 0;
    long oursKb = 0, peerKb = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path work = fs::path(tmp && *tmp ? tmp : "/tmp") / "qv_compare";
    int rounds = 7;
    int cpu = -1;
    std::string only;
    std::string qv32 = (fs::canonical("/proc/self/exe").parent_path() / "QV32").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--work")
            work = argv[i + 1];
        else if (k == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (k == "--cpu")
            cpu = std::atoi(argv[i + 1]);
        else if (k == "--qv32")
            qv32 = fs::absolute(argv[i + 1]).string();
        else if (k == "--only")
            only = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    if (!fs::exists(qv32)) {
        std::fprintf(stderr, "no program at %s (build it with make bench)\n", qv32.c_str());
        return 2;
    }
    work = fs::absolute(work);

    // One core for every process, the last one this process may use unless told.
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    if (cpu < 0)
        for (int c = CPU_SETSIZE - 1; c >= 0; --c)
            if (CPU_ISSET(c, &set)) {
                cpu = c;
                break;
            }
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::fprintf(stderr, "could not pin to core %d: %s\n", cpu, std::strerror(errno));

    // QV32 keeps its settings, undo files and temporaries inside the scratch folder; both sides read bytes.
    const fs::path config = work / "config", data = work / "data", runtime = work / "runtime";
    const fs::path temp = work / "tmp", out = work / "out", listingConfig = work / "config-listing";
    for (const fs::path& p : {config, listingConfig, data, runtime, temp, out})
        fs::create_directories(p);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("LC_ALL", "C", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TMPDIR", temp.c_str(), 1);

    const std::string gen = (work / "gen").string(), sys = (work / "sys").string();
    const std::string list = (work / "list").string(), one = (work / "one").string();
    const std::string replaceWork = (work / "replace").string(), backups = (work / "backups").string();
    const auto wanted = [&](const std::string& tree) {
        return only.empty() || tree.find(only) != std::string::npos || only.find(tree) != std::string::npos;
    };
    ensure(gen, makeGenerated);
    if (wanted("sys"))
        ensure(sys, makeSystem);
    if (wanted("list"))
        ensure(list, makeListing);
    if (!fs::exists(fs::path(one) / "f.txt")) {
        fs::create_directories(one);
        std::ofstream(fs::path(one) / "f.txt") << "one needle here\n";
    }
    const bool haveRg = onPath("rg");

    const std::string qvOut = "/O" + (out / "qv.txt").string();
    const auto search = [&](const std::string& root, const std::string& text, const std::string& flags) {
        return std::vector<std::string>{"/S" + text, "/P" + root + "/*.*", qvOut, "/B", "/dq" + flags};
    };
    const auto grep = [](const std::string& root, const std::string& text, const std::string& flags) {
        return std::vector<std::string>{"grep", "-rnF" + flags, "--", text, root};
    };
    const auto grepCount = [](const std::string& root, const std::string& text, const std::string& flags) {
        return std::vector<std::string>{"grep", "-rnoaF" + flags, "--", text, root};
    };

    std::vector<Case> cases;
    struct TreeWord
    {
        std::string tree, root, word, replacement;
    };
    const TreeWord trees[] = {{"gen", gen, "needle", "pin"}, {"sys", sys, "inline", "inlined"}};
    for (const TreeWord& t : trees) {
        cases.push_back({t.tree, "literal", Kind::Search, search(t.root, t.word, ""), "grep -rn",
                         grep(t.root, t.word, ""), grepCount(t.root, t.word, ""), ""});
        if (haveRg)
            cases.push_back({t.tree,
                             "literal",
                             Kind::Search,
                             search(t.root, t.word, ""),
                             "rg -j1",
                             {"rg", "-j1", "-n", "-uu", "-F", "--", t.word, t.root},
                             {"rg", "-j1", "-n", "-uu", "-a", "-o", "-F", "--", t.word, t.root},
                             ""});
        cases.push_back({t.tree, "case-blind", Kind::Search, search(t.root, t.word, "i"), "grep -rni",
                         grep(t.root, t.word, "i"), grepCount(t.root, t.word, "i"), ""});
        cases.push_back({t.tree, "whole word", Kind::Search, search(t.root, t.word, "w"), "grep -rnw",
                         grep(t.root, t.word, "w"), grepCount(t.root, t.word, "w"), ""});
        cases.push_back({t.tree, "no hit", Kind::Search, search(t.root, "qzxvjw", ""), "grep -rn",
                         grep(t.root, "qzxvjw", ""), grepCount(t.root, "qzxvjw", ""), ""});
        const std::string expr = "s/" + t.word + "/" + t.replacement + "/g";
        const std::vector<std::string> replace = {
            "/S" + t.word, "/R" + t.replacement, "/P" + replaceWork + "/*.*", qvOut, "/B", "/dqn"};
        std::vector<std::string> replaceBak = replace;
        replaceBak[4] = "/B" + backups;
        cases.push_back({t.tree,
                         "replace",
                         Kind::Replace,
                         replace,
                         "sed -i",
                         {"sed", "-i", expr},
                         grepCount(replaceWork, t.word, ""),
                         t.word});
        cases.push_back({t.tree,
                         "replace, backups",
                         Kind::Replace,
                         replaceBak,
                         "sed -i.bak",
                         {"sed", "-i.bak", expr},
                         grepCount(replaceWork, t.word, ""),
                         t.word});
    }
    cases.push_back(
        {"gen", "listing", Kind::Listing, search(gen, "", ""), "find", {"find", gen, "-type", "f"}, {}, ""});
    cases.push_back({"list",
                     "listing",
                     Kind::Listing,
                     search(list, "", ""),
                     "find",
                     {"find", list, "-type", "f"},
                     {},
                     ""});
    cases.push_back({"one", "start-up", Kind::Search, search(one, "needle", ""), "grep -rn",
                     grep(one, "needle", ""), grepCount(one, "needle", ""), ""});

    std::printf("QV32: %s\ncore %d, %d rounds, medians\n\n", qv32.c_str(), cpu, rounds);
    std::printf("%-5s %-17s %-11s %9s %9s %7s %9s %9s %8s %8s\n", "tree", "run", "peer", "ours ms", "peer ms",
                "ratio", "our hits", "its hits", "our MB", "its MB");
    std::fflush(stdout);
    std::vector<Row> rows;
    for (const Case& c : cases) {
        if (!only.empty() && (c.tree + " " + c.name).find(only) == std::string::npos)
            continue;
        if (!fs::exists(c.tree == "gen" ? gen : c.tree == "sys" ? sys : c.tree == "list" ? list : one))
            continue;
        const std::string treeRoot = c.tree == "gen" ? gen : sys;
        std::vector<std::string> ours = {qv32};
        ours.insert(ours.end(), c.ours.begin(), c.ours.end());
        std::vector<std::string> peer = c.peer;
        const std::string peerOut = (out / "peer.txt").string();
        const std::string qvOutFile = (out / "qv.txt").string();

        // Replaces: a fresh copy before each run, made durable so that no earlier write is synced in it.
        const auto restore = [&] {
            fs::remove_all(replaceWork);
            fs::remove_all(backups);
            run({"cp", "-a", treeRoot, replaceWork});
            fs::remove(fs::path(replaceWork) / ".complete");
            ::sync();
        };
        if (c.kind == Kind::Replace) {
            restore();
            run({"grep", "-rlaF", "--", c.text, replaceWork}, peerOut);
            std::ifstream in(peerOut);
            std::string f;
            while (std::getline(in, f))
                peer.push_back(f);
        }

        Row row;
        row.label = c.tree + " " + c.name;
        std::vector<double> ourTimes, peerTimes;
        std::map<std::string, std::uint64_t> oursResult, peerResult;
        for (int r = -1; r < rounds; ++r) {
            for (int side = 0; side < 2; ++side) {
                const bool oursNow = (side == 0) == (r % 2 == 0 || r < 0);
                if (c.kind == Kind::Replace)
                    restore();
                // A listing needs an empty search text, which no command line can give once a text was
                // saved: listings keep settings of their own that never saw one.
                ::setenv("XDG_CONFIG_HOME", (c.kind == Kind::Listing ? listingConfig : config).c_str(), 1);
                const Outcome o = oursNow ? run(ours) : run(peer, peerOut);
                if (r < 0)
                    continue; // the warm-up
                if (oursNow) {
                    ourTimes.push_back(o.seconds);
                    row.oursKb = std::max(row.oursKb, o.peakKb);
                } else {
                    peerTimes.push_back(o.seconds);
                    row.peerKb = std::max(row.peerKb, o.peakKb);
                }
                if (c.kind == Kind::Replace && r == 0)
                    (oursNow ? oursResult : peerResult) = digest(replaceWork);
            }
        }
        // Hits: ours from its last output file, the peer's counted apart.
        switch (c.kind) {
        case Kind::Search:
            row.oursHits = totalAfter(qvOutFile, "found ");
            break;
        case Kind::Listing:
            row.oursHits = totalAfter(qvOutFile, "Found ");
            break;
        case Kind::Replace:
            row.oursHits = totalAfter(qvOutFile, "Replaced ");
            break;
        }
        if (c.kind == Kind::Replace)
            restore();
        if (c.peerCount.empty()) {
            run(peer, peerOut);
            row.peerHits = countLines(peerOut);
        } else {
            run(c.peerCount, peerOut);
            row.peerHits = countLines(peerOut);
        }
        row.ours = median(ourTimes);
        row.peer = median(peerTimes);
        std::string note;
        if (row.oursHits != row.peerHits)
            note = "  MISMATCH";
        if (c.kind == Kind::Replace && oursResult != peerResult)
            note += "  RESULTS DIFFER";
        std::printf("%-5s %-17s %-11s %9.1f %9.1f %6.2fx %9ld %9ld %8.1f %8.1f%s\n", c.tree.c_str(),
                    c.name.c_str(), c.peerName.c_str(), row.ours * 1e3, row.peer * 1e3,
                    row.peer > 0 ? row.ours / row.peer : 0.0, row.oursHits, row.peerHits, row.oursKb / 1024.0,
                    row.peerKb / 1024.0, note.c_str());
        std::fflush(stdout);
        rows.push_back(row);
    }
    fs::remove_all(replaceWork);
    fs::remove_all(backups);
    return 0;
}
