// The analysis reports on a small finished test written straight into a test database: the site
// map's tree, the kinds each report marks, the page sizes, the classes and repeat counts of the
// what's-new report, the cross reference's marks, every report's page without records, the
// temporary table after success and after failures, a printed report read back from its PDF, and
// the analysis report dialog's choices.
#include "ReportTestSupport.h"

#include "linktest/reports/AnalysisReportDialog.h"
#include "linktest/reports/CrossReferenceReport.h"
#include "linktest/reports/PageSizeReport.h"
#include "linktest/reports/PrintedReport.h"
#include "linktest/reports/ReportPrinter.h"
#include "linktest/reports/ReportRunOptions.h"
#include "linktest/reports/ReportSet.h"
#include "linktest/reports/ResultReportDriver.h"
#include "linktest/reports/SiteMapReport.h"
#include "linktest/reports/WhatsNewReport.h"
#include "linktest/reports/tests/PdfText.h"
#include "linktest/reports/tests/QtTestApp.h"
#include "linktest/reports/tests/RecordingPrinter.h"
#include "linktest/testdb/UrlParser.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <functional>

using namespace linktest;
using namespace linktest::reporttest;

namespace {

// A row answered 200 with this date counts as new or changed, and a row answered 200 without one
// has an unknown change status. The 304 rows carry it too and are still unchanged, so the result
// code decides before the date does.
const char kLM[] = "Mon, 01 Dec 2026 10:00:00 GMT";
const std::string kHome = "http://h.test/";

// One home site with pages in folders, a page on another port, images good and broken, a PDF, a
// skipped page and a skipped item of no type, a broken page and a moved one, a can't-check link, a
// page of another site; some answered with a date, some unchanged (304), some without a date.
void makeAnalysisSite(ReportTestDb& db)
{
    // The start URL is the home page itself; its row among the links is written further down and
    // must not show up in the listings.
    TestSettings& s = testSettings();
    s.URLTest = {kHome + ",,"};
    ASSERT_TRUE(db.create());
    const std::string& h = kHome;
    // The size and date given to answer() belong to the result that follows it in the same
    // statement. A result without answer(), such as the skipped and missing pages, has neither.
    db.answer(1000, kLM).result(h, "200", 2, "OK", true, "text/html");
    db.answer(2000, kLM).result(h + "a/b/page.htm", "200", 2, "OK", true, "text/html");
    // Unchanged, yet still a page of the site: it is mapped and its size is analyzed like that of
    // a page answered 200.
    db.answer(3000, kLM).result(h + "a/c/other.htm", "304", 2, "Not Modified", true, "text/html");
    db.answer(500).result(h + "a/b/", "200", 2, "OK", true, "text/html");
    db.answer(1234567, kLM).result(h + "img/logo.gif", "304", 2, "Not Modified", true, "image/gif");
    // The 99 bytes must not appear in a page total, because a broken image is left out of the page
    // sizes.
    db.answer(99).result(h + "img/bad.gif", "404", 4, "Not Found", true, "image/gif");
    db.answer(5000).result(h + "doc.pdf", "200", 2, "OK", true, "application/pdf");
    // An item answered well but with an empty type. It gets the question mark like the PDF, but no
    // type in brackets in the listings.
    db.answer(64).result(h + "data.bin", "200", 2, "OK", true, "");
    db.result(h + "skip/x.htm", "2005", 3, "URL excluded by test configuration", true);
    db.result(h + "private/p.htm", "2006", 3, "URL excluded by 'robots.txt' file for this site", true,
              "text/html");
    db.result(h + "missing.htm", "404", 4, "Not Found", true, "text/html");
    db.result(h + "moved.htm", "301", 6, "Moved Permanently <here>", true, "text/html");
    db.result("mailto:me@h.test", "1006", 5, "This program does not check 'mailto' URLs");
    db.answer(700, kLM).result("http://other.test/", "200", 2, "OK", false, "text/html");
    // Another port of the same host. The reports treat it as part of the home site, so the filter
    // for non-home items must leave it out.
    db.answer(800).result("http://h.test:8080/port.htm", "200", 2, "OK", true, "text/html");

    // The start row has a blank page URL and a tag of its own. It would make the home page an item
    // with no page around it, so the what's-new and cross reference lists have to pass over it.
    db.link(" ", "This is a starting URL", "start", h, h);
    const std::string home = "Home <i>";
    db.link(h, home, "<A HREF", "a/b/page.htm", h + "a/b/page.htm");
    // This row and the next reach one image through two spellings, so the repeat lies in two rows.
    // The PDF below has the same repeat in a single row with a count of 2. Both must end up as "2
    // times" in the listings, which exercises the two ways a count arises.
    db.link(h, home, "<IMG SRC", "img/logo.gif", h + "img/logo.gif");
    db.link(h, home, "<IMG SRC", "./img/logo.gif", h + "img/logo.gif");
    db.link(h, home, "<IMG SRC", "img/bad.gif", h + "img/bad.gif");
    db.link(h, home, "<A HREF", "doc.pdf", h + "doc.pdf", 2);
    db.link(h, home, "<A HREF", "data.bin", h + "data.bin");
    db.link(h, home, "<A HREF", "skip/x.htm", h + "skip/x.htm");
    db.link(h, home, "<A HREF", "private/p.htm", h + "private/p.htm");
    db.link(h, home, "<A HREF", "missing.htm", h + "missing.htm");
    db.link(h, home, "<A HREF", "moved.htm", h + "moved.htm");
    db.link(h, home, "<A HREF", "mailto:me@h.test", "mailto:me@h.test");
    db.link(h, home, "<A HREF", "http://other.test/", "http://other.test/");
    db.link(h, home, "<A HREF", "http://h.test:8080/port.htm", "http://h.test:8080/port.htm");
    db.link(h, home, "<A HREF", "a/b/", h + "a/b/");
    // The placeholder title stands in the row as stored text. The tree and the listings must treat
    // it as no title and not show it.
    db.link(h + "a/b/page.htm", "***No Title Yet***", "<A HREF", "../c/other.htm", h + "a/c/other.htm");
    db.link(h + "a/b/page.htm", "***No Title Yet***", "<IMG SRC", "../../img/logo.gif", h + "img/logo.gif");
    db.link(h + "a/c/other.htm", "Other", "<A HREF", "../../", h);
    db.close();
}

// The navigation line of a page that has no link back to an index. body() uses it as one of the
// three forms that mark where the report's own lines begin and end.
const char kNavigation[] = "<!-- **Tessaron** - Navigation Marker --></center><hr>";

// Gives a test its own copy of the fixture site, a request for HTML output in the test's report
// folder, and a printer that records what is drawn instead of printing. A test that wants paper
// output replaces the request. The printer source and printer dialog belong to objects that
// outlive the fixture, so TearDown has to put them back.
class AnalysisReport : public ReportTest
{
protected:
    void SetUp() override
    {
        // Qt needs an application object before a widget is built, and the dialog tests build
        // widgets, so this comes first.
        linktest::testing::qtApp();
        ReportTest::SetUp();
        db = std::make_unique<ReportTestDb>(path("site.mdb"));
        makeAnalysisSite(*db);
        analysisRequest() = {true, false, reports(), true};
        // The recording printer shares the log, so the drawn events can still be read after the
        // report has let go of its printer. The lambda holds `this` and must be replaced before
        // the fixture is destroyed.
        printedReport().setPrinterSource(
            [this] { return std::make_unique<linktest::testing::RecordingPrinter>(log); });
        // Answers the printer dialog with yes at once, so that a printed report does not wait for
        // a person.
        ReportPrinter::session().setDialog([](QPrinter&) { return true; });
    }
    void TearDown() override
    {
        // Drops the lambda that refers to this fixture; left in place, a later printed report
        // would call into a destroyed object.
        printedReport().setPrinterSource([] { return ReportPrinter::session().openDocument(); });
        ReportPrinter::session().setDialog({});
        ReportTest::TearDown();
    }

    // The lines of the newest set's page between its two navigation lines.
    std::vector<std::string> body() const
    {
        // Reads the page from disk at each call, so the result follows whichever report ran last.
        // A test that needs the lines of an earlier report must keep them before it starts the
        // next one.
        const std::vector<std::string> all = lines(currentReportSet().indexPath());
        std::vector<std::string> out;
        bool in = false;
        for (const std::string& l : all) {
            // The navigation line takes three forms: the bare marker, the index link alone, and
            // the marker with the link. The comparison is of the whole line, so a report line that
            // merely contains such a link does not end the body.
            if (l == kNavigation || l == "<a href=\"index.htm\">[Index]</a></center><hr>" ||
                l == std::string("<!-- **Tessaron** - Navigation Marker --><a href=\"index.htm\">[Index]</a> "
                                 "</center><hr>")) {
                // The first navigation line opens the body and the second ends it; what follows,
                // the footer and the end of the page, is not collected.
                if (in)
                    break;
                in = true;
                continue;
            }
            if (in)
                out.push_back(l);
        }
        // This line opens the block of the closing navigation. It stands before the second marker
        // and would otherwise be taken for the last line of the report.
        if (!out.empty() && out.back() == "<hr><center>")
            out.pop_back();
        return out;
    }
    // Compares whole lines, not parts of them, so a stray blank or a missing tag makes it false.
    bool bodyHas(const std::string& line) const
    {
        for (const std::string& l : body())
            if (l == line)
                return true;
        return false;
    }
    // The texts the printed report drew, in order, between its headings and footings.
    std::vector<std::string> printedTexts() const
    {
        // Body text is told from headings and footings by its font size of 10 alone. A report that
        // drew body text in another size would lose it here without a message.
        std::vector<std::string> out;
        for (const auto& e : log->texts())
            if (e.font.size == 10)
                out.push_back(e.text);
        return out;
    }
    // Opens the database anew, so it sees what the report left in the file and not the state of a
    // connection still in use. It uses EXPECT because a function that returns a value cannot
    // contain ASSERT.
    bool tempTableLeft()
    {
        program().databasePath = db->path();
        EXPECT_TRUE(OpenDataBase());
        const bool left = database().hasTable("TempTable");
        CloseDataBase();
        return left;
    }

    std::unique_ptr<ReportTestDb> db;
    std::shared_ptr<linktest::testing::PrintLog> log = std::make_shared<linktest::testing::PrintLog>();
};

// Builds one expected line of the tree, with four non-breaking spaces for a level, so level 2
// gives eight. `icon` starts with the file name and brings the end of the image tag. `after` must
// close the italics itself, since a title stands inside them, as in " (Other)</i> ", but a result
// stands after them, as in "</i>  [404 Not Found]".
std::string item(int level, const char* icon, const std::string& url, const std::string& shown,
                 const std::string& after)
{
    std::string indent;
    for (int i = 0; i < level; ++i)
        indent += "&nbsp;&nbsp;&nbsp;&nbsp;";
    return indent + "<img src=\"" + icon + " <i><a href=\"" + url + "\">" + shown + "</a>" + after + "<br>";
}

// Uses the same indentation as item(), but the line starts a paragraph and the name is bold and
// not a link.
std::string folder(int level, const std::string& name)
{
    std::string indent;
    for (int i = 0; i < level; ++i)
        indent += "&nbsp;&nbsp;&nbsp;&nbsp;";
    return "<p>" + indent + "<img src=\"folder.gif\" alt=\"Folder image\"> <b>" + name + "</b><br>";
}

} // namespace

// The map takes pages and leaves out other items: the 13 home-site items lose data.bin, doc.pdf,
// the two images and the skipped item of no type, which leaves 8. The legend therefore has just
// the folder, page and broken marks.
TEST_F(AnalysisReport, SiteMapIsATreeOfTheHomeSitePages)
{
    SiteMapReport(true);
    // A message box means that the report met an error. The text after the assertion is evaluated
    // only on failure, so the first box is not read from an empty list.
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    const char* page = "htmlpage.gif\" alt=\"HTML page image\">";
    const char* broke = "broke.gif\" alt=\"Broken image\">";
    // Within a folder the files come before the subfolders. The number before an item is one more
    // than that of its folder: "a" is at 2, "b" at 3 and page.htm at 4.
    const std::vector<std::string> want = {
        "This report maps 8 files<p><center>",
        "<b>Legend</b><table>",
        "<tr><td><img src=\"folder.gif\" alt=\"Folder image\"></td><td>Directory or Folder</td></tr>",
        "<tr><td><img src=\"htmlpage.gif\" alt=\"HTML page image\"></td><td>HTML page</td></tr>",
        "<tr><td><img src=\"broke.gif\" alt=\"Broken image\"></td><td>Broken link</td></tr>",
        "</table></center>",
        folder(1, "h.test"),
        // The home page has no file name: it links to its folder and shows "???".
        item(2, page, "http://h.test/", "???", " (Home &lt;i&gt;)</i> "),
        item(2, broke, "http://h.test/missing.htm", "missing.htm", "</i>  [404 Not Found]"),
        item(2, broke, "http://h.test/moved.htm", "moved.htm", "</i>  [301 Moved Permanently &lt;here&gt;]"),
        // Its link keeps its port; it shares the root of the host.
        item(2, page, "http://h.test:8080/port.htm", "port.htm", "</i> "),
        folder(2, "a"),
        folder(3, "b"),
        item(4, page, "http://h.test/a/b/", "???", "</i> "),
        // "***No Title Yet***" is no title.
        item(4, page, "http://h.test/a/b/page.htm", "page.htm", "</i> "),
        // From /a/b/ to /a/c/ only the folder that changed is written.
        folder(3, "c"),
        item(4, page, "http://h.test/a/c/other.htm", "other.htm", " (Other)</i> "),
        // Back up to a folder of depth 1: its line at level 2.
        folder(2, "private"),
        item(3, broke, "http://h.test/private/p.htm", "p.htm",
             "</i>  [2006 URL excluded by 'robots.txt' file for this site]"),
    };
    // The comparison is of the entire body, so an extra line, such as "a" written again before
    // "c", fails as surely as a missing one.
    EXPECT_EQ(body(), want);
}

// Without the page filter the same tree holds 13 items and its legend gains the image, skipped and
// unknown marks. On paper, marks in brackets take the place of the icons and the text is not
// encoded, so "<i>" and "<here>" appear as they are.
TEST_F(AnalysisReport, FileStructurePrintedMarksEveryKind)
{
    analysisRequest() = {false, true, reports(), false};
    SiteMapReport(false);
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    const std::vector<std::string> want = {
        "This report maps 13 files",
        "Legend",
        "(F) - Directory or Folder",
        "(H) - HTML Page",
        "(I) - Image",
        "(S) - Skipped",
        "(?) - Unknown item type",
        "(*B*) - Broken Link",
        "(F) h.test",
        "(H) ??? (Home <i>)",
        "(?) data.bin []",
        "(?) doc.pdf [application/pdf]",
        "(*B*) missing.htm [404 Not Found]",
        "(*B*) moved.htm [301 Moved Permanently <here>]",
        "(H) port.htm",
        "(F) a",
        "(F) b",
        "(H) ???",
        "(H) page.htm",
        "(F) c",
        "(H) other.htm (Other)",
        "(F) img",
        // A broken image is broken; a good one an image.
        "(*B*) bad.gif [404 Not Found]",
        "(I) logo.gif",
        "(F) private",
        // A skipped page of type text/html is a broken page; a skipped item of no type is skipped.
        "(*B*) p.htm [2006 URL excluded by 'robots.txt' file for this site]",
        "(F) skip",
        "(S) x.htm",
    };
    // Blank texts are spacing; leaving them out keeps the expected list to the lines a reader
    // sees.
    std::vector<std::string> got;
    for (const std::string& t : printedTexts())
        if (!TrimBlanks(t).empty())
            got.push_back(t);
    EXPECT_EQ(got, want);
    // Each folder line and each item is a block of its own, at its level.
    const auto* logo = log->find("(I) logo.gif");
    const auto* img = log->find("(F) img");
    // find() gives a pointer that is null when nothing matches, so both are checked before they
    // are used.
    ASSERT_TRUE(logo && img);
    // The left edge is 1080 and a level adds 360. The folder img is at level 2, so at 1800, and
    // its image is one level deeper, at 2160.
    EXPECT_EQ(img->x, 1080 + 2 * 360);
    EXPECT_EQ(logo->x, 1080 + 3 * 360);
    EXPECT_TRUE(logo->font.italic);
    EXPECT_TRUE(img->font.bold);
    // One finished document, a closed database and an empty activity text show that the report
    // cleaned up after itself on the normal way out.
    EXPECT_EQ(log->count(linktest::testing::PrintEvent::Kind::EndDoc), 1);
    EXPECT_FALSE(program().databaseOpen);
    EXPECT_EQ(host.active(), "");
}

TEST_F(AnalysisReport, PathSegmentsAndByteCounts)
{
    // Splitting stops at the first empty segment, so "/a//b/" gives just "a". Blanks around the
    // path are trimmed, and letter case is kept, which makes "A" and "a" two different folders.
    const std::pair<const char*, std::vector<std::string>> paths[] = {
        {"/a/b/", {"a", "b"}}, {"/", {}}, {"", {}}, {"/a//b/", {"a"}}, {" /a/b ", {"a", "b"}},
        {"/A/a/", {"A", "a"}}};
    for (const auto& [p, want] : paths)
        EXPECT_EQ(SiteTree::PathSegments(p), want) << p;
    // The width is a minimum that counts the commas: "1234567" becomes nine characters and gets
    // one blank to reach ten. With width 0 nothing is added. A minus sign is not a digit of a
    // group, so "-123456" has no comma right after the sign, and empty input yields padding alone.
    const std::tuple<const char*, int, const char*> counts[] = {{"1234567", 10, " 1,234,567"},
                                                                {"12", 10, "        12"},
                                                                {"1234", 0, "1,234"},
                                                                {"123", 0, "123"},
                                                                {"", 3, "---"},
                                                                {"-123456", 0, "-123,456"}};
    // The one case of width 3 is padded with "-" so that its filling can be told from blanks.
    for (const auto& [n, width, want] : counts)
        EXPECT_EQ(FormatByteCount(n, width, width == 3 ? "-" : " "), want) << n;
}

// The five files are the pages answered 200 or 304 on the home site, the one on port 8080
// included. Broken, moved and skipped pages have no table.
TEST_F(AnalysisReport, PageSizesCountEachImageOnceAPage)
{
    PageSizeAnalysisReport();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    const std::vector<std::string> b = body();
    // Stops here on an empty body, because the next check reads its first line.
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b[0], "This report analyzes 5 files");
    // The home page names its logo through two rows: listed and counted once. The broken image is
    // neither listed nor counted.
    const std::vector<std::string> home = {
        "",
        "<!-- Page Home &lt;i&gt; -->",
        "<p ALIGN=\"center\"><table BORDER width=\"90%\" CELLSPACING=\"3\" CELLPADDING=\"3\">",
        "<tr><td colspan=\"3\"><a href=\"http://h.test/\"><b>http://h.test/</b></a></td></tr>",
        "<tr><td colspan=\"3\"><b>Page Title: </b>Home &lt;i&gt;</td></tr>",
        "<tr><td width=\"20%\" align=\"left\">HTML page</td><td width=\"20%\" "
        "align=\"right\">1000</td><td>&nbsp;</td></tr>",
        "<tr><td width=\"20%\" align=\"left\">Images</td>",
        "<td align=\"right\">1234567</td><td><a "
        "href=\"http://h.test/img/logo.gif\">http://h.test/img/logo.gif</a></td></tr>",
        "<tr><td align=\"left\"><b>Total</b></td><td "
        "align=\"right\"><b>1235567</b></td><td>bytes</td></tr></table></p>"};
    // Searches for the lines as one unbroken run, so a second logo row or a row for the broken
    // image between them would make it fail.
    auto at = std::search(b.begin(), b.end(), home.begin(), home.end());
    EXPECT_NE(at, b.end()) << "the home page's table";
    // A page without links has an empty title and no images; the port stays in its URL.
    EXPECT_TRUE(
        bodyHas("<tr><td colspan=\"3\"><a "
                "href=\"http://h.test:8080/port.htm\"><b>http://h.test:8080/port.htm</b></a></td></tr>"));
    // A comparison adds 1 when it is true. The five totals prove one table a page; the two empty
    // titles are those of pages that have no link rows of their own, where a title would be found.
    int titled = 0, totals = 0;
    for (const std::string& l : b) {
        titled += l == "<tr><td colspan=\"3\"><b>Page Title: </b></td></tr>";
        totals += l.rfind("<tr><td align=\"left\"><b>Total</b>", 0) == 0;
    }
    EXPECT_EQ(titled, 2) << "a/b/ and port.htm";
    EXPECT_EQ(totals, 5);

    // Printed: the sizes grouped by thousands in ten characters, one block a page.
    analysisRequest() = {false, true, reports(), false};
    // The same report again, this time to the recording printer; the HTML lines were taken into
    // `b` before this.
    PageSizeAnalysisReport();
    const std::vector<std::string> t = printedTexts();
    // Sizes fill ten characters, so 1000 is written as five blanks and "1,000". The page and its
    // title share one line, and a page without a title still gets its empty brackets, as the last
    // check of this test shows.
    const std::vector<std::string> printedHome = {
        "http://h.test/ (Home <i>)", "HTML file size:      1,000 bytes",
        "Image Files:", "     1,234,567 bytes (http://h.test/img/logo.gif)",
        "Total:               1,235,567 bytes"};
    EXPECT_NE(std::search(t.begin(), t.end(), printedHome.begin(), printedHome.end()), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "http://h.test:8080/port.htm ()"), t.end());
}

namespace {

// The list entries and group lines of a listing page: its "<li>" lines.
std::vector<std::string> entries(const std::vector<std::string>& body)
{
    // Keeps group lines as well as the entries below them, since both start with "<li>". Order is
    // kept too, so a comparison also proves which group an entry belongs to.
    std::vector<std::string> out;
    for (const std::string& l : body)
        if (l.rfind("<li>", 0) == 0)
            out.push_back(l);
    return out;
}

// Forms a link that shows its own URL, as pages and items do in the listings. It does not encode
// anything, which is enough for the plain URLs of the fixture.
std::string a(const std::string& url)
{
    return "<a href=\"" + url + "\">" + url + "</a>";
}

// The icon follows from the kind of the item: a page or an image when it was answered well, the
// question mark for another or an empty type, and separate icons for skipped and broken items.
const std::string kPage = "<img src=\"htmlpage.gif\" alt=\"HTML page image\">";
const std::string kImage = "<img src=\"images.gif\" alt=\"Images image\">";
const std::string kQuestion = "<img src=\"question.gif\" alt=\"Question mark image\">";
const std::string kSkipped = "<img src=\"skipped.gif\" alt=\"Skipped image\">";
const std::string kBroken = "<img src=\"broke.gif\" alt=\"Broken image\">";

} // namespace

// The class is that of the link's target, not of the page that holds the link. So a/c/other.htm,
// itself unchanged, heads a group in the new list because it links to the new home page.
TEST_F(AnalysisReport, WhatsNewListsEachClassByPageOrByItem)
{
    // A title comes after two blanks and in brackets, while a page without one ends in a single
    // blank. The expected strings must keep this difference because lines are compared exactly.
    const std::string home = a(kHome) + "  (Home &lt;i&gt;)";
    const std::string page = a(kHome + "a/b/page.htm") + " ";
    WhatsNewOptions byPage;
    byPage.byPage = true;
    const struct
    {
        // Changes a fresh copy of the by-page options, so a flag set by one case does not reach
        // the next.
        std::function<void(WhatsNewOptions&)> choose;
        const char* description;
        std::vector<std::string> entries;
    } cases[] = {
        {[](WhatsNewOptions& o) { o.newItems = true; },
         "New or Changed Items by Page showing Items",
         {"<li><b>" + home + "</b>", "<li>" + kPage + " " + a(kHome + "a/b/page.htm"),
          "<li>" + kPage + " " + a("http://other.test/"),
          "<li><b>" + a(kHome + "a/c/other.htm") + "  (Other)</b>", "<li>" + kPage + " " + a(kHome)}},
        // Two rows of one page to the same image: once, with its count. "***No Title Yet***" is no title.
        {[](WhatsNewOptions& o) { o.oldItems = true; },
         "Unchanged Items by Page showing Items",
         {"<li><b>" + home + "</b>", "<li>" + kImage + " " + a(kHome + "img/logo.gif") + " (<b>2 times</b>)",
          "<li><b>" + page + "</b>", "<li>" + kPage + " " + a(kHome + "a/c/other.htm"),
          "<li>" + kImage + " " + a(kHome + "img/logo.gif")}},
        {[](WhatsNewOptions& o) {
             // By item the nesting is turned round: the item heads the group and the pages stand
             // below it. The two logo rows then count the repeat on the line of the page, as "link
             // appears 2 times", and not in the item's text.
             o.byPage = false;
             o.byItems = true;
             o.oldItems = true;
         },
         "Unchanged Items by Item showing Page",
         {"<li>" + kPage + "<b> " + a(kHome + "a/c/other.htm") + "</b>", "<li>" + page,
          "<li>" + kImage + "<b> " + a(kHome + "img/logo.gif") + "</b>",
          "<li>" + home + " (<b>link appears 2 times</b>)", "<li>" + page}},
        // A RefCount of 2 shows inside the item text; a type shows in brackets, an empty one not at all.
        {[](WhatsNewOptions&) {},
         "Items with Unknown Change Status by Page showing Items",
         {"<li><b>" + home + "</b>", "<li>" + kPage + " " + a(kHome + "a/b/"),
          "<li>" + kQuestion + " " + a(kHome + "data.bin"),
          "<li>" + kQuestion + " " + a(kHome + "doc.pdf") + " (<b>2 times</b>) [application/pdf]",
          "<li>" + kPage + " " + a("http://h.test:8080/port.htm")}},
        {[](WhatsNewOptions& o) {
             // Of the new targets on the home page just other.test is off the home site, and the
             // group of a/c/other.htm disappears because its one new target is the home page.
             o.newItems = true;
             o.nonHomeOnly = true;
         },
         "New or Changed Items by Page showing Items ('Non-Home' site only)",
         {"<li><b>" + home + "</b>", "<li>" + kPage + " " + a("http://other.test/")}},
        {[](WhatsNewOptions& o) {
             // The HREF filter removes the logo from both pages. The home page has no other
             // unchanged target, so its whole group goes and one group with one entry remains.
             o.oldItems = true;
             o.hrefItemsOnly = true;
             o.homeOnly = true;
         },
         "Unchanged Items by Page showing Items (HREF links only) ('Home' site only)",
         {"<li><b>" + page + "</b>", "<li>" + kPage + " " + a(kHome + "a/c/other.htm")}},
        {[](WhatsNewOptions& o) { o.htmlItemsOnly = true; },
         "Items with Unknown Change Status by Page showing Items (HTML pages only)",
         {"<li><b>" + home + "</b>", "<li>" + kPage + " " + a(kHome + "a/b/"),
          "<li>" + kPage + " " + a("http://h.test:8080/port.htm")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        WhatsNewOptions o = byPage;
        c.choose(o);
        WhatsNewWhatsOldReport(o);
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
        // The description is written into the page as a comment line. Checking it as well as the
        // entries proves that the flags steer the title and the selection together.
        EXPECT_TRUE(hasLine(currentReportSet().indexPath(),
                            std::string("<!-- **Tessaron** - Info: ") + c.description + " -->"));
        EXPECT_EQ(entries(body()), c.entries);
    }
    // Start URLs never appear, with or without HREF links only.
    for (const std::string& l : lines(currentReportSet().indexPath()))
        EXPECT_EQ(l.find("This is a starting URL"), std::string::npos) << l;
}

// Runs three reports in turn: with results, with results suppressed, and by link with pages only.
// They use the same rows, so a difference between their lists comes from the options.
TEST_F(AnalysisReport, CrossReferenceMarksItemsAndCanSuppressResults)
{
    CrossReferenceOptions o;
    o.byPage = true;
    CrossReferenceReport(o);
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    const std::vector<std::string> marked = entries(body());
    // Items in a group are sorted by their full URL, so the page on port 8080 comes after the
    // other h.test items. The site map, in contrast, puts it among the files of the host's root.
    const std::vector<std::string> wantMarked = {
        "<li><b>" + a(kHome) + "  (Home &lt;i&gt;)</b>",
        "<li>" + kPage + " " + a(kHome + "a/b/"),
        "<li>" + kPage + " " + a(kHome + "a/b/page.htm"),
        "<li>" + kQuestion + " " + a(kHome + "data.bin"),
        "<li>" + kQuestion + " " + a(kHome + "doc.pdf") + " (<b>2 times</b>) [application/pdf]",
        "<li>" + kBroken + " " + a(kHome + "img/bad.gif") + " [404 Not Found]",
        "<li>" + kImage + " " + a(kHome + "img/logo.gif") + " (<b>2 times</b>)",
        "<li>" + kBroken + " " + a(kHome + "missing.htm") + " [404 Not Found]",
        // A 301 is a warning, shown as a broken link with the server's reason, encoded.
        "<li>" + kBroken + " " + a(kHome + "moved.htm") + " [301 Moved Permanently &lt;here&gt;]",
        // A skipped page is broken; a skipped item of no type skipped. The mailto link never shows.
        "<li>" + kBroken + " " + a(kHome + "private/p.htm") +
            " [2006 URL excluded by 'robots.txt' file for this site]",
        "<li>" + kSkipped + " " + a(kHome + "skip/x.htm"),
        "<li>" + kPage + " " + a("http://h.test:8080/port.htm"),
        "<li>" + kPage + " " + a("http://other.test/"),
        "<li><b>" + a(kHome + "a/b/page.htm") + " </b>",
        "<li>" + kPage + " " + a(kHome + "a/c/other.htm"),
        "<li>" + kImage + " " + a(kHome + "img/logo.gif"),
        "<li><b>" + a(kHome + "a/c/other.htm") + "  (Other)</b>",
        "<li>" + kPage + " " + a(kHome),
    };
    EXPECT_EQ(marked, wantMarked);
    // Counts link rows, not printed entries: 17 rows without the start row, less the mailto link,
    // make 16. The two logo rows count as 2 though they share one entry, and the PDF row counts as
    // 1 despite its count of 2.
    EXPECT_TRUE(bodyHas("This report cross references 16 items<p><center>"));
    EXPECT_TRUE(bodyHas("<td><img src=\"broke.gif\" alt=\"Broken image\"></td><td>Broken link</td></tr>"));

    // Suppressed: broken images are images, broken and skipped pages are pages, no broken legend.
    o.suppressResultMessages = true;
    // `o` still asks for the by-page form, so the suppressed list can be compared with the one
    // above.
    CrossReferenceReport(o);
    const std::vector<std::string> plain = entries(body());
    for (const std::string& want :
         {"<li>" + kImage + " " + a(kHome + "img/bad.gif"), "<li>" + kPage + " " + a(kHome + "missing.htm"),
          "<li>" + kPage + " " + a(kHome + "moved.htm"), "<li>" + kPage + " " + a(kHome + "private/p.htm"),
          "<li>" + kSkipped + " " + a(kHome + "skip/x.htm")})
        EXPECT_NE(std::find(plain.begin(), plain.end(), want), plain.end()) << want;
    // Looks at the whole body, not just the entries, so that the legend is covered as well.
    for (const std::string& l : body())
        EXPECT_EQ(l.find("broke.gif"), std::string::npos) << l;

    // By link, HTML links only: each page group lists the pages that link to it.
    o = {};
    // Follows a reset of the options, so the by-page and suppress choices are gone and the report
    // groups by link.
    o.htmlOnly = true;
    CrossReferenceReport(o);
    EXPECT_TRUE(
        hasLine(currentReportSet().indexPath(),
                "<!-- **Tessaron** - Info: Cross Reference by Links showing Page (HTML pages only) -->"));
    const std::vector<std::string> byLink = entries(body());
    // Guards the two index reads that follow. The home page comes first as the lowest URL, and
    // a/c/other.htm is its one linking page because the start row does not count.
    ASSERT_GE(byLink.size(), 2u);
    EXPECT_EQ(byLink[0], "<li>" + kPage + "<b> " + a(kHome) + "</b>");
    EXPECT_EQ(byLink[1], "<li>" + a(kHome + "a/c/other.htm") + "  (Other)");
}

// Runs the reports against a test that has nothing but its start row. They must still write a
// complete page or document that gives the reason, and must not raise a message box.
TEST_F(AnalysisReport, EveryReportSaysWhenItHasNoRecords)
{
    // A test whose start URL was never reached: no home-site items, no links but the start row.
    ReportTestDb empty(path("empty.mdb"));
    testSettings().URLTest = {kHome + ",,"};
    ASSERT_TRUE(empty.create());
    empty.link(" ", "This is a starting URL", "start", kHome, kHome);
    empty.close();
    // Two option sets for the new and unchanged classes; a default set already means the unknown
    // class, so the third needs no variable.
    WhatsNewOptions newItems;
    newItems.newItems = true;
    WhatsNewOptions oldItems;
    oldItems.oldItems = true;
    const struct
    {
        // The callables that capture refer to the option sets above, which stay alive for the
        // whole test.
        std::function<void()> report;
        const char* message;
        // Used as a yes or no: 0 means that the printed message starts at the left edge, and 99
        // that it lies somewhere to the right of it. The 99 is not an actual level.
        int printedLevel;
    } cases[] = {
        {[] { SiteMapReport(true); }, "There are no records selected for a site map report.", 99},
        {[] { SiteMapReport(false); }, "There are no records selected for a site file struture report.", 99},
        {[] { PageSizeAnalysisReport(); }, "There are no records selected for a page size analysis report.",
         99},
        {[&] { WhatsNewWhatsOldReport(newItems); }, "There are no New or Changed Items ", 0},
        {[&] { WhatsNewWhatsOldReport(oldItems); }, "There are no Unchanged Items", 0},
        {[] { WhatsNewWhatsOldReport({}); }, "There are no Items with Unknown Change Status", 0},
        {[] { CrossReferenceReport({}); }, "There are no records selected for a cross reference report.", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        analysisRequest() = {true, false, reports(), true};
        c.report();
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
        // The body must be this one line, with no count and no legend before it. The message is
        // compared exactly, a trailing blank included.
        EXPECT_EQ(body(),
                  std::vector<std::string>{std::string("<p><center><b>") + c.message + "</b></center><p>"});
        // Still a whole page: the closing navigation, the footer, the end.
        const std::vector<std::string> page = lines(currentReportSet().indexPath());
        // The size is unsigned, so subtracting 4 from a shorter page would wrap round to a huge
        // index; this stops the test first.
        ASSERT_GE(page.size(), 4u);
        // Counted from the end, the last four lines are the opening of the navigation block, the
        // navigation, the footer and the closing tags. body() drops the first of them, so it is
        // checked here.
        EXPECT_EQ(page[page.size() - 4], "<hr><center>");
        EXPECT_EQ(page[page.size() - 2], currentReportSet().footer);
        EXPECT_EQ(page.back(), "</body></html>");

        analysisRequest() = {false, true, reports(), false};
        // The log gathers events over all the cases, so it is emptied to keep a message of an
        // earlier case from being found.
        log->events.clear();
        c.report();
        const auto* line = log->find(c.message);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->font.bold);
        if (c.printedLevel == 0)
            EXPECT_EQ(line->x, 1080);
        else
            EXPECT_GT(line->x, 1080);
    }
}

// Starts from a leftover table, then makes both reports that use the temporary table fail at four
// points. After each failure it looks for the same end state: one box, a closed database, no
// activity text, no temporary table and no open document.
TEST_F(AnalysisReport, TheTemporaryTableIsGoneAfterEveryEnd)
{
    // One left by an earlier failure, of another shape, is replaced.
    program().databasePath = db->path();
    ASSERT_TRUE(OpenDataBase());
    // Copies another table under the temporary table's name, so its columns do not fit the
    // report's. A report that kept the table it found, or failed because the name was taken, would
    // not get through.
    database().execute("select * into TempTable from SiteTable");
    CloseDataBase();
    WhatsNewOptions o;
    // Asks for new items by page; the failing runs below use these options again.
    o.byPage = o.newItems = true;
    WhatsNewWhatsOldReport(o);
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    EXPECT_FALSE(tempTableLeft());

    const std::string whatsNewBox = "An error has occurred preparing What's New, What's Old report.";
    const std::string crossBox = "An error has occurred preparing the Cross Reference report.";
    const struct
    {
        // Also selects the expected box further down and gives the report folder its name, so a
        // new kind of failure needs a branch there too.
        const char* what;
        std::function<void()> inject;
        bool printed;
    } failures[] = {
        // A run-time error in the middle of the report.
        {"error",
         [this] {
             // The activity text doubles as a timing signal: when the report announces its body,
             // the callback throws from inside it. By then the temporary table has been set up.
             host.onActive = [](const std::string& s) {
                 if (s == "Doing reports - preparing report body")
                     throw dao::DaoError(3000, "disk I/O error");
             };
         },
         false},
        // The same while printing: the half-made document is dropped, not printed.
        {"error",
         [this] {
             // Throws at the same moment as the case before, but with a printed document already
             // begun, which is why this run also has a document to discard.
             host.onActive = [](const std::string& s) {
                 if (s == "Doing reports - preparing report body")
                     throw dao::DaoError(3000, "disk I/O error");
             };
         },
         true},
        // A neighbouring routine fails after the table is made: the page cannot be written.
        {"page head",
         [this] {
             // Makes a directory at the very path of the page to be written. A file cannot be
             // opened for writing over a directory, so the page heading fails without an exception
             // from the test.
             host.onActive = [this](const std::string& s) {
                 if (s == "Doing reports - setting up temporary table")
                     fs::create_directories(currentReportSet().indexPath());
             };
         },
         false},
        // The printer fails on the first block.
        {"printer",
         [this] {
             // Acts on the text and not on a call count: the first block of the body begins with
             // "This report", while the headings drawn before it go through.
             log->fail = [](const linktest::testing::PrintEvent& e) {
                 if (e.text.rfind("This report", 0) == 0)
                     throw PrinterError(482, "Out of paper");
             };
         },
         true},
    };
    for (const auto& f : failures) {
        // Report 0 is the what's-new report and 1 the cross reference. Both must clean up alike.
        for (int report = 0; report < 2; ++report) {
            SCOPED_TRACE(std::string(f.what) + (report ? " cross reference" : " what's new"));
            boxes.boxes.clear();
            analysisRequest() = {!f.printed, f.printed, reports(), false};
            // Each report in a fresh folder, so a page that cannot be written is in this one's way.
            analysisRequest().reportFolder = reports(std::string(f.what) + std::to_string(report));
            // Sets the trap after the request is in place, since a callback may read the current
            // report set while the report runs.
            f.inject();
            if (report == 0)
                WhatsNewWhatsOldReport(o);
            else
                CrossReferenceReport({});
            // Both hooks are removed straight after the report, whichever was set, so that the
            // next run meets just its own failure.
            host.onActive = nullptr;
            log->fail = nullptr;
            // Exactly one box: an error reported by an inner routine must not be reported again by
            // the report that called it.
            ASSERT_EQ(boxes.boxes.size(), 1u);
            const std::vector<std::string> box = boxes.lines(0);
            // A run-time error names the report in its box, so the text depends on which of the
            // two ran. The printer and page heading failures come from shared routines, and their
            // first line is the same for both.
            if (std::string(f.what) == "error") {
                EXPECT_EQ(box, (std::vector<std::string>{report ? crossBox : whatsNewBox,
                                                         "Error: 3000 disk I/O error",
                                                         "Report preparation aborted!!"}));
            } else if (f.printed) {
                EXPECT_EQ(box[0], "Printer error doing page details: 482 Out of paper");
            } else {
                EXPECT_EQ(box[0], "An error has occurred setting up the page heading for ");
            }
            EXPECT_FALSE(program().databaseOpen);
            EXPECT_EQ(host.active(), "");
            // Checked after the database is known to be closed, because this helper opens it
            // itself.
            EXPECT_FALSE(tempTableLeft());
            EXPECT_FALSE(printedReport().documentOpen());
            if (f.printed) {
                // A failed printed report must end by discarding its document once and must not
                // finish it, or a partial report would come out of the printer.
                EXPECT_EQ(log->count(linktest::testing::PrintEvent::Kind::EndDoc), 0);
                EXPECT_EQ(log->count(linktest::testing::PrintEvent::Kind::KillDoc), 1);
            }
            // The counts above are for one report, so the events must not carry over into the next
            // run.
            log->events.clear();
        }
    }
}

TEST_F(AnalysisReport, AReportAfterACustomResultReportIsNoCustomSelection)
{
    // A custom result report leaves its title suffix in the run options; an analysis report made
    // after it, HTML or printed, heads its page and its printed pages with its own title only.
    for (const bool printed : {false, true}) {
        SCOPED_TRACE(printed ? "printed" : "HTML");
        InitCustomReports(htmlChoices(reports("custom"), true, ReportGrouping::ByResultCode, true));
        // Filled in after the custom reports are initialised and before they run, so the choice of
        // the 404 code applies to this run.
        customCodeTable() = {{true, "  404", 4}};
        DoReportsForEachOutput();
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
        // Proves that the suffix is really there before the analysis report starts; without this
        // the later checks could pass with nothing to guard against.
        ASSERT_EQ(reportRunOptions().titleSuffix, " (Custom Selection)");
        // Empties the log so that the search below sees just what the analysis report draws.
        log->events.clear();

        analysisRequest() = {!printed, printed, reports(), true};
        SiteMapReport(true);
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
        if (printed) {
            EXPECT_NE(log->find("Site Map"), nullptr);
            // Goes through the footings as well as the headings, since a title can be repeated on
            // a page's last lines.
            for (const auto& e : log->texts())
                EXPECT_EQ(e.text.find("Custom Selection"), std::string::npos) << e.text;
        } else {
            EXPECT_TRUE(hasLine(currentReportSet().indexPath(), "<font size=4><b>Site Map</b></font>"));
            EXPECT_EQ(readFile(currentReportSet().indexPath()).find("Custom Selection"), std::string::npos);
        }
    }
}

// Sends two reports through the real Qt printer instead of the recorder and reads their text back,
// which covers what the recorder cannot: page breaks and text as it stands in a finished file.
TEST_F(AnalysisReport, PrintedAnalysisReadsBackFromItsPdf)
{
    // The session printer, to PDF files in the test's folder, on Letter paper as the reports were laid
    // out for; the pages are left beside them as PNG files.
    printedReport().setPrinterSource([] { return ReportPrinter::session().openDocument(); });
    // The first document gets this name and the second the same name with "-2" before the
    // extension, so the order of the two reports below decides which file holds which.
    ReportPrinter::session().setPdfFile(path("cross.pdf"));
    ReportPrinter::session().printer().setPageSize(QPageSize(QPageSize::Letter));
    analysisRequest() = {false, true, reports(), false};
    CrossReferenceOptions byPage;
    byPage.byPage = true;
    CrossReferenceReport(byPage);
    PageSizeAnalysisReport();
    // Ends the output to files, so that later documents of the shared session do not go on writing
    // into this test's folder.
    ReportPrinter::session().setPdfFile({});
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    linktest::testing::pdfToPng(path("cross.pdf"), path("cross"));
    linktest::testing::pdfToPng(path("cross-2.pdf"), path("sizes"));

    const auto pages = linktest::testing::pdfPageLines(path("cross.pdf"));
    // The whole cross reference fits on one Letter page. More fixture rows or another paper size
    // could break it over two and change this count.
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<std::string>& p = pages[0];
    const std::vector<std::string> head = {"Tessaron Link Test Quendal Software",
                                           "Version 2.1.12",
                                           "Fixture site",
                                           "Cross Reference by Page showing Links",
                                           "This report cross references 16 items",
                                           "Legend",
                                           "(H) - HTML Page",
                                           "(I) - Image",
                                           "(S) - Skipped",
                                           "(?) - Unknown item type",
                                           "(*B*) - Broken Link"};
    // The two further lines are the footing checked below, the title and the page number, so the
    // indexes from the end cannot fall inside the heading.
    ASSERT_GE(p.size(), head.size() + 2);
    EXPECT_EQ(std::vector<std::string>(p.begin(), p.begin() + static_cast<long>(head.size())), head);
    // Looked up one by one and not as a run, so this part checks presence and text but leaves the
    // order to the HTML tests.
    for (const char* line : {"http://h.test/ (Home <i>)", "(I) http://h.test/img/logo.gif (2 times)",
                             "(*B*) http://h.test/moved.htm [301 Moved Permanently <here>]",
                             "(?) http://h.test/doc.pdf (2 times) [application/pdf]",
                             "(S) http://h.test/skip/x.htm", "http://h.test/a/c/other.htm (Other)"})
        EXPECT_NE(std::find(p.begin(), p.end(), line), p.end()) << line;
    EXPECT_EQ(p[p.size() - 2], "Tessaron Link Test Cross Reference by Page showing Links");
    EXPECT_EQ(p.back().substr(p.back().rfind("Page ")), "Page 1");

    const auto sizes = linktest::testing::pdfPageLines(path("cross-2.pdf"));
    ASSERT_FALSE(sizes.empty());
    const std::vector<std::string>& s = sizes[0];
    // Runs of blanks come back from the PDF as one, so the padding to ten characters is gone:
    // "HTML file size:      1,000 bytes" on the recorder reads "HTML file size: 1,000 bytes" here.
    for (const char* line : {"Page Size Analysis", "This report analyzes 5 files",
                             "http://h.test/ (Home <i>)", "HTML file size: 1,000 bytes", "Image Files:",
                             "1,234,567 bytes (http://h.test/img/logo.gif)", "Total: 1,235,567 bytes"})
        EXPECT_NE(std::find(s.begin(), s.end(), line), s.end()) << line;
}

// Works the dialog through its controls and recognises the report that was started by the
// description in the page it wrote. Then it checks the one refused combination and how the
// controls affect each other.
TEST_F(AnalysisReport, DialogStartsTheChosenReportWithItsFilters)
{
    const struct
    {
        // Clicks the controls of a new dialog, so an unmentioned control keeps its starting state.
        std::function<void(OReport&)> choose;
        const char* description;
    } cases[] = {
        {[](OReport& d) { d.optSiteFileStructure->click(); }, "Site File Structure"},
        {[](OReport& d) { d.optSiteMap->click(); }, "Site Map"},
        {[](OReport& d) { d.optPageSizeAnalysis->click(); }, "Page Size Analysis"},
        {[](OReport& d) {
             d.optXRefPage->click();
             d.chkHTMLOnly->setChecked(true);
             // Ignored by every report but the what's-new ones.
             d.chkOnlyHome->setChecked(true);
             // Both home boxes are set here on purpose: the cross reference goes ahead and its
             // description names neither, whereas the same pair stops a what's-new report further
             // down.
             d.chkOnlyNonHome->setChecked(true);
         },
         "Cross Reference by Page showing Links (HTML pages only)"},
        {[](OReport& d) {
             d.optXRefLink->click();
             d.chkHREFOnly->setChecked(true);
         },
         "Cross Reference by Links showing Page (HREF links only)"},
        {[](OReport& d) {
             d.optNewOldPage->click();
             d.optOldItems->click();
             d.chkOnlyNonHome->setChecked(true);
         },
         "Unchanged Items by Page showing Items ('Non-Home' site only)"},
        {[](OReport& d) {
             // Sets both item filters and a home filter, to show that the description joins the
             // first two in one pair of brackets and gives the home site a pair of its own.
             d.optNewOldLinks->click();
             d.optNewItems->click();
             d.chkHTMLItems->setChecked(true);
             d.chkHREFItems->setChecked(true);
             d.chkOnlyHome->setChecked(true);
         },
         "New or Changed Items by Item showing Page (HTML Pages/HREF links only) ('Home' site only)"},
        {[](OReport& d) { d.optNewOldLinks->click(); },
         "Items with Unknown Change Status by Item showing Page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        OReport dialog;
        dialog.txtRptDir->setText(QString::fromStdString(reports()));
        dialog.chkMultiReports->setChecked(true);
        c.choose(dialog);
        // The report runs within this click, so its page can be read as soon as the call returns.
        dialog.cmdOK->click();
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(hasLine(currentReportSet().indexPath(),
                            std::string("<!-- **Tessaron** - Info: ") + c.description + " -->"));
    }
    // Remembered so that the refused request below can be shown to have started no new report set.
    const std::string lastSet = currentReportSet().indexPath();

    // Both home boxes block the what's-new reports: a notice, and the dialog stays open.
    OReport dialog;
    dialog.txtRptDir->setText(QString::fromStdString(reports()));
    dialog.optNewOldPage->click();
    dialog.chkOnlyHome->setChecked(true);
    dialog.chkOnlyNonHome->setChecked(true);
    dialog.cmdOK->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.lines(0),
              (std::vector<std::string>{"What's Old, What's New Reports",
                                        "You cannot select both 'Home site only' and 'Non-home site only'!!",
                                        "Select one or the other, or do not select either."}));
    EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Information);
    // The dialog must not have been accepted, so the user can correct the choice; the checks that
    // follow go on using this same dialog.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(currentReportSet().indexPath(), lastSet);

    // Choosing the file structure clears "Unknown Status items"; Printed disables the folder choice.
    dialog.optUnknown->click();
    // Choosing a report outside the what's-new group has to clear both the class and the grouping
    // left over from it.
    dialog.optSiteFileStructure->click();
    EXPECT_FALSE(dialog.optUnknown->isChecked());
    EXPECT_FALSE(dialog.optNewOldPage->isChecked());
    // The folder controls matter just for HTML output, so they follow the output choice in both
    // directions.
    dialog.optPrinted->click();
    EXPECT_FALSE(dialog.cmdRptDir->isEnabled());
    EXPECT_FALSE(dialog.chkMultiReports->isEnabled());
    dialog.optHTML->click();
    EXPECT_TRUE(dialog.cmdRptDir->isEnabled());

    // The folder comes from the picker, which starts in the folder shown when it exists.
    host.folders = {path("elsewhere")};
    // One folder is queued for the picker. This click takes it, and the second click finds the
    // queue empty, which counts as cancelling.
    dialog.cmdRptDir->click();
    EXPECT_EQ(dialog.txtRptDir->text().toStdString(), path("elsewhere"));
    ASSERT_EQ(host.requests.size(), 1u);
    // The reports above have already created this folder, so it exists and the picker may start
    // there.
    EXPECT_EQ(host.requests[0].startFolder, reports());
    dialog.cmdRptDir->click();
    EXPECT_EQ(dialog.txtRptDir->text().toStdString(), path("elsewhere"))
        << "a cancelled picker changes nothing";
}

// Runs the same choice twice with opposite answers from the printer dialog. Cancelling is a normal
// outcome and not an error, so the two runs differ in the document alone.
TEST_F(AnalysisReport, DialogsPrintedChoiceGoesThroughThePrinterDialog)
{
    // Cancelled: no document and no box; the dialog closes all the same. Confirmed: one document.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        int asked = 0;
        // Replaces the fixture's automatic yes. It refers to locals of this loop, so it is valid
        // just for the current pass; the next pass installs a new one and TearDown removes the
        // last.
        ReportPrinter::session().setDialog([&](QPrinter&) {
            ++asked;
            return confirm;
        });
        // Clears the log before the dialog is used, so the document counts below belong to this
        // pass.
        log->events.clear();
        OReport dialog;
        dialog.optPageSizeAnalysis->click();
        dialog.optPrinted->click();
        dialog.cmdOK->click();
        // Asked exactly once: a second question for the same report would show here even if the
        // output were right.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(log->count(linktest::testing::PrintEvent::Kind::StartDoc), confirm ? 1 : 0);
        EXPECT_EQ(log->count(linktest::testing::PrintEvent::Kind::EndDoc), confirm ? 1 : 0);
        // The title must be drawn when printing was confirmed and be absent when it was cancelled,
        // so the one comparison covers both passes.
        EXPECT_EQ(log->find("Page Size Analysis") != nullptr, confirm);
        // The database must be closed on the cancelled way out too, not just after a printed
        // report.
        EXPECT_FALSE(program().databaseOpen);
    }
}
