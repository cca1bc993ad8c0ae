// The QV32 program itself, started as a process: with One Instance set, a second start hands over to the
// first and ends, and the first keeps running.
#include "searchtool/ui/MainApp.h"

#include "platform/registry/Store.h"
#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/records/SearchOptions.h"
#include "searchtool/engine/run/ReplaceRun.h"
#include "searchtool/engine/walk/FileListCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {
// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. The object is made on the first call and never deleted, and later calls return the same
// one.
QCoreApplication& app()
{
    static int argc = 1;
    static char arg0[] = "ProgramTest";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

// Polls by really connecting, because a process that has started need not be listening yet. The
// time is checked before each attempt, so the last attempt can run a little past ms.
bool waitForListener(const QString& name, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        // A new socket for each attempt, so nothing of a failed connection carries over to the
        // next.
        QLocalSocket s;
        s.connectToServer(name);
        if (s.waitForConnected(100)) {
            s.disconnectFromServer();
            return true;
        }
        // A connection to a name without a listener can fail at once; the pause keeps the loop
        // from spinning.
        QThread::msleep(50);
    }
    return false;
}
} // namespace

TEST(Program, SecondStartHandsOverToTheFirstAndEnds)
{
    app();
    // Written before either process starts, so that both starts can find the flag set.
    registry::currentUser().setDword(std::string(kProgramRegistryKey) + "\\Flags", "One Instance", 1);
    const QString program = QStringLiteral(PROJECT_BIN_DIR "/QV32");

    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, {"/Sfirst"});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Started is not enough: the second start needs a listener to hand over to, or it would run on
    // as a first one.
    ASSERT_TRUE(waitForListener(CMainApp::instanceServerName(), 20000));

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program, {"/Ssecond", "/d"});
    ASSERT_TRUE(second.waitForStarted(10000));
    // A second start that did not hand over would keep running, and this wait would time out.
    EXPECT_TRUE(second.waitForFinished(20000)); // it ends by itself
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Checked after the second has ended, so it shows that the handover left the first alive.
    EXPECT_EQ(first.state(), QProcess::Running);

    // terminate() only asks the process to end; kill() forces it after ten seconds, and the last
    // wait collects it.
    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

namespace {

using test::slurp;
using test::spit;

// The output without its first line (the run's date and time).
std::string afterFirstLine(const std::string& text)
{
    const size_t nl = text.find('\n');
    // A text without a line break has nothing after its first line and gives an empty string;
    // "date\nhits\n" gives "hits\n".
    return nl == std::string::npos ? std::string() : text.substr(nl + 1);
}

// Gives the program's exit code, or -1 when it did not start, ran longer than a minute or crashed.
// The tests expect 0 or 2, so each of these failures shows up as a wrong code.
int runProgram(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PROJECT_BIN_DIR "/QV32"), args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    // An exit code means something only after a normal exit, so a crash is turned into -1 here.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Gives each test an empty settings key and a fresh tree. For the mask *.txt the tree holds one
// hit file at the top, one in a subfolder, one file without a hit, and a .log file that has the
// word but lies outside the mask.
class CommandLineRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        // Flags left by an earlier test, such as One Instance, would otherwise change how the
        // program starts.
        registry::currentUser().removeKey(kProgramRegistryKey);
        root = fs::absolute("clrun");
        fs::remove_all(root);
        work = root / "work";
        fs::create_directories(work);
        // The undo script is written to this folder, where the replace test reads it.
        registry::currentUser().setString(std::string(kProgramRegistryKey) + "\\Settings", "Work Path",
                                          work.string());
        registry::currentUser().setDword(std::string(kProgramRegistryKey) + "\\Flags", "Quiet Mode", 1);
        spit(root / "data/a.txt", "one needle\r\nnone\r\nneedle, needle\r\n");
        spit(root / "data/sub/b.txt", "needle\n");
        spit(root / "data/c.log", "needle\n");
        spit(root / "data/d.txt", "nothing\n");
    }
    void TearDown() override { fs::remove_all(root); }

    // The engine's own output for the same search, without a window.
    std::string engineOutput(const std::string& search, bool subdirs, const fs::path& out)
    {
        RecordingSink sink;
        // The writer holds on to the sink's address, so the sink is declared first and destroyed
        // last.
        ResultsWriter writer(&sink);
        RunState state;
        HeadlessHost host;
        CFileListCache cache;
        ReplaceRun run(state, writer, host, cache);
        CSearchOptions options;
        // Loaded from the same registry key as the program's settings, so both runs start from the
        // same options; only the subfolder flag and the output file are then set by hand.
        options.Load(registry::currentUser());
        options.m_bSearchSubdir = subdirs;
        options.m_strOutputFile = out.string();
        // Comes after the output file is set, or the writer would be given the options without it.
        writer.ApplyOptions(options);
        CSearchItem item;
        item.m_strSearch = search;
        item.m_bCaseSensitive = 1;
        SearchRunRequest req;
        req.selection.path = (root / "data").string() + "/";
        req.selection.mask = "*.txt";
        req.quietMode = true;
        req.searchZips = true;
        run.RunReplace(item, options, req);
        return slurp(out);
    }

    fs::path root, work;
};

} // namespace

TEST_F(CommandLineRun, SearchWritesTheEnginesOutputAndExits)
{
    const fs::path out = root / "out.txt";
    const QString path = QString::fromStdString((root / "data").string() + "/*.txt");
    ASSERT_EQ(runProgram({"/Sneedle", "/d", "/P" + path, "/O" + QString::fromStdString(out.string()), "/q"}),
              0);
    const std::string got = slurp(out);
    // Two empty outputs would compare equal below, so an empty one has to stop the test first.
    ASSERT_FALSE(got.empty());
    const std::string expected = engineOutput("needle", true, root / "engine.txt");
    EXPECT_EQ(afterFirstLine(got), afterFirstLine(expected));
    EXPECT_NE(got.find("Line   3 - needle, <needle>"), std::string::npos) << got;
    EXPECT_EQ(got.find("c.log"), std::string::npos);
}

TEST_F(CommandLineRun, ReplaceWithoutPromptsReplacesBacksUpAndWritesTheUndoFiles)
{
    const QString path = QString::fromStdString((root / "data").string() + "/*.txt");
    const QString backup = QString::fromStdString((root / "bak").string());
    ASSERT_EQ(runProgram({"/Sneedle", "/Rpin", "/n", "/d", "/P" + path, "/B" + backup, "/q"}), 0);
    EXPECT_EQ(slurp(root / "data/a.txt"), "one pin\r\nnone\r\npin, pin\r\n");
    EXPECT_EQ(slurp(root / "data/sub/b.txt"), "pin\n");
    // c.log has the word but not the extension, d.txt the extension but not the word; neither may
    // change.
    EXPECT_EQ(slurp(root / "data/c.log"), "needle\n");
    EXPECT_EQ(slurp(root / "data/d.txt"), "nothing\n");
    EXPECT_EQ(slurp(root / "bak/a.txt"), "one needle\r\nnone\r\nneedle, needle\r\n");
    const std::string undo = slurp(work / "QVUNDO.sh");
    EXPECT_NE(undo.find("a.txt"), std::string::npos) << undo;
    // The prompt mode of the settings is untouched by the one run's /n.
    EXPECT_EQ(registry::currentUser()
                  .dword(std::string(kProgramRegistryKey) + "\\Flags", "Prompt_flag")
                  .value_or(0),
              0u);
}

// Without a display (the offscreen platform, as under CI or a remote shell) nobody can answer a box: each
// goes to standard error and takes its unattended answer, so the run ends by itself. Here the per-hit
// question of a replace with prompts: every hit is skipped and nothing is replaced.
TEST_F(CommandLineRun, WithoutADisplayEveryQuestionGoesToStandardErrorAndTakesItsDefault)
{
    const QString path = QString::fromStdString((root / "data").string() + "/*.txt");
    const QString backup = QString::fromStdString((root / "bak").string());
    // runProgram() is not used here because it forwards the channels; this process keeps its own,
    // so standard error can be read afterwards.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PROJECT_BIN_DIR "/QV32"),
            {"/Sneedle", "/Rpin", "/d", "/P" + path, "/B" + backup, "/q"});
    ASSERT_TRUE(p.waitForStarted(10000));
    const bool ended = p.waitForFinished(20000);
    // The process is ended before the assertion, because a failing ASSERT leaves the test at once.
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "a box is waiting for an answer";
    EXPECT_EQ(p.exitCode(), 0);
    const std::string err = p.readAllStandardError().toStdString();
    // The first hit of a.txt, "one needle", is shown with its replacement in brackets, followed by
    // the answer that was taken.
    EXPECT_NE(err.find("QV32: Replace - one <pin> (Skip This)"), std::string::npos) << err;
    EXPECT_EQ(slurp(root / "data/a.txt"), "one needle\r\nnone\r\nneedle, needle\r\n");
}

TEST_F(CommandLineRun, APatternThatDoesNotCompileEndsWithTwo)
{
    const QString path = QString::fromStdString((root / "data").string() + "/*.txt");
    EXPECT_EQ(runProgram({"/Sneed[le", "/x", "/P" + path, "/q"}), 2);
    // The same switches with a valid pattern end with 0, so the 2 above comes from the unclosed
    // "[" alone.
    EXPECT_EQ(runProgram({"/Sneedle", "/x", "/P" + path, "/q"}), 0);
}
