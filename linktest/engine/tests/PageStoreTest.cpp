// The page parser with its database writes: small pages written into a real parse file as a GET answer,
// read back to the body by the response reader, parsed into a real test database; the SiteTable,
// MiscErrors and UniqueURL rows each page must yield.
#include "linktest/engine/PageStore.h"
#include "linktest/engine/ResponseReader.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/tests/TestDbFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace linktest::testing {
namespace {

using Strings = std::vector<std::string>;

const std::string kPageURL = "http://home.test/dir/page.htm";

class PageStoreTest : public TestDbFixture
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
        parseFile.setPath(path("parse.tmp"));
        page.URL = kPageURL;
        page.Service = "http://";
        page.Host = "home.test";
        page.Path = "/dir/";
        page.File = "page.htm";
        page.DocumentType = "text/html";
        ASSERT_TRUE(InsertIntoUniqueURL(page));
        page.ResultCode = "200";
        page.ResultType = 2;
        page.ResultMessage = "OK";
        ASSERT_TRUE(UpdateUniqueURL(page)); // the page's evaluated answer, as the engine holds it
    }

    void TearDown() override
    {
        parseFile.close();
        TestDbFixture::TearDown();
    }

    // The page as a GET answer in the parse file, read to the body, then parsed into the database.
    bool parse(const std::string& body, bool links = true)
    {
        EXPECT_TRUE(parseFile.startWriting());
        EXPECT_TRUE(parseFile.append("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + body));
        parseFile.close();
        ResponseHeader header;
        EXPECT_TRUE(ReadResponseHeader(parseFile, "GET", false, nullptr, header));
        EXPECT_EQ(header.code, "200");
        SiteEntry entry;
        const bool ok = ParsePageIntoTest(links, entry, page, parseFile);
        parseFile.close();
        return ok;
    }

    std::string text(long number)
    {
        std::string url;
        EXPECT_TRUE(UpdateLongURLTable(url, number));
        return url;
    }

    // "type|reference|full URL|title|count|DoTest" per SiteTable row, in row order.
    Strings links()
    {
        Strings out;
        dao::Recordset rs = database().openRecordset("select * from SiteTable order by [RecNumber]",
                                                     dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            EXPECT_EQ(text(rs.field("PageURLLink").toLong()), kPageURL);
            out.push_back(rs.field("ReferenceType").toText() + "|" + rs.field("ReferenceURL").toText() + "|" +
                          text(rs.field("FullRefURLLink").toLong()) + "|" + rs.field("PageTitle").toText() +
                          "|" + std::to_string(rs.field("RefCount").toLong()) + "|" +
                          (rs.field("DoTest").toBool() ? "queued" : "not queued"));
        }
        return out;
    }

    // "code|class|type|reference|message|title" per MiscErrors row, sorted.
    Strings problems()
    {
        Strings out;
        dao::Recordset rs =
            database().openRecordset("select * from MiscErrors", dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            EXPECT_EQ(text(rs.field("PageURLLink").toLong()), kPageURL);
            out.push_back(rs.field("ResultCode").toText() + "|" +
                          std::to_string(rs.field("ResultType").toLong()) + "|" +
                          rs.field("ReferenceType").toText() + "|" + rs.field("ReferenceURL").toText() + "|" +
                          rs.field("ResultMessage").toText() + "|" + rs.field("PageTitle").toText());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // "URL|name|code|class" per UniqueURL row with a name anchor, sorted.
    Strings anchors()
    {
        Strings out;
        dao::Recordset rs = database().openRecordset("select * from UniqueURL where [ParsedName] <> ''",
                                                     dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            out.push_back(text(rs.field("URLLink").toLong()) + "|" + rs.field("ParsedName").toText() + "|" +
                          rs.field("ResultCode").toText() + "|" +
                          std::to_string(rs.field("ResultType").toLong()));
        std::sort(out.begin(), out.end());
        return out;
    }

    static Strings sorted(Strings s)
    {
        std::sort(s.begin(), s.end());
        return s;
    }

    UniqueURLRecord page;
    ParseFile parseFile;
};

// A well-formed page around `body`, so that structure warnings stay out of the way.
std::string wrap(const std::string& body, const std::string& head = {})
{
    return "<html><head><title>T</title>" + head + "</head><body>" + body + "</body></html>";
}

TEST_F(PageStoreTest, LinksLandInTheQueueWithTheirTypesTextsAndFullURLs)
{
    struct Case
    {
        std::string body;
        Strings rows;
    };
    const Case cases[] = {
        {wrap("<a href=\"a.htm\">x</a>"), {"<A HREF|a.htm|http://home.test/dir/a.htm|T|1|queued"}},
        {wrap("<A HREF='/top/b.htm#part'>x</A>"),
         {"<A HREF|/top/b.htm#part|http://home.test/top/b.htm#part|T|1|queued"}},
        {wrap("<img src=\"i.gif\" lowsrc=\"l.gif\" usemap=\"#m\">"),
         {"<IMG SRC|i.gif|http://home.test/dir/i.gif|T|1|queued",
          "<IMG LOWSRC|l.gif|http://home.test/dir/l.gif|T|1|queued",
          "<IMG USEMAP|#m|http://home.test/dir/page.htm#m|T|1|queued"}},
        {wrap("<area href=\"../up.htm\">"), {"<AREA HREF|../up.htm|http://home.test/up.htm|T|1|queued"}},
        {wrap("", "<link href=\"s.css\">"), {"<LINK HREF|s.css|http://home.test/dir/s.css|T|1|queued"}},
        {wrap("<iframe src=\"//other.test/f.htm\"></iframe>"),
         {"<IFRAME SRC|//other.test/f.htm|http://other.test/f.htm|T|1|queued"}},
        {wrap("<embed src=\"m.swf\">"), {"<EMBED SRC|m.swf|http://home.test/dir/m.swf|T|1|queued"}},
        {wrap("<object codebase=\"c/x.cab#v=1\"></object>"),
         {"<OBJECT CODEBASE|c/x.cab|http://home.test/dir/c/x.cab|T|1|queued"}},
        {wrap("", "<meta http-equiv=\"Refresh\" content=\"5; URL = next.htm\">"),
         {"<META HTTP_EQUIV=\"Refresh\"|next.htm|http://home.test/dir/next.htm|T|1|queued"}},
        // The same link twice on the page is one row counted twice.
        {wrap("<a href=\"a.htm\">1</a><a href=\"a.htm\">2</a>"),
         {"<A HREF|a.htm|http://home.test/dir/a.htm|T|2|queued"}},
        // A link written with a backslash is stored with "/" in its place, text and URL alike.
        {wrap("<a href=\"sub\\c.htm\">x</a>"),
         {"<A HREF|sub/c.htm|http://home.test/dir/sub/c.htm|T|1|queued"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        database().execute("delete from SiteTable");
        database().execute("delete from MiscErrors");
        ASSERT_TRUE(parse(c.body));
        EXPECT_EQ(links(), c.rows);
        if (c.body.find('\\') == std::string::npos) {
            EXPECT_EQ(problems(), Strings{});
        }
    }
}

TEST_F(PageStoreTest, ABaseTagMovesLaterLinksButNotTheImageMap)
{
    ASSERT_TRUE(parse(wrap("<a href=\"a.htm\">1</a><img src=\"i.gif\" usemap=\"#m\">",
                           "<base href=\"http://other.test/base/\">")));
    EXPECT_EQ(links(), (Strings{"<BASE HREF|http://other.test/base/|http://other.test/base/|T|1|queued",
                                "<A HREF|a.htm|http://other.test/base/a.htm|T|1|queued",
                                "<IMG SRC|i.gif|http://other.test/base/i.gif|T|1|queued",
                                "<IMG USEMAP|#m|http://home.test/dir/page.htm#m|T|1|queued"}));
    EXPECT_EQ(problems(), Strings{});
}

TEST_F(PageStoreTest, PageProblemsAreStoredWithTheirCodesAndClasses)
{
    struct Case
    {
        std::string body;
        Strings problems;
        Strings links;
    };
    const Case cases[] = {
        {wrap("<a href=#>x</a>"),
         {" 3008|6|<A HREF|<a href=#>|href is missing opening and closing quote|T",
          " 3009|6|<A HREF|<a href=#>|HREF contains only a '#' without a 'name' reference|T"},
         {}},
        {wrap("<a href=\"x.htm#\">x</a>"),
         {" 3014|4|<A HREF|<a href=\"x.htm#\">|HREF content ends '#' but does not include the 'name' "
          "reference|T"},
         {}},
        {wrap("<a target=\"_top\">x</a>"),
         {" 3011|6|<A|<a target=\"_top\">|Anchor does not contain an 'href' or a 'name'|T"},
         {}},
        {wrap("<a href=x.htm>x</a>"),
         {" 3008|6|<A HREF|<a href=x.htm>|href is missing opening and closing quote|T"},
         {"<A HREF|x.htm|http://home.test/dir/x.htm|T|1|queued"}},
        {wrap("<a href=\"\">x</a>"), {" 3009|4|<A HREF|<a href=\"\">|href does not contain anything|T"}, {}},
        {wrap("<a href=\"sub\\c.htm\">x</a>"),
         {" 3015|6|<A HREF|<a href=\"sub\\c.htm\">|href contains a '\\' - should be '/'|T"},
         {"<A HREF|sub/c.htm|http://home.test/dir/sub/c.htm|T|1|queued"}},
        {wrap("<a name=\"a\\b\">x</a>"),
         {" 3015|4|<A NAME|<a name=\"a\\b\">|name contains a '\\' - should be '/'|T"},
         {}},
        {wrap("", "<base href=\"/relative/\">"),
         {" 3012|4|<BASE HREF|<base href=\"/relative/\">|Complete URL required, including 'http://'|T"},
         {}},
        {wrap("<>"), {" 3004|6|||Bad tag encountered - check '<>'|T"}, {}},
        {"<html><head><title>T</title></head><body></body></html><p>",
         {" 3004|6|||Data appears after the </html> tag - data ignored!!|T"},
         {}},
        // Problems before the title carry the stand-in title; a title with a line break is folded.
        {"<html><head><base href=\"\"><title>Two\nlines</title></head><body><a href=\"\">y</a></body></html>",
         {" 3009|4|<BASE HREF|<base href=\"\">|href does not contain anything|***No Title Yet***",
          " 3009|4|<A HREF|<a href=\"\">|href does not contain anything|Two lines"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        database().execute("delete from SiteTable");
        database().execute("delete from MiscErrors");
        ASSERT_TRUE(parse(c.body));
        EXPECT_EQ(problems(), sorted(c.problems));
        EXPECT_EQ(links(), c.links);
    }
}

TEST_F(PageStoreTest, ProblemsCountInTheRunCounters)
{
    runCounters() = RunCounters{};
    ASSERT_TRUE(parse(
        wrap("<a href=\"\">x</a><a href=\"y.htm#\">y</a><a target=\"t\">z</a><a href=\"q.htm\">q</a>")));
    EXPECT_EQ(runCounters().BrokenCount, 2u);
    EXPECT_EQ(runCounters().WarnCount, 1u);
    EXPECT_EQ(runCounters().CheckedCount, 2u);
    EXPECT_EQ(runCounters().LeftCount, 1u); // the one link queued
}

TEST_F(PageStoreTest, ALinkTooLongToStoreIsAWarningWithoutARow)
{
    // "http://home.test/dir/" is 21 characters: the file names make full URLs of 1,275 and 1,276.
    const std::string fits(1275 - 21, 'f');
    const std::string over(1276 - 21, 'g');
    ASSERT_TRUE(parse(wrap("<a href=\"" + fits + "\">1</a><a href=\"" + over + "\">2</a>")));
    const Strings rows = links();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("http://home.test/dir/" + fits + "|"), std::string::npos);
    const Strings found = problems();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].substr(0, 16), " 3013|6|<A HREF|");
    EXPECT_NE(
        found[0].find("|Reference URL is too long (more than 1275 characters) to store for checking.|T"),
        std::string::npos);
}

TEST_F(PageStoreTest, SelectionListOptionsFollowTheSettings)
{
    const std::string body = wrap("<select name=\"veltroNav\"><option value=\"http://x.test/\">x"
                                  "<option value=\"rel.htm\">r<option value=\"\">e</select>"
                                  "<select name=\"other\"><option value=\"http://y.test/\">y"
                                  "<option value=\"no.htm\">n</select>");
    testSettings().SelectAbsolute = true;
    ASSERT_TRUE(parse(body));
    EXPECT_EQ(links(), (Strings{"<OPTION VALUE|http://x.test/|http://x.test/|T|1|queued",
                                "<OPTION VALUE|http://y.test/|http://y.test/|T|1|queued"}));
    EXPECT_EQ(problems(),
              Strings{" 3009|4|<OPTION VALUE|<option value=\"\">|value does not contain anything|T"});

    database().execute("delete from SiteTable");
    database().execute("delete from MiscErrors");
    testSettings().SelectAbsolute = false;
    testSettings().SelectRelative = true;
    testSettings().EmptyValues = true;
    ASSERT_TRUE(parse(body));
    EXPECT_EQ(links(), (Strings{"<OPTION VALUE|http://x.test/|http://x.test/|T|1|queued",
                                "<OPTION VALUE|rel.htm|http://home.test/dir/rel.htm|T|1|queued"}));
    EXPECT_EQ(problems(), Strings{});
}

TEST_F(PageStoreTest, NameAnchorsBecomeRowsWithThePagesResult)
{
    // A link named "#second" before the page was read: its row waits as not yet tested.
    UniqueURLRecord waiting = page;
    waiting.URL = kPageURL + "#second";
    waiting.Name = "second";
    waiting.ResultCode.clear();
    waiting.ResultType = 1;
    waiting.ResultMessage.clear();
    ASSERT_TRUE(InsertIntoUniqueURL(waiting));

    ASSERT_TRUE(parse(wrap("<a name=\"first\">1</a><a name='second'>2</a><map name=\"m\"></map>"
                           "<a name=\"first\">again</a>")));
    EXPECT_EQ(anchors(), (Strings{kPageURL + "#first|first|  200|2", kPageURL + "#m|m|  200|2",
                                  kPageURL + "#second|second|  200|2"}));
    EXPECT_EQ(links(), Strings{});
    EXPECT_EQ(problems(), Strings{});
}

TEST_F(PageStoreTest, CollectingAnchorsOnlyStoresNothingElse)
{
    ASSERT_TRUE(parse("<a href=\"\">x</a><a name=top>t</a><a name=\"c\" href=\"\"><img src=i.gif><>"
                      "<map name=\"m\">",
                      false));
    EXPECT_EQ(anchors(),
              (Strings{kPageURL + "#c|c|  200|2", kPageURL + "#m|m|  200|2", kPageURL + "#top|top|  200|2"}));
    EXPECT_EQ(links(), Strings{});
    EXPECT_EQ(problems(), Strings{});
    EXPECT_EQ(runCounters().WarnCount, 0u);
}

TEST_F(PageStoreTest, PageTextReachesTheDatabaseOnlyAsValues)
{
    const std::string hostile = "x.htm?a='; drop table SiteTable; --";
    ASSERT_TRUE(
        parse(wrap("<a href=\"" + hostile + "\">x</a><a name=\"n'); delete from UniqueURL; --\">y</a>")));
    const Strings rows = links();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, rows[0].find('|', 8)), "<A HREF|" + hostile);
    EXPECT_EQ(anchors().size(), 1u);
}

// Closes the page-problem table's run recordset before the n-th tag, so that the next problem's write fails.
struct FailingProgress : PageProgress
{
    int tagsLeft;
    std::uint32_t queuedBefore = 0;
    explicit FailingProgress(int tags) : tagsLeft(tags) {}
    void yieldToWindowSystem() override
    {
        if (--tagsLeft == 0) {
            queuedBefore = runCounters().LeftCount;
            runTables().MiscErrors.close();
        }
    }
};

TEST_F(PageStoreTest, APageWhoseParseFailsLeavesNoneOfItsRows)
{
    const RunCounters before = runCounters();
    const std::string body = wrap("<a href=\"a.htm\">1</a><a name=\"n\">2</a><a href=\"\">3</a>");
    EXPECT_TRUE(parseFile.startWriting());
    EXPECT_TRUE(parseFile.append("HTTP/1.0 200 OK\r\n\r\n" + body));
    parseFile.close();
    ResponseHeader header;
    ASSERT_TRUE(ReadResponseHeader(parseFile, "GET", false, nullptr, header));
    FailingProgress progress(12); // the turn before the empty href, the last tag with a write
    SiteEntry entry;
    EXPECT_FALSE(ParsePageIntoTest(true, entry, page, parseFile, &progress));
    EXPECT_EQ(progress.queuedBefore, before.LeftCount + 1); // the first link was stored by then
    EXPECT_EQ(prompter.boxes.size(), 1u);
    EXPECT_FALSE(database().isOpen());
    EXPECT_EQ(workspace().transactionLevel(), 0);
    EXPECT_EQ(runCounters().LeftCount, before.LeftCount);
    EXPECT_EQ(runCounters().UniqueCount, before.UniqueCount);

    ASSERT_TRUE(OpenAllTables());
    EXPECT_EQ(links(), Strings{});
    EXPECT_EQ(anchors(), Strings{});
    EXPECT_EQ(problems(), Strings{});
}

TEST_F(PageStoreTest, AFailedDatabaseWriteStopsTheParse)
{
    ASSERT_TRUE(CloseDataBase()); // every record routine now fails with its box
    program().databaseOpen = false;
    prompter.boxes.clear();
    EXPECT_FALSE(parse(wrap("<a href=\"a.htm\">1</a><a href=\"b.htm\">2</a>")));
    EXPECT_EQ(prompter.boxes.size(), 1u); // one report, then the parse stopped
}

} // namespace
} // namespace linktest::testing
