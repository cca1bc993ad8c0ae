/*
 * Drives the application object CMainApp in-process through its start: choosing a language pack
 * and a help file beside the program, handing over to an instance already running, passing
 * arguments to the main dialog, and the exit code of a quiet run. The fixture gives each test an
 * empty registry key and program folder, and collects messages in a recording prompter instead of
 * boxes. Registry, string overlay and instance socket are shared by everything in the process, so
 * they are reset between tests or passes, and a handover only completes while the test pumps
 * events for the receiving instance.
 */
#include "searchtool/ui/MainApp.h"

#include "platform/registry/Store.h"
#include "searchtool/res/StringTable.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {

using test::RecordingPrompter;

class MainAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::app();
        registry::currentUser().removeKey(kProgramRegistryKey);
        folder = fs::absolute("prog");
        fs::remove_all(folder);
        fs::create_directories(folder);
        setPrompter(&prompts);
    }
    void TearDown() override
    {
        // The prompter is a member of this fixture, so the global pointer has to go before the
        // fixture is destroyed.
        setPrompter(nullptr);
        // A pack loaded by InitInstance stays in the shared string table after its CMainApp is
        // gone; without this the next test would read the pack's texts.
        strings().setOverlay({});
    }
    void writePack(const std::string& text)
    {
        // The temporary stream is closed at the end of the statement, so the pack is complete on
        // disk before a CMainApp looks for it.
        std::ofstream(folder / "QVLANG.lng", std::ios::binary) << text;
    }
    std::string program() const { return (folder / "QV32").string(); }

    fs::path folder;
    RecordingPrompter prompts;
};

} // namespace

TEST_F(MainAppTest, WithoutALanguagePackTheBuiltInTextsSpeak)
{
    CMainApp app(program(), {});
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.languagePackInUse());
    EXPECT_TRUE(prompts.texts.empty());
    EXPECT_EQ(strings().text(2041), "Please enter a valid path!");
    EXPECT_EQ(app.helpFile(), folder.string() + "/QV.html");
    ASSERT_NE(app.mainDialog(), nullptr);
}

TEST_F(MainAppTest, LanguagePackOfTheProgramsVersionOrWithoutOneIsUsed)
{
    for (std::string header : {std::string("version ") + programVersionString() + "\n", std::string()}) {
        writePack(header + "2041 Pfad fehlt!\n3018 Falsche Sprachdatei.\n");
        CMainApp app(program(), {});
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(app.languagePackInUse()) << header;
        EXPECT_EQ(strings().text(2041), "Pfad fehlt!");
        EXPECT_EQ(strings().text(2042), "Please enter a valid mask!"); // not in the pack: built in
        EXPECT_TRUE(prompts.texts.empty());
        // Cleared within the loop as well, so the second pass cannot succeed on the texts the
        // first pack left behind.
        strings().setOverlay({});
    }
}

TEST_F(MainAppTest, LanguagePackOfAnotherVersionIsRefusedInItsOwnLanguage)
{
    CMainApp probe(program(), {});
    std::string other = programVersionString();
    // A version ending in 4 becomes 5 and one ending in 9 becomes 8, so the result keeps its
    // length and still ends in a digit.
    other.back() = other.back() == '9' ? '8' : char(other.back() + 1); // only the last number differs
    writePack("version " + other + "\n2041 Pfad fehlt!\n3018 Falsche Sprachdatei.\n");
    CMainApp app(program(), {});
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.languagePackInUse());
    // Text 3018 is taken from the refused pack, while text 2041 below is the built-in one again:
    // the pack serves for this one message only.
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "Falsche Sprachdatei.");
    EXPECT_EQ(strings().text(2041), "Please enter a valid path!");
}

TEST_F(MainAppTest, HelpFileIsCutAtTheLastThreeOfTheFileName)
{
    struct Case
    {
        const char* program;
        const char* help;
    };
    // The 3 in a folder name such as v3.1 or x3 must not count. In qv32.exe the cut at the 3 drops
    // the extension too, leaving qv and then .html; tool has no 3 and keeps its whole name.
    const Case cases[] = {
        {"/opt/v3.1/qv32", "/opt/v3.1/qv.html"},
        {"/opt/x3/QV32", "/opt/x3/QV.html"},
        {"/opt/x3/tool", "/opt/x3/tool.html"},
        {"/opt/x3/qv32.exe", "/opt/x3/qv.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helpFileFor(c.program), c.help) << c.program;
}

TEST_F(MainAppTest, SecondStartWithOneInstanceBringsTheFirstToTheFrontAndEnds)
{
    CMainApp first(program(), {});
    ASSERT_TRUE(first.InitInstance());
    first.mainDialog()->show();
    QApplication::processEvents();
    first.mainDialog()->m_cbSearch->SetText("kept");

    // One Instance off: a second start runs as its own program.
    {
        CMainApp second(program(), {"/Sother"});
        EXPECT_TRUE(second.InitInstance());
    }
    // Set only now: the first instance started without this value and still receives the request
    // below, so listening does not depend on it. Only the start that finds the value set hands
    // over.
    registry::currentUser().setDword(std::string(kProgramRegistryKey) + "\\Flags", "One Instance", 1);
    CMainApp third(program(), {"/Sother", "/d"});
    EXPECT_FALSE(third.InitInstance()); // handed over: the program ends
    EXPECT_EQ(third.mainDialog(), nullptr);
    QElapsedTimer t;
    t.start();
    // Both instances live in this thread, so the first can only take the request while events are
    // processed here; five seconds bound the wait.
    while (first.activationRequests() == 0 && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(first.activationRequests(), 1);
    EXPECT_EQ(first.mainDialog()->m_cbSearch->Text(), "kept"); // nothing of the second command line
}

TEST_F(MainAppTest, ASocketNobodyAnswersOnIsTakenOverKeptToItsUserAndRemovedAtTheEnd)
{
    const std::string path = (QDir::tempPath() + "/" + CMainApp::instanceServerName()).toStdString();
    ::unlink(path.c_str());
    {
        // What a crashed instance leaves: the socket file, with nobody listening.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The structure is zeroed and its last byte is left out of the copy, so the path stays
        // terminated even when it is cut.
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    {
        CMainApp first(program(), {});
        ASSERT_TRUE(first.InitInstance());
        struct stat st
        {
        };
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // The mask 077 covers the bits for group and others: mode 0700 gives 0 and passes, mode
        // 0755 gives 055 and fails.
        EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;

        EXPECT_TRUE(CMainApp::ActivatePreviousInstance(CMainApp::instanceServerName()));
        QElapsedTimer t;
        t.start();
        while (first.activationRequests() == 0 && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(first.activationRequests(), 1);
    }
    // The instance was destroyed at the end of the block above and must have removed its socket
    // file.
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    EXPECT_FALSE(CMainApp::ActivatePreviousInstance(CMainApp::instanceServerName()));
}

TEST_F(MainAppTest, ASocketAnotherUserListensOnAtOurNameIsNoInstanceOfOurs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can listen as another user here";
    const std::string path = (QDir::tempPath() + "/" + CMainApp::instanceServerName()).toStdString();
    ::unlink(path.c_str());
    // The child reports through ready once it listens or has failed, then blocks on done until the
    // parent closes its end, so the listener stays alive during the check.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        // Bound at our name as root, then listening as nobody: the listener's credentials are taken at
        // listen(), so this is what another user's program on a shared temporary folder looks like.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        char c = 0;
        // The order matters: the mode is changed while still root, the group is given up before
        // the user because setuid() takes away the right to do so, and listen() comes last. The
        // first step to fail ends the chain and reports 'n'.
        const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                        ::chmod(path.c_str(), 0666) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                        ::listen(fd, 4) == 0;
        c = ok ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    if (c == 'y') {
        EXPECT_FALSE(CMainApp::ActivatePreviousInstance(CMainApp::instanceServerName()));
    }
    ::close(done[1]);
    ::waitpid(child, nullptr, 0);
    ::unlink(path.c_str());
    // Checked only after the child is released, reaped and its socket removed, because a failed
    // ASSERT leaves the test at once.
    ASSERT_EQ(c, 'y') << "the child could not listen as nobody";
}

TEST_F(MainAppTest, ArgumentsReachTheMainDialogAsItsCommandLine)
{
    CMainApp app(program(), {"/Sneedle", "/i"});
    ASSERT_TRUE(app.InitInstance());
    app.mainDialog()->show();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(app.mainDialog()->m_cbSearch->Text(), "needle");
    EXPECT_EQ(app.mainDialog()->lastPostedCommand(), ID_SEARCH);
}

TEST_F(MainAppTest, UnderQACommandThatCannotStartShowsWhyClosesAndEndsWithTwo)
{
    const fs::path data = fs::absolute("qdata");
    fs::remove_all(data);
    fs::create_directories(data);
    std::ofstream(data / "a.txt", std::ios::binary) << "x\n";
    const std::string files = "/P" + data.string() + "/*.txt";
    const std::string missing = (data / "missing.qvs").string();
    struct Case
    {
        std::vector<std::string> args;
        bool writeToBackupDir;
        std::string message; // "" when Quiet Mode keeps the box away
    };
    const std::vector<Case> cases = {
        {{"/Sx", "/q"}, false, strings().text(2042)}, // no mask
        {{"/Sx", "/Ry", "/q", "/B" + data.string(), files}, false, strings().text(2163)},
        {{"/Sx", "/Ry", "/q", files}, true, strings().text(2167)},
        {{"/Sx", "/q", "/C" + missing, files}, false, "Cannot read script file\n" + missing},
        {{"/q", "/C" + missing}, false, "Cannot read script file\n" + missing},
        {{"/Sab[c", "/x", "/q", files}, false, ""}, // the pattern does not compile
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        // Drops whatever an earlier pass stored, so it cannot supply the mask or backup folder
        // that this case leaves out.
        registry::currentUser().removeKey(kProgramRegistryKey);
        registry::currentUser().setDword(std::string(kProgramRegistryKey) + "\\Options",
                                         "Write to Backup Dir", c.writeToBackupDir);
        prompts.texts.clear();
        CMainApp app(program(), c.args);
        ASSERT_TRUE(app.InitInstance()) << label;
        bool timedOut = false;
        // Run() blocks until the window closes. If quiet mode fails to close it, this timer does
        // so after 20 seconds and the test fails instead of hanging; with the dialog as context,
        // the timer ends with it.
        QTimer::singleShot(20000, app.mainDialog(), [&] {
            timedOut = true;
            app.mainDialog()->done(0);
        });
        EXPECT_EQ(app.Run(), 2) << label;
        EXPECT_FALSE(timedOut) << label << ": the window stayed open";
        if (c.message.empty())
            EXPECT_TRUE(prompts.texts.empty()) << label << ": " << ::testing::PrintToString(prompts.texts);
        else
            EXPECT_EQ(prompts.texts, std::vector<std::string>{c.message}) << label;
        std::ifstream in(data / "a.txt", std::ios::binary);
        // The searched text x is the file's whole content, so a replace that ran after all would
        // show here as y.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x\n") << label;
    }
    fs::remove_all(data);
}
