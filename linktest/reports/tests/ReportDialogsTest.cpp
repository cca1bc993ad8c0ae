// The report selection dialogs over a small finished test: the result report dialog preset from the
// settings, each of its choices as the driver receives it, its refusals and questions, the custom
// selection of result codes, the on-screen report it opens, and the report type selector.
#include "ReportTestSupport.h"

#include "linktest/reports/OnScreen.h"
#include "linktest/reports/ReportDialogs.h"
#include "linktest/reports/ReportPrinter.h"
#include "linktest/reports/ResultReportDriver.h"
#include "linktest/reports/tests/QtTestApp.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <cstdlib>
#include <sstream>

using namespace linktest;
using namespace linktest::reporttest;

namespace {

// The thirteen filter boxes and the filters they stand for.
const std::pair<const char*, bool ReportFilters::*> kFilterBoxes[] = {
    {"chkFtp", &ReportFilters::FTP},           {"chkFile", &ReportFilters::File},
    {"chkGopher", &ReportFilters::Gopher},     {"chkMail", &ReportFilters::Mail},
    {"chkNews", &ReportFilters::News},         {"chkNNTP", &ReportFilters::NNTP},
    {"chkProspero", &ReportFilters::Prospero}, {"chkJavascript", &ReportFilters::Javascript},
    {"chkHTTPSURLs", &ReportFilters::HTTPS},   {"chkTelnet", &ReportFilters::Telnet},
    {"chkWAIS", &ReportFilters::WAIS},         {"chkWarn", &ReportFilters::Warn},
    {"chkSkipped", &ReportFilters::Skipped},
};
// The same box names as above, paired with the settings they are preset from, where the first
// table names the filters they are passed on to. Pointers to members let the tests switch one flag
// at a time in a loop.
const std::pair<const char*, bool TestSettings::*> kFilterSettings[] = {
    {"chkFtp", &TestSettings::FTP},           {"chkFile", &TestSettings::File},
    {"chkGopher", &TestSettings::Gopher},     {"chkMail", &TestSettings::Mail},
    {"chkNews", &TestSettings::News},         {"chkNNTP", &TestSettings::NNTP},
    {"chkProspero", &TestSettings::Prospero}, {"chkJavascript", &TestSettings::Javascript},
    {"chkHTTPSURLs", &TestSettings::HTTPS},   {"chkTelnet", &TestSettings::Telnet},
    {"chkWAIS", &TestSettings::WAIS},         {"chkWarn", &TestSettings::Warn},
    {"chkSkipped", &TestSettings::Skipped},
};

// The request as the driver receives it, as one readable text.
std::string describe(const ReportRunOptions& o)
{
    // All the fields go into one string, so a single comparison covers the whole request and a
    // failure shows which part differs. Each output and sort flag adds its own mark: two outputs
    // set at once would read "out:HP" and match no expected text.
    const ReportChoices& c = o.choices;
    std::ostringstream s;
    s << "out:" << (c.html ? "H" : "") << (c.printed ? "P" : "") << (c.onScreen ? "S" : "")
      << " sort:" << (c.byPage ? "page" : "") << (c.byReferencedURL ? "ref" : "")
      << (c.byResultCode ? "code" : "") << " separate:" << c.separate << " together:" << c.together
      << " multi:" << c.multipleSets << " folder:" << c.reportFolder << " filters:";
    for (const auto& [name, flag] : kFilterBoxes)
        if (o.filters.*flag)
            s << name << ",";
    s << " custom:" << o.customSelection << " suffix:'" << o.titleSuffix << "'";
    return s.str();
}

// Drives the dialogs without a user. The printer dialog is replaced by a counted, fixed answer and
// the report run by a recorder, while the tests click the buttons and call the handlers directly.
// The database path, the message boxes and the host come from ReportTest.
class ReportDialogs : public ReportTest
{
protected:
    void SetUp() override
    {
        // Must come before anything that creates a widget or a printer.
        linktest::testing::qtApp();
        ReportTest::SetUp();
        ::unsetenv(ReportPrinter::kPdfVariable);
        // The hook captures this fixture and the session outlives it, so TearDown has to remove
        // the hook again.
        ReportPrinter::session().setDialog([this](QPrinter&) {
            ++printerDialogs;
            return printerAnswer;
        });
        program().onScreenReportOpen = false;
    }
    void TearDown() override
    {
        ReportPrinter::session().setDialog({});
        // An on-screen report stays open after the dialog that started it has gone, so it is
        // closed here and the next test starts without one.
        CloseOnScreenReport();
        ReportTest::TearDown();
    }

    // A small finished test; `extra` adds rows before it is closed.
    void makeSite(const std::function<void(ReportTestDb&)>& extra = {})
    {
        ReportTestDb db(path("site.mdb"));
        makeSmallSite(db);
        // The small site is opened again for the extra rows and closed afterwards, so the dialogs
        // find a database that nobody holds open.
        if (extra) {
            db.open();
            extra(db);
            db.close();
        }
    }

    // A result report dialog preset from the settings, whose "Do Reports" records the request.
    std::unique_ptr<Report> dialog()
    {
        auto d = std::make_unique<Report>();
        d->PresetFromSettings(testSettings());
        // The request is turned into text at the moment of the call, because the run options are
        // shared and the next dialog in the test writes to them again.
        d->seams().runReports = [this] {
            ++runs;
            requests.push_back(describe(reportRunOptions()));
        };
        return d;
    }

    // Joins the three columns of each row, as in "  404|Broken|Not Found". The leading spaces of
    // the code are kept and count in the comparisons.
    static std::vector<std::string> rows(QTreeWidget* list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            out.push_back((item->text(0) + "|" + item->text(1) + "|" + item->text(2)).toStdString());
        }
        return out;
    }

    // The settings a new test starts with, no filter set.
    static void defaultSettings()
    {
        SetConfigDefaults();
        // Clearing every filter after the defaults gives each case the same empty starting point,
        // so a box found checked can come only from the setting under test.
        for (const auto& [name, setting] : kFilterSettings)
            testSettings().*setting = false;
    }

    // These start afresh for every test, as googletest builds a new fixture object each time, but
    // they add up over the cases inside one test.
    int printerDialogs = 0;
    bool printerAnswer = true;
    int runs = 0;
    std::vector<std::string> requests;
};

} // namespace

TEST_F(ReportDialogs, PresetFromTheReportSettings)
{
    struct Case
    {
        const char* what;
        std::function<void(TestSettings&)> set;
        std::vector<const char*> chosen;    // option buttons that must be on
        std::vector<const char*> notChosen; // option buttons that must be off
    };
    // Each case names only the buttons that matter to it. Contradictory settings are included on
    // purpose, because the settings are separate flags while the option buttons allow one choice.
    const Case cases[] = {
        {"both outputs asked for: Printed",
         [](TestSettings& s) { s.HTMLReport = s.PrintedReport = true; },
         {"optPrinted"},
         {"optHTML", "optOnScreen"}},
        {"neither: HTML", [](TestSettings& s) { s.HTMLReport = s.PrintedReport = false; }, {"optHTML"}, {}},
        {"the last true sort wins",
         [](TestSettings& s) {
             // Page and problem are both true and error is false, so the later of the two,
             // optSrtProblem, must be the one that is on.
             s.SortPage = s.SortProblem = true;
             s.SortError = false;
         },
         {"optSrtProblem"},
         {"optSrtPage", "optSrtError"}},
        {"no sort true: none chosen",
         [](TestSettings& s) { s.SortPage = s.SortProblem = s.SortError = false; },
         {},
         {"optSrtPage", "optSrtProblem", "optSrtError"}},
        {"separate and together: together",
         [](TestSettings& s) { s.SeparateReport = s.TogetherReport = true; },
         {"optTogether"},
         {"optSeparate"}},
        {"standard filters always", [](TestSettings&) {}, {"optStandard"}, {"optCustom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are shared, so without this reset the flags of one case would carry over
        // into the next.
        defaultSettings();
        c.set(testSettings());
        auto d = dialog();
        for (const char* name : c.chosen)
            EXPECT_TRUE(d->radio(name)->isChecked()) << name;
        for (const char* name : c.notChosen)
            EXPECT_FALSE(d->radio(name)->isChecked()) << name;
    }
    // The folder, the multiple-sets box and each filter box from its own setting.
    defaultSettings();
    testSettings().ReportDir = "/srv/site reports";
    testSettings().ReportMulti = false;
    EXPECT_EQ(dialog()->txtRptDir()->text().toStdString(), "/srv/site reports");
    EXPECT_FALSE(dialog()->check("chkMultiReports")->isChecked());
    // One filter is switched on at a time and all thirteen boxes are looked at, which also finds a
    // box wired to its neighbour's setting.
    for (const auto& [name, setting] : kFilterSettings) {
        defaultSettings();
        testSettings().*setting = true;
        auto d = dialog();
        // Making a std::string of one side compares the text; two plain const char pointers would
        // be compared by address.
        for (const auto& [other, unused] : kFilterSettings)
            EXPECT_EQ(d->check(other)->isChecked(), std::string(other) == name) << name << " set: " << other;
    }
}

TEST_F(ReportDialogs, EachChoiceReachesTheDriver)
{
    // The custom case below lists the codes found in this database; the other cases only have
    // their request recorded.
    makeSite();
    defaultSettings(); // HTML, by page URL, separated, several sets, the report folder
    const std::string folder = testSettings().ReportDir;
    // The part of the request that stays the same when only the kind of output changes. The other
    // cases spell out the whole text, so their difference can be read in place.
    const std::string base =
        " sort:page separate:1 together:0 multi:1 folder:" + folder + " filters: custom:0 suffix:''";
    struct Case
    {
        const char* what;
        std::function<void(Report&)> choose;
        std::string request;
    };
    std::vector<Case> cases = {
        {"as preset", [](Report&) {}, "out:H" + base},
        {"Printed", [](Report& d) { d.radio("optPrinted")->click(); }, "out:P" + base},
        {"On Screen: all kinds together", [](Report& d) { d.radio("optOnScreen")->click(); },
         "out:S sort:page separate:0 together:1 multi:1 folder:" + folder + " filters: custom:0 suffix:''"},
        {"by referenced URL", [](Report& d) { d.radio("optSrtProblem")->click(); },
         "out:H sort:ref separate:1 together:0 multi:1 folder:" + folder + " filters: custom:0 suffix:''"},
        {"by result code", [](Report& d) { d.radio("optSrtError")->click(); },
         "out:H sort:code separate:1 together:0 multi:1 folder:" + folder + " filters: custom:0 suffix:''"},
        {"together", [](Report& d) { d.radio("optTogether")->click(); },
         "out:H sort:page separate:0 together:1 multi:1 folder:" + folder + " filters: custom:0 suffix:''"},
        {"one set only", [](Report& d) { d.check("chkMultiReports")->click(); },
         "out:H sort:page separate:1 together:0 multi:0 folder:" + folder + " filters: custom:0 suffix:''"},
        {"another folder",
         [this](Report& d) {
             // The folder dialog is answered from this list, so the click picks "/srv/other"
             // without a window.
             host.folders = {"/srv/other"};
             d.cmdRptDir_Click();
         },
         "out:H sort:page separate:1 together:0 multi:1 folder:/srv/other filters: custom:0 suffix:''"},
        {"custom: the chosen codes, no filter",
         [](Report& d) {
             // The filter box is clicked before Custom is chosen, as Custom disables it and a
             // click would then do nothing. The expected text has no filter in it, so the earlier
             // choice must be dropped for a custom selection.
             d.check("chkFtp")->click();
             d.radio("optCustom")->click();
             // Stands in for the user at the selection list. Row 1 is the second code of the small
             // site, "  404", after "  200"; cmdOK_Click takes the selection over into the shared
             // code table.
             d.seams().showCustom = [](Custom& c) {
                 c.lstSelects()->topLevelItem(1)->setSelected(true);
                 c.cmdOK_Click();
             };
             d.cmdSelect_Click();
             // The chosen code is what the driver's clause will bind.
             ASSERT_EQ(customCodeTable().size(), 6u);
             EXPECT_TRUE(customCodeTable()[1].selected);
             EXPECT_EQ(customCodeTable()[1].code, "  404");
         },
         "out:H" + std::string(" sort:page separate:1 together:0 multi:1 folder:") + folder +
             " filters: custom:1 suffix:' (Custom Selection)'"},
    };
    // Adds one case for each filter box, each expecting just its own name in the request. The name
    // is copied by an init capture because C++17 lambdas cannot capture a structured binding
    // directly.
    for (const auto& [name, flag] : kFilterBoxes)
        cases.push_back({name, [box = name](Report& d) { d.check(box)->click(); },
                         "out:H sort:page separate:1 together:0 multi:1 folder:" + folder +
                             " filters:" + name + ", custom:0 suffix:''"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        requests.clear();
        auto d = dialog();
        c.choose(*d);
        d->cmdOK_Click();
        // Exactly one request for each click: neither a refusal nor a second run would pass.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], c.request);
        EXPECT_EQ(d->result(), QDialog::Accepted) << "the dialog closes after the report";
        EXPECT_EQ(host.active(), "");
    }
    // The counter is not reset between the cases, so this one call must be that of the Printed
    // case.
    EXPECT_EQ(printerDialogs, 1) << "the printer is chosen for the printed request only";
    // One case has picked "/srv/other" by now, so this shows that a folder chosen in the dialog
    // holds for that request and is not written back.
    EXPECT_EQ(testSettings().ReportDir, folder) << "the settings are left as they were";
}

TEST_F(ReportDialogs, OnScreenAndCustomChoicesChangeWhatElseCanBeChosen)
{
    makeSite();
    // Sorting by referenced URL is preset here so that the check further down can tell a kept sort
    // order from a return to page order.
    testSettings().SortProblem = true;
    testSettings().SortPage = false;
    auto d = dialog();
    // optTogether is left out of this list: On Screen selects it, while the buttons named here are
    // disabled.
    const char* const grouping[] = {"optSeparate", "optSrtPage", "optSrtProblem", "optSrtError"};
    d->radio("optOnScreen")->click();
    EXPECT_TRUE(d->radio("optTogether")->isChecked());
    for (const char* name : grouping)
        EXPECT_FALSE(d->radio(name)->isEnabled()) << name;
    // Going back enables the buttons but does not undo the grouping that On Screen chose, so
    // Together stays on.
    d->radio("optHTML")->click();
    for (const char* name : grouping)
        EXPECT_TRUE(d->radio(name)->isEnabled()) << name;
    EXPECT_TRUE(d->radio("optTogether")->isChecked()) << "HTML again changes no value";
    EXPECT_TRUE(d->radio("optSrtProblem")->isChecked());

    QPushButton* makeSelection = d->findChild<QPushButton*>("cmdSelect");
    EXPECT_FALSE(makeSelection->isEnabled());
    d->radio("optCustom")->click();
    EXPECT_TRUE(makeSelection->isEnabled());
    for (const auto& [name, flag] : kFilterBoxes)
        EXPECT_FALSE(d->check(name)->isEnabled()) << name;
    // The labels of the dialog are greyed along with the filter boxes when Custom is chosen, and
    // the loop fails on any that is not.
    for (QLabel* label : d->findChildren<QLabel*>())
        EXPECT_FALSE(label->isEnabled()) << label->text().toStdString();
    d->radio("optStandard")->click();
    EXPECT_FALSE(makeSelection->isEnabled());
    for (const auto& [name, flag] : kFilterBoxes)
        EXPECT_TRUE(d->check(name)->isEnabled()) << name;
    EXPECT_TRUE(d->txtRptDir()->isReadOnly()) << "the folder is chosen with Select only";
}

TEST_F(ReportDialogs, DoReportsRefusesOrAsksFirst)
{
    makeSite();
    // Custom without a chosen code: a notice, no report, the dialog stays.
    {
        // The refusal must come before the run: the dialog keeps its result, so the user can still
        // make a selection.
        auto d = dialog();
        d->radio("optCustom")->click();
        d->cmdOK_Click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "'Custom Selection' was chosen, but no selection has been made ");
        EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Information);
        EXPECT_NE(d->result(), QDialog::Accepted);
    }
    // The printer dialog cancelled: no report, no box, the dialog stays.
    {
        boxes.boxes.clear();
        printerAnswer = false;
        auto d = dialog();
        d->radio("optPrinted")->click();
        d->cmdOK_Click();
        // The count covers the whole test so far, so it also shows that the refused custom request
        // above never reached the printer dialog.
        EXPECT_EQ(printerDialogs, 1);
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_NE(d->result(), QDialog::Accepted);
    }
    EXPECT_EQ(runs, 0);
    // Cancel clears the status panel.
    host.setActive("Doing Reports - initialize");
    // The text was put in the panel by hand just before, so an empty panel afterwards is the work
    // of Cancel alone.
    dialog()->cmdCancel_Click();
    EXPECT_EQ(host.active(), "");
}

TEST_F(ReportDialogs, OnScreenRequestShowsTheGridAndASecondOneAsksFirst)
{
    makeSite();
    auto onScreen = [this] {
        auto d = dialog();
        // Replaces the recorder with the real output step, as this test needs the grid itself. The
        // return value tells whether the dialog closed with a report or stayed open.
        d->seams().runReports = [] { DoReportsForEachOutput(); };
        d->radio("optOnScreen")->click();
        d->cmdOK_Click();
        return d->result() == QDialog::Accepted;
    };
    ASSERT_TRUE(onScreen());
    // A QPointer turns null when its window is deleted, so the test can later see that the old
    // report is gone without touching a dead object.
    QPointer<OnScreen> first = onScreenReport();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(program().onScreenReportOpen);
    EXPECT_FALSE(program().databaseOpen) << "the grid leaves the program's connection as it found it";
    // The standard report's rows: everything but the Good results, page problems first on their page.
    EXPECT_EQ(first->windowTitle(), "Report for Fixture site");
    EXPECT_EQ(first->gridCaption()->text(), "Sorted by Page URL, Expanded Reference");
    std::vector<std::string> codes;
    // Column 5 holds the result code. The codes are not in ascending order because the rows are
    // sorted by page.
    for (int r = 0; r < first->rowCount(); ++r)
        codes.push_back(first->cell(r, 5).toStdString());
    EXPECT_EQ(codes, (std::vector<std::string>{" 3011", "  404", "  200", " 2005", " 1006", " 3004"}));

    // Cancel keeps the open report and the dialog.
    boxes.answers = {MsgAnswer::Cancel};
    EXPECT_FALSE(onScreen());
    // Only one box in all, so the first request, with no report open yet, asked nothing.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.lines(0), (std::vector<std::string>{"You already have an 'On Screen' report open.",
                                                        "Continuing will replace it with this selection"}));
    EXPECT_EQ(boxes.boxes[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Question);
    EXPECT_EQ(onScreenReport(), first.data());
    // OK replaces it: the old window is gone, a new one stands.
    boxes.answers = {MsgAnswer::Ok};
    EXPECT_TRUE(onScreen());
    // The old window has to be deleted, and not just hidden, by the time the request returns.
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(onScreenReport(), nullptr);
    EXPECT_EQ(onScreenReport()->rowCount(), 6);
}

TEST_F(ReportDialogs, CustomSelectionListsEachCodeOnceFromTheDatabase)
{
    // The rows chosen here each test one rule of the list: one message for each code, fixed texts
    // for redirections, and untested results left out.
    makeSite([](ReportTestDb& db) {
        // A code with several messages, and the two redirections, whose messages the list replaces.
        db.problem("http://h.test/a.htm", "Page A", "", "", "3004", 6,
                   "Document is missing <body>, </body> tags!");
        db.result("http://h.test/moved.htm", "301", 2, "Location: http://h.test/new.htm", true);
        db.result("http://h.test/found.htm", "302", 2, "Found", true);
        // Type 1 marks a result still to be tested. The tested 404 of the small site supplies the
        // list's only 404 row, shown as "Broken".
        db.result("http://h.test/later.htm", "404", 1, "", true); // not yet tested
        db.result("http://h.test/slow.htm", "2009", 4, "Answer not complete within 300 seconds", true);
    });
    auto d = dialog();
    d->radio("optCustom")->click();
    std::vector<std::string> shown;
    QTreeWidget* heading = nullptr;
    d->seams().showCustom = [&](Custom& c) {
        // The rows are copied to strings while the selection dialog is open, so they can be
        // compared after it has closed.
        shown = rows(c.lstSelects());
        heading = c.lblHeading();
        EXPECT_EQ(rows(heading), (std::vector<std::string>{"Code|Type|Description"}));
        EXPECT_EQ(c.lstSelects()->selectionMode(), QAbstractItemView::ExtendedSelection);
        c.lstSelects()->topLevelItem(0)->setSelected(true);
        // Counting from 0, row 7 is " 3004", so the selection takes the first row and one further
        // down with other rows between them.
        c.lstSelects()->topLevelItem(7)->setSelected(true);
        c.cmdOK_Click();
    };
    d->cmdSelect_Click();
    // Codes are padded on the left to five characters, so text order and number order agree: "
    // 404" comes before " 1006" because a space sorts before "1". Code 3004 has two messages in
    // the database but gets one row.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "  200|Good|OK",
                         "  301|Good|Moved permanently",
                         "  302|Good|Moved temporarily",
                         "  404|Broken|Not Found",
                         " 1006|Can't Check|This program does not check 'mailto' URLs",
                         " 2005|Skipped|URL excluded by test configuration",
                         " 2009|Broken|Answer not complete within 300 seconds",
                         " 3004|Warning|Data appears after the </html> tag",
                         " 3011|Broken|Anchor does not contain an 'href' or a 'name'",
                     }));
    std::vector<std::string> chosen;
    for (const CustomCodeEntry& e : customCodeTable())
        if (e.selected)
            chosen.push_back(e.code + "/" + std::to_string(e.resultType));
    // The result type goes with the code: 2 is shown as Good and 6 as Warning in the list above.
    EXPECT_EQ(chosen, (std::vector<std::string>{"  200/2", " 3004/6"}));
    EXPECT_FALSE(program().databaseOpen) << "opened for the list and closed again";

    // Cancel clears every selection, also those of the OK before.
    d->seams().showCustom = [](Custom& c) {
        // A new row is selected just before Cancel, so neither this choice nor the two confirmed
        // earlier may remain in the table.
        c.lstSelects()->topLevelItem(1)->setSelected(true);
        c.cmdCancel_Click();
    };
    d->cmdSelect_Click();
    for (const CustomCodeEntry& e : customCodeTable())
        EXPECT_FALSE(e.selected) << e.code;
    EXPECT_TRUE(d->radio("optCustom")->isChecked());
}

TEST_F(ReportDialogs, CustomSelectionWithNothingToList)
{
    // No results at all: a notice, and no list.
    {
        // A created database without a single result, which differs from the later case of results
        // that are all untested.
        ReportTestDb db(path("site.mdb"));
        ASSERT_TRUE(db.create());
        db.close();
    }
    auto d = dialog();
    d->radio("optCustom")->click();
    int lists = 0;
    d->seams().showCustom = [&](Custom& c) {
        ++lists;
        // Runs only for the second database, since with no results at all the list is never
        // opened. OK on an empty list is allowed and chooses nothing.
        EXPECT_EQ(c.lstSelects()->topLevelItemCount(), 0);
        c.cmdOK_Click();
    };
    d->cmdSelect_Click();
    EXPECT_EQ(lists, 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "There are no results from which to select.");
    EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Information);

    // Only untested results: the list shows its heading alone, and Do Reports has nothing chosen.
    {
        ReportTestDb db(path("site.mdb"));
        ASSERT_TRUE(db.create());
        db.result("http://h.test/", "", 1, "");
        db.close();
    }
    boxes.boxes.clear();
    d->cmdSelect_Click();
    // One opening in total, which belongs to the database with the untested result.
    EXPECT_EQ(lists, 1);
    d->cmdOK_Click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "'Custom Selection' was chosen, but no selection has been made ");

    // A database the list cannot be read from: the error, and standard filters again.
    {
        ReportTestDb db(path("site.mdb"));
        ASSERT_TRUE(db.create());
        db.close();
        ASSERT_TRUE(OpenDataBase());
        // Dropping the table makes reading the codes fail although the database itself opens. The
        // program's connection is closed again before the dialog tries.
        database().execute("drop table [MiscErrors]");
        ASSERT_TRUE(CloseDataBase());
    }
    boxes.boxes.clear();
    d->cmdSelect_Click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // Only the first and last lines are compared; whatever the box says between them is left open.
    EXPECT_EQ(boxes.lines(0).front(), "An error has occurred setting up the selection.");
    EXPECT_EQ(boxes.lines(0).back(), "Report preparation aborted!!");
    EXPECT_TRUE(d->radio("optStandard")->isChecked());
    // The connection must be closed after a failed reading too, not only after a successful one.
    EXPECT_FALSE(program().databaseOpen);
}

TEST_F(ReportDialogs, ReportTypeSelector)
{
    ReptSel chosen;
    // Result reports are the starting choice, so the test clicks the other button to see the
    // answer change.
    EXPECT_TRUE(chosen.optResultReports()->isChecked());
    chosen.optOtherReports()->click();
    chosen.cmdSelect_Click();
    // The answer is read from the object's two flags after the handler has run, and a separate
    // object is used for each way of leaving the dialog so that no flag carries over.
    EXPECT_FALSE(chosen.cancelled);
    EXPECT_FALSE(chosen.resultReports);

    ReptSel closed;
    closed.show();
    closed.close(); // the close box counts as Cancel
    EXPECT_TRUE(closed.cancelled);
    ReptSel cancelled;
    cancelled.cmdCancel_Click();
    EXPECT_TRUE(cancelled.cancelled);
}
