#include "linktest/engine/PageParser.h"
#include "linktest/testdb/RunCounters.h"

#include <gtest/gtest.h>

#include <random>

using namespace linktest;

namespace {

struct RecordingSink : PageSink
{
    std::vector<std::string> links;    // "type|reference|full"
    std::vector<std::string> problems; // "code|type|reference type|message"
    std::vector<std::string> anchors;  // URL
    std::vector<FoundLink> rawLinks;
    std::vector<PageProblem> rawProblems;
    int failOnCall = -1; // the n-th call (from 0) fails
    int calls = 0;

    bool next() { return calls++ != failOnCall; }
    bool addLink(const FoundLink& l) override
    {
        if (!next())
            return false;
        rawLinks.push_back(l);
        links.push_back(l.ReferenceType + "|" + l.ReferenceURL + "|" + l.FullRefURL);
        return true;
    }
    bool addPageProblem(const PageProblem& p) override
    {
        if (!next())
            return false;
        rawProblems.push_back(p);
        problems.push_back(p.ResultCode + "|" + std::to_string(p.ResultType) + "|" + p.ReferenceType + "|" +
                           p.ResultMessage);
        return true;
    }
    bool addNameAnchor(const NameAnchor& a) override
    {
        if (!next())
            return false;
        EXPECT_EQ(a.URL, a.PageURL + "#" + a.Name);
        anchors.push_back(a.URL);
        return true;
    }
};

const PageRecord kPage{"http://www.example.test/dir/page.htm",
                       {"http://", "www.example.test", "", "", "/dir/", "page.htm"}};
const std::string kSite = "http://www.example.test/dir/";

// A well-formed page around `body`, so that structure warnings stay out of the way.
std::string page(const std::string& body, const std::string& head = {})
{
    return "<html><head><title>T</title>" + head + "</head><body>" + body + "</body></html>";
}

RecordingSink parse(const std::string& html, PageParserSettings settings = {},
                    std::size_t capacity = PageWindow::kCapacity, bool* ok = nullptr)
{
    RecordingSink sink;
    MemoryPageWindow window(html, capacity);
    PageParser parser(window, sink, settings);
    const bool result = parser.ParseDocument(kPage);
    if (ok)
        *ok = result;
    else
        EXPECT_TRUE(result);
    return sink;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(PageParser, LinksAndProblemsByTag)
{
    struct Case
    {
        std::string html;
        Strings links;
        Strings problems;
        Strings anchors;
    };
    const std::string ref1248(1248, 'x');
    const std::string ref1247(1247, 'x');
    const std::vector<Case> cases = {
        {page("<a href=\"b.htm\">"), {"<A HREF|b.htm|" + kSite + "b.htm"}, {}, {}},
        {page("<A HREF='b.htm' hreflang=en>"), {"<A HREF|b.htm|" + kSite + "b.htm"}, {}, {}},
        {page("<a href=\"#\">"),
         {},
         {"3009|6|<A HREF|HREF contains only a '#' without a 'name' reference"},
         {}},
        {page("<a href=\"x.htm#\">"),
         {},
         {"3014|4|<A HREF|HREF content ends '#' but does not include the 'name' reference"},
         {}},
        {page("<a name=\"top\">"), {}, {}, {kPage.URL + "#top"}},
        {page("<a target=\"_top\">"), {}, {"3011|6|<A|Anchor does not contain an 'href' or a 'name'"}, {}},
        {page("<a href=b.htm>"),
         {"<A HREF|b.htm|" + kSite + "b.htm"},
         {"3008|6|<A HREF|href is missing opening and closing quote"},
         {}},
        {page("<a href=\"a\\b.htm\">"),
         {"<A HREF|a/b.htm|" + kSite + "a/b.htm"},
         {"3015|6|<A HREF|href contains a '\\' - should be '/'"},
         {}},
        {page("<a name=\"a\\b\">"),
         {},
         {"3015|4|<A NAME|name contains a '\\' - should be '/'"},
         {kPage.URL + "#a\\b"}},
        {page("<a name=top>"),
         {},
         {"3008|6|<A NAME|name is missing opening and closing quote"},
         {kPage.URL + "#top"}},
        {page("<a href=\"\">"), {}, {"3009|4|<A HREF|href does not contain anything"}, {}},
        {page("<a href=\"x.htm>"), {}, {"3007|4|<A HREF|href is missing the closing quote"}, {}},
        {page("<a href>"), {}, {"3005|4|<A HREF|href is missing the '=' sign"}, {}},
        {page("<a href=x.htm\">"), {}, {"3006|4|<A HREF|href is missing the opening quote"}, {}},
        // Every link-bearing tag.
        {"<html><head><title>T</title><link href=\"s.css\"></head><body background=\"bg.gif\">"
         "<img src=\"p.gif\" lowsrc=\"l.gif\" usemap=\"#m\"><map name=\"m\"><area href=\"ar.htm\"></map>"
         "<iframe src=\"if.htm\"></iframe><embed src=\"e.swf\"><object codebase=\"http://c.test/cls#v=1\">"
         "<object codebase=\"#v\"></body></html>",
         {"<LINK HREF|s.css|" + kSite + "s.css", "<BODY BACKGROUND|bg.gif|" + kSite + "bg.gif",
          "<IMG SRC|p.gif|" + kSite + "p.gif", "<IMG LOWSRC|l.gif|" + kSite + "l.gif",
          "<IMG USEMAP|#m|" + kSite + "page.htm#m", "<AREA HREF|ar.htm|" + kSite + "ar.htm",
          "<IFRAME SRC|if.htm|" + kSite + "if.htm", "<EMBED SRC|e.swf|" + kSite + "e.swf",
          "<OBJECT CODEBASE|http://c.test/cls|http://c.test/cls", "<OBJECT CODEBASE||" + kSite},
         {},
         {kPage.URL + "#m"}},
        {"<html><head><title>T</title></head><frameset><frame src=\"f1.htm\"></frameset></html>",
         {"<FRAME SRC|f1.htm|" + kSite + "f1.htm"},
         {},
         {}},
        // Base tags.
        {page("<a href=\"x.htm\">", "<base href=\"other/\">"),
         {"<A HREF|x.htm|" + kSite + "x.htm"},
         {"3012|4|<BASE HREF|Complete URL required, including 'http://'"},
         {}},
        {page("<a href=\"x.htm\">", "<base href=\"http://bad_host/\">"),
         {"<A HREF|x.htm|" + kSite + "x.htm"},
         {"3012|4|<BASE HREF|Bad URL: Host name contains an invalid character (or is missing trailing "
          "slash)"},
         {}},
        {page("<a href=\"x.htm\"><img src=\"p.gif\" usemap=\"#m\"><a href=\"/top.htm\">",
              "<base href=\"HTTP://Other.test:81/base/index.htm\">"),
         {"<BASE HREF|HTTP://Other.test:81/base/index.htm|HTTP://Other.test:81/base/index.htm",
          "<A HREF|x.htm|http://Other.test:81/base/x.htm", "<IMG SRC|p.gif|http://Other.test:81/base/p.gif",
          "<IMG USEMAP|#m|" + kSite + "page.htm#m", "<A HREF|/top.htm|http://Other.test:81/top.htm"},
         {},
         {}},
        // Refresh.
        {page("", "<meta http-equiv=\"Refresh\" content=\"5; URL = next.htm\">"),
         {"<META HTTP_EQUIV=\"Refresh\"|next.htm|" + kSite + "next.htm"},
         {},
         {}},
        {page("", "<meta http-equiv=\"refresh\" content=\"0; url='q.htm'\">"),
         {"<META HTTP_EQUIV=\"Refresh\"|q.htm|" + kSite + "q.htm"},
         {},
         {}},
        {page("<a href=\"after.htm\">",
              "<meta http-equiv=\"refresh\" content=\"5\"><meta http-equiv=\"refresh\" "
              "content=\"5; url\"><meta http-equiv=\"expires\" content=\"url=x\">"),
         {"<A HREF|after.htm|" + kSite + "after.htm"},
         {},
         {}},
        // Bytes that are not UTF-8 are percent-encoded in the URL; the reference text reads as text.
        {page("<a href=\"caf\xe9.htm\">"), {"<A HREF|caf\xc3\xa9.htm|" + kSite + "caf%E9.htm"}, {}, {}},
        {page("<a href=\"caf\xc3\xa9.htm\">"),
         {"<A HREF|caf\xc3\xa9.htm|" + kSite + "caf\xc3\xa9.htm"},
         {},
         {}},
        // Protocol-relative references take the page's scheme.
        {page("<img src=\"//cdn.test/p.gif\">"), {"<IMG SRC|//cdn.test/p.gif|http://cdn.test/p.gif"}, {}, {}},
        // A "<" that begins no tag is text and hides nothing.
        {page("<p>1 < 2 and 3 <4 <a href=\"x.htm\"> <= <"), {"<A HREF|x.htm|" + kSite + "x.htm"}, {}, {}},
        // Long URLs.
        {page("<a href=\"" + ref1248 + "\">"),
         {},
         {"3013|6|<A HREF|Reference URL is too long (more than 1275 characters) to store for checking."},
         {}},
        {page("<a href=\"" + ref1247 + "\">"), {"<A HREF|" + ref1247 + "|" + kSite + ref1247}, {}, {}},
        {page("<a href=\"#" + std::string(255, 'n') + "\">"),
         {},
         {"3013|6|<A HREF|Reference URL name part is too long (more than 255 characters) to store for "
          "checking."},
         {}},
        {page("<a href=\"#" + std::string(254, 'n') + "\">"),
         {"<A HREF|#" + std::string(254, 'n') + "|" + kPage.URL + "#" + std::string(254, 'n')},
         {},
         {}},
        {page("<a name=\"" + std::string(255, 'n') + "\"><a name=\"" + std::string(254, 'm') + "\">"),
         {},
         {},
         {kPage.URL + "#" + std::string(254, 'm')}},
        // Tags that cannot be read.
        {page("<a href=\"x.htm\"").substr(0, 52),
         {},
         {"3002|6|???|End of document without finding end of tag",
          "3004|6||Document is missing </html>, </body> tags!"},
         {}},
        {page("<a href=\"" + std::string(1300, 'x') + "\"><a href=\"y.htm\">"),
         {"<A HREF|y.htm|" + kSite + "y.htm"},
         {"3002|6|???|Over 1275 characters scanned without finding end of tag"},
         {}},
        {page("<a hr\x01"
              "ef=\"x\"><a href=\"y.htm\">"),
         {"<A HREF|y.htm|" + kSite + "y.htm"},
         {"3003|6|???|Non-printable garbage characters found in document"},
         {}},
        // Comments, scripts and bad tags.
        {page("<!-- <a href=\"hidden.htm\"> --><!--x--><!-- a > b --><a href=\"v.htm\">"),
         {"<A HREF|v.htm|" + kSite + "v.htm"},
         {},
         {}},
        {page("<script>document.write('<a href=\"s.htm\">')</SCRIPT><a href=\"v.htm\">"),
         {"<A HREF|v.htm|" + kSite + "v.htm"},
         {},
         {}},
        {page("<>"), {}, {"3004|6||Bad tag encountered - check '<>'"}, {}},
        {"<html><head><title>T</title></head><body></body></html> a < b", {}, {}, {}},
        {"<html><head><title>T</title></head><body></body></html><p><a href=\"x.htm\">",
         {},
         {"3004|6||Data appears after the </html> tag - data ignored!!"},
         {}},
        {"<html><head><title>T</title></head><body><!-- never closed <a href=\"x.htm\">",
         {},
         {"3004|6||Document has incomplete comment sequence - missing the --> tag!",
          "3004|6||Document is missing </html>, </body> tags!"},
         {}},
        {"<html><head><title>T</title></head><body><script>var x;",
         {},
         {"3004|6||A <script> tag was found, but the corresponding </script> tag is missing!",
          "3004|6||Document is missing </html>, </body> tags!"},
         {}},
        {page("<!-- a \x02 b --><a href=\"v.htm\">"),
         {"<A HREF|v.htm|" + kSite + "v.htm"},
         {"3004|6||Garbage characters found in a comment (<!--) sequence"},
         {}},
        {"", {}, {"3004|6||Document is missing <html>, </html>, <head>, </head>, <body>, </body> tags!"}, {}},
        {"<html><head><title>Unclosed",
         {},
         {"3004|6||Document has <title> tag but is missing the </title> tag!",
          "3004|6||Document is missing </html>, </head>, <body>, </body> tags!"},
         {}},
    };
    for (const Case& c : cases) {
        const RecordingSink sink = parse(c.html);
        EXPECT_EQ(sink.links, c.links) << c.html.substr(0, 120);
        EXPECT_EQ(sink.problems, c.problems) << c.html.substr(0, 120);
        EXPECT_EQ(sink.anchors, c.anchors) << c.html.substr(0, 120);
        // The window's size never changes what a page yields.
        const RecordingSink small = parse(c.html, {}, MemoryPageWindow::kMinCapacity);
        EXPECT_EQ(small.links, sink.links) << c.html.substr(0, 120);
        EXPECT_EQ(small.problems, sink.problems) << c.html.substr(0, 120);
        EXPECT_EQ(small.anchors, sink.anchors) << c.html.substr(0, 120);
    }
}

TEST(PageParser, ProblemsCarryTheTitleReadSoFar)
{
    const RecordingSink sink =
        parse("<html><head><a href=\"\"><title>First\r\n  Line</title><a href=\"\"><title>Caf\xe9</title>"
              "</head><body><a href=\"x.htm\"></body></html>");
    std::vector<std::string> titles;
    for (const PageProblem& p : sink.rawProblems)
        if (p.ResultCode == "3009")
            titles.push_back(p.PageTitle);
    EXPECT_EQ(titles, (Strings{"***No Title Yet***", "First   Line"}));
    ASSERT_EQ(sink.rawLinks.size(), 1u);
    EXPECT_EQ(sink.rawLinks[0].PageTitle, "Caf\xc3\xa9");
    EXPECT_EQ(sink.rawLinks[0].PageURL, kPage.URL);
}

TEST(PageParser, SelectionLists)
{
    const std::string html = page("<select name=\"veltroNav\"><option value=\"a.htm\">A"
                                  "<option value=\"http://abs.test/\">B<!-- <option value=\"c.htm\"> -->"
                                  "<option value=\"\">E<option value=d.htm>D</select>");
    struct Case
    {
        PageParserSettings settings;
        Strings links;
        Strings problems;
    };
    const std::string broken = "3009|4|<OPTION VALUE|value does not contain anything";
    const std::string unquoted = "3008|6|<OPTION VALUE|value is missing opening and closing quote";
    const std::vector<Case> cases = {
        {{}, {}, {}},
        {{false, true, false, false},
         {"<OPTION VALUE|http://abs.test/|http://abs.test/"},
         {broken, unquoted}},
        {{false, false, true, false},
         {"<OPTION VALUE|a.htm|" + kSite + "a.htm", "<OPTION VALUE|http://abs.test/|http://abs.test/",
          "<OPTION VALUE|d.htm|" + kSite + "d.htm"},
         {broken, unquoted}},
        {{false, false, true, true},
         {"<OPTION VALUE|a.htm|" + kSite + "a.htm", "<OPTION VALUE|http://abs.test/|http://abs.test/",
          "<OPTION VALUE|d.htm|" + kSite + "d.htm"},
         {unquoted}},
    };
    for (const Case& c : cases) {
        const RecordingSink sink = parse(html, c.settings);
        EXPECT_EQ(sink.links, c.links);
        EXPECT_EQ(sink.problems, c.problems);
    }

    PageParserSettings relative{false, false, true, false};
    RecordingSink sink = parse(page("<select name=other><option value=\"a.htm\"></select>"), relative);
    EXPECT_TRUE(sink.links.empty());
    EXPECT_EQ(sink.problems, (Strings{"3008|6|<SELECT NAME|name is missing opening and closing quote"}));

    sink = parse(page("<select><option value=\"http://a.test/\"><!-- open <option value=\"http://b.test/\">"
                      "</select>"),
                 {false, true, false, false});
    EXPECT_EQ(sink.links, (Strings{"<OPTION VALUE|http://a.test/|http://a.test/"}));
    EXPECT_EQ(sink.problems,
              (Strings{"3004|6||Incomplete comment within a <SELECT - starts with '<!-- open <opti' "
                       "but is missing the --> tag!"}));

    sink = parse("<html><head><title>T</title></head><body><select><option value=\"http://a.test/\">",
                 {false, true, false, false});
    EXPECT_TRUE(sink.links.empty());
    EXPECT_EQ(sink.problems,
              (Strings{"3004|6||A <select tag was found, but the corresponding </select> tag is missing!",
                       "3004|6||Document is missing </html>, </body> tags!"}));

    // A select body far longer than the window is examined whole.
    std::string many = "<select>";
    for (int i = 0; i < 3000; ++i)
        many += "<option value=\"http://h.test/" + std::to_string(i) + "\">";
    sink = parse(page(many + "</select>"), {false, true, false, false});
    EXPECT_EQ(sink.links.size(), 3000u);
}

TEST(PageParser, CountersFollowTheProblems)
{
    runCounters() = {};
    parse(page("<a href=\"\"><a href=b.htm><>"));
    EXPECT_EQ(runCounters().BrokenCount, 1u);
    EXPECT_EQ(runCounters().CheckedCount, 1u);
    EXPECT_EQ(runCounters().WarnCount, 2u);
    runCounters() = {};
}

TEST(PageParser, AFailedStoreStopsTheParse)
{
    for (int failing = 0; failing < 4; ++failing) {
        RecordingSink sink;
        sink.failOnCall = failing;
        const std::string html = page("<a href=\"a.htm\"><a href=\"\"><a name=\"n\"><a href=\"b.htm\">");
        MemoryPageWindow window(html);
        PageParser parser(window, sink, {});
        EXPECT_FALSE(parser.ParseDocument(kPage)) << failing;
        EXPECT_EQ(sink.calls, failing + 1) << failing;
    }
}

TEST(PageParser, CollectNameAnchorsOnly)
{
    RecordingSink sink;
    const std::string html = "<a name=\"a1\"><!-- <a name=a2> swallowed by the comment's tag text --><map "
                             "name=' m1'><a name=\"\"><a name=\"x\\y\">"
                             "<a href=\"q.htm\"><title>T</title><a name=\"tail\"";
    for (std::size_t capacity : {MemoryPageWindow::kMinCapacity, PageWindow::kCapacity}) {
        RecordingSink s;
        MemoryPageWindow window(html, capacity);
        PageParser parser(window, s, {});
        EXPECT_TRUE(parser.CollectNameAnchors(kPage));
        EXPECT_EQ(s.anchors, (Strings{kPage.URL + "#a1", kPage.URL + "#m1", kPage.URL + "#tail"}));
        EXPECT_TRUE(s.links.empty());
        EXPECT_TRUE(s.problems.empty());
    }
}

TEST(PageParser, HostileInputEndsCleanly)
{
    std::mt19937 random(12345);
    std::vector<std::string> inputs = {
        std::string(400'000, '<'),
        [] {
            std::string s;
            for (int i = 0; i < 30000; ++i)
                s += "<a href=\"";
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 20000; ++i)
                s += "<!-- <select> <title> <script>";
            return s;
        }(),
        "<select>" + std::string(1'000'000, 'x'),
        "<select><option value=" + std::string(1'000'000, '&') + ">",
        std::string("\0\0\0<a\0>", 8),
        "<title>" + std::string(100000, '\n'),
        "<meta http-equiv=refresh content=\"url=" + std::string(1200, '=') + "\">",
    };
    for (int n = 0; n < 20; ++n) {
        std::string bytes(1 + random() % 40000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 8 == 0 ? '<' : random() % 256);
        inputs.push_back(bytes);
    }
    PageParserSettings all{true, true, true, false};
    for (const std::string& input : inputs) {
        RecordingSink sink = parse(input, all);
        for (const FoundLink& l : sink.rawLinks)
            EXPECT_LE(l.FullRefURL.size(), 1275u);
        RecordingSink anchors;
        MemoryPageWindow window(input);
        PageParser parser(window, anchors, all);
        EXPECT_TRUE(parser.CollectNameAnchors(kPage));
    }
}
