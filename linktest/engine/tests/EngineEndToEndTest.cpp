// The engine end to end: the headless driver runs test databases against the fixture server over real
// sockets, and the tests read the database rows it leaves.
#include "driver/HeadlessRun.h"
#include "linktest/testdb/ProgramState.h"
#include "platform/ipport/tests/FixtureServer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/ipinfo/Resolver.h"
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace linktest;
using linktest::headless::HeadlessRun;
using linktest::headless::RunKind;

namespace {

QCoreApplication* app()
{
    static int argc = 1;
    static char name[] = "EngineEndToEndTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return instance;
}

// Rows of a query on a closed test database file, each row as "col|col|...".
std::vector<std::string> query(const std::string& path, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
        sqlite3_close(db);
        return rows;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (i) {
                row += "|";
            }
            const unsigned char* t = sqlite3_column_text(st, i);
            row += t ? reinterpret_cast<const char*>(t) : "";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

const char* kUrlText = "(L.URLPart1 || L.URLPart2 || L.URLPart3 || L.URLPart4 || L.URLPart5 || L.URLName)";

// url -> "code|type|message" of every UniqueURL row.
std::map<std::string, std::string> results(const std::string& path)
{
    std::map<std::string, std::string> out;
    for (const std::string& row :
         query(path,
               std::string("select ") + kUrlText +
                   ", trim(U.ResultCode), cast(U.ResultType as integer), U.ResultMessage from UniqueURL U "
                   "join LongURL L on L.LongNumber = U.URLLink")) {
        const auto bar = row.find('|');
        out[row.substr(0, bar)] = row.substr(bar + 1);
    }
    return out;
}

// Everything a run leaves that a second run of the same site must leave alike (no times, no numbers).
std::vector<std::string> wholeState(const std::string& path)
{
    std::vector<std::string> all;
    auto add = [&](const std::string& tag, const std::string& sql) {
        for (std::string& row : query(path, sql)) {
            all.push_back(tag + ":" + row);
        }
    };
    add("U",
        std::string("select ") + kUrlText +
            ", U.ParsedService, U.ParsedHost, U.ParsedIP, U.ParsedPort, U.ParsedFile, U.ParsedName, "
            "U.DocumentType, cast(U.DocumentSize as integer), U.HomeSite, U.NameAnchors, U.LastModDate, "
            "U.ResultCode, cast(U.ResultType as integer), U.ResultMessage, U.Retest from UniqueURL U join "
            "LongURL L on L.LongNumber = U.URLLink");
    add("S",
        std::string("select (P.URLPart1 || P.URLPart2 || P.URLName), S.PageTitle, S.ReferenceType, "
                    "S.ReferenceURL, ") +
            "(L.URLPart1 || L.URLPart2 || L.URLName), S.FromBase, cast(S.RefCount as integer), S.Tested, "
            "S.DoTest from SiteTable S join LongURL L on L.LongNumber = S.FullRefURLLink join LongURL P on "
            "P.LongNumber = S.PageURLLink");
    add("H", "select HostName, HostIP, HostPort, HostSpecial, WinSockStat, WinSockMsg, NoResponse from "
             "HostIPTable");
    add("E",
        "select E.ServiceHost, (L.URLPart1 || L.URLName), E.FromRobot from ExclusionTable E join LongURL L "
        "on L.LongNumber = E.ExclusionLink");
    add("M",
        "select (L.URLPart1 || L.URLName), M.ReferenceType, M.ReferenceURL, M.ResultCode, "
        "cast(M.ResultType as integer), M.ResultMessage from MiscErrors M join LongURL L on L.LongNumber = "
        "M.PageURLLink");
    std::sort(all.begin(), all.end());
    return all;
}

std::string response(int code, const std::string& type, const std::string& body,
                     const std::vector<std::pair<std::string, std::string>>& extra = {})
{
    QJsonArray headers;
    if (!type.empty()) {
        headers.append(QJsonArray{"Content-Type", QString::fromStdString(type)});
    }
    headers.append(QJsonArray{"Last-Modified", "Mon, 01 Jan 2024 10:00:00 GMT"});
    for (const auto& h : extra) {
        headers.append(QJsonArray{QString::fromStdString(h.first), QString::fromStdString(h.second)});
    }
    const char* reason = code == 200 ? "OK" : code == 302 ? "Found" : "Other";
    QJsonObject r{{"response", code},
                  {"reason", reason},
                  {"headers", headers},
                  {"body", QString::fromStdString(body)},
                  {"length", true}};
    return QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString();
}

class EngineEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::current_path() / "scratch" / info->name();
        ResetProgramState();
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(HeadlessRun::prepareProgramFolders(dir.string()));
        // Names answer from a table, never from the network: the second host has a name too, and
        // every other name is not found.
        resolver = std::make_shared<ipinfo::FixtureResolver>();
        resolver->addHost("www.site.invalid", "127.0.0.2");
        ipinfo::setDefaultResolver(resolver);
        ASSERT_TRUE(server.start()) << server.errorText();
        a = "http://127.0.0.1:" + server.port("a");
        b = "http://127.0.0.2:" + server.port("b");
        refused = "http://127.0.0.1:" + server.port("refused");
        ASSERT_TRUE(server.setRoutes(routes(false))) << server.errorText();
    }

    std::string route(const std::string& listener, const std::string& target, const std::string& action)
    {
        return "{\"listener\":\"" + listener + "\",\"target\":\"" + target + "\",\"actions\":[" + action +
               "]}";
    }

    // The site; `changed` alters page3.html and img.gif for the recheck.
    std::string routes(bool changed)
    {
        const std::string index = "<html><head><title>Home</title></head><body>\n"
                                  "<a href=\"page2.html\">p2</a>\n"
                                  "<a href=\"page2.html#sec\">sec</a>\n"
                                  "<a href=\"page2.html#nosuch\">nosuch</a>\n"
                                  "<img src=\"img.gif\" alt=\"x\">\n"
                                  "<a href=\"missing.html\">missing</a>\n"
                                  "<a href=\"redir.html\">redir</a>\n"
                                  "<a href=\"private/secret.html\">secret</a>\n"
                                  "<a href=\"skip/x.html\">skip</a>\n"
                                  "<a href=\"" +
                                  b +
                                  "/other.html\">other host</a>\n"
                                  "<a href=\"" +
                                  refused +
                                  "/gone.html\">refused</a>\n"
                                  "<a href=\"mailto:me@example.test\">mail</a>\n"
                                  "<a href=\"http://www.site.invalid:" +
                                  server.port("b") +
                                  "/other.html\">named host</a>\n"
                                  "<a href=\"http://gone.invalid/x.html\">no such host</a>\n"
                                  "<a href=\"http://gone.invalid/y.html\">no such host again</a>\n"
                                  "<a href=\"ftp://ftp.example.test/f.txt\">ftp</a>\n"
                                  "<a href=\"page2.html\">p2 again</a>\n"
                                  "</body></html>\n";
        const std::string page2 = "<html><head><title>Two</title></head><body>\n"
                                  "<a name=\"sec\">Section</a>\n<a href=\"index.html\">home</a>\n"
                                  "</body></html>\n";
        const std::string page3 =
            std::string("<html><head><title>Three</title></head><body>\n") +
            (changed ? "<p>changed</p><a href=\"page2.html#sec\">x</a>\n" : "<p>three</p>\n") +
            "</body></html>\n";
        std::vector<std::string> r{
            route("a", "/robots.txt",
                  response(200, "text/plain", "User-agent: *\r\nDisallow: /private/\r\n")),
            route("a", "/index.html", response(200, "text/html", index)),
            route("a", "/page2.html", response(200, "text/html", page2)),
            route("a", "/page3.html", response(200, "text/html", page3)),
            route("a", "/img.gif", response(200, "image/gif", changed ? "GIF89a-changed" : "GIF89a")),
            route("a", "/redir.html", response(302, "text/html", "", {{"Location", "page3.html"}})),
            route("b", "/other.html", response(200, "text/html", "<html><body>b</body></html>")),
        };
        std::string json = "[";
        for (std::size_t i = 0; i < r.size(); ++i) {
            json += (i ? "," : "") + r[i];
        }
        return json + "]";
    }

    std::string makeTest(const std::string& name)
    {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(HeadlessRun::createTest(path, {a + "/index.html"}, {a + "/skip/"}, [](TestSettings& s) {
            s.WaitConnect = 3;
            s.WaitResponse = 3;
            s.Retries = 0;
        }));
        return path;
    }

    headless::RunOutcome runTest(const std::string& path, RunKind kind, long stopAfterRows = -1,
                                 ManualClock* clock = nullptr)
    {
        HeadlessRun run(clock);
        long taken = 0;
        long last = 0;
        run.afterTick = [&](Engine& engine) {
            if (clock != nullptr && run.view.labels["lblOperation"] == "Short pause to reduce server load") {
                clock->advance(61); // the pause lets the quota's minute pass
            }
            operations.insert(run.view.labels["lblOperation"]);
            const long rec = engine.currentEntry().RecNumber;
            if (rec != 0 && rec != last) {
                last = rec;
                if (stopAfterRows >= 0 && ++taken > stopAfterRows && !engine.stopRequested()) {
                    engine.StopCommand();
                }
            }
        };
        run.deadlineMs = 120000;
        run.adjustOptions = adjustOptions;
        headless::RunOutcome out = run.run(path, kind);
        lastView = run.view;
        counters = runCounters();
        return out;
    }

    void TearDown() override
    {
        ipinfo::setDefaultResolver(nullptr);
        ResetProgramState();
    }

    std::filesystem::path dir;
    std::shared_ptr<ipinfo::FixtureResolver> resolver;
    ipport::testing::FixtureServer server;
    std::string a, b, refused;
    headless::RecordingView lastView;
    RunCounters counters;
    std::set<std::string> operations;
    std::function<void(HttpOptions&)> adjustOptions;
};

TEST_F(EngineEndToEndTest, NewTestGivesEveryLinkItsResult)
{
    const std::string path = makeTest("site.mdb");
    const headless::RunOutcome out = runTest(path, RunKind::New);
    ASSERT_TRUE(out.setUp);
    ASSERT_FALSE(out.timedOut);
    EXPECT_EQ(out.engineState, EngineState::Completed);
    EXPECT_EQ(lastView.dbState, "Test Completed");
    EXPECT_EQ(lastView.labels["lblOperation"], "Completed");
    EXPECT_EQ(lastView.labels["lblStatus"], "Finished");
    EXPECT_EQ(lastView.captions["cmdRun"], "Run");

    const std::string rp = server.port("refused");
    const std::map<std::string, std::string> expected{
        {a + "/index.html", "200|2|OK"},
        {a + "/page2.html", "200|2|OK"},
        {a + "/page2.html#sec", "200|2|OK"},
        {a + "/page2.html#nosuch", "3001|4|Document found, but name anchor not found"},
        {a + "/page3.html", "200|2|OK"},
        {a + "/img.gif", "200|2|OK"},
        {a + "/missing.html", "404|4|Not Found"},
        {a + "/redir.html", "302|6|Found (New location: page3.html)"},
        {a + "/private/secret.html", "2006|3|URL excluded by 'robots.txt' file for this site"},
        {a + "/skip/x.html", "2005|3|URL skipped as selected in test configuration"},
        {b + "/other.html", "200|2|OK"},
        {refused + "/gone.html", "25062|4|Connection refused"},
        {"mailto:me@example.test", "1006|5|Can't check 'mailto:' - not supported"},
        {"ftp://ftp.example.test/f.txt", "1004|5|Can't check 'ftp:' - not supported"},
        {"http://www.site.invalid:" + server.port("b") + "/other.html", "200|2|OK"},
        {"http://gone.invalid/x.html", "26002|4|Host not found"},
        {"http://gone.invalid/y.html", "26002|4|Host not found"},
    };
    EXPECT_EQ(results(path), expected);

    // Every occurrence counted once by its class; the redirect counts as good and as a warning.
    EXPECT_EQ(counters.LeftCount, 0u);
    EXPECT_EQ(counters.CheckedCount, 19u);
    EXPECT_EQ(counters.UniqueCount, 17u);
    EXPECT_EQ(counters.GoodCount, 10u);
    EXPECT_EQ(counters.WarnCount, 1u);
    EXPECT_EQ(counters.BrokenCount, 5u);
    EXPECT_EQ(counters.SkippedCount, 2u);
    EXPECT_EQ(counters.CantCount, 2u);

    // A name that is not found is asked once more, then every URL of the host has the answer.
    EXPECT_EQ(resolver->queries("gone.invalid"), 2);
    EXPECT_EQ(resolver->queries("www.site.invalid"), 1);

    // Host marks: HEAD answered on both hosts, the refused port keeps its error for later URLs.
    std::vector<std::string> hosts =
        query(path, "select HostName, HostIP, HostPort, HostSpecial, WinSockStat from HostIPTable");
    const std::string pb = server.port("b");
    EXPECT_EQ(std::set<std::string>(hosts.begin(), hosts.end()),
              (std::set<std::string>{
                  "|127.0.0.1|" + rp + "||25062", "|127.0.0.1|" + server.port("a") + "|Head OK|0",
                  "|127.0.0.1|-||0", "|127.0.0.2|" + pb + "|Head OK|0", "|127.0.0.2|-||0",
                  "www.site.invalid|127.0.0.2|" + pb + "|Head OK|0", "www.site.invalid|127.0.0.2|-||0",
                  "gone.invalid||-||26002", "gone.invalid||80||26002"}));
    // robots.txt asked once per host and port, before that host's first URL.
    std::vector<std::string> seenA = server.requests("a");
    ASSERT_FALSE(seenA.empty());
    EXPECT_EQ(seenA.front().rfind("GET /robots.txt HTTP/1.0\r\n", 0), 0u) << seenA.front();
    int robots = 0;
    for (const std::string& r : seenA) {
        robots += r.rfind("GET /robots.txt", 0) == 0 ? 1 : 0;
        EXPECT_EQ(r.find("/private/"), std::string::npos) << "an excluded URL was requested";
    }
    EXPECT_EQ(robots, 1);
    EXPECT_EQ(server.requests("b").front().rfind("GET /robots.txt", 0), 0u);
    // Every row was taken and marked.
    EXPECT_EQ(query(path, "select count(*) from SiteTable where DoTest <> 0 or Tested = 0"),
              std::vector<std::string>{"0"});
}

TEST_F(EngineEndToEndTest, StopThenContinueEndsLikeOneRun)
{
    const std::string whole = makeTest("whole.mdb");
    ASSERT_EQ(runTest(whole, RunKind::New).engineState, EngineState::Completed);

    for (long stopAt : {0L, 2L, 5L, 9L}) {
        SCOPED_TRACE(stopAt);
        const std::string split = makeTest("split" + std::to_string(stopAt) + ".mdb");
        const headless::RunOutcome first = runTest(split, RunKind::New, stopAt);
        ASSERT_TRUE(first.stopped);
        EXPECT_EQ(first.engineState, EngineState::GetNextURL);
        EXPECT_EQ(lastView.dbState, "Incomplete Test");
        EXPECT_EQ(lastView.captions["cmdRun"], "Continue");
        EXPECT_EQ(lastView.captions["mnuRun"], "C&ontinue");
        EXPECT_EQ(lastView.labels["lblStatus"], "Stopped");
        EXPECT_EQ(std::filesystem::file_size(program().parseFilePath), 0u);
        program().databaseOpen = false;
        const headless::RunOutcome second = runTest(split, RunKind::Continue);
        ASSERT_EQ(second.engineState, EngineState::Completed);
        EXPECT_EQ(wholeState(split), wholeState(whole));
    }
}

TEST_F(EngineEndToEndTest, KilledRunContinuedEndsLikeOneRun)
{
    const std::string whole = makeTest("whole.mdb");
    ASSERT_EQ(runTest(whole, RunKind::New).engineState, EngineState::Completed);

    for (int killAt : {1, 4, 8}) {
        SCOPED_TRACE(killAt);
        const std::string split = makeTest("killed" + std::to_string(killAt) + ".mdb");
        QProcess child;
        child.setProgram(QStringLiteral(PROJECT_BIN_DIR "/../tests/headless_run"));
        child.setArguments(
            {"--new", "--kill-after-rows", QString::number(killAt), QString::fromStdString(split)});
        child.start();
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
        program().databaseOpen = false;
        ASSERT_EQ(runTest(split, RunKind::Continue).engineState, EngineState::Completed);
        EXPECT_EQ(wholeState(split), wholeState(whole));
    }
}

TEST_F(EngineEndToEndTest, RequestLimitPausesAndLeavesTheSameResults)
{
    const std::string whole = makeTest("whole.mdb");
    ASSERT_EQ(runTest(whole, RunKind::New).engineState, EngineState::Completed);

    const std::string limited = (dir / "limited.mdb").string();
    ASSERT_TRUE(HeadlessRun::createTest(limited, {a + "/index.html"}, {a + "/skip/"}, [](TestSettings& s) {
        s.WaitConnect = 3;
        s.WaitResponse = 3;
        s.Retries = 0;
        s.NoSpeedLimit = false;
        s.MaxPerMin = 5; // 6 s pauses once a server has had more than 5 requests in a (virtual) minute
    }));
    ManualClock clock;
    operations.clear();
    ASSERT_EQ(runTest(limited, RunKind::New, -1, &clock).engineState, EngineState::Completed);
    EXPECT_EQ(operations.count("Short pause to reduce server load"), 1u);
    EXPECT_GT(clock.monotonicSeconds(), 1000);
    EXPECT_EQ(wholeState(limited), wholeState(whole));
}

TEST_F(EngineEndToEndTest, RecheckFindsExactlyTheChangedPages)
{
    const std::string path = makeTest("site.mdb");
    ASSERT_EQ(runTest(path, RunKind::New).engineState, EngineState::Completed);
    ASSERT_TRUE(server.setRoutes(routes(true))) << server.errorText();
    program().databaseOpen = false;
    ASSERT_EQ(runTest(path, RunKind::Recheck).engineState, EngineState::Completed);

    std::set<std::string> changed;
    for (const auto& [url, result] : results(path)) {
        if (result.rfind("200|", 0) == 0) {
            changed.insert(url);
        }
    }
    EXPECT_EQ(changed, (std::set<std::string>{a + "/page3.html", a + "/img.gif"}));
    const std::map<std::string, std::string> after = results(path);
    for (const std::string& url : {a + "/index.html", a + "/page2.html", b + "/other.html"}) {
        EXPECT_EQ(after.at(url), "304|2|Not Modified") << url;
    }
    EXPECT_EQ(after.at(a + "/page2.html#sec"), "304|2|Not Modified");
    // The page is unchanged, so the anchor it lacked last time is still missing.
    EXPECT_EQ(after.at(a + "/page2.html#nosuch"), "3001|4|Document found, but name anchor not found");
    EXPECT_EQ(after.at(a + "/missing.html"), "404|4|Not Found");
}

TEST_F(EngineEndToEndTest, AFailingParseAbortsAndExitAfterRunEndsOnlyACompletedRun)
{
    program().exitAfterRun = true;

    const std::string path = makeTest("abort.mdb");
    {
        HeadlessRun run;
        EngineHooks hooks;
        hooks.finalCleanUp = [] { return FinalCleanUp(); };
        hooks.parseDocument = [](bool, SiteEntry&, UniqueURLRecord&, ParseFile&) { return false; };
        run.engine().setHooks(hooks);
        const headless::RunOutcome out = run.run(path, RunKind::New);
        EXPECT_EQ(out.engineState, EngineState::Aborted);
        EXPECT_EQ(run.view.dbState, "Test Not Completed");
        EXPECT_EQ(run.view.labels["lblOperation"], "Test aborted - database or file error");
        EXPECT_FALSE(run.view.commands["cmdRun"]);
        EXPECT_TRUE(run.view.commands["cmdClose"]);
        EXPECT_FALSE(run.view.ended); // an aborted run leaves the program open
        EXPECT_FALSE(program().databaseOpen);
        EXPECT_EQ(std::filesystem::file_size(program().parseFilePath), 0u);
    }
    program().databaseOpen = false;
    HeadlessRun run;
    EXPECT_EQ(run.run(makeTest("exit.mdb"), RunKind::New).engineState, EngineState::Completed);
    EXPECT_TRUE(run.view.ended);
}

TEST_F(EngineEndToEndTest, ARedirectTooLongToStoreIsQueuedCutAndNotRequested)
{
    const std::string target = "/" + std::string(1400, 'x') + ".html";
    std::string json = routes(false);
    json.back() = ',';
    json += route("a", "/longredir.html", response(302, "text/html", "", {{"Location", target}})) + "]";
    ASSERT_TRUE(server.setRoutes(json)) << server.errorText();

    const std::string path = (dir / "long.mdb").string();
    ASSERT_TRUE(HeadlessRun::createTest(path, {a + "/longredir.html"}));
    ASSERT_EQ(runTest(path, RunKind::New).engineState, EngineState::Completed);

    const std::map<std::string, std::string> r = results(path);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.at(a + "/longredir.html").substr(0, 6), "302|6|");
    const auto cut =
        std::find_if(r.begin(), r.end(), [&](const auto& e) { return e.first != a + "/longredir.html"; });
    EXPECT_EQ(cut->first.size(), kMaxStoredURLLength);
    EXPECT_EQ(cut->second, "1023|4|URL is too long for this program to check");
    EXPECT_EQ(counters.BrokenCount, 1u);
    EXPECT_EQ(counters.WarnCount, 1u);
    EXPECT_EQ(counters.CheckedCount, 2u);
    for (const std::string& req : server.requests("a")) {
        EXPECT_EQ(req.find("xxxxxxxx"), std::string::npos) << "the cut URL was requested";
    }
}

// Pages fetched for a name anchor, checking only the start page's links, so that no page but the start
// page is parsed: page2 is met first as itself and then again through two of its #names (the missing one
// first, so the page is fetched for a row that knows nothing of it), page3 likewise but changed before the
// recheck, page4 only through a missing anchor.
TEST_F(EngineEndToEndTest, APageFetchedForAnAnchorIsUnchangedOnlyAgainstAnEarlierRun)
{
    const std::string index = "<html><head><title>Start</title></head><body>\n"
                              "<a href=\"page2.html\">p2</a>\n"
                              "<a href=\"page2.html#nosuch\">missing</a>\n"
                              "<a href=\"page2.html#sec\">sec</a>\n"
                              "<a href=\"page3.html\">p3</a>\n"
                              "<a href=\"page3.html#sec\">sec</a>\n"
                              "<a href=\"page4.html#nosuch\">missing</a>\n"
                              "</body></html>\n";
    const std::string withSec = "<html><body><a name=\"sec\">Section</a></body></html>\n";
    const std::string lastMod = "Mon, 01 Jan 2024 10:00:00 GMT";
    const std::string newerMod = "Tue, 02 Jan 2024 10:00:00 GMT";
    auto site = [&](bool changed) {
        std::string page3 = response(200, "text/html", changed ? withSec + "<p>more</p>" : withSec);
        if (changed) {
            page3.replace(page3.find(lastMod), lastMod.size(), newerMod);
        }
        return "[" + route("a", "/index.html", response(200, "text/html", index)) + "," +
               route("a", "/page2.html", response(200, "text/html", withSec)) + "," +
               route("a", "/page3.html", page3) + "," +
               route("a", "/page4.html", response(200, "text/html", withSec)) + "]";
    };
    ASSERT_TRUE(server.setRoutes(site(false))) << server.errorText();
    const std::string path = (dir / "start.mdb").string();
    ASSERT_TRUE(HeadlessRun::createTest(path, {a + "/index.html"}, {}, [](TestSettings& s) {
        s.StartPages = true;
        s.WaitConnect = 3;
        s.WaitResponse = 3;
        s.Retries = 0;
    }));
    // url -> "code|type|message|last modified"
    auto rows = [&] {
        std::map<std::string, std::string> out;
        for (const std::string& row :
             query(path, std::string("select ") + kUrlText +
                             ", trim(U.ResultCode), cast(U.ResultType as integer), U.ResultMessage, "
                             "U.LastModDate from UniqueURL U join LongURL L on L.LongNumber = U.URLLink")) {
            const auto bar = row.find('|');
            out[row.substr(0, bar)] = row.substr(bar + 1);
        }
        return out;
    };
    const std::string missing = "3001|4|Document found, but name anchor not found|";

    // A first run has nothing to be unchanged against: every page keeps the answer and its date.
    ASSERT_EQ(runTest(path, RunKind::New).engineState, EngineState::Completed);
    const std::string ok = "200|2|OK|" + lastMod;
    EXPECT_EQ(rows(), (std::map<std::string, std::string>{
                          {a + "/index.html", ok},
                          {a + "/page2.html", ok},
                          {a + "/page2.html#nosuch", missing},
                          {a + "/page2.html#sec", ok},
                          {a + "/page3.html", ok},
                          {a + "/page3.html#sec", ok},
                          {a + "/page4.html", ok},
                          {a + "/page4.html#nosuch", missing},
                          {a + "/page4.html#sec", ok},
                      }));

    // The recheck: page2 (found unchanged by HEAD, then fetched for a row without facts) and page4 (first
    // met through its anchor) are unchanged; page3 stays changed although it is fetched a second time.
    ASSERT_TRUE(server.setRoutes(site(true))) << server.errorText();
    program().databaseOpen = false;
    ASSERT_EQ(runTest(path, RunKind::Recheck).engineState, EngineState::Completed);
    const std::string same = "304|2|Not Modified|" + lastMod;
    const std::string changed = "200|2|OK|" + newerMod;
    EXPECT_EQ(rows(), (std::map<std::string, std::string>{
                          {a + "/index.html", same},
                          {a + "/page2.html", same},
                          {a + "/page2.html#nosuch", missing},
                          {a + "/page2.html#sec", same},
                          {a + "/page3.html", changed},
                          {a + "/page3.html#sec", changed},
                          {a + "/page4.html", same},
                          {a + "/page4.html#nosuch", missing},
                          {a + "/page4.html#sec", same},
                      }));
}

TEST_F(EngineEndToEndTest, AnAnswerCutAtTheCapSaysSoInItsMessage)
{
    const QJsonObject head{{"send", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"}};
    const QJsonObject body{{"endless", "<p>endless</p>\n"}, {"interval", 0}};
    const std::string actions = QJsonDocument(head).toJson(QJsonDocument::Compact).toStdString() + "," +
                                QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
    ASSERT_TRUE(server.setRoutes("[" + route("a", "/endless.html", actions) + "]")) << server.errorText();
    const std::string path = (dir / "cut.mdb").string();
    ASSERT_TRUE(HeadlessRun::createTest(path, {a + "/endless.html"}));
    adjustOptions = [](HttpOptions& o) { o.MaxAnswerBytes = 256 * 1024; };
    ASSERT_EQ(runTest(path, RunKind::New).engineState, EngineState::Completed);
    EXPECT_EQ(results(path).at(a + "/endless.html"), "200|2|OK (answer cut off at 256 KiB)");
    // The run is over: its last answer is not left lying in the per-user folder.
    EXPECT_EQ(std::filesystem::file_size(program().parseFilePath), 0u);
}

TEST_F(EngineEndToEndTest, AnAnswerThatDripsForEverEndsAtItsDeadlineForItsURLOnly)
{
    const std::string index =
        "<html><body><a href=\"drip.html\">drip</a><a href=\"ok.html\">ok</a></body></html>";
    const QJsonObject head{{"send", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"}};
    const QJsonObject drip{{"endless", "x"}, {"interval", 0.2}};
    const std::string dripActions = QJsonDocument(head).toJson(QJsonDocument::Compact).toStdString() + "," +
                                    QJsonDocument(drip).toJson(QJsonDocument::Compact).toStdString();
    ASSERT_TRUE(server.setRoutes("[" + route("a", "/index.html", response(200, "text/html", index)) + "," +
                                 route("a", "/drip.html", dripActions) + "," +
                                 route("a", "/ok.html", response(200, "text/plain", "ok")) + "]"))
        << server.errorText();
    const std::string path = (dir / "drip.mdb").string();
    ASSERT_TRUE(HeadlessRun::createTest(path, {a + "/index.html"}));
    adjustOptions = [](HttpOptions& o) { o.AnswerDeadline = 2; };
    ASSERT_EQ(runTest(path, RunKind::New).engineState, EngineState::Completed);
    const std::map<std::string, std::string> r = results(path);
    EXPECT_EQ(r.at(a + "/drip.html"), "2009|4|Answer not complete within 2 seconds");
    // The host keeps answering its other URLs.
    EXPECT_EQ(r.at(a + "/ok.html"), "200|2|OK");
    EXPECT_EQ(query(path, "select WinSockStat from HostIPTable where HostPort collate binary = '" +
                              server.port("a") + "'"),
              std::vector<std::string>{"0"});
}

TEST_F(EngineEndToEndTest, ARobotsTxtIsReadOnlyToItsFirst500KiBAndTheHostRowSaysSo)
{
    std::string robots = "User-agent: *\nDisallow: /early/\n";
    while (robots.size() < kMaxRobotsBytes + 20000) {
        robots += "# " + std::string(98, 'x') + "\n";
    }
    robots += "Disallow: /late/\n";
    const std::string index =
        "<html><body><a href=\"early/x.html\">e</a><a href=\"late/x.html\">l</a></body></html>";
    ASSERT_TRUE(server.setRoutes("[" + route("a", "/robots.txt", response(200, "text/plain", robots)) + "," +
                                 route("a", "/index.html", response(200, "text/html", index)) + "," +
                                 route("a", "/late/x.html", response(200, "text/html", "late")) + "]"))
        << server.errorText();
    const std::string path = (dir / "robots.mdb").string();
    ASSERT_TRUE(HeadlessRun::createTest(path, {a + "/index.html"}));
    ASSERT_EQ(runTest(path, RunKind::New).engineState, EngineState::Completed);
    const std::map<std::string, std::string> r = results(path);
    EXPECT_EQ(r.at(a + "/early/x.html"), "2006|3|URL excluded by 'robots.txt' file for this site");
    EXPECT_EQ(r.at(a + "/late/x.html"), "200|2|OK");
    EXPECT_EQ(
        query(path, "select WinSockStat, WinSockMsg from HostIPTable where HostPort collate binary = '" +
                        server.port("a") + "'"),
        std::vector<std::string>{std::string("0|") + kRobotsCutMessage});
}

} // namespace
