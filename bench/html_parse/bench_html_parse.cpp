// Speed of the HTML page parser with its database writes. Generates N pages of 20 to 200 KB (many
// links, name anchors, images, scripts, comments, tables) as GET answers in a folder, then reads each
// back through the parse file and parses it into a fresh test database, as the engine's parse step
// does. A second pass parses the same files with a sink that stores nothing, to show the parser's own
// share. Prints pages/s, MB/s, the time per 50 KB of page and the peak memory.
//
//   bench_html_parse [pages] [folder or -] [words of text per link]
//   (default 2000 pages in a fresh folder under /tmp; 30 words between the links of a paragraph, which
//   with the navigation, tables, images and anchors makes about one link per 200 bytes)
#include "linktest/engine/PageStore.h"
#include "linktest/engine/ResponseReader.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const kWords[] = {"link",   "check", "server", "page",  "anchor", "report", "archive", "the",
                              "of",     "and",   "site",   "index", "new",    "older",  "results", "to",
                              "travel", "house", "garden", "about", "news",   "a",      "in",      "for"};

class PageMaker
{
public:
    PageMaker(unsigned seed, int wordsPerLink) : m_rng(seed), m_wordsPerLink(wordsPerLink) {}

    std::string make(int number, std::size_t size, int pages)
    {
        std::string p;
        p.reserve(size + 4096);
        p += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
        p += "<title>Page " + std::to_string(number) + " of the bench site</title>\n";
        p += "<link rel=\"stylesheet\" href=\"/css/site.css\">\n";
        p += "<script type=\"text/javascript\">var x = 1; if (x < 2) { document.write('<a href=\"no\">'); "
             "}</script>\n</head>\n<body background=\"img/bg.gif\">\n";
        // Site navigation: the same links on every page.
        p += "<ul class=\"nav\">";
        for (int i = 0; i < 12; ++i)
            p += "<li><a href=\"/section" + std::to_string(i) + "/index.html\">Section " + std::to_string(i) +
                 "</a></li>";
        p += "</ul>\n";
        int anchor = 0;
        while (p.size() < size) {
            switch (pick(10)) {
            case 0:
                p += "<h2><a name=\"part" + std::to_string(anchor++) + "\"></a>" + words(4) + "</h2>\n";
                break;
            case 1:
                p += "<p><img src=\"images/pic" + std::to_string(pick(300)) +
                     ".jpg\" width=\"100\" height=\"80\" "
                     "alt=\"" +
                     words(3) + "\"></p>\n";
                break;
            case 2:
                p += "<table border=\"0\"><tr><td>" + words(6) + "</td><td><a href=\"page" +
                     std::to_string(pick(pages)) + ".htm#part" + std::to_string(pick(20)) + "\">" + words(2) +
                     "</a></td></tr></table>\n";
                break;
            case 3:
                p += "<!-- " + words(8) + " <a href=\"hidden.htm\"> -->\n";
                break;
            case 4:
                p += "<p>See <a href=\"http://ext" + std::to_string(pick(50)) + ".example.test/doc" +
                     std::to_string(pick(1000)) + ".html\">" + words(3) + "</a>.</p>\n";
                break;
            default: {
                p += "<p>";
                for (int w = 0; w < 4; ++w) {
                    p += words(m_wordsPerLink);
                    p += " <a href=\"../dir" + std::to_string(pick(20)) + "/page" +
                         std::to_string(pick(pages)) + ".htm\">" + words(2) + "</a> ";
                }
                p += "</p>\n";
            }
            }
        }
        p += "<p><a href=\"#part0\">Top</a></p>\n</body>\n</html>\n";
        return p;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    std::string words(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (i)
                s += ' ';
            s += kWords[pick(static_cast<int>(std::size(kWords)))];
        }
        return s;
    }
    std::mt19937 m_rng;
    int m_wordsPerLink;
};

struct NullSink : linktest::PageSink
{
    std::size_t links = 0, problems = 0, anchors = 0;
    bool addLink(const linktest::FoundLink&) override { return ++links, true; }
    bool addPageProblem(const linktest::PageProblem&) override { return ++problems, true; }
    bool addNameAnchor(const linktest::NameAnchor&) override { return ++anchors, true; }
};

linktest::UniqueURLRecord pageRecord(int i)
{
    linktest::UniqueURLRecord r;
    r.URL = "http://bench.test/dir/page" + std::to_string(i) + ".htm";
    r.Service = "http://";
    r.Host = "bench.test";
    r.Path = "/dir/";
    r.File = "page" + std::to_string(i) + ".htm";
    r.DocumentType = "text/html";
    r.HomeSite = true;
    r.ResultCode = "  200";
    r.ResultType = 2;
    r.ResultMessage = "OK";
    return r;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct Totals
{
    double all = 0;
    double mid = 0; // pages of 45 to 55 KB
    int midPages = 0;
    double midBytes = 0;
    std::vector<double> midTimes; // each 45-55 KB page's seconds
};

void printTotals(const char* what, const Totals& t, int pages, double bytes)
{
    std::printf("%-28s %7.2f s %8.1f pages/s %7.2f MB/s %7.3f ms per 50 KB (all pages) %7.3f ms per page "
                "of 45-55 KB (%d pages)\n",
                what, t.all, pages / t.all, bytes / 1e6 / t.all, 1000.0 * t.all / (bytes / 51200.0),
                t.midPages ? 1000.0 * t.mid / t.midPages : 0.0, t.midPages);
    if (!t.midTimes.empty()) {
        // The mean hides how it is made: most pages take about the median, and the few that
        // happen to write the log back into the database file take many times more.
        std::vector<double> times = t.midTimes;
        std::sort(times.begin(), times.end());
        auto at = [&](double q) { return 1000.0 * times[static_cast<size_t>(q * double(times.size() - 1))]; };
        std::printf("  45-55 KB pages: median %.3f ms, 90th percentile %.3f ms, slowest %.3f ms\n", at(0.5),
                    at(0.9), 1000.0 * times.back());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int wordsPerLink = argc > 3 ? std::atoi(argv[3]) : 30;
    if (pages < 1 || wordsPerLink < 1) {
        std::fprintf(stderr, "usage: bench_html_parse [pages] [folder or -] [words of text per link]\n");
        return 2;
    }
    std::string dir;
    bool ownDir = false;
    if (argc > 2 && std::string(argv[2]) != "-") {
        dir = argv[2];
        fs::create_directories(dir);
    } else {
        char pattern[] = "/tmp/bench_html_parse.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            return 1;
        dir = made;
        ownDir = true;
    }

    // Pages as the transaction leaves them in the parse file: status line, header, body.
    PageMaker maker(20261221, wordsPerLink);
    std::mt19937 sizes(7);
    std::vector<std::string> files;
    std::vector<std::size_t> bodySizes;
    double bytes = 0;
    auto start = Clock::now();
    for (int i = 0; i < pages; ++i) {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(20 * 1024, 200 * 1024)(sizes);
        const std::string body = maker.make(i, size, pages);
        const std::string path = dir + "/page" + std::to_string(i) + ".answer";
        std::ofstream out(path, std::ios::binary);
        out << "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " << body.size() << "\r\n\r\n"
            << body;
        if (!out)
            return 1;
        files.push_back(path);
        bodySizes.push_back(body.size());
        bytes += static_cast<double>(body.size());
    }
    std::printf("bench_html_parse: %d pages, %.1f MB of HTML in %s (made in %.1f s)\n", pages, bytes / 1e6,
                dir.c_str(), seconds(Clock::now() - start));

    linktest::ProgramValues& pv = linktest::program();
    pv.writableFolder = pv.dataFolder = pv.programFolder = dir;
    pv.databasePath = dir + "/bench.mdb";
    linktest::SetConfigDefaults();
    linktest::runLists().StartURLs = {"http://bench.test/"};
    linktest::runLists().HomeSiteList = {{"bench.test", "", "80", "/"}};
    if (!linktest::CreateDataBase() || !linktest::OpenAllTables())
        return 1;

    // Pass 1: the parser alone (a sink that stores nothing).
    Totals parserOnly;
    NullSink null;
    std::vector<std::size_t> pageLinks(pages);
    for (int i = 0; i < pages; ++i) {
        const std::size_t linksBefore = null.links;
        linktest::ParseFile parseFile(files[i]);
        linktest::ResponseHeader header;
        const auto t0 = Clock::now();
        if (!linktest::ReadResponseHeader(parseFile, "GET", false, nullptr, header) || header.code != "200")
            return 1;
        const linktest::UniqueURLRecord record = pageRecord(i);
        linktest::PageParser parser(parseFile, null, linktest::CurrentPageParserSettings());
        if (!parser.ParseDocument(linktest::PageRecordOf(record)))
            return 1;
        const double s = seconds(Clock::now() - t0);
        pageLinks[i] = null.links - linksBefore;
        parserOnly.all += s;
        if (bodySizes[i] >= 45 * 1024 && bodySizes[i] <= 55 * 1024) {
            parserOnly.mid += s;
            ++parserOnly.midPages;
            parserOnly.midTimes.push_back(s);
        }
    }
    printTotals("parser alone", parserOnly, pages, bytes);
    std::printf("  found %zu links, %zu name anchors, %zu page problems (%.0f links per page)\n", null.links,
                null.anchors, null.problems, double(null.links) / pages);

    // Pass 2: with the database writes, each page inserted first as the engine has it.
    Totals stored;
    // The database's cost per link, by how many links the page has.
    const std::size_t bands[] = {0, 100, 200, 400, 800, 1600, SIZE_MAX};
    double bandSeconds[6] = {}, bandLinks[6] = {};
    int bandPages[6] = {};
    // The cost per link as the site grows: the first and the last hundred pages.
    double firstSeconds = 0, firstLinks = 0, lastSeconds = 0, lastLinks = 0;
    const int edge = std::min(100, pages);
    for (int i = 0; i < pages; ++i) {
        linktest::UniqueURLRecord record = pageRecord(i);
        if (!linktest::InsertIntoUniqueURL(record))
            return 1;
        linktest::ParseFile parseFile(files[i]);
        linktest::ResponseHeader header;
        const auto t0 = Clock::now();
        if (!linktest::ReadResponseHeader(parseFile, "GET", false, nullptr, header))
            return 1;
        linktest::SiteEntry entry;
        if (!linktest::ParsePageIntoTest(true, entry, record, parseFile))
            return 1;
        parseFile.close();
        const double s = seconds(Clock::now() - t0);
        for (int b = 0; b < 6; ++b) {
            if (pageLinks[i] >= bands[b] && pageLinks[i] < bands[b + 1]) {
                bandSeconds[b] += s;
                bandLinks[b] += static_cast<double>(pageLinks[i]);
                ++bandPages[b];
            }
        }
        if (i < edge) {
            firstSeconds += s;
            firstLinks += static_cast<double>(pageLinks[i]);
        }
        if (i >= pages - edge) {
            lastSeconds += s;
            lastLinks += static_cast<double>(pageLinks[i]);
        }
        stored.all += s;
        if (bodySizes[i] >= 45 * 1024 && bodySizes[i] <= 55 * 1024) {
            stored.mid += s;
            ++stored.midPages;
            stored.midTimes.push_back(s);
        }
    }
    printTotals("parser with database writes", stored, pages, bytes);
    for (int b = 0; b < 6; ++b) {
        if (bandPages[b])
            std::printf("  pages with %4zu to %4zu links: %5d pages, %7.2f ms per page, %6.3f ms per link\n",
                        bands[b], b == 5 ? size_t(99999) : bands[b + 1] - 1, bandPages[b],
                        1000.0 * bandSeconds[b] / bandPages[b], 1000.0 * bandSeconds[b] / bandLinks[b]);
    }
    std::printf("  first %d pages: %6.3f ms per link; last %d pages: %6.3f ms per link\n", edge,
                firstLinks ? 1000.0 * firstSeconds / firstLinks : 0.0, edge,
                lastLinks ? 1000.0 * lastSeconds / lastLinks : 0.0);
    const linktest::RunCounters& c = linktest::runCounters();
    std::printf("  queue: %u links left, %u unique URLs, %u warnings, %u broken\n", c.LeftCount,
                c.UniqueCount, c.WarnCount, c.BrokenCount);

    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory %.1f MB\n", ru.ru_maxrss / 1024.0);
    linktest::CloseDataBase();
    if (ownDir)
        fs::remove_all(dir);
    return 0;
}
