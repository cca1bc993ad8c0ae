// The analysis reports of a real test, before and after a recheck, compared whole with the pages kept
// in tests/data/golden/analysis-before and analysis-after, and shown in headless Chromium.
//
// The test is made once for the suite: a real run of the link-check engine against the fixture server
// (a home site on 127.0.0.1 with pages in folders, an image named twice on one page, a missing image,
// a PDF and a page answered without a date, skipped and robots-excluded links, a mail link, a page of
// a second host, a URL with '"' and '<' in it, one with a password, and a test title and a page title
// that hold "<script>" and "-->"). Its reports are made; then one page changes on the server, the test
// is rechecked (every other answer unchanged, so recorded as 304) and more reports are made. The run
// times are pinned and the report host's clock stands still, so the pages are the same at every run
// but for the fixture server's ports, written as PORT_A and PORT_B before comparing.
//
// TESSARON_UPDATE_GOLDEN=1 writes the pages as the new golden files instead of comparing them.
#include "GoldenSupport.h"

#include "linktest/reports/CrossReferenceReport.h"
#include "linktest/reports/PageSizeReport.h"
#include "linktest/reports/SiteMapReport.h"
#include "linktest/reports/WhatsNewReport.h"

using namespace linktest;
using namespace linktest::reporttest;

namespace {

const char kTestName[] = "Analysis <script>alert('t')</script> --> site";
const char kHomeTitle[] = "Home <script>alert('x')</script> -->";
const std::pair<std::string, std::string> kDated{"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"};

GoldenRun& suite()
{
    static GoldenRun run;
    return run;
}

std::vector<std::string> siteRoutes(const std::string& portA, const std::string& b, bool changed)
{
    const std::string index = std::string("<html><head><title>") + kHomeTitle +
                              "</title></head><body>\n"
                              "<a href=\"page2.html\">two</a>\n"
                              "<a href=\"sub/page3.html\">three</a>\n"
                              "<a href=\"sub/deep/page4.html\">four</a>\n"
                              "<img src=\"img/logo.gif\"> <img src=\"./img/logo.gif\">\n"
                              "<img src=\"img/missing.gif\">\n"
                              "<a href=\"doc.pdf\">pdf</a> <a href=\"doc.pdf\">pdf again</a>\n"
                              "<a href=\"nodate.html\">no date</a>\n"
                              "<a href=\"skip/x.html\">skipped</a>\n"
                              "<a href=\"private/secret.html\">secret</a>\n"
                              "<a href=\"mailto:me@example.test\">mail</a>\n"
                              "<a href=\"" +
                              b +
                              "/other.html\">other host</a>\n"
                              "<a href='odd.html?q=\"x\"<y'>odd</a>\n"
                              "<a href=\"http://user:pw@127.0.0.1:" +
                              portA +
                              "/members.html\">members</a>\n"
                              "</body></html>\n";
    const std::string page2 = std::string("<html><head><title>Two</title></head><body>\n") +
                              "<a href=\"index.html\">home</a> <img src=\"img/logo.gif\">\n"
                              "<a href=\"sub/page3.html#top\">three, top</a>\n" +
                              (changed ? "<p>News of the week.</p>\n" : "") + "</body></html>\n";
    const std::string page3 = "<html><head><title>Three</title></head><body>\n"
                              "<a name=\"top\">Top</a> <a href=\"../index.html\">home</a>\n"
                              "<a href=\"deep/page4.html\">four</a>\n</body></html>\n";
    const std::string page4 = "<html><head><title>Four</title></head><body>\n"
                              "<img src=\"../../img/logo.gif\">\n</body></html>\n";
    const std::pair<std::string, std::string> page2Date{
        "Last-Modified", changed ? "Mon, 14 Dec 2026 08:30:00 GMT" : kDated.second};
    return {
        route("a", "/robots.txt", response(200, "text/plain", "User-agent: *\r\nDisallow: /private/\r\n")),
        route("a", "/index.html", response(200, "text/html", index, {kDated})),
        route("a", "/page2.html", response(200, "text/html", page2, {page2Date})),
        route("a", "/sub/page3.html", response(200, "text/html", page3, {kDated})),
        route("a", "/sub/deep/page4.html", response(200, "text/html", page4, {kDated})),
        route("a", "/img/logo.gif", response(200, "image/gif", "GIF89a" + std::string(1228, 'x'), {kDated})),
        route("a", "/doc.pdf", response(200, "application/pdf", "%PDF-1.4 " + std::string(3000, 'p'))),
        route("a", "/nodate.html",
              response(200, "text/html", "<html><head><title>No date</title></head><body></body></html>")),
        route("a", "/members.html",
              response(200, "text/html", "<html><head><title>Members</title></head></html>", {kDated})),
        route("b", "/other.html", response(200, "text/html", "<html><body>b</body></html>", {kDated})),
    };
}

// The reports of one stage, each a set of its own in `folder`.
void makeReports(const fs::path& folder, const std::vector<std::function<void()>>& reports)
{
    analysisRequest() = {true, false, folder.string(), true};
    for (const auto& report : reports)
        report();
}

WhatsNewOptions whatsNew(bool byPage, int itemClass, bool hrefOnly = false)
{
    WhatsNewOptions o;
    o.byPage = byPage;
    o.byItems = !byPage;
    o.newItems = itemClass == 0;
    o.oldItems = itemClass == 1;
    o.unknown = itemClass == 2;
    o.hrefItemsOnly = hrefOnly;
    return o;
}

CrossReferenceOptions crossReference(bool byPage, bool suppress)
{
    CrossReferenceOptions o;
    o.byPage = byPage;
    o.suppressResultMessages = suppress;
    return o;
}

class AnalysisGolden : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GoldenRun& s = suite();
        if (!s.start("analysis-golden-run"))
            return;
        ipport::testing::FixtureServer& server = s.server;
        const std::string a = "http://127.0.0.1:" + s.portA;
        const std::string b = "http://127.0.0.2:" + s.portB;
        if (!server.setRoutes(routeList(siteRoutes(s.portA, b, false)))) {
            s.error = server.errorText();
            return;
        }
        const std::string path = (s.dir / "analysis.mdb").string();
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
        PinnedHost host;
        for (const headless::RunKind kind : {headless::RunKind::New, headless::RunKind::Recheck}) {
            const bool recheck = kind == headless::RunKind::Recheck;
            if (recheck && !server.setRoutes(routeList(siteRoutes(s.portA, b, true)))) {
                s.error = server.errorText();
                return;
            }
            headless::HeadlessRun run;
            run.deadlineMs = 120000;
            const headless::RunOutcome out = run.run(path, kind);
            if (out.engineState != EngineState::Completed) {
                s.error = "the run did not complete: state " + std::to_string(out.stateNumber());
                return;
            }
            if (!s.pinRunTimes(path))
                return;
            program().databasePath = path;
            if (!recheck) {
                makeReports(s.dir / "analysis-before",
                            {[] { SiteMapReport(true); }, [] { SiteMapReport(false); },
                             [] { PageSizeAnalysisReport(); },
                             [] { WhatsNewWhatsOldReport(whatsNew(true, 0)); },
                             [] { WhatsNewWhatsOldReport(whatsNew(true, 1)); },
                             [] { CrossReferenceReport(crossReference(true, false)); },
                             [] { CrossReferenceReport(crossReference(false, true)); }});
            } else {
                makeReports(s.dir / "analysis-after",
                            {[] { WhatsNewWhatsOldReport(whatsNew(false, 0)); },
                             [] { WhatsNewWhatsOldReport(whatsNew(true, 1)); },
                             [] { WhatsNewWhatsOldReport(whatsNew(false, 1, true)); },
                             [] { WhatsNewWhatsOldReport(whatsNew(true, 2)); },
                             [] { CrossReferenceReport(crossReference(true, false)); },
                             [] { PageSizeAnalysisReport(); }, [] { SiteMapReport(false); }});
            }
        }
        s.ready = true;
    }

    void SetUp() override { ASSERT_TRUE(suite().ready) << suite().error; }
};

} // namespace

TEST_F(AnalysisGolden, PagesBeforeAndAfterARecheckAreTheGoldenPages)
{
    for (const char* stage : {"analysis-before", "analysis-after"})
        compareWithGolden(suite().dir / stage, fs::path(TEST_DATA_DIR) / "golden" / stage, suite().portA,
                          suite().portB);
    if (updatingGolden())
        GTEST_SKIP() << "golden pages written to " << TEST_DATA_DIR << "/golden";
}

TEST_F(AnalysisGolden, BrowserShowsTheAnalysisPagesAsText)
{
    const fs::path before = suite().dir / "analysis-before";
    const fs::path after = suite().dir / "analysis-after";
    std::string skip;
    const QJsonArray pages =
        browserView({(before / "index.htm").string(), (before / "index02.htm").string(),
                     (before / "index03.htm").string(), (after / "index05.htm").string()},
                    skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_EQ(pages.size(), 4);
    for (const QJsonValue& v : pages) {
        const QJsonObject page = v.toObject();
        const std::string name = page["page"].toString().toStdString();
        EXPECT_EQ(page["scripts"].toInt(), 0) << name << ": no script element came from the texts";
        for (const QJsonValue& c : page["comments"].toArray())
            EXPECT_TRUE(c.toString().startsWith(" **Tessaron** - ") || c.toString().startsWith(" Page "))
                << name << ": " << c.toString().toStdString();
        EXPECT_FALSE(page["text"].toString().contains("**Tessaron**")) << name;
        for (const QJsonValue& l : page["links"].toArray()) {
            const QString href = l.toObject()["href"].toString();
            EXPECT_FALSE(href.contains("pw@")) << name << ": a password reached a link";
            EXPECT_FALSE(href.startsWith("mailto:") && name.find("index03") != std::string::npos);
        }
    }
    // The master index lists the seven sets by their descriptions.
    const QString master = pages[0].toObject()["text"].toString();
    for (const char* info :
         {"Site Map", "Site File Structure", "Page Size Analysis",
          "New or Changed Items by Page showing Items", "Unchanged Items by Page showing Items",
          "Cross Reference by Page showing Links", "Cross Reference by Links showing Page"})
        EXPECT_TRUE(master.contains(QString::fromLatin1(info))) << info;

    // The file structure shows the page title as text, the tree and its legend; the URL with '"' and
    // '<' is one link, as stored, named by its file.
    const QJsonObject structure = pages[1].toObject();
    EXPECT_EQ(structure["title"].toString().toStdString(),
              std::string("Tessaron Link Test/") + kTestName + " - Site File Structure");
    const QString tree = structure["text"].toString();
    EXPECT_TRUE(tree.contains(QString::fromStdString(std::string("index.html (") + kHomeTitle + ")")))
        << tree.toStdString();
    EXPECT_TRUE(tree.contains("Legend"));
    const std::string odd = "http://127.0.0.1:" + suite().portA + "/odd.html?q=\"x\"<y";
    bool oddLink = false;
    for (const QJsonValue& l : structure["links"].toArray())
        oddLink |= l.toObject()["href"].toString().toStdString() == odd &&
                   l.toObject()["text"].toString() == "odd.html?q=\"x\"<y";
    EXPECT_TRUE(oddLink);

    // The page sizes: the logo once on each page that shows it, though the home page names it twice.
    const QString sizes = pages[2].toObject()["text"].toString();
    EXPECT_TRUE(sizes.contains("This report analyzes 6 files")) << sizes.toStdString();
    EXPECT_EQ(sizes.count("img/logo.gif"), 3) << sizes.toStdString();
    EXPECT_TRUE(sizes.contains("Total\t1878\tbytes")) << sizes.toStdString();

    // After the recheck, the cross reference: the pages with their items, no password anywhere.
    const QString cross = pages[3].toObject()["text"].toString();
    EXPECT_TRUE(cross.contains("This report cross references 18 items")) << cross.toStdString();
    EXPECT_FALSE(cross.contains(":pw@"));
    EXPECT_TRUE(cross.contains("/img/missing.gif [404 Not Found]")) << cross.toStdString();
}
