// bench_replace: a replace of a literal over a generated tree with backups and the undo files, beside
// sed -i.bak 's/X/Y/g' over a second copy of the same files, as a ratio of wall times.
//
//   bench_replace [megabytes, default 1024] [scratch folder, default $TMPDIR or /tmp]
//
// The tree is 1 MiB text files in 32 folders, an "X" about every 600 bytes. Both copies are read once
// before timing (warm cache). After the runs the two trees are compared byte for byte; the trees are
// removed at the end.
#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/run/ReplaceRun.h"
#include "searchtool/engine/walk/FileListCache.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace searchtool;

namespace {

void makeTree(const std::string& root, int files)
{
    std::mt19937 rng(42);
    std::string block(1 << 20, ' ');
    for (int i = 0; i < files; ++i) {
        for (std::size_t j = 0; j < block.size(); ++j) {
            const unsigned r = rng() % 600;
            block[j] = r == 0 ? 'X' : r < 10 ? '\n' : r < 100 ? ' ' : static_cast<char>('a' + r % 26);
        }
        const std::string dir = root + "/d" + std::to_string(i % 32);
        fs::create_directories(dir);
        std::ofstream(dir + "/f" + std::to_string(i) + ".txt", std::ios::binary) << block;
    }
}

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

} // namespace

int main(int argc, char** argv)
{
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 1024;
    const char* tmp = std::getenv("TMPDIR");
    const std::string scratch =
        (argc > 2 ? std::string(argv[2]) : std::string(tmp && *tmp ? tmp : "/tmp")) + "/bench_replace";
    fs::remove_all(scratch);
    const std::string ours = scratch + "/ours", theirs = scratch + "/sed";
    std::printf("generating 2 x %ld MiB in %s\n", megabytes, scratch.c_str());
    makeTree(ours, static_cast<int>(megabytes));
    makeTree(theirs, static_cast<int>(megabytes));
    fs::create_directories(scratch + "/work");
    std::system(("cat $(find '" + scratch + "' -type f) > /dev/null").c_str());

    RunState state;
    RecordingSink sink;
    ResultsWriter writer(&sink);
    HeadlessHost host;
    CFileListCache cache;
    ScriptedRunPrompter prompter;
    ReplaceRun run(state, writer, host, cache);
    run.prompter = &prompter;
    run.workFolder = scratch + "/work";
    CSearchOptions options;
    options.m_nPromptFlag = 2;
    options.m_bSearchSubdir = 1;
    options.m_bCacheFileList = 0;
    options.m_bShowFiles = 0;
    options.m_bDisplayFileStats = 0;
    options.m_strBackupPath = scratch + "/bak";
    SearchRunRequest request;
    request.replace = true;
    request.quietMode = true;
    request.selection.path = ours;
    request.selection.mask = "*.txt";
    CSearchItem item;
    item.m_strSearch = "X";
    item.m_strReplace = "Y";

    auto t0 = std::chrono::steady_clock::now();
    run.RunReplace(item, options, request);
    const double tOurs = seconds(t0);

    t0 = std::chrono::steady_clock::now();
    const int rc = std::system(
        ("find '" + theirs + "' -type f -name '*.txt' -print0 | xargs -0 sed -i.bak 's/X/Y/g'").c_str());
    const double tSed = seconds(t0);

    bool same = rc == 0;
    for (const auto& e : fs::recursive_directory_iterator(ours))
        if (e.is_regular_file() && slurp(e.path()) != slurp(theirs / fs::relative(e.path(), ours)))
            same = false;
    std::printf("replace with backups: %.2f s (%d files, %d occurrences)\n", tOurs,
                state.totals.filesReplaced, state.totals.occurrencesReplaced);
    std::printf("sed -i.bak:           %.2f s\n", tSed);
    std::printf("ratio: %.2f (goal: at most 1.5); results %s\n", tSed > 0 ? tOurs / tSed : 0.0,
                same ? "identical" : "DIFFER");
    fs::remove_all(scratch);
    return same ? 0 : 1;
}
