// Speed of the URL store and the link queue of a test database: numbers N distinct URL texts, queues
// 5 N link rows (pages of 50 links) and takes them back one by one, as the engine does, marking each
// done. Prints rows per second for each phase and the peak memory.
//
//   testdb_store [N]      (default 100000)
#include "linktest/testdb/ConnectionCaches.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlStore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string urlOf(long i)
{
    return "http://bench.test/dir" + std::to_string(i % 97) + "/page" + std::to_string(i) + ".htm";
}

void report(const char* phase, long rows, Clock::time_point start)
{
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-34s %9ld rows %8.2f s %10.0f rows/s %8.1f us/row\n", phase, rows, s, rows / s,
                1e6 * s / rows);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const long n = argc > 1 ? std::atol(argv[1]) : 100000;
    if (n < 50) {
        std::fprintf(stderr, "usage: testdb_store [number of URLs, at least 50]\n");
        return 2;
    }
    char pattern[] = "/tmp/testdb_store.XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return 1;
    linktest::ProgramValues& pv = linktest::program();
    pv.writableFolder = pv.dataFolder = pv.programFolder = dir;
    pv.databasePath = std::string(dir) + "/bench.mdb";
    linktest::SetConfigDefaults();
    if (!linktest::CreateDataBase() || !linktest::OpenAllTables())
        return 1;

    std::printf("testdb_store: %ld URLs, %ld link rows\n", n, 5 * n);
    auto start = Clock::now();
    for (long i = 0; i < n; ++i) {
        std::string url = urlOf(i);
        long number = -1;
        if (!linktest::UpdateLongURLTable(url, number))
            return 1;
    }
    report("number URL texts", n, start);

    start = Clock::now();
    const long links = 5 * n;
    for (long j = 0; j < links; ++j) {
        linktest::SiteEntry e;
        e.PageURL = urlOf(j / 50);
        e.PageTitle = "Page " + std::to_string(j / 50);
        e.ReferenceType = "a href";
        e.FullRefURL = urlOf((j * 7 + 13) % n);
        e.ReferenceURL = e.FullRefURL;
        if (!linktest::NewSiteEntry(e))
            return 1;
    }
    report("queue link rows (NewSiteEntry)", links, start);

    start = Clock::now();
    long taken = 0;
    for (;;) {
        linktest::SiteEntry e;
        if (!linktest::GetNextURLToTest(e))
            return 1;
        if (e.RecNumber == 0)
            break;
        e.Tested = true;
        e.DoTest = false;
        if (!linktest::UpdateSiteTable(e))
            return 1;
        ++taken;
    }
    report("take rows back (GetNext + Update)", taken, start);

    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory %.1f MB; counters: left %u\n", ru.ru_maxrss / 1024.0,
                linktest::runCounters().LeftCount);
    linktest::CloseDataBase();
    std::filesystem::remove_all(dir);
    return taken == links ? 0 : 1;
}
