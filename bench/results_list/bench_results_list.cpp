// Feeding the search tool's results list: one million result lines through the results sink, then
// scrolling to the end and back, offscreen. Prints the times and the process's peak memory.
//
//   bench_results_list [lines]      (default 1000000)
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/ui/ResultsList.h"

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace searchtool;
using Clock = std::chrono::steady_clock;

namespace {
// The value is a high-water mark that never falls, in kilobytes on Linux, so a reading covers
// everything the process did up to then.
long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}
} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin when constructed; a
    // value already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const long n = argc > 1 ? std::atol(argv[1]) : 1000000;

    CResultsList list;
    list.resize(900, 600);
    list.show();
    // Handles the events of the first show now, so that they count neither in the feed time nor as
    // growth after the reading below.
    QApplication::processEvents();
    const long before = peakKb();
    ResultsSink& sink = list;
    int batches = 0;
    QObject::connect(list.resultsModel(), &QAbstractItemModel::rowsInserted, [&batches] { ++batches; });

    const auto t0 = Clock::now();
    long files = 0;
    for (long i = 0; i < n; ++i) {
        if (i % 50 == 0) {
            sink.AddString(
                FileLine("/home/me/projects/source/module" + std::to_string(++files) + "/file.cpp"));
            continue;
        }
        const int64_t at = sink.AddString(HitLine(LinePrefix(i), "    return value + ", "needle",
                                                  " * factor; // the rest of a typical source line"));
        // 19 is the length of the text before "needle", line prefix not counted, and 6 that of
        // "needle"; change them together with the strings above.
        sink.SetHitData(at, 19, 6);
        // File lines never get here, so multiples of both 50 and 4096, such as 0 and 102,400, pump
        // nothing.
        if (i % 4096 == 0)
            QApplication::processEvents(); // the run pumps messages as it goes
    }
    // Events still queued belong to the feed, so they are handled before its clock stops.
    QApplication::processEvents();
    const auto t1 = Clock::now();

    list.scrollToBottom();
    // repaint() draws at once instead of queueing an update, which puts the drawing inside the
    // measured time.
    list.repaint();
    QApplication::processEvents();
    const auto t2 = Clock::now();
    list.scrollToTop();
    list.repaint();
    QApplication::processEvents();
    const auto t3 = Clock::now();
    list.horizontalScrollBar()->setValue(list.horizontalScrollBar()->maximum());
    list.repaint();
    const auto t4 = Clock::now();

    std::printf("lines            %ld (%lld in the list)\n", n, (long long)list.GetCount());
    std::printf("feed             %.0f ms (the view told %d times)\n", ms(t0, t1), batches);
    std::printf("scroll to end    %.1f ms\n", ms(t1, t2));
    std::printf("scroll to top    %.1f ms\n", ms(t2, t3));
    std::printf("scroll right     %.1f ms\n", ms(t3, t4));
    std::printf("line store       %.1f MB\n", double(list.storeBytes()) / 1e6);
    std::printf("peak memory      %.1f MB (%.1f MB before the lines)\n", double(peakKb()) / 1024.0,
                double(before) / 1024.0);
    return 0;
}
