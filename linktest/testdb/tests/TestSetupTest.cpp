// The run set-ups and the final clean-up against a real test database, with the DNS control faked
// (one test goes through the real control and a fixture resolver).
#include "linktest/testdb/TestSetup.h"
#include "TestDbFixture.h"
#include "linktest/testdb/Base64.h"
#include "linktest/testdb/ConnectionCaches.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlStore.h"
#include "platform/ipinfo/FakeDnsLookup.h"
#include "platform/ipinfo/IPInfo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace linktest::testing {
namespace {

// The main window as the set-up sees it: the fake DNS control answers each lookup from a table when
// the set-up yields, as the real control's event would.
class FakeSetupHost : public SetupHost
{
public:
    ipinfo::DnsLookup& dnsControl() override { return dns; }
    ipinfo::DnsEvents* dnsEventSink() override { return windowSink; }
    void stopStepTimer() override { ++timerStops; }
    void yieldToEvents() override
    {
        auto it = answers.find(AsciiLower(dns.hostName()));
        if (it == answers.end())
            dns.fail(ipinfo::kHostNotFound);
        else if (it->second.rfind("fail:", 0) == 0)
            dns.fail(std::stoi(it->second.substr(5)));
        else
            dns.complete(it->second);
    }
    void yieldOnce() override {}
    void showActive(const std::string& text) override { active.push_back(text); }
    std::string nowText() override { return "21.12.2026 03:04:05"; }

    ipinfo::FakeDnsLookup dns;
    ipinfo::DnsEvents* windowSink = nullptr;
    std::map<std::string, std::string> answers;
    std::vector<std::string> active;
    int timerStops = 0;
};

std::string entry(const std::string& url, const std::string& id = "", const std::string& password = "")
{
    if (id.empty())
        return url + ",,";
    std::string encoded;
    Base64Encode(password, encoded);
    return url + "," + id + "," + encoded;
}

class TestSetupTest : public TestDbFixture
{
protected:
    void SetUp() override
    {
        TestDbFixture::SetUp();
        SetConfigDefaults();
        testSettings().TestName = "site";
        host.answers = {{"www.home.test", "127.0.0.2"},
                        {"auth.test", "127.0.0.3"},
                        {"secure.test", "127.0.0.4"},
                        {"proxy.test", "127.0.0.8"},
                        {"intra.test", "127.0.0.9"}};
        ASSERT_TRUE(CreateDataBase());
    }

    void TearDown() override
    {
        setIDPasswordSetup({});
        TestDbFixture::TearDown();
    }

    // Saves the settings as the options dialog would, then runs a new test's set-up.
    bool newTest()
    {
        EXPECT_TRUE(PutINIDBData());
        return NewTestSetup(host, true);
    }

    dao::Value column(const std::string& sql, const std::vector<dao::Value>& params = {})
    {
        dao::Recordset rs = database().openRecordset(sql, dao::RecordsetType::Snapshot, params);
        return rs.eof() ? dao::Value() : rs.field(0);
    }
    long count(const std::string& table, const std::string& where = "")
    {
        return static_cast<long>(
            column("select count(*) from " + table + (where.empty() ? "" : " where " + where)).toLong());
    }
    std::vector<std::string> hostRows()
    {
        std::vector<std::string> rows;
        dao::Recordset rs = database().openRecordset("select * from HostIPTable order by [HostName]",
                                                     dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            rows.push_back(rs.field("HostName").toText() + "=" + rs.field("HostIP").toText() + ":" +
                           rs.field("HostPort").toText());
        return rows;
    }
    long number(std::string url)
    {
        long n = -1;
        EXPECT_TRUE(UpdateLongURLTable(url, n));
        return n;
    }
    // Every row of every working table, for "nothing changed".
    std::string dump()
    {
        std::string text;
        for (const char* t : {"SiteTable", "HostIPTable", "ExclusionTable", "UniqueURL", "LongURL",
                              "MiscErrors", "INITable"}) {
            if (!database().hasTable(t))
                continue;
            dao::Recordset rs =
                database().openRecordset(std::string("select * from ") + t, dao::RecordsetType::Snapshot);
            for (; !rs.eof(); rs.moveNext()) {
                text += t;
                for (const std::string& f : rs.fieldNames())
                    text += "|" + rs.field(f).debugString();
                text += "\n";
            }
        }
        return text;
    }

    FakeSetupHost host;
};

TEST_F(TestSetupTest, NewTestBuildsEverythingFromTheSettings)
{
    // Rows of an earlier test, which a new test must not keep.
    ASSERT_TRUE(OpenAllTables());
    SiteEntry old;
    old.PageURL = "http://old.test/";
    old.ReferenceType = "a href";
    old.ReferenceURL = old.FullRefURL = "http://old.test/x.htm";
    ASSERT_TRUE(NewSiteEntry(old));
    runCounters().BrokenCount = 5;
    runCounters().RetryCount = 3;
    runLists().ClockTicked = true;

    TestSettings& s = testSettings();
    s.URLTest = {entry("http://WWW.Home.test/dir/"),
                 entry("http://auth.test:8080/priv/index.htm", "me", "pw")};
    s.URLIDPW = {entry("http://Secure.Test/area/", "bob", "s,cret")};
    s.URLSkip = {"http://www.home.test/dir/cgi-bin/x.cgi?a", "http://Gone.invalid/x/a.htm#top",
                 "http://127.0.0.5:81/y/"};
    ASSERT_TRUE(newTest()) << (prompter.boxes.empty() ? "" : prompter.boxes[0].text);
    EXPECT_TRUE(prompter.boxes.empty());

    EXPECT_EQ(count("SiteTable"), 2); // the start rows only
    EXPECT_EQ(count("SiteTable", "[DoTest] = TRUE and [ReferenceType] = 'start'"), 2);
    EXPECT_EQ(count("UniqueURL"), 0);
    EXPECT_EQ(count("LongURL", "[URLPart1] like '%old.test%'"), 0);
    EXPECT_EQ(column("select [ItemValue] from INITable where [ItemKey] = 'TestName'").toText(), "site");
    EXPECT_EQ(column("select [ItemValue] from INITable where [ItemKey] = 'RunStarted'").toText(),
              "21.12.2026 03:04:05");
    EXPECT_EQ(column("select [ItemValue] from INITable where [ItemKey] = 'Minutes'").toText(), "0");
    EXPECT_EQ(runCounters().BrokenCount, 0u);
    EXPECT_EQ(runCounters().RetryCount, 0u);
    EXPECT_EQ(runCounters().LeftCount, 2u);
    EXPECT_FALSE(runLists().ClockTicked);

    const RunLists& l = runLists();
    EXPECT_EQ(l.StartURLs, (std::vector<std::string>{"http://WWW.Home.test/dir/",
                                                     "http://auth.test:8080/priv/index.htm"}));
    ASSERT_EQ(l.HomeSiteList.size(), 2u);
    EXPECT_EQ(l.HomeSiteList[0].Host, "www.home.test");
    EXPECT_EQ(l.HomeSiteList[0].IP, "127.0.0.2");
    EXPECT_EQ(l.HomeSiteList[0].Port, "80");
    EXPECT_EQ(l.HomeSiteList[0].Path, "/dir/");
    EXPECT_EQ(l.HomeSiteList[1].Port, "8080");
    EXPECT_EQ(l.HomeSiteList[1].Path, "/priv/");

    ASSERT_EQ(l.IDPWList.size(), 2u); // none for the entry without credentials
    EXPECT_EQ(l.IDPWList[0].UserID, "me");
    EXPECT_EQ(l.IDPWList[0].Password, "pw");
    EXPECT_EQ(l.IDPWList[0].Host, "auth.test");
    EXPECT_EQ(l.IDPWList[0].IP, "127.0.0.3");
    EXPECT_EQ(l.IDPWList[0].Port, "8080");
    EXPECT_EQ(l.IDPWList[0].Path, "/priv/");
    EXPECT_EQ(l.IDPWList[1].UserID, "bob");
    EXPECT_EQ(l.IDPWList[1].Password, "s,cret");
    EXPECT_EQ(l.IDPWList[1].Host, "Secure.Test"); // capitals kept
    EXPECT_EQ(l.IDPWList[1].IP, "127.0.0.4");

    // The unresolved skip host keeps its name in the key; a dotted address needs no lookup or base row.
    ASSERT_EQ(l.ExclusionList.size(), 3u);
    EXPECT_EQ(l.ExclusionList[0].ServiceHost, "http://127.0.0.2:80");
    EXPECT_EQ(l.ExclusionList[0].ExclusionURL, "/dir/cgi-bin/x.cgi?a");
    EXPECT_EQ(l.ExclusionList[1].ServiceHost, "http://gone.invalid:80");
    EXPECT_EQ(l.ExclusionList[1].ExclusionURL, "/x/a.htm#top");
    EXPECT_EQ(l.ExclusionList[2].ServiceHost, "http://127.0.0.5:81");
    EXPECT_EQ(l.ExclusionList[2].ExclusionURL, "/y/");
    EXPECT_FALSE(l.ExclusionList[2].FromRobot);
    EXPECT_EQ(count("ExclusionTable"), 3);
    EXPECT_EQ(hostRows(), (std::vector<std::string>{"auth.test=127.0.0.3:-", "Gone.invalid=:-",
                                                    "Secure.Test=127.0.0.4:-", "www.home.test=127.0.0.2:-"}));
    EXPECT_EQ(host.dns.lookups(), (std::vector<std::string>{"WWW.Home.test", "auth.test", "Secure.Test",
                                                            "www.home.test", "Gone.invalid"}));
    EXPECT_GE(host.timerStops, 5);
    EXPECT_TRUE(l.ProxyEntry.Host.empty());
    EXPECT_TRUE(l.ProxyBasic.empty());
    EXPECT_EQ(program().timerMode, TimerMode::Nothing);
}

TEST_F(TestSetupTest, BehindTheProxyOnlyTheProxyHostsAreLookedUp)
{
    TestSettings& s = testSettings();
    s.URLTest = {entry("http://WWW.Home.test/", "me", "pw")};
    s.URLSkip = {"http://Skip.test/a/"};
    s.UseProxy = true;
    s.ProxyServer = "proxy.test:3128";
    s.ProxyUserID = "pu";
    s.ProxyPassword = "pp";
    s.DontProxy = {"intra.test", "127.0.0.7:8080"};
    ASSERT_TRUE(newTest());
    EXPECT_TRUE(prompter.boxes.empty());

    const RunLists& l = runLists();
    EXPECT_EQ(host.dns.lookups(), (std::vector<std::string>{"proxy.test", "intra.test"}));
    EXPECT_EQ(l.HomeSiteList.at(0).IP, "");
    EXPECT_EQ(l.IDPWList.at(0).IP, "");
    EXPECT_EQ(l.ExclusionList.at(0).ServiceHost, "http://skip.test:80");
    EXPECT_EQ(l.ProxyEntry.IP, "127.0.0.8");
    EXPECT_EQ(l.ProxyEntry.Port, "3128");
    ASSERT_EQ(l.DontProxyList.size(), 2u);
    EXPECT_EQ(l.DontProxyList[0].IP, "127.0.0.9");
    EXPECT_EQ(l.DontProxyList[1].IP, "127.0.0.7");
    std::string basic;
    BasicCredentials("pu", "pp", basic);
    EXPECT_EQ(l.ProxyBasic, basic);
    EXPECT_EQ(hostRows(), (std::vector<std::string>{"intra.test=127.0.0.9:-", "proxy.test=127.0.0.8:-",
                                                    "Skip.test=:-", "www.home.test=:-"}));
}

TEST_F(TestSetupTest, RefusedSettingsStopTheSetUpWithTheirMessage)
{
    struct Case
    {
        std::vector<std::string> start, skip;
        bool doCGI;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {{entry("http://nohost.invalid/")},
         {},
         false,
         {"NewTestSetup: Error occurred while setting up 'home' site URLs", "URL: http://nohost.invalid/",
          "Error code: 26002", "Error message: Host not found"}},
        {{entry("http://www.home.test/search?q=1")},
         {},
         false,
         {"An error occurred while parsing start URL", "  URL was: http://www.home.test/search?q=1",
          "  Error: " + UrlErrorText(urlcode::Cgi)}},
        {{entry("http://www.home.test/")},
         {"http://broken.test/"},
         false,
         {"NewTestSetup: Error occurred while setting up URLs to be skipped", "URL: http://broken.test/",
          "Error code: 26004", "Error message: " + ipinfo::lookupErrorText(ipinfo::kNoRecovery)}},
        {{"http://www.home.test/"},
         {},
         false,
         {"NewTestSetup: An error occurred while setting up for a new test", "Error code: 5",
          "Error message: The list entry is not of the form URL,ID,password"}},
    };
    host.answers["broken.test"] = "fail:" + std::to_string(ipinfo::kNoRecovery);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        prompter.boxes.clear();
        if (!database().isOpen()) {
            ASSERT_TRUE(OpenDataBase());
        }
        testSettings().URLTest = c.start;
        testSettings().URLSkip = c.skip;
        testSettings().DoCGI = c.doCGI;
        EXPECT_FALSE(newTest());
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::Critical);
        EXPECT_EQ(prompter.lines(0), c.lines);
        EXPECT_FALSE(database().isOpen());
        EXPECT_FALSE(program().databaseOpen);
    }
}

TEST_F(TestSetupTest, RecheckSavesResultsAndFinalCleanUpDropsWhatTheSiteNoLongerLinks)
{
    const std::string start = "http://www.home.test/";
    const std::string kept = "http://www.home.test/kept.htm";
    const std::string gone = "http://www.home.test/gone.htm";
    testSettings().URLTest = {entry(start, "boss", "pw")};
    testSettings().URLSkip = {"http://www.home.test/private/"};
    ASSERT_TRUE(newTest());

    // A completed first run: the start page links to two pages, every URL has its result; a page
    // problem, a robots.txt rule and a host row of the run.
    for (const std::string& target : {kept, gone}) {
        SiteEntry e;
        e.PageURL = start;
        e.ReferenceType = "a href";
        e.ReferenceURL = e.FullRefURL = target;
        ASSERT_TRUE(NewSiteEntry(e));
    }
    for (const std::string& url : {start, kept, gone}) {
        UniqueURLRecord r;
        r.URL = url;
        r.Service = "http://";
        r.Host = "www.home.test";
        r.Path = "/";
        r.File = url.substr(start.size());
        ASSERT_TRUE(InsertIntoUniqueURL(r));
        r.ResultCode = "200";
        r.ResultType = 2;
        r.ResultMessage = "OK";
        r.LastModDate = "Mon, 01 Dec 2026 10:00:00 GMT";
        ASSERT_TRUE(UpdateUniqueURL(r));
    }
    UniqueURLRecord withID;
    withID.URL = "http://me:pw@www.home.test/members/";
    withID.Service = "http://";
    withID.Host = "www.home.test";
    withID.Path = "/members/";
    withID.UserID = "me";
    withID.Password = "pw";
    ASSERT_TRUE(InsertIntoUniqueURL(withID));
    ASSERT_EQ(runLists().IDPWList.size(), 2u);
    std::string page = start;
    ASSERT_TRUE(InsertIntoMiscErr(page, "Home", "Structure", "", "3002", 4, "Missing tag"));
    ExclusionEntry robots{"http://127.0.0.2:80", "/cgi-bin/", true};
    ASSERT_TRUE(InsertIntoExclusion(robots));
    HostIPRecord special{"www.home.test", "127.0.0.2", "80", "Head OK", "0", "", false};
    ASSERT_TRUE(InsertIntoHostIP(special));
    database().execute("update SiteTable set [Tested] = TRUE, [DoTest] = FALSE");
    database().execute("update MiscErrors set [Tested] = TRUE");
    ASSERT_TRUE(CloseDataBase());

    // The Recheck command.
    ASSERT_TRUE(ReTestSetup(host));
    ASSERT_TRUE(NewTestSetup(host, false));
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(count("UniqueURL", "[ResultType] = 1 and [Retest] = TRUE and [NameAnchors] = FALSE"), 4);
    EXPECT_EQ(count("UniqueURL", "[SaveCode] = '  200' and [SaveType] = 2 and [SaveMessage] = 'OK' and "
                                 "[SaveDate] = 'Mon, 01 Dec 2026 10:00:00 GMT'"),
              3);
    EXPECT_EQ(count("SiteTable", "[Tested] = TRUE"), 0);
    EXPECT_EQ(count("SiteTable", "[DoTest] = TRUE"), 1); // the start row, queued again
    EXPECT_EQ(count("MiscErrors", "[Tested] = TRUE"), 0);
    EXPECT_EQ(hostRows(), (std::vector<std::string>{"www.home.test=127.0.0.2:-"}));
    EXPECT_EQ(count("ExclusionTable"), 1); // the skip rule; the robots.txt rule is fetched anew
    EXPECT_EQ(count("ExclusionTable", "[FromRobot] = TRUE"), 0);
    ASSERT_EQ(runLists().IDPWList.size(), 2u); // the start URL's, then those kept in UniqueURL
    EXPECT_EQ(runLists().IDPWList[0].UserID, "boss");
    EXPECT_EQ(runLists().IDPWList[1].UserID, "me");
    EXPECT_EQ(runLists().IDPWList[1].Password, "pw");
    EXPECT_EQ(runLists().IDPWList[1].Path, "/members/");

    // The second run reaches the start page and the kept page again; the gone page is no longer linked.
    const long startNumber = number(start), keptNumber = number(kept);
    database().execute("update SiteTable set [Tested] = TRUE, [DoTest] = FALSE where [FullRefURLLink] = ?",
                       {dao::Value(startNumber)});
    SiteEntry again;
    again.PageURL = start;
    again.ReferenceType = "a href";
    again.ReferenceURL = again.FullRefURL = kept;
    ASSERT_TRUE(NewSiteEntry(again));
    database().execute("update SiteTable set [Tested] = TRUE, [DoTest] = FALSE where [FullRefURLLink] = ?",
                       {dao::Value(keptNumber)});
    database().execute("update UniqueURL set [ResultType] = 2 where [URLLink] = ? or [URLLink] = ?",
                       {dao::Value(startNumber), dao::Value(keptNumber)});
    database().execute("update MiscErrors set [Tested] = TRUE");
    const long goneNumber = static_cast<long>(
        column("select [LongNumber] from LongURL where [URLPart1] = ?", {dao::Value(gone)}).toLong());

    ASSERT_TRUE(FinalCleanUp());
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(count("SiteTable"), 2);
    EXPECT_EQ(count("UniqueURL"), 2);
    EXPECT_EQ(count("UniqueURL", "[URLLink] = " + std::to_string(goneNumber)), 0);
    EXPECT_EQ(count("LongURL", "[LongNumber] = " + std::to_string(goneNumber)), 0);
    EXPECT_EQ(count("LongURL", "[LongNumber] = " + std::to_string(keptNumber)), 1);
    EXPECT_EQ(count("MiscErrors"), 1);
}

TEST_F(TestSetupTest, ContinuedTestChangesNothingAndRebuildsTheListsWithoutLookups)
{
    TestSettings& s = testSettings();
    s.URLTest = {entry("http://WWW.Home.test/dir/", "me", "pw")};
    s.URLIDPW = {entry("http://Secure.Test/area/", "bob", "s")};
    s.URLSkip = {"http://gone.invalid/x/"};
    s.UseProxy = true;
    s.ProxyServer = "proxy.test";
    s.DontProxy = {"intra.test:8080"};
    ASSERT_TRUE(newTest());
    ExclusionEntry robots{"http://www.home.test:80", "/cgi-bin/", true};
    ASSERT_TRUE(InsertIntoExclusion(robots));
    ASSERT_TRUE(UpdateINI("Minutes", "7"));
    ASSERT_TRUE(UpdateINI("Hours", "1"));
    ASSERT_TRUE(CloseDataBase());

    // The test is opened again later: settings loaded, then Continue.
    runLists() = RunLists{};
    ASSERT_TRUE(OpenDataBase());
    ASSERT_TRUE(GetINIDBData());
    const std::string before = dump();
    const size_t lookups = host.dns.lookups().size();
    ASSERT_TRUE(InterruptedTestSetup(host));
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(host.dns.lookups().size(), lookups);
    EXPECT_EQ(dump(), before);

    const RunLists& l = runLists();
    ASSERT_EQ(l.HomeSiteList.size(), 1u);
    EXPECT_EQ(l.HomeSiteList[0].Host, "www.home.test");
    EXPECT_EQ(l.HomeSiteList[0].IP, ""); // the proxy was in use
    EXPECT_EQ(l.StartURLs, (std::vector<std::string>{"http://WWW.Home.test/dir/"}));
    ASSERT_EQ(l.IDPWList.size(), 2u);
    EXPECT_EQ(l.IDPWList[1].Host, "Secure.Test");
    EXPECT_EQ(l.ProxyEntry.IP, "127.0.0.8"); // from its base row
    ASSERT_EQ(l.DontProxyList.size(), 1u);
    EXPECT_EQ(l.DontProxyList[0].IP, "127.0.0.9");
    ASSERT_EQ(l.ExclusionList.size(), 2u); // the skip rule and the robots.txt rule
    EXPECT_EQ(l.ExclusionList[0].ServiceHost, "http://gone.invalid:80");
    EXPECT_EQ(l.ExclusionList[1].ExclusionURL, "/cgi-bin/");
    EXPECT_TRUE(l.ExclusionList[1].FromRobot);
    EXPECT_EQ(testSettings().RunStarted, "21.12.2026 03:04:05");
    EXPECT_EQ(elapsedTime().minutes, 7u);
    EXPECT_EQ(elapsedTime().hours, 1u);

    // Without its base row the start host cannot be continued: only a new test can run.
    database().execute("delete from HostIPTable where [HostName] = 'www.home.test'");
    EXPECT_FALSE(InterruptedTestSetup(host));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.lines(0),
              (std::vector<std::string>{"An error occurred while looking for a 'home' host IP address",
                                        "in the Host/IP table.  The entry was not found.  Only a 'New Test'",
                                        "can be done using this configuration!",
                                        "The host address not found was for www.home.test"}));
    EXPECT_FALSE(database().isOpen());
}

TEST_F(TestSetupTest, RecheckResetAndFinalCleanUpAreAllOrNothing)
{
    testSettings().URLTest = {entry("http://www.home.test/")};
    ASSERT_TRUE(newTest());
    UniqueURLRecord r;
    r.URL = "http://www.home.test/";
    r.Service = "http://";
    r.Host = "www.home.test";
    r.Path = "/";
    ASSERT_TRUE(InsertIntoUniqueURL(r));
    r.ResultCode = "404";
    r.ResultType = 4;
    ASSERT_TRUE(UpdateUniqueURL(r));
    database().execute("update SiteTable set [Tested] = FALSE, [DoTest] = FALSE");
    const long siteRows = count("SiteTable");

    // The last statement of each group meets a missing table.
    runTables().closeAll();
    database().deleteTable("MiscErrors");
    const std::string before = dump();

    EXPECT_FALSE(FinalCleanUp());
    ASSERT_TRUE(OpenDataBase());
    EXPECT_EQ(count("SiteTable"), siteRows);
    EXPECT_EQ(dump(), before);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.lines(0).at(0), "FinalCleanUp: An error occurred while doing the final cleanup");
    EXPECT_EQ(prompter.lines(0).at(1), "Query string: delete from MiscErrors where [Tested] = FALSE");

    prompter.boxes.clear();
    EXPECT_FALSE(ResetTablesForRetest(host));
    ASSERT_TRUE(OpenDataBase());
    EXPECT_EQ(dump(), before); // no saved result overwritten, no flag cleared
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.lines(0).at(0),
              "ResetTablesForRetest: An error occurred while resetting tables for a retest");
    EXPECT_EQ(prompter.lines(0).at(1), "Query string: update MiscErrors set [Tested] = FALSE");

    // A new test rebuilds the missing table rather than failing to drop it.
    prompter.boxes.clear();
    EXPECT_TRUE(NewTestSetup(host, true));
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_TRUE(database().hasTable("MiscErrors"));
}

TEST_F(TestSetupTest, CredentialsAreListedPerHostPortAndFolder)
{
    auto record = [](const std::string& host, const std::string& ip, const std::string& port,
                     const std::string& path, const std::string& id) {
        UniqueURLRecord r;
        r.Host = host;
        r.IP = ip;
        r.Port = port;
        r.Path = path;
        r.UserID = id;
        r.Password = id + "-pw";
        return r;
    };
    std::vector<IDPasswordEntry>& list = runLists().IDPWList;
    EXPECT_TRUE(SetupIDPasswordInfo(record("a.test", "", "", "/", "x")));
    EXPECT_TRUE(list.empty()); // only recorded once the set-up listed some

    list = {{"me", "pw", "127.0.0.2", "www.home.test", "80", "/dir/"}};
    EXPECT_TRUE(SetupIDPasswordInfo(record("WWW.Home.Test", "", "", "/dir/", "new")));
    ASSERT_EQ(list.size(), 1u); // same site folder: replaced
    EXPECT_EQ(list[0].UserID, "new");
    EXPECT_EQ(list[0].Password, "new-pw");
    EXPECT_TRUE(SetupIDPasswordInfo(record("", "127.0.0.2", "80", "/dir/", "byip")));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].UserID, "byip");
    EXPECT_TRUE(SetupIDPasswordInfo(record("www.home.test", "", "8080", "/dir/", "otherport")));
    EXPECT_TRUE(SetupIDPasswordInfo(record("www.home.test", "", "", "/dir/sub/", "otherpath")));
    ASSERT_EQ(list.size(), 3u);
    // Two hosts without a known address never share an entry.
    EXPECT_TRUE(SetupIDPasswordInfo(record("one.test", "", "", "/", "one")));
    EXPECT_TRUE(SetupIDPasswordInfo(record("two.test", "", "", "/", "two")));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[3].UserID, "one");
    EXPECT_EQ(list[4].UserID, "two");
    EXPECT_EQ(list[4].Port, "80");

    // The record routines reach it through their hook once a set-up ran.
    testSettings().URLTest = {entry("http://www.home.test/dir/", "me", "pw")};
    ASSERT_TRUE(newTest());
    UniqueURLRecord r = record("www.home.test", "", "", "/dir/", "page");
    r.URL = "http://page:page-pw@www.home.test/dir/x.htm";
    r.Service = "http://";
    r.File = "x.htm";
    ASSERT_TRUE(InsertIntoUniqueURL(r));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].UserID, "page");
}

TEST_F(TestSetupTest, EmptyExclusionTableGivesNoEntry)
{
    ASSERT_TRUE(OpenAllTables());
    dao::Recordset cursor;
    ExclusionEntry e;
    ASSERT_TRUE(ReloadExclusionsToMem(cursor, e));
    EXPECT_TRUE(e.ServiceHost.empty());
    EXPECT_FALSE(cursor.isOpen());
}

// The real DNS control: the set-up waits in the event loop until the lookup's event arrives, and
// the control goes back to the window's handlers afterwards.
TEST_F(TestSetupTest, LookupThroughTheRealControlWaitsForItsEvent)
{
    int argc = 1;
    char name[] = "TestSetupTest";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto fixture = std::make_shared<ipinfo::FixtureResolver>();
    fixture->addHost("www.example.invalid", "127.0.0.2", std::chrono::milliseconds(50));

    struct WindowHandlers : ipinfo::DnsEvents
    {
        int events = 0;
        void onRequestComplete(int, int, const std::string&) override { ++events; }
        void onError(int, const std::string&) override { ++events; }
    } window;
    struct RealHost : SetupHost
    {
        ipinfo::IPInfo control;
        ipinfo::DnsEvents* sink = nullptr;
        ipinfo::DnsLookup& dnsControl() override { return control; }
        ipinfo::DnsEvents* dnsEventSink() override { return sink; }
    } real;
    real.control.setResolver(fixture);
    real.sink = &window;

    SetupLookupResult found = LookupHostForSetup(real, "www.example.invalid");
    EXPECT_EQ(found.code, 0);
    EXPECT_EQ(found.address, "127.0.0.2");
    SetupLookupResult missing = LookupHostForSetup(real, "nothing.invalid");
    EXPECT_EQ(missing.code, 26002);
    EXPECT_EQ(missing.text, "Host not found");
    EXPECT_TRUE(real.control.enabled());
    EXPECT_EQ(window.events, 0);
    fixture->release();
}

} // namespace
} // namespace linktest::testing
