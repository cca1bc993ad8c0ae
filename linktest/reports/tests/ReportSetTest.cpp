// The report folder over several reports: set numbers, the navigation prefix, the rewrite of the first
// set, the redirect page and the master index, the existing-reports question, and a folder that holds
// files the program did not make.
#include "ReportTestSupport.h"

#include "linktest/reports/ReportSet.h"
#include "linktest/reports/ResultReportDriver.h"

using namespace linktest;
using namespace linktest::reporttest;

namespace {

class ReportSet : public ReportTest
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        db = std::make_unique<ReportTestDb>(path("site.mdb"));
        makeSmallSite(*db);
    }
    // With together true a set has a single all page, otherwise separate pages such as broke. With
    // multipleSets false, a folder that already holds reports raises the existing-reports
    // question.
    void report(bool together, bool multipleSets = true)
    {
        InitStandardReports({}, choices(together, ReportGrouping::ByPageURL, multipleSets));
        DoReportsForEachOutput();
    }
    // Collects the master index lines that describe a set. Heading rows can start with the same
    // tags, so lines with the Prepared caption or the large font are left out. A redirect page
    // yields no rows.
    std::vector<std::string> masterRows() const
    {
        std::vector<std::string> rows;
        for (const std::string& l : lines(reports("index.htm")))
            if (l.rfind("<tr><td align=center>", 0) == 0 && l.find("<b>Prepared</b>") == std::string::npos &&
                l.find("<font size=5>") == std::string::npos)
                rows.push_back(l);
        return rows;
    }
    // A page that only has the program's marker, as a set page of an old report would.
    void ownPage(const std::string& name)
    {
        writeFile(reports(name), "<html><head><title>x</title>\r\n<!-- **Tessaron** - Test Title: Old -->\r\n"
                                 "<!-- **Tessaron** - Prepared: then -->\r\n</head></html>\r\n");
    }
    std::unique_ptr<ReportTestDb> db;
};

// Navigation text follows this marker on the same line. The link to the master index goes between
// the marker and [Summary], so whole-line comparisons show whether a page has been linked.
const std::string kMarker = "<!-- **Tessaron** - Navigation Marker -->";
const std::string kIndexLink = "<a href=\"index.htm\">[Index]</a>";

} // namespace

TEST_F(ReportSet, SetsJoinAFolderAndTheFirstIsLinkedToTheMasterIndex)
{
    // The user keeps a file of his own there.
    fs::create_directories(reports());
    writeFile(reports("notes.htm"), "<html>mine</html>");
    // An ordinary name that a careless rewrite might pick for its scratch file; its content is
    // checked again at the end.
    writeFile(reports("temp.htm"), "<html>mine as well</html>");

    report(true);
    for (const char* picture : kReportPictures)
        EXPECT_TRUE(fs::exists(reports(picture))) << picture;
    // A lone set has no master index to go back to, so its navigation starts directly with
    // [Summary].
    EXPECT_TRUE(hasLine(reports("index01.htm"), kMarker + "[Summary]"));
    const std::string redirect = readFile(reports("index.htm"));
    EXPECT_NE(redirect.find("content=\"0;URL=index01.htm\""), std::string::npos);
    // The redirect page carries no title or info marker of a set, but its FileName marker still
    // shows that the program made it.
    EXPECT_EQ(redirect.find("Test Title:"), std::string::npos);
    EXPECT_EQ(redirect.find("Info:"), std::string::npos);
    EXPECT_NE(redirect.find("<!-- **Tessaron** - FileName: index.htm -->"), std::string::npos);

    report(false);
    EXPECT_TRUE(hasLine(reports("index02.htm"), kMarker + kIndexLink + " [Summary]"));
    // The second report also changes a page of the first: index01.htm was written without the link
    // and gains it once a master index exists.
    EXPECT_TRUE(hasLine(reports("index01.htm"), kMarker + kIndexLink + " [Summary]")) << "first set linked";
    EXPECT_TRUE(fs::exists(reports("broke02.htm")));
    std::vector<std::string> rows = masterRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::string("<tr><td align=center>") + kPinnedDate +
                           "</td><td align=center> <a href=\"index01.htm\">Fixture site</a></td><td>All URLs "
                           "Together, Sorted by Page URL</td></tr>");
    EXPECT_NE(rows[1].find("index02.htm"), std::string::npos);

    // Set 01 deleted (as the report manager does it): the next set fills the gap, with the prefix.
    DeleteReportSetFiles(reports(), "index01.htm");
    EXPECT_FALSE(fs::exists(reports("index01.htm")));
    EXPECT_FALSE(fs::exists(reports("all01.htm")));
    EXPECT_TRUE(fs::exists(reports("index02.htm")));
    report(true);
    // Set 02 is still there when the new set 01 is made, so this page has the link after a single
    // report.
    EXPECT_TRUE(hasLine(reports("index01.htm"), kMarker + kIndexLink + " [Summary]"));
    EXPECT_EQ(masterRows().size(), 2u);
    // Rewriting set 01 again adds no second link.
    ASSERT_TRUE(LinkFirstSetToIndex(reports()));
    for (const std::string& line : lines(reports("index01.htm")))
        EXPECT_EQ(line.find(kIndexLink), line.rfind(kIndexLink)) << line;
    EXPECT_EQ(readFile(reports("notes.htm")), "<html>mine</html>");
    EXPECT_EQ(readFile(reports("temp.htm")), "<html>mine as well</html>")
        << "the rewrite uses a name of its own";
    for (const std::string& name : names(reports()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "no temporary left: " << name;
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ReportSet, ExistingReportsQuestionKeepsWhatTheProgramDidNotMake)
{
    // Each case gives the answer, whether a new set results, and its number. Yes adds set 02
    // beside the old one, No replaces set 01, and Cancel writes nothing.
    const struct
    {
        MsgAnswer answer;
        bool made;
        const char* number;
    } cases[] = {{MsgAnswer::Yes, true, "02"}, {MsgAnswer::No, true, "01"}, {MsgAnswer::Cancel, false, ""}};
    for (const auto& c : cases) {
        // Every round starts from an empty folder, so files from the previous answer cannot affect
        // the next.
        fs::remove_all(reports());
        // The old set is separated and the new one is together, so an all page can come only from
        // the second report and broke01.htm only from the first.
        report(false);
        writeFile(reports("notes.htm"), "<html>mine</html>");
        // The name fits the pattern of a set page but the content has no program marker. It must
        // neither be deleted nor counted, so the next number after set 01 is 02, not 08.
        writeFile(reports("index07.htm"), "<html>mine too, by a name the program uses</html>");
        writeFile(reports("draft.tmp"), "mine");
        boxes.boxes.clear();
        boxes.answers = {c.answer};
        report(true, /*multipleSets=*/false);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(boxes.lines(0)[0], "There are existing report files in the " + reports() +
                                         " directory and you have not selected the option to allow multiple "
                                         "reports sets in the directory");
        const auto now = names(reports());
        for (const char* mine : {"notes.htm", "index07.htm", "draft.tmp", "backgrnd.jpg"})
            EXPECT_TRUE(now.count(mine)) << mine;
        if (c.made) {
            EXPECT_TRUE(fs::exists(reports(std::string("all") + c.number + ".htm")));
        } else {
            EXPECT_FALSE(now.count("all01.htm") || now.count("all02.htm"));
        }
        if (c.answer == MsgAnswer::No) {
            EXPECT_FALSE(now.count("broke01.htm")) << "the old separated set is gone";
            // After No a single set is left, so index.htm is a redirect again and not a master
            // index.
            EXPECT_NE(readFile(reports("index.htm")).find("URL=index01.htm"), std::string::npos);
        }
        if (c.answer == MsgAnswer::Yes) {
            EXPECT_EQ(masterRows().size(), 2u) << "the foreign index07.htm is no set";
        }
    }
    // Unattended, the question takes Yes: the report is made beside the old ones.
    boxes.boxes.clear();
    // The Cancel round left the old set 01 in place, so the question is raised here again.
    report(true, false);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(ReportSet, AFolderWhoseIndexIsNotTheProgramsGetsNoReport)
{
    fs::create_directories(reports());
    const std::string site = "<html><body>My own site's front page</body></html>";
    writeFile(reports("index.htm"), site);
    report(true);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.lines(0)[0], "An error has occurred setting up the files for the reports");
    // An index.htm without the program's marker stops the run before any set page is written,
    // because the report would otherwise have to overwrite it.
    EXPECT_EQ(boxes.lines(0)[1], "Error: 17 File exists and was not made by this program: index.htm");
    EXPECT_EQ(readFile(reports("index.htm")), site);
    EXPECT_FALSE(fs::exists(reports("index01.htm")));
    // The failed setup must still leave the database closed.
    EXPECT_FALSE(program().databaseOpen);
}

TEST_F(ReportSet, SetNumbersGrowPastTwoDigitsAndASetIsDeletedWhole)
{
    EXPECT_EQ(ReportSetNumber(9), "09");
    EXPECT_EQ(ReportSetNumber(10), "10");
    EXPECT_EQ(ReportSetNumber(100), "100");
    fs::create_directories(reports());
    // Takes every number from 01 to 99, leaving no gap to fill, so the next set has to be 100.
    for (int n = 1; n <= 99; ++n)
        ownPage("index" + ReportSetNumber(n) + ".htm");
    // PrepareReportFiles is called directly here, without a report run, so the choices are put in
    // place by hand.
    reportRunOptions().choices = choices(true);
    ASSERT_TRUE(PrepareReportFiles());
    EXPECT_EQ(currentReportSet().number, "100");
    EXPECT_EQ(currentReportSet().name(SetPage::Broke), "broke100.htm");
    for (const char* p : {"index", "all", "good", "skip", "broke", "cant", "warn"})
        ownPage(std::string(p) + "100.htm");
    // The name differs from broke100.htm by one digit, so deletion that matched only the start of
    // the number would take it, or index10.htm, along with set 100.
    writeFile(reports("broke10.htm"), "not a page of set 100");
    DeleteReportSetFiles(reports(), "index100.htm");
    for (const char* p : {"index", "all", "good", "skip", "broke", "cant", "warn"})
        EXPECT_FALSE(fs::exists(reports(std::string(p) + "100.htm"))) << p;
    EXPECT_TRUE(fs::exists(reports("index10.htm")));
    EXPECT_TRUE(fs::exists(reports("broke10.htm")));
}

TEST_F(ReportSet, MarkersReadBackWhatEvenAHostileTitleHeld)
{
    // The title contains the sequence that closes an HTML comment. Written raw into a marker it
    // would end the marker early and the rest would be lost on reading back.
    testSettings().TestName = "R&D <b>site</b> --> \"best\"";
    report(true);
    // A second set is needed because a single one gives a redirect page, which has no rows to
    // check.
    report(true);
    // Listing finds the index pages in the folder, and reading then fills in their details, so the
    // two calls go in this order.
    ListReportSets(reports());
    ASSERT_TRUE(ReadReportSetInfo(reports()));
    ASSERT_EQ(reportSetTable().size(), 2u);
    EXPECT_EQ(reportSetTable()[0].testTitle, "R&D <b>site</b> --> \"best\"");
    EXPECT_EQ(reportSetTable()[0].prepared, kPinnedDate);
    EXPECT_EQ(reportSetTable()[0].info, "All URLs Together, Sorted by Page URL");
    // In the visible row the title is escaped, so its b tags show as text and the link around it
    // stays intact.
    EXPECT_NE(masterRows()[0].find(">R&amp;D &lt;b&gt;site&lt;/b&gt; --&gt; &quot;best&quot;</a>"),
              std::string::npos)
        << masterRows()[0];
    // An index page without an Info marker reads as empty cells, not as an error.
    ownPage("index05.htm");
    ListReportSets(reports());
    ASSERT_TRUE(ReadReportSetInfo(reports()));
    // Sets 01 and 02 come first, so index05.htm is the third entry; the unused numbers 03 and 04
    // take no place in the table.
    EXPECT_EQ(reportSetTable()[2].indexFile, "index05.htm");
    EXPECT_EQ(reportSetTable()[2].testTitle, "Old");
    EXPECT_EQ(reportSetTable()[2].info, "");
}
