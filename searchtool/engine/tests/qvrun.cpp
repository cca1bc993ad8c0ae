// qvrun: runs the search tool's engine without a window, for tests and benchmarks (not shipped).
//
//   qvrun --path /data --mask "*.txt;~*.bak" --subdirs --min-date 2024-01-01 --sort path --print
//   qvrun --path /data --mask "*.htm" --output list.htm --stats
//
// It runs the file listing (the Search command with an empty search text) and prints the result lines in
// their plain-text form; --stats adds the counts, the time taken and the peak memory on standard error.
#include "platform/files/FileTimes.h"
#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/host/RunState.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/records/SearchOptions.h"
#include "searchtool/engine/run/ListingRun.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

using namespace searchtool;

namespace {

void usage()
{
    std::fprintf(
        stderr,
        "usage: qvrun --path FOLDERS [--mask MASKS] [--subdirs] [--min-date DATE] [--max-date DATE]\n"
        "             [--min-size N] [--max-size N] [--skip-mask N] [--sort name|ext|time|size|path]\n"
        "             [--descending] [--output FILE] [--append] [--print] [--stats]\n"
        "DATE is YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS in local time; a --max-date without a time means the\n"
        "end of its day.\n");
}

// Accepts a date alone or with a time after "T" or a blank. Whether the calendar values can be
// converted is left to calendarToFileTime.
bool parseDate(const char* text, bool endOfDay, files::FileTime& out)
{
    files::CalendarTime c;
    int n = 0;
    // %n stores how many characters were read and is not counted in the result, so 3 means a full
    // date. For "2024-01-01" n is 10 and text[10] is the closing zero.
    if (std::sscanf(text, "%d-%d-%d%n", &c.year, &c.month, &c.day, &n) != 3)
        return false;
    if (text[n] == 'T' || text[n] == ' ') {
        if (std::sscanf(text + n + 1, "%d:%d:%d", &c.hour, &c.minute, &c.second) != 3)
            return false;
    } else if (text[n] != '\0') {
        return false;
    } else if (endOfDay) {
        // Reached only when no time was typed, so a limit with its own time is kept as given.
        // 2024-01-01 then means 23:59:59 on that day.
        c.hour = 23, c.minute = 59, c.second = 59;
    }
    return files::calendarToFileTime(c, out);
}

// Base 0 lets the same number be written as 16, 0x10 or 020. out is set only on success.
bool parseNumber(const char* text, int64_t& out)
{
    char* end = nullptr;
    // strtoll does not reset errno, so an old value would look like an overflow. The checks below
    // also turn down empty text, trailing characters as in "10k", and negative numbers.
    errno = 0;
    const long long v = std::strtoll(text, &end, 0);
    if (errno || end == text || *end || v < 0)
        return false;
    out = v;
    return true;
}

} // namespace

// Reads the arguments into the options and the file selection, runs one listing into a recording
// sink, then prints from that sink. Bad arguments return 2 before any listing starts.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    CSearchOptions options;
    options.m_strBeforeHit = "<";
    options.m_strAfterHit = ">";
    FileSelection sel;
    sel.mask = "*.*";
    bool print = false, stats = false, havePath = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the value, so the loop does not take it for an option. Each call uses up
        // an argument, so a branch must call it just once and keep the result.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qvrun: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        int64_t n = 0;
        if (a == "--path") {
            sel.path = value();
            havePath = true;
        } else if (a == "--mask") {
            sel.mask = value();
        } else if (a == "--subdirs") {
            options.m_bSearchSubdir = 1;
        } else if (a == "--min-date" || a == "--max-date") {
            const char* v = value();
            files::FileTime t = 0;
            if (!parseDate(v, a == "--max-date", t)) {
                std::fprintf(stderr, "qvrun: bad date %s\n", v);
                return 2;
            }
            (a == "--min-date" ? options.m_nMinDateFilter : options.m_nMaxDateFilter) = t;
        } else if (a == "--min-size" || a == "--max-size" || a == "--skip-mask") {
            const char* v = value();
            if (!parseNumber(v, n)) {
                std::fprintf(stderr, "qvrun: bad number %s\n", v);
                return 2;
            }
            if (a == "--min-size")
                options.m_nMinSizeFilter = n;
            else if (a == "--max-size")
                options.m_nMaxSizeFilter = n;
            else
                options.m_nSkipFilesMask = static_cast<int32_t>(n);
        } else if (a == "--sort") {
            const std::string v = value();
            // The position in this array is the sort key that is stored: "none" is 0, "name" 1 and
            // "path" 5. The -1 set below remains when nothing matches.
            const char* keys[] = {"none", "name", "ext", "time", "size", "path"};
            sel.sortKey = -1;
            for (int k = 0; k < 6; ++k)
                if (v == keys[k])
                    sel.sortKey = k;
            if (sel.sortKey < 0) {
                std::fprintf(stderr, "qvrun: bad sort key %s\n", v.c_str());
                return 2;
            }
        } else if (a == "--descending") {
            sel.ascending = 0;
        } else if (a == "--output") {
            options.m_strOutputFile = value();
        } else if (a == "--append") {
            options.m_bAppendToOutputFile = 1;
        } else if (a == "--print") {
            print = true;
        } else if (a == "--stats") {
            stats = true;
        } else {
            usage();
            return 2;
        }
    }
    if (!havePath) {
        usage();
        return 2;
    }

    RecordingSink sink;
    ResultsWriter writer(&sink);
    writer.ApplyOptions(options);
    RunState state;
    HeadlessHost host;
    ListingRun listing(state, writer, host);
    // Only Run lies between the two clock readings, so printing is not timed. A steady clock does
    // not jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    listing.Run(sel, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (print) {
        // The loop takes a copy because PlainText changes the line in place, and the recorded line
        // keeps its form.
        for (std::string line : sink.lines) {
            writer.PlainText(line);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
    }
    if (stats) {
        rusage ru{};
        ::getrusage(RUSAGE_SELF, &ru);
        // The rate is given as 0 when no time has passed, which avoids a division by zero. Linux
        // reports ru_maxrss in KiB, as the label says.
        std::fprintf(stderr, "files %lld folders %lld seconds %.3f files/s %.0f peak-kib %ld\n",
                     static_cast<long long>(listing.ListedCount()),
                     static_cast<long long>(listing.FolderCount()), seconds,
                     seconds > 0 ? listing.ListedCount() / seconds : 0.0, ru.ru_maxrss);
    }
    return 0;
}
