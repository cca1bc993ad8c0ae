// The report commands in the window: a completed run makes the reports its settings ask for, View in
// Browser opens them, the Report Manager lists them, Reports makes another set or an analysis report;
// and the program run unattended with -x answers the report's question on standard error.
#include "linktest/ui/ReportCommands.h"
#include "linktest/engine/tests/driver/HeadlessRun.h"
#include "linktest/reports/AnalysisReportDialog.h"
#include "linktest/reports/ReportDialogs.h"
#include "linktest/reports/tests/PdfText.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/ui/MasterMDI.h"
#include "linktest/ui/OptionsDialog.h"
#include "linktest/ui/TestCommands.h"
#include "linktest/ui/tests/UiTestSupport.h"
#include "platform/ipport/tests/FixtureServer.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace linktest;
using Cmd = MasterMDI::Command;

namespace {

using uitest::waitFor;

// One page with one broken link (the routes go to the server as one line).
const char kSite[] =
    R"([{"listener":"a","target":"/index.html","actions":[{"response":200,"reason":"OK",)"
    R"("headers":[["Content-Type","text/html"]],"length":true,)"
    R"("body":"<html><head><title>Home</title></head><body><a href=\"gone.html\">gone</a></body></html>"}]}])";

class ReportCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::app();
        ResetProgramState();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::current_path() / "reports" / info->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
        ProgramValues& pv = program();
        pv.programFolder = PROJECT_BIN_DIR; // where the report pictures lie
        pv.writableFolder = pv.dataFolder = folder.string();
        ASSERT_TRUE(FinishSetUp());
        ASSERT_TRUE(server.start()) << server.errorText();
        ASSERT_TRUE(server.setRoutes(kSite)) << server.errorText();
        base = "http://127.0.0.1:" + server.port("a");
    }
    void TearDown() override
    {
        program().appState = 0;
        if (program().databaseOpen)
            CloseDataBase();
    }
    // A test of the fixture site whose settings ask for HTML reports into `reports` (or printed ones).
    std::string makeTest(bool multipleSets, bool printed = false)
    {
        const std::string path = (folder / "site.mdb").string();
        const std::string reports = (folder / "out").string();
        fs::create_directories(reports);
        EXPECT_TRUE(headless::HeadlessRun::createTest(path, {base + "/index.html"}, {}, [&](TestSettings& s) {
            s.TestName = "Reported site";
            s.NoEMail = true;
            s.WaitConnect = s.WaitResponse = 3;
            s.Retries = 0;
            s.HTMLReport = !printed;
            s.PrintedReport = printed;
            s.ReportMulti = multipleSets;
            s.ReportDir = reports;
        }));
        return path;
    }
    std::string out(const std::string& name) const { return (folder / "out" / name).string(); }
    // Opens the test at `path` in the window and runs it to its end (its settings' reports made).
    void openAndRun(TestCommands& commands, const std::string& path)
    {
        commands.dialogs().chooseFile = [&](TestCommands::Dialogs::FileKind, std::string& p,
                                            std::string& title) {
            p = path;
            title = "site.mdb";
            return true;
        };
        commands.dialogs().showOptions = [](OptionsDialog& d) { d.cmdOK_Click(); };
        commands.OpenCommand();
        ASSERT_NE(commands.master(), nullptr);
        commands.RunCommand();
        ASSERT_TRUE(waitFor([&] {
            return program().appState == 0 && commands.engine().engineState() == EngineState::Completed;
        }));
    }
    // Runs Tessaron21 -x on `path` with `extra` in its environment: its exit status and its standard
    // error.
    int runProgram(const std::string& path, QString* err,
                   const std::vector<std::pair<QString, QString>>& extra = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("TESSARON21_PRINT_PDF");
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PROJECT_BIN_DIR "/Tessaron21"), {"-x", QString::fromStdString(path)});
        EXPECT_TRUE(p.waitForFinished(120000));
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    fs::path folder;
    std::string base;
    ipport::testing::FixtureServer server;
};

} // namespace

TEST_F(ReportCommandsTest, CompletedRunMakesItsReportsAndTheCommandsShowThem)
{
    uitest::ScriptedPrompter boxes;
    const std::string path = makeTest(true);
    MasterMDI main;
    TestCommands commands(main);
    openAndRun(commands, path);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
    EXPECT_TRUE(fs::exists(out("index01.htm")));
    EXPECT_TRUE(fs::exists(out("broke01.htm"))) << "the test's separated arrangement";
    EXPECT_TRUE(fs::exists(out("backgrnd.jpg")));
    EXPECT_TRUE(main.pnlActive()->text().isEmpty());

    std::vector<std::string> opened;
    commands.reports().dialogs().openDocument = [&](const std::string& p) { opened.push_back(p); };
    ASSERT_TRUE(main.action(Cmd::Browser)->isEnabled());
    main.action(Cmd::Browser)->trigger();
    EXPECT_EQ(opened, (std::vector<std::string>{out("index.htm")}));

    // Reports: Result Reports, then the result report dialog as the stored report settings preset it.
    std::vector<std::string> shown;
    commands.reports().dialogs().showModal = [&](QDialog& d) {
        shown.push_back(d.objectName().toStdString());
        if (auto* selector = qobject_cast<ReptSel*>(&d))
            selector->cmdSelect_Click();
        else if (auto* report = qobject_cast<Report*>(&d))
            report->cmdOK_Click();
    };
    ASSERT_TRUE(main.action(Cmd::Reports)->isEnabled());
    main.action(Cmd::Reports)->trigger();
    EXPECT_EQ(shown, (std::vector<std::string>{"ReptSel", "Report"}));
    EXPECT_TRUE(fs::exists(out("index02.htm")));
    EXPECT_TRUE(fs::exists(out("broke02.htm"))) << "the stored separated arrangement";
    EXPECT_FALSE(program().databaseOpen);

    int rows = -1;
    uitest::whenModalAppears([&](QWidget* w) {
        if (auto* grid = w->findChild<QTableWidget*>("grdReports"))
            rows = grid->rowCount();
        static_cast<QDialog*>(w)->accept();
    });
    main.action(Cmd::RptMgr)->trigger();
    EXPECT_EQ(rows, 2);
}

TEST_F(ReportCommandsTest, AnalysisChoiceOpensTheAnalysisDialogWhoseDoReportMakesAReport)
{
    uitest::ScriptedPrompter boxes;
    const std::string path = makeTest(true);
    MasterMDI main;
    TestCommands commands(main);
    openAndRun(commands, path);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(fs::exists(out("index01.htm")));

    // Reports: Analysis Reports, then the analysis report dialog over the main window as the stored
    // report settings preset it; its Do Report makes a site map.
    std::vector<std::string> shown;
    QWidget* owner = nullptr;
    std::string presetFolder;
    bool presetMultiple = false;
    commands.reports().dialogs().showModal = [&](QDialog& d) {
        shown.push_back(d.objectName().toStdString());
        if (auto* selector = qobject_cast<ReptSel*>(&d)) {
            selector->optOtherReports()->setChecked(true);
            selector->cmdSelect_Click();
        } else if (auto* analysis = qobject_cast<OReport*>(&d)) {
            owner = analysis->parentWidget();
            presetFolder = analysis->txtRptDir->text().toStdString();
            presetMultiple = analysis->chkMultiReports->isChecked();
            analysis->optSiteMap->click();
            analysis->cmdOK->click();
            EXPECT_EQ(analysis->result(), QDialog::Accepted);
        }
    };
    main.action(Cmd::Reports)->trigger();
    EXPECT_EQ(shown, (std::vector<std::string>{"ReptSel", "OReport"}));
    EXPECT_EQ(owner, &main);
    EXPECT_EQ(presetFolder, (folder / "out").string());
    EXPECT_TRUE(presetMultiple);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
    // A report set of its own, one page: the site map of the home page.
    ASSERT_TRUE(fs::exists(out("index02.htm")));
    EXPECT_FALSE(fs::exists(out("broke02.htm")));
    std::ifstream in(out("index02.htm"));
    std::stringstream page;
    page << in.rdbuf();
    EXPECT_NE(page.str().find("<!-- **Tessaron** - Info: Site Map -->"), std::string::npos);
    EXPECT_NE(page.str().find(base + "/index.html"), std::string::npos) << page.str();
    EXPECT_FALSE(program().databaseOpen);
    EXPECT_TRUE(main.pnlActive()->text().isEmpty());
}

TEST_F(ReportCommandsTest, UnattendedRunAnswersTheReportQuestionOnStandardError)
{
    const std::string path = makeTest(false);
    QString err;
    ASSERT_EQ(runProgram(path, &err), 0) << err.toStdString();
    EXPECT_TRUE(fs::exists(out("index01.htm")));
    EXPECT_FALSE(err.contains("existing report files")) << err.toStdString();
    // Again: the folder holds a report and several sets are not allowed. Nobody is there to answer:
    // the question goes to standard error and takes Yes, which keeps the first report.
    ASSERT_EQ(runProgram(path, &err), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("Tessaron Link Test | question | There are existing report files in the " +
                             QString::fromStdString((folder / "out").string())))
        << err.toStdString();
    EXPECT_TRUE(fs::exists(out("index01.htm")));
    EXPECT_TRUE(fs::exists(out("index02.htm")));
}

TEST_F(ReportCommandsTest, UnattendedRunPrintsToThePdfFilesTheEnvironmentNames)
{
    const std::string path = makeTest(false, /*printed=*/true);
    const std::string pdf = (folder / "printed" / "site.pdf").string();
    fs::create_directories(folder / "printed");
    QString err;
    ASSERT_EQ(runProgram(path, &err, {{"TESSARON21_PRINT_PDF", QString::fromStdString(pdf)}}), 0)
        << err.toStdString();
    EXPECT_FALSE(err.contains("Printer")) << err.toStdString();
    EXPECT_FALSE(fs::exists(out("index01.htm"))) << "the settings ask for printed reports only";
    // The summary, then the one detail document of the separated arrangement, each a file of its own.
    // The run's times and the stamp are the run's own: only what stands before them is compared.
    auto document = [&](const char* file) {
        auto pages = linktest::testing::pdfPageLines((folder / "printed" / file).string());
        for (auto& page : pages)
            for (std::string& line : page)
                for (const char* timed : {"Test started: ", "Test finished: "})
                    if (line.rfind(timed, 0) == 0)
                        line = timed;
        if (!pages.empty() && !pages.back().empty())
            pages.back().back() = pages.back().back().substr(pages.back().back().rfind("Page "));
        return pages;
    };
    const std::vector<std::string> heading = {"Tessaron Link Test Quendal Software", "Version 2.1.12",
                                              "Reported site"};
    auto page = [&](const std::string& title, std::vector<std::string> body) {
        std::vector<std::string> lines = heading;
        lines.push_back(title);
        lines.insert(lines.end(), body.begin(), body.end());
        lines.push_back("Tessaron Link Test " + title);
        lines.push_back("Page 1");
        return std::vector<std::vector<std::string>>{lines};
    };
    EXPECT_EQ(document("site.pdf"),
              page("Test Result Summary",
                   {"Test started: ", "Test finished: ", "Elapsed time: 0 minutes", "Settings",
                    "Connect Wait Timeout: 3 seconds", "Response Wait Timeout: 3 seconds",
                    "Number of Retries: 0", "No speed limit set", "Set to obey 'robots.txt' file",
                    "Starting URLs", base + "/index.html", "Total links checked: 2", "1 good links",
                    "1 broken links", "2 Unique URLs", "The site contains 1 HTML pages"}));
    EXPECT_EQ(document("site-2.pdf"), page("Broken URLs - Sorted by Page URL",
                                           {"This report contains 1 items.", base + "/index.html (Home)",
                                            "- Broken link: 404 Not Found", "- Reference type: <A HREF",
                                            "- Reference as contained in page: gone.html",
                                            "- Translated to Full URL: " + base + "/gone.html"}));
    EXPECT_FALSE(fs::exists(folder / "printed" / "site-3.pdf"));
}
