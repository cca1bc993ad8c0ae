// The URL store and the link queue against a real test database.
#include "linktest/testdb/UrlStore.h"
#include "TestDbFixture.h"
#include "linktest/testdb/ConnectionCaches.h"
#include "linktest/testdb/LookupIndexes.h"
#include "linktest/testdb/Records.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/TestSettings.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace linktest::testing {
namespace {

class UrlStoreTest : public TestDbFixture
{
protected:
    void SetUp() override
    {
        TestDbFixture::SetUp();
        SetConfigDefaults();
        ASSERT_TRUE(CreateDataBase());
        ASSERT_TRUE(OpenAllTables());
    }

    long numberOf(std::string url)
    {
        long n = -1;
        EXPECT_TRUE(UpdateLongURLTable(url, n));
        return n;
    }

    // The stored row of `number`: five parts and the name.
    std::vector<std::string> row(long number)
    {
        dao::Recordset rs = database().openRecordset("select * from LongURL where [LongNumber] = ?",
                                                     dao::RecordsetType::Snapshot, {dao::Value(number)});
        std::vector<std::string> out;
        if (rs.eof())
            return out;
        for (int i = 1; i <= 5; ++i)
            out.push_back(rs.field("URLPart" + std::to_string(i)).toText());
        out.push_back(rs.field("URLName").toText());
        return out;
    }

    long count(const std::string& sql)
    {
        dao::Recordset rs = database().openRecordset(sql, dao::RecordsetType::Snapshot);
        return static_cast<long>(rs.field(0).toLong());
    }

    static SiteEntry link(const std::string& page, const std::string& target,
                          const std::string& type = "a href")
    {
        SiteEntry e;
        e.PageURL = page;
        e.PageTitle = "Page";
        e.ReferenceType = type;
        e.ReferenceURL = target;
        e.FullRefURL = target;
        return e;
    }
};

TEST_F(UrlStoreTest, TextsAreNormalisedSplitAndFoundAgain)
{
    struct Case
    {
        std::string in, normal, part1, name;
    } cases[] = {
        {"HTTP://WWW.Example.TEST/Dir/Page.HTM#Top", "http://www.example.test/Dir/Page.HTM#Top",
         "http://www.example.test/Dir/Page.HTM", "#Top"},
        {"HTTP://Me:PassWord@Host.TEST:8080/A", "http://Me:PassWord@host.test:8080/A",
         "http://Me:PassWord@host.test:8080/A", ""},
        // Rejected by the parser (CGI while CGI URLs are not tested): stored as written, "#" and all.
        {"HTTP://Host.TEST/cgi-bin/x?a=1#b", "HTTP://Host.TEST/cgi-bin/x?a=1#b",
         "HTTP://Host.TEST/cgi-bin/x?a=1#b", ""},
        {"mailto:Someone@Example.TEST", "mailto:Someone@Example.TEST", "mailto:Someone@Example.TEST", ""},
        // Quotes and names that look like columns are values, never SQL.
        {"http://h.test/a\"b'c;[d]", "http://h.test/a\"b'c;[d]", "http://h.test/a\"b'c;[d]", ""},
        {"ParsedIP", "ParsedIP", "ParsedIP", ""},
        {" /leading-blank", " /leading-blank", " /leading-blank", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string url = c.in;
        long n = -1;
        ASSERT_TRUE(UpdateLongURLTable(url, n));
        EXPECT_EQ(url, c.normal);
        auto r = row(n);
        ASSERT_EQ(r.size(), 6u);
        EXPECT_EQ(r[0], c.part1);
        EXPECT_EQ(r[5], c.name);
        longURLCache().clear();
        EXPECT_EQ(numberOf(c.in), n); // found again, not added twice
        std::string back;
        long same = n;
        ASSERT_TRUE(UpdateLongURLTable(back, same));
        EXPECT_EQ(back, c.normal);
    }
    // Letter case of the path counts.
    EXPECT_NE(numberOf("http://www.example.test/dir/page.htm#Top"),
              numberOf("http://www.example.test/Dir/Page.HTM#Top"));
    EXPECT_TRUE(prompter.boxes.empty());
}

// A lookup must not scan the store: the text index and the page-and-target index are there for a new
// file, for a table built anew by a set-up, and (added on first use) for a file made without them;
// the catalog shows neither.
TEST_F(UrlStoreTest, LookupsHaveTheirIndexes)
{
    auto has = [](const char* table, const char* index) {
        for (const std::string& n : database().lookupIndexes(table))
            if (n == index)
                return true;
        return false;
    };
    EXPECT_TRUE(has("LongURL", "~URLTextByPart1"));
    EXPECT_TRUE(has("SiteTable", "~LinkByPageTarget"));
    EXPECT_EQ(database().tableDef("LongURL").indexes().size(), 1u);
    EXPECT_EQ(database().tableDef("SiteTable").indexes().size(), 4u);

    std::string plan;
    for (const std::string& line : database().queryPlan(
             SameLinkQuery(), {dao::Value(1), dao::Value("x"), dao::Value(2), dao::Value("a")}))
        plan += line + "\n";
    EXPECT_NE(plan.find("SiteTable__~LinkByPageTarget"), std::string::npos) << plan;

    runTables().closeAll();
    database().deleteTable("LongURL");
    ASSERT_TRUE(CreateLongURLTable());
    ASSERT_TRUE(OpenAllTables());
    EXPECT_TRUE(has("LongURL", "~URLTextByPart1"));

    // Tables as an older file has them: the definitions alone.
    runTables().closeAll();
    for (const char* table : {"LongURL", "SiteTable"}) {
        const dao::TableDef def = database().tableDef(table);
        database().deleteTable(table);
        database().appendTableDef(def);
        EXPECT_TRUE(database().lookupIndexes(table).empty());
    }
    longURLCache().clear();
    ASSERT_TRUE(OpenAllTables());
    EXPECT_EQ(numberOf("http://h.test/"), 1);
    EXPECT_TRUE(has("LongURL", "~URLTextByPart1"));
    EXPECT_TRUE(has("SiteTable", "~LinkByPageTarget"));
}

TEST_F(UrlStoreTest, LengthLimitsCutWithoutABox)
{
    const std::string head = "http://h.test/";
    auto url = [&](size_t total) { return head + std::string(total - head.size(), 'x'); };
    for (size_t total : {254u, 255u, 256u, 1275u}) {
        SCOPED_TRACE(total);
        std::string u = url(total);
        long n = -1;
        bool cut = true;
        ASSERT_TRUE(UpdateLongURLTable(u, n, &cut));
        EXPECT_FALSE(cut);
        EXPECT_EQ(u, url(total));
        auto r = row(n);
        EXPECT_EQ(r[0] + r[1] + r[2] + r[3] + r[4], url(total));
        EXPECT_EQ(r[0].size(), std::min<size_t>(total, 255));
        EXPECT_TRUE(URLFitsStore(url(total)));
    }

    // One character over: stored cut to 1,275, the caller told, the same number next time.
    std::string longer = url(1276) + "#" + std::string(300, 'n');
    EXPECT_FALSE(URLFitsStore(longer));
    std::string u = longer;
    long n = -1;
    bool cut = false;
    ASSERT_TRUE(UpdateLongURLTable(u, n, &cut));
    EXPECT_TRUE(cut);
    EXPECT_EQ(u, url(1275) + "#" + std::string(254, 'n'));
    u = longer;
    long again = -1;
    ASSERT_TRUE(UpdateLongURLTable(u, again, &cut));
    EXPECT_EQ(again, n);
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_TRUE(database().isOpen());

    // Characters, not bytes, are what the columns count.
    std::string wide = "http://h.test/" + std::string();
    for (int i = 0; i < 300; ++i)
        wide += "\xC3\xA9";
    EXPECT_TRUE(URLFitsStore(wide));
    EXPECT_NE(numberOf(wide), 0);
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(UrlStoreTest, LookupsMarkTextsUsedAndAMissingNumberIsALogicError)
{
    const long n = numberOf("http://h.test/a.htm");
    database().execute("update LongURL set [URLUsed] = False");
    longURLCache().clear();
    EXPECT_EQ(numberOf("http://h.test/a.htm"), n);
    EXPECT_EQ(count("select count(*) from LongURL where [URLUsed] = True"), 1);

    std::string text = "http://u:secret@h.test/";
    long missing = 999;
    EXPECT_FALSE(UpdateLongURLTable(text, missing));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(
        prompter.lines(),
        (std::vector<std::string>{"UpdateLongURLTable:", "Logic error updating an item in the Long URL Table",
                                  "No record was found for a Record Number used as a parameter",
                                  "Record Number Parameter: 999", "URL Parameter: http://u:***@h.test/"}));
    EXPECT_FALSE(program().databaseOpen);
}

TEST_F(UrlStoreTest, OccurrencesCountOnTheirRow)
{
    const std::string page = "http://h.test/index.htm";
    SiteEntry a = link(page, "http://h.test/a.htm");
    ASSERT_TRUE(NewSiteEntry(a));
    SiteEntry again = link(page, "http://h.test/a.htm");
    ASSERT_TRUE(NewSiteEntry(again));
    EXPECT_EQ(count("select count(*) from SiteTable"), 1);
    EXPECT_EQ(count("select [RefCount] from SiteTable"), 2);
    EXPECT_EQ(runCounters().LeftCount, 2u);

    // The row is done with a warning: a later occurrence counts at once and stays out of the queue.
    UniqueURLRecord r;
    r.URL = "http://h.test/a.htm";
    r.Service = "http://";
    r.Host = "h.test";
    r.Path = "/";
    r.File = "a.htm";
    r.ResultType = 6;
    r.ResultCode = "3010";
    ASSERT_TRUE(InsertIntoUniqueURL(r));
    database().execute("update SiteTable set [Tested] = True, [DoTest] = False");
    runCounters() = RunCounters{};
    SiteEntry third = link(page, "http://h.test/a.htm");
    ASSERT_TRUE(NewSiteEntry(third));
    EXPECT_EQ(count("select [RefCount] from SiteTable"), 3);
    EXPECT_EQ(count("select count(*) from SiteTable where [DoTest] = True"), 0);
    const RunCounters& c = runCounters();
    EXPECT_EQ(c.CheckedCount, 1u);
    EXPECT_EQ(c.WarnCount, 1u);
    EXPECT_EQ(c.GoodCount, 1u);
    EXPECT_EQ(c.LeftCount, 0u);

    // A start URL met again keeps a count of 1; a different type is a row of its own.
    SiteEntry start = link(" ", "http://h.test/", "start");
    ASSERT_TRUE(NewSiteEntry(start));
    SiteEntry startAgain = link(" ", "http://h.test/", "start");
    ASSERT_TRUE(NewSiteEntry(startAgain));
    EXPECT_EQ(count("select [RefCount] from SiteTable where [ReferenceType] = 'start'"), 1);
    SiteEntry img = link(page, "http://h.test/a.htm", "img src");
    ASSERT_TRUE(NewSiteEntry(img));
    EXPECT_EQ(count("select count(*) from SiteTable"), 3);
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(UrlStoreTest, KeptNumbersAndTargetsFollowRollbacksAndOtherPages)
{
    const std::string page = "http://h.test/", other = "http://h.test/other.htm";
    SiteEntry kept = link(page, "http://h.test/kept");
    ASSERT_TRUE(NewSiteEntry(kept));

    // A page whose transaction is rolled back: its new texts and rows are gone, and so must be
    // what was kept of them.
    workspace().beginTrans();
    const long gone = numberOf("http://h.test/new");
    SiteEntry rolled = link(page, "http://h.test/new");
    ASSERT_TRUE(NewSiteEntry(rolled));
    workspace().rollback();
    const long fresh = numberOf("http://h.test/new");
    EXPECT_FALSE(row(fresh).empty());
    EXPECT_TRUE(row(gone).empty() || gone == fresh);
    SiteEntry again = link(page, "http://h.test/new");
    ASSERT_TRUE(NewSiteEntry(again));
    EXPECT_EQ(count("select count(*) from SiteTable"), 2);

    // Links of another page in between: each page's rows are its own, and the first page's
    // targets are read again when its links come back.
    for (const char* target : {"http://h.test/kept", "http://h.test/new"}) {
        SiteEntry l = link(other, target);
        ASSERT_TRUE(NewSiteEntry(l));
    }
    SiteEntry back = link(page, "http://h.test/kept");
    ASSERT_TRUE(NewSiteEntry(back));
    EXPECT_EQ(count("select count(*) from SiteTable"), 4);
    EXPECT_EQ(count("select max([RefCount]) from SiteTable"), 2);
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(UrlStoreTest, QueueIsWalkedAndMeetsRowsQueuedMeanwhile)
{
    SiteEntry e;
    ASSERT_TRUE(GetNextURLToTest(e));
    EXPECT_EQ(e.RecNumber, 0);

    const std::string page = "http://h.test/";
    for (const char* t : {"http://h.test/1", "http://h.test/2"}) {
        SiteEntry l = link(page, t);
        ASSERT_TRUE(NewSiteEntry(l));
    }
    std::vector<std::string> seen;
    ASSERT_TRUE(GetNextURLToTest(e));
    seen.push_back(e.FullRefURL);
    SiteEntry late = link(page, "http://h.test/3");
    ASSERT_TRUE(NewSiteEntry(late));
    for (;;) {
        ASSERT_TRUE(GetNextURLToTest(e));
        if (e.RecNumber == 0)
            break;
        seen.push_back(e.FullRefURL);
        EXPECT_EQ(e.PageURL, page);
        e.Tested = true;
        e.DoTest = false;
        ASSERT_TRUE(UpdateSiteTable(e));
        if (seen.size() > 10)
            break;
    }
    // The late row comes after the first selection's last row; the first row was never marked done,
    // so the fresh selection meets it again, before the late one.
    EXPECT_EQ(seen, (std::vector<std::string>{"http://h.test/1", "http://h.test/2", "http://h.test/1",
                                              "http://h.test/3"}));
}

TEST_F(UrlStoreTest, TextHelpers)
{
    EXPECT_EQ(ShortenText(std::string(300, 'a'), 253), std::string(250, 'a') + "...");
    EXPECT_EQ(ShortenText(std::string(253, 'a'), 253), std::string(253, 'a'));

    struct Match
    {
        std::string text, sql, param;
    } matches[] = {
        {"a*b", "[F] like ?", "a?b"},    {"a?b", "[F] like ?", "a?b"},
        {"plain", "[F] = ?", "plain"},   {"   ", "[F] = ?", ""},
        {" lead  ", "[F] = ?", " lead"}, {"x=\"'|#[]", "[F] like ?", "x???????"},
    };
    for (const Match& m : matches) {
        MatchCondition c = TextMatchClause("F", m.text);
        EXPECT_EQ(c.sql, m.sql) << m.text;
        EXPECT_EQ(c.param.toText(), m.param) << m.text;
    }

    std::string type = "  text/html ; charset=utf-8  ";
    EXPECT_EQ(MediaTypeOnly(type), "text/html ");
    EXPECT_EQ(type, "text/html ; charset=utf-8");

    std::string base, name;
    SplitFragment("http://h.test/a.htm#x", base, name);
    EXPECT_EQ(base, "http://h.test/a.htm");
    EXPECT_EQ(name, "#x");
    SplitFragment("ftp://h.test/a#x", base, name);
    EXPECT_EQ(base, "ftp://h.test/a#x");
    EXPECT_EQ(name, "");

    EXPECT_EQ(MaskURLCredentials("http://me:pw@h.test/a@b"), "http://me:***@h.test/a@b");
    EXPECT_EQ(MaskURLCredentials("http://h.test/"), "http://h.test/");
    EXPECT_EQ(MaskURLCredentials("http://me@h.test/"), "http://me@h.test/");
}

// The program killed between two writes of a run: what was written stays, the rest is simply not
// there, and the test continues on the same file.
TEST_F(UrlStoreTest, ContinuesAfterBeingKilledBetweenTwoWrites)
{
    const std::string page = "http://h.test/";
    SiteEntry first = link(page, "http://h.test/first");
    ASSERT_TRUE(NewSiteEntry(first));
    ASSERT_TRUE(CloseDataBase());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordingPrompter quiet;
        if (!OpenAllTables())
            _exit(2);
        SiteEntry second = link(page, "http://h.test/second");
        if (!NewSiteEntry(second))
            _exit(3);
        std::string third = "http://h.test/third";
        long n = -1;
        if (!UpdateLongURLTable(third, n))
            _exit(4);
        _exit(0); // killed here: no close, the next write never happens
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    ASSERT_TRUE(OpenAllTables());
    EXPECT_EQ(count("select count(*) from SiteTable"), 2);
    EXPECT_EQ(count("select count(*) from LongURL"), 4);
    // The continued run finds what was stored and adds after it without doubles.
    SiteEntry secondAgain = link(page, "http://h.test/second");
    ASSERT_TRUE(NewSiteEntry(secondAgain));
    SiteEntry fourth = link(page, "http://h.test/fourth");
    ASSERT_TRUE(NewSiteEntry(fourth));
    EXPECT_EQ(count("select count(*) from SiteTable"), 3);
    EXPECT_EQ(count("select count(*) from LongURL"), 5);
    EXPECT_EQ(numberOf("http://h.test/third"), 4);
    EXPECT_TRUE(prompter.boxes.empty());
}

} // namespace
} // namespace linktest::testing
