// Runs one test database to its end with the real TCP and DNS controls, for tests and benchmarks.
//
//   headless_run [--create START_URL [--skip URL]...] [--new | --recheck | --continue]
//                [--stop-after-rows N] [--kill-after-rows N] [--fixture-host NAME=ADDRESS]... DATABASE
//
// Prints one line: "state=102 stopped=0 rows=... links=... uniques=... seconds=... peak_rss_kb=...".
// --kill-after-rows ends the process with SIGKILL once N queued rows have been taken, as a crash would.
#include "HeadlessRun.h"

#include "platform/ipinfo/Resolver.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace linktest;

namespace {

long countRows(const char* table)
{
    program().databaseOpen = false;
    if (!OpenDataBase()) {
        return -1;
    }
    long n = -1;
    try {
        dao::Recordset rs = database().openRecordset(std::string("select count(*) from ") + table,
                                                     dao::RecordsetType::Snapshot);
        n = rs.field(0).toLong();
    } catch (const std::exception&) {
    }
    CloseDataBase();
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string create;
    std::vector<std::string> skips;
    headless::RunKind kind = headless::RunKind::New;
    long stopAfter = -1;
    long killAfter = -1;
    std::string path;
    std::shared_ptr<ipinfo::FixtureResolver> fixture;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--create") {
            create = next();
        } else if (a == "--fixture-host") {
            // NAME=ADDRESS: names answer from this table only (every other name is not found), so a
            // test run never asks the network.
            const std::string entry = next();
            const auto eq = entry.find('=');
            if (!fixture) {
                fixture = std::make_shared<ipinfo::FixtureResolver>();
                ipinfo::setDefaultResolver(fixture);
            }
            if (eq != std::string::npos) {
                fixture->addHost(entry.substr(0, eq), entry.substr(eq + 1));
            }
        } else if (a == "--skip") {
            skips.push_back(next());
        } else if (a == "--new") {
            kind = headless::RunKind::New;
        } else if (a == "--recheck") {
            kind = headless::RunKind::Recheck;
        } else if (a == "--continue") {
            kind = headless::RunKind::Continue;
        } else if (a == "--stop-after-rows") {
            stopAfter = std::atol(next().c_str());
        } else if (a == "--kill-after-rows") {
            killAfter = std::atol(next().c_str());
        } else {
            path = a;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: headless_run [--create URL] [--new|--recheck|--continue] DATABASE\n");
        return 2;
    }
    const std::string folder = std::filesystem::absolute(path).parent_path().string();
    if (!headless::HeadlessRun::prepareProgramFolders(folder)) {
        return 3;
    }
    if (!create.empty() && !headless::HeadlessRun::createTest(path, {create}, skips)) {
        return 3;
    }
    headless::HeadlessRun run;
    long long taken = 0;
    run.afterTick = [&](Engine& engine) {
        static long lastRec = 0;
        if (engine.currentEntry().RecNumber != lastRec && engine.currentEntry().RecNumber != 0) {
            lastRec = engine.currentEntry().RecNumber;
            ++taken;
            if (killAfter >= 0 && taken > killAfter) {
                std::fflush(stdout);
                std::raise(SIGKILL);
            }
            if (stopAfter >= 0 && taken > stopAfter && !engine.stopRequested()) {
                engine.StopCommand();
            }
        }
    };
    const headless::RunOutcome out = run.run(path, kind);
    const long links = countRows("SiteTable");
    const long uniques = countRows("UniqueURL");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("state=%d stopped=%d setup=%d timedout=%d rows=%lld steps=%lld links=%ld uniques=%ld "
                "seconds=%.3f urls_per_s=%.1f links_per_s=%.1f peak_rss_kb=%ld\n",
                out.stateNumber(), out.stopped ? 1 : 0, out.setUp ? 1 : 0, out.timedOut ? 1 : 0,
                out.rowsTaken, out.steps, links, uniques, out.seconds,
                out.seconds > 0 ? out.rowsTaken / out.seconds : 0.0,
                out.seconds > 0 ? links / out.seconds : 0.0, usage.ru_maxrss);
    return out.engineState == EngineState::Completed || out.stopped ? 0 : 1;
}
