// The URL, host, exclusion and page-problem records against a real test database.
#include "linktest/testdb/Records.h"
#include "TestDbFixture.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/SealedSecrets.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlStore.h"

#include <gtest/gtest.h>

namespace linktest::testing {
namespace {

class RecordsTest : public TestDbFixture
{
protected:
    void SetUp() override
    {
        TestDbFixture::SetUp();
        SetConfigDefaults();
        runLists().StartURLs = {"http://home.test/"};
        runLists().HomeSiteList = {{"home.test", "", "80", "/"}};
        ASSERT_TRUE(CreateDataBase());
        ASSERT_TRUE(OpenAllTables());
    }

    static UniqueURLRecord page(const std::string& host, const std::string& file,
                                const std::string& name = "")
    {
        UniqueURLRecord r;
        r.URL = "http://" + host + "/dir/" + file + (name.empty() ? "" : "#" + name);
        r.Service = "http://";
        r.Host = host;
        r.Path = "/dir/";
        r.File = file;
        r.Name = name;
        return r;
    }

    dao::Value column(const std::string& sql, const std::vector<dao::Value>& params = {})
    {
        dao::Recordset rs = database().openRecordset(sql, dao::RecordsetType::Snapshot, params);
        return rs.eof() ? dao::Value() : rs.field(0);
    }

    long urlNumber(std::string url)
    {
        long n = -1;
        EXPECT_TRUE(UpdateLongURLTable(url, n));
        return n;
    }

    std::string stored(const std::string& field, const std::string& url)
    {
        return column("select [" + field + "] from UniqueURL where [URLLink] = ?",
                      {dao::Value(urlNumber(url))})
            .toText();
    }

    // What the recheck reset leaves on every row.
    void recheckReset()
    {
        database().execute("update UniqueURL set [SaveDate] = [LastModDate], [SaveCode] = [ResultCode], "
                           "[SaveType] = [ResultType], [SaveMessage] = [ResultMessage], [ResultType] = 1, "
                           "[Retest] = True, [NameAnchors] = False");
        database().execute("update SiteTable set [Tested] = False, [DoTest] = False");
        database().execute("update MiscErrors set [Tested] = False");
        runCounters() = RunCounters{};
    }
};

TEST_F(RecordsTest, InsertAndRetrieveKeepTheStoredForms)
{
    UniqueURLRecord r = page("Home.TEST", "a.htm");
    ASSERT_TRUE(RetrieveUniqueURL(r));
    EXPECT_EQ(r.ResultType, 0);
    EXPECT_EQ(column("select count(*) from LongURL").toLong(), 1); // the URL now has its number

    r.UserID = "me";
    r.Password = "s3cret";
    r.DocumentType = " text/html; charset=utf-8 ";
    r.LastModDate = std::string(120, 'd');
    r.ResultMessage = std::string(300, 'm');
    ASSERT_TRUE(InsertIntoUniqueURL(r));
    EXPECT_EQ(r.ResultType, 1);
    EXPECT_EQ(r.ResultCode, "     ");
    EXPECT_EQ(r.DocumentType, "text/html");
    EXPECT_TRUE(r.HomeSite);
    EXPECT_EQ(runCounters().UniqueCount, 1u);

    const std::string url = "http://home.test/dir/a.htm";
    EXPECT_EQ(stored("ParsedHost", url), "home.test");
    EXPECT_EQ(stored("LastModDate", url).size(), 80u);
    EXPECT_EQ(stored("ResultMessage", url), std::string(252, 'm') + "...");
    const std::string sealedPassword = stored("Password", url);
    EXPECT_TRUE(IsSealedSecret(sealedPassword));
    EXPECT_EQ(sealedPassword.find("s3cret"), std::string::npos);

    UniqueURLRecord back;
    back.URL = "HTTP://HOME.test/dir/a.htm";
    ASSERT_TRUE(RetrieveUniqueURL(back));
    EXPECT_EQ(back.Password, "s3cret");
    EXPECT_EQ(back.Path, "/dir/");
    EXPECT_EQ(back.ResultType, 1);

    // A password an earlier version stored readable is read as it stands.
    database().execute("update UniqueURL set [Password] = 'plain'");
    ASSERT_TRUE(RetrieveUniqueURL(back));
    EXPECT_EQ(back.Password, "plain");

    std::int16_t type = -1;
    std::string other = "http://home.test/never";
    ASSERT_TRUE(QuickCheckUniqueURL(other, type));
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(RecordsTest, ResultCodesAndHomeSiteRule)
{
    struct Case
    {
        std::string code, padded;
    } codes[] = {{"200", "  200"}, {"2007", " 2007"}, {"10060", "10060"}, {"", "     "}};
    int i = 0;
    for (const Case& c : codes) {
        UniqueURLRecord r = page("home.test", "c" + std::to_string(i++) + ".htm");
        r.ResultCode = c.code;
        r.ResultType = 2;
        ASSERT_TRUE(InsertIntoUniqueURL(r));
        EXPECT_EQ(r.ResultCode, c.padded);
        EXPECT_EQ(stored("ResultCode", r.URL), c.padded);
    }

    testSettings().HomeSite = true;
    UniqueURLRecord foreign = page("else.test", "x.htm");
    foreign.ResultType = 1;
    ASSERT_TRUE(InsertIntoUniqueURL(foreign));
    EXPECT_EQ(foreign.ResultCode, " 2007");
    EXPECT_EQ(foreign.ResultType, 3);
    EXPECT_EQ(foreign.ResultMessage, "Not a 'home' site URL");
    UniqueURLRecord broken = page("else.test", "y.htm");
    broken.ResultType = 4;
    broken.ResultCode = "1017";
    ASSERT_TRUE(InsertIntoUniqueURL(broken));
    EXPECT_EQ(broken.ResultType, 4);

    // An empty scheme still gets a row.
    UniqueURLRecord empty;
    empty.URL = "";
    empty.ResultType = 4;
    empty.ResultCode = "1001";
    ASSERT_TRUE(InsertIntoUniqueURL(empty));
    EXPECT_EQ(stored("ParsedService", ""), "????");
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(RecordsTest, CredentialsThatCannotBeListedFailTheInsert)
{
    setIDPasswordSetup([](const UniqueURLRecord&) { return false; });
    UniqueURLRecord r = page("home.test", "p.htm");
    r.UserID = "me";
    r.Password = "pw";
    EXPECT_FALSE(InsertIntoUniqueURL(r));
    setIDPasswordSetup({});
    EXPECT_EQ(runCounters().UniqueCount, 0u);
    EXPECT_EQ(column("select count(*) from UniqueURL").toLong(), 1);
}

TEST_F(RecordsTest, NotModifiedKeepsTheRowAndReachesTheSameDocument)
{
    UniqueURLRecord p = page("home.test", "p.htm");
    p.DocumentType = "text/html";
    p.DocumentSize = 1234;
    p.LastModDate = "Mon, 01 Jan 2024";
    p.ResultCode = "200";
    p.ResultType = 2;
    ASSERT_TRUE(InsertIntoUniqueURL(p));
    UniqueURLRecord other = p;
    other.URL = "http://me:pw@home.test/dir/p.htm"; // another URL of the same document
    other.UserID = "me";
    ASSERT_TRUE(InsertIntoUniqueURL(other));
    UniqueURLRecord anchor = page("home.test", "p.htm", "top");
    anchor.ResultType = 2;
    ASSERT_TRUE(InsertIntoUniqueURL(anchor));
    recheckReset();

    UniqueURLRecord r = page("home.test", "p.htm");
    r.DocumentType = "text/plain";
    r.DocumentSize = 1;
    r.ResultCode = "  304";
    r.ResultType = 2;
    r.ResultMessage = "Not Modified";
    ASSERT_TRUE(UpdateUniqueURL(r));
    const std::string url = "http://home.test/dir/p.htm";
    EXPECT_EQ(stored("DocumentType", url), "text/html");
    EXPECT_EQ(column("select [DocumentSize] from UniqueURL where [URLLink] = ?", {dao::Value(urlNumber(url))})
                  .toLong(),
              1234);
    EXPECT_EQ(stored("LastModDate", url), "Mon, 01 Jan 2024");
    EXPECT_EQ(stored("NameAnchors", url), "True");
    EXPECT_EQ(stored("ResultCode", other.URL), "  304");
    EXPECT_EQ(stored("Retest", other.URL), "False");
    EXPECT_EQ(stored("Retest", anchor.URL), "True"); // another name: not the same document
    EXPECT_EQ(runCounters().UniqueCount, 2u);

    // "304" not padded is an ordinary result: the row is rewritten and nothing is copied.
    recheckReset();
    r.ResultCode = "304";
    ASSERT_TRUE(UpdateUniqueURL(r));
    EXPECT_EQ(stored("DocumentType", url), "text/plain");
    EXPECT_EQ(stored("Retest", other.URL), "True");

    UniqueURLRecord missing = page("home.test", "missing.htm");
    EXPECT_FALSE(UpdateUniqueURL(missing));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.lines()[0], "Update UniqueURLTable:");
    EXPECT_EQ(workspace().transactionLevel(), 0);
}

TEST_F(RecordsTest, AFailedUpdateLeavesTheRowAsItWas)
{
    UniqueURLRecord r = page("home.test", "u.htm");
    r.ResultCode = "200";
    r.ResultType = 2;
    ASSERT_TRUE(InsertIntoUniqueURL(r));
    r.ResultCode = "404";
    r.ResultType = 4;
    r.Port = std::string(81, '8'); // wider than its column: the write fails after the edit began
    EXPECT_FALSE(UpdateUniqueURL(r));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.lines()[0],
              "UpdateUniqueURL: An error occurred while updating an item in the Unique URL Table");
    EXPECT_EQ(workspace().transactionLevel(), 0);
    EXPECT_FALSE(program().databaseOpen);
    ASSERT_TRUE(OpenAllTables());
    EXPECT_EQ(stored("ResultCode", "http://home.test/dir/u.htm"), "  200");
}

TEST_F(RecordsTest, ChangedAndUnchangedPagesOnARecheck)
{
    const std::string pageURL = "http://home.test/dir/p.htm";
    UniqueURLRecord p = page("home.test", "p.htm");
    p.ResultType = 2;
    ASSERT_TRUE(InsertIntoUniqueURL(p));
    UniqueURLRecord oldAnchor = page("home.test", "p.htm", "old");
    oldAnchor.ResultType = 2;
    ASSERT_TRUE(InsertIntoUniqueURL(oldAnchor));
    for (const char* t : {"http://home.test/a", "http://home.test/b"}) {
        SiteEntry e;
        e.PageURL = pageURL;
        e.ReferenceType = "a href";
        e.ReferenceURL = e.FullRefURL = t;
        ASSERT_TRUE(NewSiteEntry(e));
    }
    std::string pu = pageURL;
    ASSERT_TRUE(InsertIntoMiscErr(pu, "", "Structure", "", "3002", 4, "Missing tag"));
    ASSERT_TRUE(InsertIntoMiscErr(pu, std::string(300, 't'), "Structure", "", "3010", 6, "Warning"));
    EXPECT_EQ(
        column("select [PageTitle] from MiscErrors where [ResultCode] = ?", {dao::Value(" 3002")}).toText(),
        "***Page has no title***");
    EXPECT_EQ(
        column("select [PageTitle] from MiscErrors where [ResultCode] = ?", {dao::Value(" 3010")}).toText(),
        std::string(250, 't') + "...");
    recheckReset();

    // One link is met again in this run before the page's 304 arrives: it is left alone.
    database().execute("update SiteTable set [DoTest] = True where [RecNumber] = 1");
    UniqueURLRecord newAnchor = page("home.test", "p.htm", "new"); // first met in this run
    newAnchor.ResultType = 1;
    ASSERT_TRUE(InsertIntoUniqueURL(newAnchor));
    runCounters() = RunCounters{};

    UniqueURLRecord r = page("home.test", "p.htm");
    r.ResultCode = "  304";
    r.ResultType = 2;
    r.ResultMessage = "Not Modified";
    ASSERT_TRUE(UpdateUniqueURL(r));
    ASSERT_TRUE(DoNotModified(r));
    EXPECT_EQ(column("select count(*) from SiteTable where [DoTest] = True").toLong(), 2);
    const RunCounters& c = runCounters();
    EXPECT_EQ(c.LeftCount, 1u);
    EXPECT_EQ(c.BrokenCount, 1u);
    EXPECT_EQ(c.CheckedCount, 1u);
    EXPECT_EQ(c.WarnCount, 1u);
    EXPECT_EQ(stored("ResultCode", oldAnchor.URL), "  304");
    EXPECT_EQ(stored("ResultType", newAnchor.URL), "1");

    // The page met again (through an anchor URL) counts its problems no second time.
    UniqueURLRecord viaAnchor = r;
    viaAnchor.URL = oldAnchor.URL;
    ASSERT_TRUE(DoNotModified(viaAnchor));
    EXPECT_EQ(c.BrokenCount, 1u);
    EXPECT_EQ(c.WarnCount, 1u);

    // The page changed: its links and problems go; other pages' rows stay.
    SiteEntry elsewhere;
    elsewhere.PageURL = "http://home.test/other.htm";
    elsewhere.ReferenceType = "a href";
    elsewhere.ReferenceURL = elsewhere.FullRefURL = "http://home.test/a";
    ASSERT_TRUE(NewSiteEntry(elsewhere));
    UniqueURLRecord changed = page("home.test", "p.htm", "old");
    ASSERT_TRUE(DoModified(changed));
    EXPECT_EQ(column("select count(*) from SiteTable").toLong(), 1);
    EXPECT_EQ(column("select count(*) from MiscErrors").toLong(), 0);
    UniqueURLRecord nothing = page("home.test", "none.htm");
    EXPECT_TRUE(DoModified(nothing));
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(RecordsTest, AnAnchorMissingLastTimeStaysMissingOnAnUnchangedPage)
{
    UniqueURLRecord p = page("home.test", "p.htm");
    p.ResultCode = "200";
    p.ResultType = 2;
    ASSERT_TRUE(InsertIntoUniqueURL(p));
    UniqueURLRecord missing = page("home.test", "p.htm", "nosuch");
    missing.ResultCode = "3001";
    missing.ResultType = 4;
    missing.ResultMessage = "Document found, but name anchor not found";
    ASSERT_TRUE(InsertIntoUniqueURL(missing));
    UniqueURLRecord found = page("home.test", "p.htm", "sec");
    found.ResultCode = "200";
    found.ResultType = 2;
    ASSERT_TRUE(InsertIntoUniqueURL(found));
    recheckReset();

    UniqueURLRecord r = page("home.test", "p.htm");
    r.ResultCode = "304";
    r.ResultType = 2;
    r.ResultMessage = "Not Modified";
    ASSERT_TRUE(UpdateUniqueURL(r));
    ASSERT_TRUE(DoNotModified(r));
    EXPECT_EQ(stored("ResultCode", missing.URL), " 3001");
    EXPECT_EQ(stored("ResultType", missing.URL), "4");
    EXPECT_EQ(stored("ResultMessage", missing.URL), "Document found, but name anchor not found");
    EXPECT_EQ(stored("Retest", missing.URL), stored("Retest", found.URL));
    EXPECT_EQ(stored("ResultCode", found.URL), "  304");
    EXPECT_EQ(stored("ResultType", found.URL), "2");
    // Each row is counted once; the broken result is counted when the links to it are picked.
    const RunCounters& c = runCounters();
    EXPECT_EQ(c.UniqueCount, 3u);
    EXPECT_EQ(c.BrokenCount, 0u);
    EXPECT_EQ(column("select count(*) from UniqueURL where [Retest] = True").toLong(), 0);

    // Met again in the same run, the row keeps its result and is counted no second time.
    ASSERT_TRUE(DoNotModified(r));
    EXPECT_EQ(stored("ResultCode", missing.URL), " 3001");
    EXPECT_EQ(c.UniqueCount, 3u);
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(RecordsTest, HostRowsAndExclusions)
{
    HostIPRecord base{"www.home.test", "192.0.2.7", "-", "", "", "", false};
    ASSERT_TRUE(InsertIntoHostIP(base));
    HostIPRecord port{"www.home.test", "192.0.2.7", "80", "Head OK", "", std::string(100, 'w'), false};
    ASSERT_TRUE(InsertIntoHostIP(port));
    HostIPRecord byIP{"", "192.0.2.9", "8080", "", "10061", "Connection refused", true};
    ASSERT_TRUE(InsertIntoHostIP(byIP));

    HostIPRecord q{"WWW.Home.TEST", "", "80", "", "", "", false};
    bool found = false;
    ASSERT_TRUE(RetrieveFromHostIP(q, found));
    ASSERT_TRUE(found);
    EXPECT_EQ(q.HostSpecial, "Head OK");
    EXPECT_EQ(q.WinSockStat, "0");
    EXPECT_EQ(q.WinSockMsg, std::string(77, 'w') + "...");
    HostIPRecord b{"www.home.test", "", "-", "", "", "", false};
    ASSERT_TRUE(RetrieveFromHostIP(b, found));
    EXPECT_TRUE(found);
    HostIPRecord ip{"", "192.0.2.9", "8080", "", "", "", false};
    ASSERT_TRUE(RetrieveFromHostIP(ip, found));
    ASSERT_TRUE(found);
    EXPECT_TRUE(ip.NoResponse);
    EXPECT_EQ(ip.WinSockStat, "10061");
    HostIPRecord none{"nohost.test", "", "81", "x", "", "", false};
    ASSERT_TRUE(RetrieveFromHostIP(none, found));
    EXPECT_FALSE(found);
    EXPECT_EQ(none.HostSpecial, "x");

    q.HostSpecial = "No Head";
    ASSERT_TRUE(UpdateHostIP(q));
    ASSERT_TRUE(RetrieveFromHostIP(q, found));
    EXPECT_EQ(q.HostSpecial, "No Head");

    ExclusionEntry ex{"http://192.0.2.7:80", "/private/", true};
    ASSERT_TRUE(InsertIntoExclusion(ex));
    EXPECT_EQ(column("select [FromRobot] from ExclusionTable").toBool(), true);

    EXPECT_FALSE(UpdateHostIP(none));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.lines(),
              (std::vector<std::string>{
                  "UpdateHostIP: An error occurred while updating a record from the Host/IP Table",
                  "Host Name: nohost.test IP:  Port: 81",
                  "Error message: The record was not found(it should have been there)!"}));
    EXPECT_FALSE(program().databaseOpen);
}

} // namespace
} // namespace linktest::testing
