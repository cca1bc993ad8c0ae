// Report sets of a real finished test, compared whole with the pages kept in tests/data/golden, and
// the same pages shown in headless Chromium; and printed reports of the same test to PDF files, whose
// text (pdftotext) is compared with the lines kept beside the pages.
//
// The test is made once for the suite: a real run of the link-check engine against the fixture server
// (a home site on 127.0.0.1 with good, broken, redirected, skipped, robots-excluded and unsupported
// links, a missing name anchor, page problems, a URL longer than one stored part, one with '"' and '<'
// in it, one with a password, and a test title and a page title that hold "<script>" and "-->"). Its
// run times are then pinned in its settings and the report host's clock stands still, so the pages
// are the same at every run but for the fixture server's ports, which are written as PORT_A and
// PORT_B before comparing.
//
// TESSARON_UPDATE_GOLDEN=1 writes the pages and the printed lines as the new golden files instead of
// comparing them. The PDF pages are also left as PNG files in golden-run/printed for looking at.
#include "GoldenSupport.h"

#include "linktest/reports/PrintedReport.h"
#include "linktest/reports/ReportPrinter.h"
#include "linktest/reports/ResultReportDriver.h"
#include "linktest/reports/tests/PdfText.h"

#include <QPageSize>
#include <QPrinter>

using namespace linktest;
using namespace linktest::reporttest;

namespace {

// The report pages' clock for the printed documents' date/time stamp.
class PinnedClock : public Clock
{
public:
    explicit PinnedClock(std::chrono::system_clock::time_point at) : m_at(at) {}
    std::int64_t monotonicSeconds() const override { return 0; }
    std::chrono::system_clock::time_point wallNow() const override { return m_at; }

private:
    std::chrono::system_clock::time_point m_at;
};

const char kTestName[] = "Golden <script>alert('t')</script> --> site";
const char kHomeTitle[] = "Home <script>alert('x')</script> -->";

// The report folders the suite makes, each from one or two report requests.
const char* const kConfigs[] = {"two-sets", "separated-referenced", "custom-code"};

GoldenRun& suite()
{
    static GoldenRun run;
    return run;
}

class GoldenReports : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GoldenRun& s = suite();
        if (!s.start("golden-run"))
            return;
        ipport::testing::FixtureServer& server = s.server;
        const std::string a = "http://127.0.0.1:" + s.portA;
        const std::string b = "http://127.0.0.2:" + s.portB;
        const std::string index = std::string("<html><head><title>") + kHomeTitle +
                                  "</title></head><body>\n"
                                  "<a href=\"page2.html\">two</a>\n"
                                  "<a href=\"page2.html#sec\">section</a>\n"
                                  "<a href=\"page2.html#nosuch\">no such section</a>\n"
                                  "<a href=\"missing.html\">m1</a> <a href=\"missing.html\">m2</a> "
                                  "<a href=\"missing.html\">m3</a>\n"
                                  "<a href=\"redir.html\">moved</a>\n"
                                  "<a href=\"private/secret.html\">secret</a>\n"
                                  "<a href=\"skip/x.html\">skipped</a>\n"
                                  "<a href=\"mailto:me@example.test\">mail</a>\n"
                                  "<a href=\"ftp://ftp.example.test/f.txt\">ftp</a>\n"
                                  "<a href=\"javascript:void(0)\">script</a>\n"
                                  "<a href=\"" +
                                  b +
                                  "/other.html\">other host</a>\n"
                                  "<a href='odd.html?q=\"x\"<y'>odd</a>\n"
                                  "<a href=\"http://user:pw@127.0.0.1:" +
                                  s.portA +
                                  "/members.html\">members</a>\n"
                                  "<a>an anchor without href or name</a>\n"
                                  "</body></html>\nafter the end\n";
        const std::string page2 = "<html><head><title>  Two  </title></head><body>\n"
                                  "<a name=\"sec\">Section</a>\n<a href=\"index.html\">home</a>\n"
                                  "<a href=\"long/" +
                                  std::string(300, 'x') +
                                  ".html\">long</a>\n"
                                  "</body></html>\n";
        const std::vector<std::string> routes{
            route("a", "/robots.txt",
                  response(200, "text/plain", "User-agent: *\r\nDisallow: /private/\r\n")),
            route("a", "/index.html", response(200, "text/html", index)),
            route("a", "/page2.html", response(200, "text/html", page2)),
            route("a", "/page3.html",
                  response(200, "text/html", "<html><head><title>Three</title></head></html>")),
            route("a", "/members.html",
                  response(200, "text/html", "<html><head><title>M</title></head></html>")),
            route("a", "/redir.html", response(302, "text/html", "", {{"Location", "page3.html"}})),
            route("b", "/other.html", response(200, "text/html", "<html><body>b</body></html>")),
        };
        if (!server.setRoutes(routeList(routes))) {
            s.error = server.errorText();
            return;
        }

        const std::string path = (s.dir / "golden.mdb").string();
        if (!headless::HeadlessRun::createTest(path, {a + "/index.html"}, {a + "/skip/"},
                                               [](TestSettings& t) {
                                                   t.TestName = kTestName;
                                                   t.WaitConnect = 3;
                                                   t.WaitResponse = 3;
                                                   t.Retries = 0;
                                               })) {
            s.error = "cannot create the test database";
            return;
        }
        headless::HeadlessRun run;
        run.deadlineMs = 120000;
        const headless::RunOutcome out = run.run(path, headless::RunKind::New);
        if (out.engineState != EngineState::Completed) {
            s.error = "the run did not complete: state " + std::to_string(out.stateNumber());
            return;
        }
        if (!s.pinRunTimes(path))
            return;

        PinnedHost host;
        const auto folder = [&](const char* config) { return (s.dir / config).string(); };
        auto choose = [&](const char* config, bool together, ReportGrouping g, bool multiple) {
            return htmlChoices(folder(config), together, g, multiple);
        };
        InitStandardReports({}, choose("two-sets", true, ReportGrouping::ByPageURL, true));
        DoReportsForEachOutput();
        ReportFilters ftpWarn;
        ftpWarn.FTP = ftpWarn.Warn = true;
        InitStandardReports(ftpWarn, choose("two-sets", false, ReportGrouping::ByResultCode, true));
        DoReportsForEachOutput();
        ReportFilters mailScript;
        mailScript.Mail = mailScript.Javascript = true;
        InitStandardReports(mailScript,
                            choose("separated-referenced", false, ReportGrouping::ByReferencedURL, false));
        DoReportsForEachOutput();
        InitCustomReports(choose("custom-code", true, ReportGrouping::ByResultCode, false));
        customCodeTable() = {{true, "  200", 2},
                             {true, "  404", 4},
                             {false, " 2005", 3},
                             {true, " 2006", 3},
                             {true, " 3001", 4}};
        DoReportsForEachOutput();

        // Printed: a standard report all together by page URL (a summary and one detail document),
        // then a custom selection separated by result code (a summary and one document per kind).
        fs::create_directories(s.dir / "printed");
        ReportPrinter& printer = ReportPrinter::session();
        printer.setPdfFile((s.dir / "printed" / "golden.pdf").string());
        printer.printer().setPageSize(QPageSize(QPageSize::Letter));
        static PinnedClock stamp(host.now());
        printedReport().setClock(&stamp);
        auto printed = [](bool together, ReportGrouping g) {
            ReportChoices c = htmlChoices({}, together, g, false);
            c.html = false;
            c.printed = true;
            return c;
        };
        InitStandardReports(mailScript, printed(true, ReportGrouping::ByPageURL));
        DoReportsForEachOutput();
        InitCustomReports(printed(false, ReportGrouping::ByResultCode));
        customCodeTable() = {{true, "  404", 4}, {true, " 2006", 3}, {true, " 3001", 4}};
        DoReportsForEachOutput();
        printedReport().setClock(nullptr);
        printer.setPdfFile({});
        s.ready = true;
    }

    void SetUp() override { ASSERT_TRUE(suite().ready) << suite().error; }
};

} // namespace

TEST_F(GoldenReports, PagesAreTheGoldenPages)
{
    for (const char* config : kConfigs)
        compareWithGolden(suite().dir / config, fs::path(TEST_DATA_DIR) / "golden" / config, suite().portA,
                          suite().portB);
    if (updatingGolden())
        GTEST_SKIP() << "golden pages written to " << TEST_DATA_DIR << "/golden";
}

TEST_F(GoldenReports, PrintedReportsReadBackAsTheGoldenLines)
{
    // The documents in the order they were printed, and the golden text of each: its pages, each
    // begun by a line "--- page N ---", the lines as pdftotext lays them out with runs of blanks made one.
    const bool update = updatingGolden();
    const fs::path made = suite().dir / "printed";
    const fs::path golden = fs::path(TEST_DATA_DIR) / "golden" / "printed";
    const char* const documents[] = {"golden", "golden-2", "golden-3", "golden-4", "golden-5"};
    if (update) {
        fs::remove_all(golden);
        fs::create_directories(golden);
    }
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        const fs::path pdf = made / (std::string(document) + ".pdf");
        ASSERT_TRUE(fs::exists(pdf));
        linktest::testing::pdfToPng(pdf.string(), (made / document).string());
        std::string text;
        const auto pages = linktest::testing::pdfPageLines(pdf.string());
        for (std::size_t p = 0; p < pages.size(); ++p) {
            text += "--- page " + std::to_string(p + 1) + " ---\n";
            for (const std::string& line : pages[p])
                text += line + "\n";
        }
        text = normalisedPorts(text, suite().portA, suite().portB);
        const fs::path expected = golden / (std::string(document) + ".txt");
        if (update) {
            ReportTest::writeFile(expected.string(), text);
            continue;
        }
        const std::string want = ReportTest::readFile(expected.string());
        EXPECT_TRUE(want == text) << firstDifference(want, text);
    }
    EXPECT_FALSE(fs::exists(made / "golden-6.pdf"));
    if (update)
        GTEST_SKIP() << "printed lines written to " << golden;
}

TEST_F(GoldenReports, BrowserShowsTheOutsideTextsAsText)
{
    const fs::path set = suite().dir / "two-sets";
    std::string skip;
    const QJsonArray pages = browserView(
        {(set / "index.htm").string(), (set / "index01.htm").string(), (set / "all01.htm").string()}, skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_EQ(pages.size(), 3);
    for (const QJsonValue& v : pages) {
        const QJsonObject page = v.toObject();
        const std::string name = page["page"].toString().toStdString();
        EXPECT_EQ(page["scripts"].toInt(), 0) << name << ": no script element came from the texts";
        // Every marker is still one whole comment: none ended early and spilled into the page.
        for (const QJsonValue& c : page["comments"].toArray())
            EXPECT_TRUE(c.toString().startsWith(" **Tessaron** - "))
                << name << ": " << c.toString().toStdString();
        EXPECT_FALSE(page["text"].toString().contains("**Tessaron**")) << name;
    }

    const QJsonObject master = pages[0].toObject();
    EXPECT_EQ(master["title"].toString(), "Tessaron Link Test - Report Index");
    EXPECT_TRUE(master["text"].toString().contains(kTestName)) << master["text"].toString().toStdString();

    const QJsonObject summary = pages[1].toObject();
    EXPECT_EQ(summary["title"].toString().toStdString(),
              std::string("Tessaron Link Test/") + kTestName + " - Test Result Summary");
    EXPECT_TRUE(summary["text"].toString().startsWith("Tessaron Link Test\nVersion 2.1.12"));
    EXPECT_TRUE(summary["text"].toString().contains("Test finished: 12/20/2026 10:05:00 AM"));

    const QJsonObject detail = pages[2].toObject();
    const QString text = detail["text"].toString();
    EXPECT_TRUE(text.contains(QString::fromStdString(std::string("(") + kHomeTitle + ")")))
        << text.toStdString();
    const std::string odd = "http://127.0.0.1:" + suite().portA + "/odd.html?q=\"x\"<y";
    bool oddLink = false, masked = false, scriptLink = false;
    for (const QJsonValue& l : detail["links"].toArray()) {
        const QJsonObject link = l.toObject();
        if (link["href"].toString().toStdString() == odd && link["text"].toString().toStdString() == odd)
            oddLink = true;
        if (link["href"].toString().contains("user:***@"))
            masked = true;
        if (link["href"].toString().startsWith("javascript:"))
            scriptLink = true;
        EXPECT_FALSE(link["href"].toString().contains("pw@")) << "a password reached a link";
    }
    EXPECT_TRUE(oddLink) << "the URL with '\"' and '<' is one link, as stored";
    EXPECT_TRUE(masked);
    EXPECT_FALSE(scriptLink) << "a javascript: URL is shown, never followed";
    EXPECT_TRUE(text.contains("javascript:void(0)"));
}
