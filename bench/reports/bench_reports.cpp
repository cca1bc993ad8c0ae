// Speed and memory of the HTML reports of a finished test of N pages with 20 links each, generated
// straight into a test database (every page a good home-site page in one of 50 folders, with its size;
// per page 12 good links to other pages, 2 good images of 200 the site has, 2 broken links, 1 skipped,
// 1 can't-check, 1 redirect warning and 1 good external link; a page problem on every fourth page; a
// third of the pages and half the images unchanged since the last check (304), a third answered
// without a date).
//
// Prints, per size: the time of the standard result report set, separated by kind (database open to
// index.htm), the time of its SQL alone (the counts, and the detail queries read to their last row and
// field, with no page written), the pages' total size and the process's peak memory; then the time and
// page size of each analysis report (site map, site file structure, page size analysis, what's new by
// page, cross reference by page). Each size runs in a process of its own, so its peak is its own.
//
//   bench_reports            (200 and 2,000 pages)
//   bench_reports PAGES
#include "linktest/reports/AnalysisReport.h"
#include "linktest/reports/CrossReferenceReport.h"
#include "linktest/reports/PageSizeReport.h"
#include "linktest/reports/ReportHost.h"
#include "linktest/reports/ReportRunOptions.h"
#include "linktest/reports/ReportSet.h"
#include "linktest/reports/ResultReportDriver.h"
#include "linktest/reports/ResultReportSql.h"
#include "linktest/reports/SiteMapReport.h"
#include "linktest/reports/WhatsNewReport.h"
#include "linktest/reports/tests/ReportTestDb.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::string pageURL(long p)
{
    return "http://bench.test/dir" + std::to_string(p % 50) + "/page" + std::to_string(p) + ".htm";
}

std::string imageURL(long i)
{
    return "http://bench.test/img/i" + std::to_string(i) + ".gif";
}

const char kDated[] = "Mon, 14 Dec 2026 08:30:00 GMT";

void generate(linktest::reporttest::ReportTestDb& db, long pages)
{
    linktest::workspace().beginTrans();
    for (long p = 0; p < pages; ++p)
        db.answer(static_cast<double>(2000 + p % 7000), p % 3 == 2 ? "" : kDated)
            .result(pageURL(p), p % 3 == 1 ? "304" : "200", 2, "OK", true, "text/html");
    for (long i = 0; i < 200; ++i)
        db.answer(static_cast<double>(500 + 37 * i), kDated)
            .result(imageURL(i), i % 2 ? "304" : "200", 2, "OK", true, "image/gif");
    for (long p = 0; p < pages; ++p) {
        const std::string page = pageURL(p);
        const std::string title = "Page number " + std::to_string(p);
        for (int k = 1; k <= 12; ++k) {
            const std::string to = pageURL((p + k * 37) % pages);
            db.link(page, title, "<A HREF", "page" + std::to_string((p + k * 37) % pages) + ".htm", to,
                    k == 1 ? 2 : 1);
        }
        for (int k = 0; k < 2; ++k) {
            const long image = (p * 2 + k * 7) % 200;
            db.link(page, title, "<IMG SRC", "../img/i" + std::to_string(image) + ".gif", imageURL(image));
        }
        for (int k = 0; k < 2; ++k) {
            const std::string missing =
                "http://bench.test/gone/p" + std::to_string(p) + "-" + std::to_string(k) + ".htm";
            db.result(missing, "404", 4, "Not Found", true);
            db.link(page, title, "<A HREF", "../gone/p" + std::to_string(p) + ".htm", missing);
        }
        const std::string skipped = "http://bench.test/private/p" + std::to_string(p) + ".htm";
        db.result(skipped, "2006", 3, "URL excluded by 'robots.txt' file for this site", true);
        db.link(page, title, "<A HREF", "../private/p.htm", skipped);
        const std::string mail = "mailto:user" + std::to_string(p) + "@bench.test";
        db.result(mail, "1006", 5, "Can't check 'mailto:' - not supported");
        db.link(page, title, "<A HREF", mail, mail);
        const std::string moved = "http://bench.test/old/p" + std::to_string(p) + ".htm";
        db.result(moved, "302", 6, "Found (New location: new.htm)", true);
        db.link(page, title, "<A HREF", "../old/p.htm", moved);
        const std::string outside = "http://elsewhere.test/" + std::to_string(p % 100) + ".htm";
        if (p < 100)
            db.result(outside, "200", 2, "OK");
        db.link(page, title, "<A HREF", outside, outside);
        if (p % 4 == 0)
            db.problem(page, title, "", "", "3004", 6, "Document is missing <body>, </body> tags!");
    }
    linktest::workspace().commitTrans();
}

// The report's SQL alone: the counts and the detail queries, each row's fields read.
double sqlAlone()
{
    using namespace linktest;
    const auto start = Clock::now();
    ReportRunOptions& o = reportRunOptions();
    BuildResultReportSQL();
    SetReportSortOrder();
    BuildStandardWhereClause();
    OpenDataBase();
    long rows = 0;
    for (int type = 3; type <= 6; ++type) {
        std::uint32_t n = 0;
        const SqlClause clause = o.selection + (" and ResultType = " + std::to_string(type));
        CountReportItems(clause, n);
        std::vector<dao::Value> params = clause.params;
        params.insert(params.end(), clause.params.begin(), clause.params.end());
        dao::Recordset rs = database().openRecordset(o.problemSelect + clause.text + " union " +
                                                         o.linkSelect + clause.text + o.sortClause,
                                                     dao::RecordsetType::Snapshot, params);
        for (; !rs.eof(); rs.moveNext(), ++rows)
            for (int f = 0; f < 11; ++f)
                (void)rs.field(f).toText();
    }
    CloseDataBase();
    std::printf("  SQL alone: %ld detail rows\n", rows);
    return since(start);
}

int runOne(long pages)
{
    using namespace linktest;
    char pattern[] = "/tmp/bench_reports.XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return 1;
    ProgramValues& pv = program();
    pv.programFolder = pv.writableFolder = pv.dataFolder = dir;
    SetConfigDefaults();
    testSettings().TestName = "Benchmark site";
    testSettings().URLTest = {pageURL(0) + ",,"};
    testSettings().ReportDir = std::string(dir) + "/Reports";
    reporttest::ReportTestDb db(std::string(dir) + "/bench.mdb");
    if (!db.create())
        return 1;
    auto start = Clock::now();
    generate(db, pages);
    db.close();
    std::printf("%ld pages, %ld links: generated in %.2f s\n", pages, pages * 20, since(start));

    ReportFilters filters;
    ReportChoices c;
    c.html = true;
    c.byPage = true;
    c.separate = true;
    c.multipleSets = true;
    c.reportFolder = testSettings().ReportDir;
    InitStandardReports(filters, c);
    const double sql = sqlAlone();

    InitStandardReports(filters, c);
    start = Clock::now();
    DoReportsForEachOutput();
    const double whole = since(start);
    std::uintmax_t bytes = 0;
    int files = 0;
    for (const auto& e : fs::directory_iterator(c.reportFolder))
        if (e.path().extension() == ".htm") {
            bytes += e.file_size();
            ++files;
        }
    std::printf("  report set: %.2f s (its SQL alone %.2f s), %d pages of %.1f MB, peak memory %.1f MB\n",
                whole, sql, files, bytes / 1e6, peakKb() / 1024.0);

    analysisRequest() = {true, false, testSettings().ReportDir, true};
    const std::pair<const char*, std::function<void()>> analyses[] = {
        {"site map", [] { SiteMapReport(true); }},
        {"site file structure", [] { SiteMapReport(false); }},
        {"page size analysis", [] { PageSizeAnalysisReport(); }},
        {"what's new by page",
         [] {
             WhatsNewOptions o;
             o.byPage = o.newItems = true;
             WhatsNewWhatsOldReport(o);
         }},
        {"cross reference by page",
         [] {
             CrossReferenceOptions o;
             o.byPage = true;
             CrossReferenceReport(o);
         }},
    };
    for (const auto& [name, report] : analyses) {
        start = Clock::now();
        report();
        const double took = since(start);
        std::printf("  %s: %.2f s, a page of %.1f MB\n", name, took,
                    fs::file_size(currentReportSet().indexPath()) / 1e6);
    }
    std::printf("  peak memory %.1f MB\n", peakKb() / 1024.0);
    fs::remove_all(dir);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        return runOne(std::atol(argv[1]));
    for (const char* size : {"200", "2000"}) {
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], size, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 1;
    }
    return 0;
}
