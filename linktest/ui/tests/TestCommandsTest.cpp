// The test commands in the window: the command table, a whole test driven through the windows
// against the fixture server (create, options, start, stop, continue, complete, reopen, new test of
// site), the delayed start on a manual clock, and the program run unattended with -x.
#include "linktest/ui/TestCommands.h"
#include "linktest/engine/Clock.h"
#include "linktest/reports/OnScreen.h"
#include "linktest/testdb/ProgramSettings.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/ui/MasterMDI.h"
#include "linktest/ui/NewsWindow.h"
#include "linktest/ui/OptionsDialog.h"
#include "linktest/ui/tests/UiTestSupport.h"
#include "platform/ipinfo/Resolver.h"
#include "platform/ipport/tests/FixtureServer.h"
#include "platform/locale/Locale.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace linktest;
using Cmd = MasterMDI::Command;

namespace {

// Answers the test-name input box as a person would.
class Boxes : public uitest::ScriptedPrompter
{
public:
    // Handed back as the test's name. Clearing it makes input() return false, as if the person had
    // cancelled the box.
    std::string name = "Site under test";
    bool input(const std::string&, const std::string&, std::string& value) override
    {
        // Counted before the empty-name check, so a cancelled box counts too.
        // NoStartURLOpensNoControlScreen depends on this when it expects inputs + 1 with an empty
        // name.
        inputs++;
        if (name.empty())
            return false;
        value = name;
        return true;
    }
    int inputs = 0;
};

using uitest::waitFor;

// Builds the JSON route list for the fixture server. The index page links to two.html twice, once
// relative and once absolute through base, and to missing.html, which gets no route and so becomes
// the one broken link the runs expect. Because base goes into the page, the server must be started
// and its port known before this is called.
std::string site(const std::string& base)
{
    auto route = [](const std::string& target, const std::string& type, const std::string& body,
                    int code = 200) {
        QJsonArray headers;
        // The name and value go in as one nested array, so headers becomes a list of pairs such as
        // [["Content-Type","text/html"]].
        headers.append(QJsonArray{"Content-Type", QString::fromStdString(type)});
        QJsonObject r{{"response", code},
                      {"reason", code == 200 ? "OK" : "Not Found"},
                      {"headers", headers},
                      {"body", QString::fromStdString(body)},
                      {"length", true}};
        // The wrapper is joined by hand, so target goes in unescaped and must hold no quote or
        // backslash. The page body passes through QJsonDocument, which escapes the quotes and line
        // ends of the HTML.
        return "{\"listener\":\"a\",\"target\":\"" + target + "\",\"actions\":[" +
               QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString() + "]}";
    };
    const std::string index = "<html><head><title>Home</title></head><body>\n<a href=\"two.html\">two</a>\n"
                              "<a href=\"missing.html\">missing</a>\n<a href=\"" +
                              base + "/two.html\">two again</a>\n</body></html>\n";
    // The closing bracket has to stay the last character: the news test overwrites it with a comma
    // to append a route of its own.
    return "[" + route("/robots.txt", "text/plain", "User-agent: *\r\n") + "," +
           route("/index.html", "text/html", index) + "," +
           route("/two.html", "text/html", "<html><head><title>Two</title></head><body>two</body></html>") +
           "]";
}

// Gives each test a folder named after it, fresh program state, a main window and a TestCommands
// on a manual clock. Tests script the dialogs through commands->dialogs(), call the commands
// directly and then read the window, the control screen's labels and the global program() values.
class TestCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs the application object before any widget is built, and the main window below is
        // one.
        uitest::app();
        ResetProgramState();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::current_path() / "commands" / info->name();
        // Leftovers of an earlier run would change the outcome, because New asks before it
        // replaces an existing file.
        fs::remove_all(folder);
        fs::create_directories(folder);
        ProgramValues& pv = program();
        pv.programFolder = pv.writableFolder = pv.dataFolder = folder.string();
        // A fatal failure here leaves SetUp() early. gtest then skips the test body but still
        // calls TearDown(), where resetting the empty pointers does nothing.
        ASSERT_TRUE(FinishSetUp());
        resolver = std::make_shared<ipinfo::FixtureResolver>();
        ipinfo::setDefaultResolver(resolver);
        main = std::make_unique<MasterMDI>();
        commands = std::make_unique<TestCommands>(*main, &clock);
        // Sets the starting state that the tests count on: New, Open and News on, the other
        // commands of the table off.
        applyCommandRow(*main, CommandSituation::ProgramStarted);
    }
    void TearDown() override
    {
        // A test that ends early can leave state 3, a run in progress, so the state is cleared
        // before the commands and the window are taken down.
        program().appState = 0;
        // The commands work on the window, so they go before it.
        commands.reset();
        main.reset();
        // Tests that ended with CloseCommand() have already closed the database; the others leave
        // it open for this line.
        if (program().databaseOpen)
            CloseDataBase();
    }

    bool enabled(Cmd c) const { return main->action(c)->isEnabled(); }
    std::string label(const char* name) const
    {
        // With no control screen the placeholder makes the comparison fail with a readable text,
        // where following the null pointer would crash the whole test program.
        return commands->master() ? commands->master()->text(name) : std::string("<no control screen>");
    }

    // New: the Save dialog names `file`, the options get the start URL and a short time-out.
    void createTest(const std::string& file, const std::string& startURL)
    {
        // The hooks stay installed after createTest() returns, so file and startURL are captured
        // by value; references to the parameters would dangle.
        commands->dialogs().chooseFile = [this, file](TestCommands::Dialogs::FileKind, std::string& path,
                                                      std::string& title) {
            path = (folder / file).string();
            title = file;
            return true;
        };
        commands->dialogs().showOptions = [startURL](OptionsDialog& d) {
            // An entry holds three fields separated by commas. The two trailing commas leave the
            // second and third empty.
            d.form().lstStartURL = {startURL + ",,"};
            // Controls are found by object name. A renamed control makes findChild() return null,
            // and the call on it would crash instead of failing a check.
            d.findChild<QLineEdit*>("txtEmail")->setText("me@example.test");
            d.findChild<QLineEdit*>("txtWaitConnect")->setText("3");
            d.findChild<QLineEdit*>("txtWaitResponse")->setText("3");
            // No retries and short limits keep a link that does not answer from holding up the
            // run.
            d.findChild<QLineEdit*>("txtRetries")->setText("0");
            d.findChild<QAbstractButton*>("chkHTMLRpt")->setChecked(false);
            d.cmdOK_Click();
        };
        // Both hooks must be in place by now because the command calls them before it returns. It
        // also asks for the test's name, so the caller needs a Boxes object alive.
        commands->NewTestCommand();
    }

    fs::path folder;
    // Declared before commands, which keeps using it. Members are destroyed in reverse order, so
    // the clock outlives them.
    ManualClock clock;
    std::shared_ptr<ipinfo::FixtureResolver> resolver;
    std::unique_ptr<MasterMDI> main;
    std::unique_ptr<TestCommands> commands;
};

TEST_F(TestCommandsTest, CommandTableByApplicationStateSituation)
{
    // Enabled after the row: New/Open, Close, Start, New Test of Site + Recheck, Reports, Browser +
    // Report Manager, News; 'k' keeps what was there; and the Start caption ("" keeps it).
    struct Row
    {
        CommandSituation situation;
        // Character i belongs to entry i of columns. For NewTestOpened, "0110kkk" turns New and
        // Open off, Close and Start on, New Test of Site and Recheck off, and leaves Reports,
        // Browser, Report Manager and News as they were.
        const char* states; // 7 of '1', '0', 'k'
        const char* caption;
    };
    const Row rows[] = {
        {CommandSituation::ProgramStarted, "1000001", "Start"},
        {CommandSituation::NewTestOpened, "0110kkk", "Start"},
        {CommandSituation::CompletedTestOpened, "010111k", "Start"},
        {CommandSituation::IncompleteTestOpened, "011111k", "Continue"},
        {CommandSituation::NewTestOrRecheckChosen, "k0k0000", ""},
        {CommandSituation::RunStartingOrContinuing, "k000000", ""},
        {CommandSituation::StopRequested, "kk0kkkk", ""},
        {CommandSituation::Stopped, "k11k111", "Continue"},
        {CommandSituation::Completed, "k101111", "Run"},
        {CommandSituation::Aborted, "k100001", ""},
        {CommandSituation::ControlScreenClosed, "1000001", ""},
    };
    // Commands in one group change together. The order must match the characters of states, so a
    // new group needs a character at the same place in every row. Delayed Start is not in the
    // table; the whole-test case checks it.
    const std::vector<std::vector<Cmd>> columns = {{Cmd::NewTest, Cmd::OpenPrev},
                                                   {Cmd::Close},
                                                   {Cmd::Run},
                                                   {Cmd::NewSiteTest, Cmd::ReTest},
                                                   {Cmd::Reports},
                                                   {Cmd::Browser, Cmd::RptMgr},
                                                   {Cmd::News}};
    for (const Row& r : rows) {
        // Each row is applied from both starting states, because one alone cannot tell 'k' from a
        // fixed value: starting from on, 'k' and '1' both end up on.
        for (bool before : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(r.situation)) + (before ? " from on" : " from off"));
            for (const auto& col : columns)
                for (Cmd c : col)
                    main->setCommandEnabled(c, before);
            // No row sets this caption, so finding it afterwards proves that a row with "" left
            // the caption alone.
            main->setCommandCaption(Cmd::Run, "Before", "&Before");
            applyCommandRow(*main, r.situation);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const bool expected = r.states[i] == 'k' ? before : r.states[i] == '1';
                for (Cmd c : columns[i])
                    EXPECT_EQ(enabled(c), expected) << "column " << i;
            }
            const std::string caption = r.caption[0] ? r.caption : "Before";
            EXPECT_EQ(main->button(Cmd::Run)->text().toStdString(), caption);
        }
    }
    // The menu item reads with the button.
    applyCommandRow(*main, CommandSituation::IncompleteTestOpened);
    // The menu text carries the ampersand of its shortcut key and the button text does not, which
    // is why setCommandCaption() takes the two forms separately.
    EXPECT_EQ(main->action(Cmd::Run)->text(), QStringLiteral("C&ontinue"));
}

TEST_F(TestCommandsTest, RunCommandByApplicationState)
{
    // State 0 does nothing but disable Start; the others are driven in the whole-test case below.
    program().appState = 0;
    // The ProgramStarted row left Start off, so it is turned on by hand; otherwise the check below
    // would pass even if RunCommand() did nothing.
    main->setCommandEnabled(Cmd::Run, true);
    commands->RunCommand();
    EXPECT_FALSE(enabled(Cmd::Run));
    EXPECT_EQ(program().appState, 0);
    EXPECT_EQ(commands->master(), nullptr);
}

TEST_F(TestCommandsTest, WholeTestThroughTheWindows)
{
    Boxes boxes;
    ipport::testing::FixtureServer server;
    ASSERT_TRUE(server.start()) << server.errorText();
    // The port is known only after start(), and the routes contain it, so the order is start,
    // base, setRoutes. The "a" is the listener name that every route in site() carries.
    const std::string base = "http://127.0.0.1:" + server.port("a");
    ASSERT_TRUE(server.setRoutes(site(base))) << server.errorText();

    createTest("site", base + "/index.html");
    // ".mdb" joins a name without an extension; the new test waits to start.
    EXPECT_TRUE(fs::exists(folder / "site.mdb"));
    // When no control screen opened, the last box shown usually says why, so its text becomes the
    // failure message.
    ASSERT_NE(commands->master(), nullptr) << (boxes.boxes.empty() ? "" : boxes.boxes.back().text);
    // The states as these tests meet them: 1 is a new test waiting to start, 3 a run in progress,
    // 4 a stopped run, 2 an existing test just opened, and 0 no run, which is also the state after
    // completion.
    EXPECT_EQ(program().appState, 1);
    EXPECT_EQ(label("lblStatus"), "New Test");
    EXPECT_EQ(label("lblOperation"), "Waiting to Start");
    // Only the start URL is known so far; the links are found once the run reads the page.
    EXPECT_EQ(label("lblLeft"), "1");
    EXPECT_EQ(label("lblChecked"), "");
    EXPECT_EQ(main->pnlDBState()->text(), QStringLiteral("New Test"));
    EXPECT_EQ(main->pnlDBShow()->text(), QStringLiteral("Site under test"));
    EXPECT_EQ(program().timerMode, TimerMode::Blink);
    EXPECT_TRUE(enabled(Cmd::Run));
    EXPECT_FALSE(enabled(Cmd::NewTest));
    EXPECT_FALSE(enabled(Cmd::DelayedStart));

    // Start, then Stop at once: the engine stops at its next take-the-next-URL step.
    commands->RunCommand();
    EXPECT_EQ(program().appState, 3);
    EXPECT_EQ(main->button(Cmd::Run)->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(enabled(Cmd::Close));
    EXPECT_EQ(main->pnlDBState()->text(), QStringLiteral("In Progress"));
    // Closing the control screen during the run is refused with the message window.
    std::string refusal;
    // Set up before CloseCommand(), because that call does not return while the message window is
    // up. The polling timer fires inside the window's own event loop, keeps the text and accepts
    // the window, which lets CloseCommand() return. Without the accept the test would hang.
    uitest::whenModalAppears([&](QWidget* w) {
        if (auto* l = w->findChild<QLabel*>("lblMessage"))
            refusal = l->text().toStdString();
        static_cast<QDialog*>(w)->accept();
    });
    commands->CloseCommand();
    EXPECT_EQ(refusal, "You must stop the test before closing the screen or ending the program");
    ASSERT_NE(commands->master(), nullptr);

    // The same command starts, stops and continues, depending on appState. In state 3 it only asks
    // for a stop: Start goes off and the label says so, and state 4 comes later, while waitFor()
    // below processes events.
    commands->RunCommand();
    EXPECT_EQ(label("lblStatus"), "Waiting to Stop");
    EXPECT_FALSE(enabled(Cmd::Run));
    ASSERT_TRUE(waitFor([] { return program().appState == 4; }));
    EXPECT_EQ(main->button(Cmd::Run)->text(), QStringLiteral("Continue"));
    EXPECT_EQ(label("lblStatus"), "Stopped");
    EXPECT_TRUE(enabled(Cmd::Run));
    EXPECT_TRUE(enabled(Cmd::Close));

    // Continue runs the test to its end.
    commands->RunCommand();
    EXPECT_EQ(program().appState, 3);
    // State 0 alone does not show how a run ended, so the engine must report Completed as well.
    ASSERT_TRUE(waitFor([this] {
        return program().appState == 0 && commands->engine().engineState() == EngineState::Completed;
    }));
    // The caption goes back to Run, but the command stays off because a completed test has nothing
    // left to continue.
    EXPECT_EQ(main->button(Cmd::Run)->text(), QStringLiteral("Run"));
    EXPECT_FALSE(enabled(Cmd::Run));
    EXPECT_TRUE(enabled(Cmd::NewSiteTest));
    EXPECT_EQ(main->pnlDBState()->text(), QStringLiteral("Test Completed"));
    EXPECT_EQ(label("lblOperation"), "Completed");
    EXPECT_EQ(label("lblLeft"), "0");
    EXPECT_EQ(label("lblBroken"), "1"); // missing.html
    // Kept for comparison with the count after reopening, so the test does not depend on an exact
    // number of good links.
    const std::string good = label("lblGood");
    EXPECT_NE(good, "0");

    // An on-screen report of the test opens in the main window and closes with the control screen.
    ASSERT_TRUE(ShowOnScreenReport(
        "select [ParsedHost] as [Page URL], [ParsedFile] as [Page Title], [ParsedService] "
        "as [Ref Type], [ParsedPath1] as [Ref in Page], [ParsedName] as [Expanded Reference], "
        "[ResultCode] as [Result Code], [ResultMessage] as [Message] from [UniqueURL]"));
    // The two are the control screen and the report.
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 2);

    // Close, then Open the completed test: its counters are counted again from the database.
    commands->CloseCommand();
    EXPECT_EQ(commands->master(), nullptr);
    EXPECT_EQ(onScreenReport(), nullptr);
    EXPECT_FALSE(program().onScreenReportOpen);
    EXPECT_TRUE(enabled(Cmd::NewTest));
    EXPECT_TRUE(enabled(Cmd::DelayedStart));
    EXPECT_FALSE(program().databaseOpen);
    commands->dialogs().chooseFile = [this](TestCommands::Dialogs::FileKind kind, std::string& path,
                                            std::string& title) {
        EXPECT_EQ(kind, TestCommands::Dialogs::OpenDatabase);
        // Given without an extension, so Open has to add ".mdb" itself to find the site.mdb made
        // above.
        path = (folder / "site").string();
        title = "site";
        return true;
    };
    // Replaces the hook from createTest(), which would write its options into the form again. Here
    // the options are accepted as they were loaded.
    commands->dialogs().showOptions = [](OptionsDialog& d) { d.cmdOK_Click(); };
    commands->OpenCommand();
    ASSERT_NE(commands->master(), nullptr);
    EXPECT_EQ(program().appState, 2);
    EXPECT_EQ(label("lblStatus"), "Completed");
    EXPECT_EQ(label("lblBroken"), "1");
    EXPECT_EQ(label("lblGood"), good);
    EXPECT_EQ(label("lblLeft"), "0");
    EXPECT_FALSE(enabled(Cmd::Run));
    EXPECT_TRUE(enabled(Cmd::NewSiteTest));
    EXPECT_TRUE(enabled(Cmd::Reports));
    // Both run times, read back, in the one form the program writes dates in (this clock stands still).
    EXPECT_EQ(testSettings().RunStarted, loc::formatDateTime(clock.wallNow()));
    EXPECT_EQ(testSettings().RunFinished, testSettings().RunStarted);

    // New Test of Site runs it again from scratch.
    commands->NewSiteTestCommand();
    // New Test of Site starts its run itself: the state goes from 2 to 3 with no RunCommand().
    // Recheck below does the same from state 0.
    EXPECT_EQ(program().appState, 3);
    ASSERT_TRUE(waitFor([this] {
        return program().appState == 0 && commands->engine().engineState() == EngineState::Completed;
    }));
    EXPECT_EQ(label("lblBroken"), "1");

    // Recheck too.
    commands->ReTestCommand();
    EXPECT_EQ(program().appState, 3);
    ASSERT_TRUE(waitFor([this] {
        return program().appState == 0 && commands->engine().engineState() == EngineState::Completed;
    }));
    EXPECT_EQ(label("lblBroken"), "1");
}

TEST_F(TestCommandsTest, NewsOpensTheNewsWindowOnlyWhileNoTestRunsAndLeavesTheEngineItsControl)
{
    Boxes boxes;
    ipport::testing::FixtureServer server;
    ASSERT_TRUE(server.start()) << server.errorText();
    const std::string base = "http://127.0.0.1:" + server.port("a");
    std::string routes = site(base);
    // Turns the closing bracket of the list into a comma, so that one more route can follow; the
    // appended text brings its own bracket.
    routes.back() = ',';
    // The backslashes are doubled so that the C++ literal leaves \r\n as JSON escapes, which
    // become real line ends when the JSON is parsed. This route sends its reply as raw text,
    // status line included.
    routes += "{\"listener\":\"a\",\"target\":\"/tessnews.txt\",\"actions\":[{\"send\":"
              "\"HTTP/1.0 200 OK\\r\\n\\r\\n(2.1.12) All is well.\"}]}]";
    ASSERT_TRUE(server.setRoutes(routes)) << server.errorText();
    programSettings().NewsServer = "127.0.0.1:" + server.port("a");

    std::string shown;
    // Stands in for showing the window: it presses Check and keeps the status. Since shown is
    // filled only here, an empty string later proves that the command opened no window.
    commands->dialogs().showNews = [&](NewsWindow& w) {
        w.cmdCheck_Click();
        shown = w.lblStatus()->text().toStdString();
    };
    ASSERT_TRUE(enabled(Cmd::News));
    // Goes through the menu action, so its connection to the command is tested too.
    main->action(Cmd::News)->trigger();
    EXPECT_EQ(shown, "Check completed");

    // A test runs afterwards over the same control, and News is not to be had while it runs.
    createTest("site.mdb", base + "/index.html");
    ASSERT_NE(commands->master(), nullptr);
    commands->RunCommand();
    EXPECT_FALSE(enabled(Cmd::News));
    shown.clear();
    // Called directly, past the disabled menu action, so the refusal has to come from the command
    // itself.
    commands->NewsCommand();
    EXPECT_EQ(shown, "");
    ASSERT_TRUE(waitFor([this] {
        return program().appState == 0 && commands->engine().engineState() == EngineState::Completed;
    }));
    EXPECT_EQ(label("lblBroken"), "1");
    EXPECT_TRUE(enabled(Cmd::News));
}

TEST_F(TestCommandsTest, IncompleteTestOpensAsIncompleteAndContinues)
{
    Boxes boxes;
    ipport::testing::FixtureServer server;
    ASSERT_TRUE(server.start()) << server.errorText();
    const std::string base = "http://127.0.0.1:" + server.port("a");
    ASSERT_TRUE(server.setRoutes(site(base))) << server.errorText();
    createTest("part.mdb", base + "/index.html");
    ASSERT_NE(commands->master(), nullptr);
    commands->RunCommand();
    commands->RunCommand(); // stop at once
    ASSERT_TRUE(waitFor([] { return program().appState == 4; }));
    commands->CloseCommand();
    ASSERT_EQ(commands->master(), nullptr);

    commands->dialogs().chooseFile = [this](TestCommands::Dialogs::FileKind, std::string& path,
                                            std::string& title) {
        path = (folder / "part.mdb").string();
        title = "part.mdb";
        return true;
    };
    commands->dialogs().showOptions = [](OptionsDialog& d) { d.cmdOK_Click(); };
    commands->OpenCommand();
    ASSERT_NE(commands->master(), nullptr);
    // State 2 is the same for a completed and an incomplete test. The status label and the
    // Continue caption tell them apart.
    EXPECT_EQ(program().appState, 2);
    EXPECT_EQ(label("lblStatus"), "Incomplete Test");
    EXPECT_EQ(label("lblOperation"), "Stopped");
    EXPECT_EQ(main->pnlDBState()->text(), QStringLiteral("Incomplete Test"));
    EXPECT_EQ(main->button(Cmd::Run)->text(), QStringLiteral("Continue"));
    EXPECT_TRUE(enabled(Cmd::Run));
    EXPECT_TRUE(enabled(Cmd::NewSiteTest));

    commands->RunCommand();
    EXPECT_EQ(program().appState, 3);
    EXPECT_EQ(label("lblOperation"), "Continue");
    EXPECT_FALSE(enabled(Cmd::NewSiteTest));
    ASSERT_TRUE(waitFor([this] {
        return program().appState == 0 && commands->engine().engineState() == EngineState::Completed;
    }));
    // The counts cover both sittings: missing.html is counted once, whether it was checked before
    // the stop or after reopening.
    EXPECT_EQ(label("lblBroken"), "1");
    EXPECT_EQ(label("lblLeft"), "0");
}

TEST_F(TestCommandsTest, NoStartURLOpensNoControlScreen)
{
    Boxes boxes;
    commands->dialogs().chooseFile = [this](TestCommands::Dialogs::FileKind, std::string& path,
                                            std::string& title) {
        path = (folder / "empty.mdb").string();
        title = "empty.mdb";
        return true;
    };
    commands->dialogs().showOptions = [](OptionsDialog& d) {
        d.findChild<QLineEdit*>("txtEmail")->setText("me@example.test");
        d.cmdOK_Click();
    };
    boxes.answers = {MsgAnswer::Yes}; // "Are you sure you are finished?"
    commands->NewTestCommand();
    EXPECT_EQ(commands->master(), nullptr);
    EXPECT_FALSE(program().databaseOpen);
    ASSERT_FALSE(boxes.boxes.empty());
    // The last box is looked at because the question answered with Yes came before it.
    EXPECT_EQ(boxes.boxes.back().text,
              "You did not supply any starting URLs!\r\nAt least one is needed before any test can be run");

    // New on the existing file asks before replacing it; No leaves it; an empty name creates nothing.
    boxes.boxes.clear();
    boxes.answers = {MsgAnswer::No};
    // The same hook picks empty.mdb again. The first attempt closed that database but left the
    // file on disk, which is what brings up the question.
    commands->NewTestCommand();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "The file " + (folder / "empty.mdb").string() +
                                       "\r\nalready exists - do you want to replace it?");
    boxes.name.clear();
    const int inputs = boxes.inputs;
    commands->dialogs().chooseFile = [this](TestCommands::Dialogs::FileKind, std::string& path,
                                            std::string& title) {
        path = (folder / "other.database").string();
        title = "other.database";
        return true;
    };
    commands->NewTestCommand();
    EXPECT_EQ(boxes.inputs, inputs + 1);
    EXPECT_FALSE(fs::exists(folder / "other.database"));
    // ".database" counts as an extension, so no ".mdb" would be added. Both names are checked to
    // show that nothing was created under either.
    EXPECT_FALSE(fs::exists(folder / "other.database.mdb"));

    // Open of a missing file.
    boxes.boxes.clear();
    commands->dialogs().chooseFile = [this](TestCommands::Dialogs::FileKind, std::string& path,
                                            std::string& title) {
        path = (folder / "nothere").string();
        title = "nothere";
        return true;
    };
    commands->OpenCommand();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The message names nothere.mdb although "nothere" was chosen, so the name is completed before
    // the file is looked for.
    EXPECT_EQ(boxes.boxes[0].text, "The file " + (folder / "nothere.mdb").string() + "\r\ndoes not exist!");
}

TEST_F(TestCommandsTest, DatabaseNamesGetMdbWhenTheyHaveNoExtension)
{
    struct Case
    {
        std::string title, expected;
    };
    for (const Case& c : {Case{"site", "site.mdb"}, Case{"averylongname14", "averylongname14.mdb"},
                          Case{"site.mdb", "site.mdb"}, Case{"site.db", "site.db"}}) {
        // The folder has a dot in its name on purpose. An extension must be looked for in the file
        // name alone, or "/d.x/site" would seem to have one and get no ".mdb".
        std::string path = "/d.x/" + c.title, title = c.title;
        TestCommands::completeDatabaseName(path, title);
        EXPECT_EQ(title, c.expected);
        EXPECT_EQ(path, "/d.x/" + c.expected);
    }
}

TEST_F(TestCommandsTest, StartTimeChecks)
{
    struct Case
    {
        const char* text;
        const char* message; // empty: valid
        int hour, minute;
    };
    // Two kinds of error: text without a colon, like "1230", has the wrong format, while text with
    // a colon but a missing, non-numeric or out-of-range part has a wrong value. One-digit minutes
    // are accepted, so "9:5" means 9:05.
    const Case cases[] = {
        {"9:5", "", 9, 5},
        {"23:59", "", 23, 59},
        {"0:00", "", 0, 0},
        {"24:00", "The entered time value is invalid!", 0, 0},
        {"23:60", "The entered time value is invalid!", 0, 0},
        {"-1:30", "The entered time value is invalid!", 0, 0},
        {"ab:cd", "The entered time value is invalid!", 0, 0},
        {"10:", "The entered time value is invalid!", 0, 0},
        {"1230", "The entered time format is invalid!", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from -1 makes the 0:00 case prove that both numbers were really written.
        int h = -1, m = -1;
        const std::string message = checkStartTime(c.text, h, m);
        EXPECT_EQ(message, c.message);
        if (!*c.message) {
            EXPECT_EQ(h, c.hour);
            EXPECT_EQ(m, c.minute);
        }
    }
    // The window keeps itself open on a wrong time.
    uitest::ScriptedPrompter boxes;
    DelayWindow w;
    w.txtStartTime()->setText("1230");
    w.cmdOK_Click();
    // An accepted QDialog has the result 1, so 0 shows that OK did not accept the window.
    EXPECT_EQ(w.result(), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Exclamation);
}

TEST_F(TestCommandsTest, DelayedStartOnAManualClock)
{
    Boxes boxes;
    ipport::testing::FixtureServer server;
    ASSERT_TRUE(server.start()) << server.errorText();
    const std::string base = "http://127.0.0.1:" + server.port("a");
    ASSERT_TRUE(server.setRoutes(site(base))) << server.errorText();
    createTest("delayed.mdb", base + "/index.html");
    // A delayed start opens an existing test later, so the database is only prepared here and
    // closed again.
    commands->CloseCommand();
    ASSERT_FALSE(program().databaseOpen);

    // 10:20:30 local time today.
    const QDateTime now(QDate::currentDate(), QTime(10, 20, 30));
    // The wall start is the time at monotonic zero, so the seconds the clock has already counted
    // are taken off to make wallNow() read 10:20:30 now.
    clock.setWallStart(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch())) -
        std::chrono::seconds(clock.monotonicSeconds()));
    // A time in the current minute starts tomorrow; one minute on starts today.
    EXPECT_EQ(minuteBoundaries(clock.wallNow(), delayedStartTimeFor(clock.wallNow(), 10, 20)), 24 * 60);
    // Changes of the minute are counted, not whole minutes: from 10:20:30 the 10:21 start is one
    // away, although the current minute is half gone.
    EXPECT_EQ(minuteBoundaries(clock.wallNow(), delayedStartTimeFor(clock.wallNow(), 10, 21)), 1);
    // 9:00 is 80 minutes before 10:20 and has passed today, so the start falls tomorrow: 1440 - 80
    // = 1360 boundaries away.
    EXPECT_EQ(minuteBoundaries(clock.wallNow(), delayedStartTimeFor(clock.wallNow(), 9, 0)), 24 * 60 - 80);

    // Cancelling the window arms nothing.
    commands->dialogs().askStartTime = [](int&, int&) { return false; };
    commands->SetupDelayedStart();
    EXPECT_FALSE(program().automaticStart);
    EXPECT_FALSE(main->tmrDelayedStart()->isActive());

    commands->dialogs().askStartTime = [](int& h, int& m) {
        h = 10;
        m = 22;
        return true;
    };
    commands->dialogs().chooseFile = [this](TestCommands::Dialogs::FileKind kind, std::string& path,
                                            std::string& title) {
        EXPECT_EQ(kind, TestCommands::Dialogs::DelayedDatabase);
        path = (folder / "delayed").string();
        title = "delayed";
        return true;
    };
    commands->SetupDelayedStart();
    EXPECT_TRUE(program().automaticStart);
    EXPECT_TRUE(main->tmrDelayedStart()->isActive());
    // In milliseconds. A poll every ten seconds gives about six in each minute, so the start
    // minute is not stepped over.
    EXPECT_EQ(main->tmrDelayedStart()->interval(), 10000);
    // The stored path is already completed with ".mdb", although the dialog returned "delayed".
    EXPECT_EQ(program().automaticStartPath, (folder / "delayed.mdb").string());
    EXPECT_EQ(main->pnlActive()->text().toStdString(),
              "Delayed start set for " + loc::formatDateTime(commands->delayedStartTime()));

    // A second setup that is cancelled leaves the armed start as it was.
    commands->dialogs().askStartTime = [](int&, int&) { return false; };
    commands->SetupDelayedStart();
    EXPECT_TRUE(program().automaticStart);

    // New while armed asks; No leaves the armed start.
    boxes.boxes.clear();
    boxes.answers = {MsgAnswer::No};
    commands->NewTestCommand();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              "Tessaron has been set up for a delayed run.  \r\nContinuing will abort this "
              "delayed start.\r\nDo you wish to continue?");
    EXPECT_TRUE(main->tmrDelayedStart()->isActive());

    // Polls before the start minute re-arm the timer; the first poll within it starts the run.
    clock.advance(60); // 10:21:30
    // The tick is called by hand because advancing the manual clock does not make the Qt timer
    // fire.
    commands->DelayedStartTick();
    EXPECT_TRUE(main->tmrDelayedStart()->isActive());
    EXPECT_EQ(commands->master(), nullptr);
    // 31 seconds after 10:21:30 is 10:22:01. A poll need not hit 10:22:00 exactly; being within
    // the minute is enough.
    clock.advance(31); // 10:22:01
    commands->DelayedStartTick();
    // The start disarms both the timer and the flag, so a further tick cannot start the run again.
    EXPECT_FALSE(main->tmrDelayedStart()->isActive());
    EXPECT_FALSE(program().automaticStart);
    ASSERT_NE(commands->master(), nullptr);
    EXPECT_EQ(program().appState, 3);
    EXPECT_TRUE(program().unattended); // nobody is there to answer a box
    ASSERT_TRUE(waitFor([this] {
        // The engine's Completed alone is not waited for: tmrMisc must have stopped too, so that
        // the closing steps are over before unattended is read.
        return commands->engine().engineState() == EngineState::Completed && !main->tmrMisc()->isActive();
    }));
    EXPECT_EQ(label("lblBroken"), "1");
    EXPECT_FALSE(program().unattended); // the person is back in charge after the run
}

TEST_F(TestCommandsTest, UnattendedProgramRunEndsWithItsStatus)
{
    Boxes boxes;
    ipport::testing::FixtureServer server;
    ASSERT_TRUE(server.start()) << server.errorText();
    const std::string base = "http://127.0.0.1:" + server.port("a");
    ASSERT_TRUE(server.setRoutes(site(base))) << server.errorText();
    createTest("cli.mdb", base + "/index.html");
    // The child process needs the file to itself, and a database held open here counts as locked,
    // as the later run shows.
    commands->CloseCommand();
    ASSERT_FALSE(program().databaseOpen);
    const std::string path = (folder / "cli.mdb").string();

    auto runProgram = [&](const QStringList& args, QString* err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the child run its windows on a machine without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PROJECT_BIN_DIR "/Tessaron21"), args);
        // The limit is two minutes in milliseconds. If it runs out the check fails, and the
        // QProcess destructor ends the child.
        EXPECT_TRUE(p.waitForFinished(120000));
        *err = QString::fromUtf8(p.readAllStandardError());
        // An exit code means something only after a normal exit, so a crash is reported as -1 and
        // cannot pass for 0.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString err;
    EXPECT_EQ(runProgram({"-x", QString::fromStdString(path)}, &err), 0) << err.toStdString();
    // The results are in the database.
    program().databasePath = path;
    ASSERT_TRUE(OpenDataBase());
    // The settings are read again from the file the child wrote, so the two times below are the
    // child's and not values left in this process.
    ASSERT_TRUE(GetINIDBData());
    EXPECT_FALSE(testSettings().RunStarted.empty());
    EXPECT_FALSE(testSettings().RunFinished.empty());
    dao::Recordset rs = database().openRecordset(
        "select count(*) as N from [UniqueURL] where [ResultType] = 4", dao::RecordsetType::Snapshot);
    EXPECT_EQ(rs.field("N").toDouble(), 1);
    // The recordset reads from the open database, so it is closed before CloseDataBase() below.
    rs.close();

    // A locked database (held open here) and a missing file end with a non-zero status.
    EXPECT_NE(runProgram({QString::fromStdString(path), "-X"}, &err), 0);
    // Closed only after the locked run, which needed the database held open here.
    CloseDataBase();
    EXPECT_NE(runProgram({"-x", QString::fromStdString((folder / "missing.mdb").string())}, &err), 0);
    // Each call overwrites err, so this is the output of the run with the missing file.
    EXPECT_TRUE(err.contains("was not found!")) << err.toStdString();
}

} // namespace
