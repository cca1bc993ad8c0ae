// bench_walk: the folder walk over a generated tree of 100,000 files in 5,000 folders with a mask and a
// date filter, beside find(1) with the equivalent -name and -newer tests.
//
//   bench_walk [scratch folder]      (default $TMPDIR or /tmp; the trees are made there and removed)
//
// Each measurement runs in a child process, warm (the tree was walked once before), best of five; the
// peak memory is the child's maximum resident set. A second tree with the same files in 500 folders
// shows whether memory depends on the number of folders.
#include "platform/files/FileTimes.h"
#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/host/RunState.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/records/SearchOptions.h"
#include "searchtool/engine/run/ListingRun.h"
#include "searchtool/engine/walk/FileList.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace searchtool;

namespace {

constexpr long kOld = 1577836800; // 2020-01-01 UTC
constexpr long kRef = 1672531200; // 2023-01-01 UTC
constexpr long kNew = 1735689600; // 2025-01-01 UTC

void touch(const std::string& path, long secs)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    timespec ts[2] = {{secs, 0}, {secs, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

// `top` x `sub` leaf folders holding `files` files in all; half "*.txt", half new.
void makeTree(const std::string& root, int top, int sub, int files)
{
    fs::remove_all(root);
    const int leaves = top * sub;
    const int perLeaf = files / leaves;
    for (int t = 0; t < top; ++t) {
        for (int s = 0; s < sub; ++s) {
            const std::string dir = root + "/d" + std::to_string(t) + "/s" + std::to_string(s);
            fs::create_directories(dir);
            for (int f = 0; f < perLeaf; ++f) {
                const std::string name = dir + "/file" + std::to_string(f) + (f % 2 ? ".dat" : ".txt");
                touch(name, (f / 2) % 2 ? kNew : kOld);
            }
        }
    }
    touch(root + "/ref", kRef);
}

struct Measure
{
    double seconds = 1e9;
    long peakKib = 0;
    long long found = 0;
};

// Runs `body` in a child five times; the best time and the largest peak.
template <typename Body> Measure inChild(Body body)
{
    Measure m;
    for (int round = 0; round < 5; ++round) {
        int pipefd[2];
        if (::pipe(pipefd) != 0)
            std::exit(1);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipefd[0]);
            long long n = body();
            if (::write(pipefd[1], &n, sizeof n) != sizeof n)
                _exit(1);
            _exit(0);
        }
        ::close(pipefd[1]);
        long long n = -1;
        if (::read(pipefd[0], &n, sizeof n) != sizeof n)
            n = -1;
        ::close(pipefd[0]);
        int status = 0;
        rusage ru{};
        ::wait4(pid, &status, 0, &ru);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (secs < m.seconds)
            m.seconds = secs;
        if (ru.ru_maxrss > m.peakKib)
            m.peakKib = ru.ru_maxrss;
        m.found = n;
    }
    return m;
}

Measure walk(const std::string& root)
{
    return inChild([&]() -> long long {
        CFileList list;
        int32_t stop = 0;
        list.SetStopFlag(&stop);
        list.SetPump([] { return true; });
        FileFilter filter;
        filter.minDate = files::utcToLocal(files::kUnixEpochFileTime + (kRef + 1) * files::kTicksPerSecond);
        return list.Build(root, "*.txt", true, &filter);
    });
}

// The whole file listing: the walk, a result line per file into a headless list, the total.
Measure listing(const std::string& root)
{
    return inChild([&]() -> long long {
        RecordingSink sink;
        ResultsWriter writer(&sink);
        RunState state;
        HeadlessHost host;
        CSearchOptions options;
        options.m_bSearchSubdir = 1;
        options.m_nMinDateFilter =
            files::utcToLocal(files::kUnixEpochFileTime + (kRef + 1) * files::kTicksPerSecond);
        FileSelection sel;
        sel.path = root;
        sel.mask = "*.txt";
        ListingRun run(state, writer, host);
        run.Run(sel, options);
        return run.ListedCount();
    });
}

Measure find(const std::string& root)
{
    return inChild([&]() -> long long {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execlp("find", "find", root.c_str(), "-type", "f", "-name", "*.txt", "-newer",
                     (root + "/ref").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string base =
        std::string(argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp")) + "/qv-bench-walk";
    const std::string wide = base + "/wide", narrow = base + "/narrow";
    std::printf("making the trees in %s ...\n", base.c_str());
    makeTree(wide, 50, 100, 100000);  // 5,000 folders of 20 files
    makeTree(narrow, 5, 100, 100000); // 500 folders of 200 files
    walk(wide);
    find(wide); // warm the caches

    const Measure w = walk(wide), f = find(wide), n = walk(narrow), l = listing(wide);
    const double files = 100000;
    std::printf("walk  : %lld files taken, %.3f s, %.0f files/s, peak %ld KiB\n", w.found, w.seconds,
                files / w.seconds, w.peakKib);
    std::printf("find  : %.3f s, %.0f files/s, peak %ld KiB (the child that runs find)\n", f.seconds,
                files / f.seconds, f.peakKib);
    std::printf("ratio : walk time / find time = %.2f (goal: at most 1.5)\n", w.seconds / f.seconds);
    std::printf("list  : the whole listing (a line per file into a headless list) %.3f s, peak %ld KiB\n",
                l.seconds, l.peakKib);
    std::printf("memory: 5,000 folders peak %ld KiB, 500 folders peak %ld KiB\n", w.peakKib, n.peakKib);
    fs::remove_all(base);
    return 0;
}
