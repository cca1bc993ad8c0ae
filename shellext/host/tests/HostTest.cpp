// The host program as a file manager's action runs it: first against a stand-in QV32 that writes down its
// arguments, then against the real QV32 (offscreen), which must read the command line back into the same
// path, mask and flags.
#include "platform/registry/Store.h"
#include "platform/shell/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

const std::string kKey = "Software\\Brenvik Software Inc.\\QV32";
const std::string kFindKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FindExtensions\\Static\\QvExt\\0";

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Runs a program to its end; its exit code (-1 when it could not run). Only with `out` is its output
// read (to its end, so a program that leaves a child holding the output must be run without).
int run(const Args& argv, std::string* out = nullptr, const fs::path& cwd = fs::current_path())
{
    int fds[2] = {-1, -1};
    if (out && ::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (out) {
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        ::posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (out) {
        ::close(fds[1]);
        out->clear();
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            out->append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
    }
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitForFile(const fs::path& p, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(p)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Args splitRecord(const std::string& text)
{
    Args args;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0') {
            args.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return args;
}

class Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::absolute("host");
        fs::remove_all(root);
        fs::create_directories(root / "fake");
        fs::permissions(root, fs::perms(0755));
        fs::permissions(root / "fake", fs::perms(0755));
        fs::copy_file(FAKE_QV32, root / "fake/QV32");
        fs::permissions(root / "fake/QV32", fs::perms(0755));
        ::setenv("REGISTRY_USER_HIVE", (root / "user.reg").c_str(), 1);
        ::setenv("REGISTRY_MACHINE_HIVE", (root / "machine.reg").c_str(), 1);
        ::setenv("FAKE_QV32_RECORD", (root / "record").c_str(), 1);
        user().setString(kKey + "\\Settings", "Work Path", (root / "work").string());
        user().setString(kKey + "\\Flags", "Install Path", (root / "fake").string());
    }
    void TearDown() override { fs::remove_all(root); }

    registry::Store user() { return registry::Store((root / "user.reg").string(), "HKEY_CURRENT_USER"); }

    // The host on a selection; the arguments the stand-in was started with.
    Args host(const Args& selection, const fs::path& cwd = fs::current_path())
    {
        fs::remove(root / "record");
        Args argv{PROJECT_BIN_DIR "/qvext-host", "--"};
        argv.insert(argv.end(), selection.begin(), selection.end());
        EXPECT_EQ(run(argv, nullptr, cwd), 0);
        if (!waitForFile(root / "record", std::chrono::seconds(20)))
            return {};
        return splitRecord(slurp(root / "record"));
    }

    Args started(const std::string& text)
    {
        Args want{(root / "fake/QV32").string()};
        for (auto& a : shell::splitCommandLine(text))
            want.push_back(a);
        return want;
    }

    fs::path root;
};

} // namespace

TEST_F(Host, StartsTheProgramWithTheHandlersCommandLine)
{
    const fs::path data = root / "sel/Dätä dir";
    spit(data / "one file.txt", "x");
    spit(data / "\"quoted\".txt", "x");
    spit(data / "sub/two.txt", "x");
    const std::string script = (root / "work/EXPLORER.QVS").string();
    user().setDword(kKey + "\\Flags", "Case_sensitive", 0);
    user().setDword(kKey + "\\Flags", "Whole Word", 1);

    EXPECT_EQ(host({data.string()}), started("/d /i /w  /p\"" + data.string() + "/*.*\""));
    EXPECT_EQ(host({(data / "one file.txt").string()}),
              started("/i /w  /p\"" + (data / "one file.txt").string() + "\""));
    // Relative to the folder the file manager runs the action in.
    EXPECT_EQ(host({"one file.txt"}, data), started("/i /w  /p\"" + (data / "one file.txt").string() + "\""));
    EXPECT_EQ(
        host({(data / "one file.txt").string(), (data / "\"quoted\".txt").string(), (data / "sub").string()}),
        started("/d /i /w  /c\"" + script + "\""));
    EXPECT_EQ(slurp(script), "[Script for Tolvane]\r\n[Path]\r\n" + (data / "one file.txt").string() +
                                 "\r\n[Path]\r\n" + (data / "\"quoted\".txt").string() + "\r\n[Path]\r\n" +
                                 (data / "sub").string() + "/*.*\r\n[End of Tolvane Script]\r\n");
    // The Find command: no selection, no switches.
    EXPECT_EQ(host({}), started(""));
}

TEST_F(Host, FindsTheHandlerThroughItsRegistration)
{
    // A registered library elsewhere, with a program beside it: the handler it loads starts that one.
    const fs::path reg = root / "registered";
    fs::create_directories(reg);
    fs::permissions(reg, fs::perms(0755));
    fs::copy_file(PROJECT_BIN_DIR "/QVEXT.so", reg / "QVEXT.so");
    fs::copy_file(FAKE_QV32, reg / "QV32");
    fs::permissions(reg / "QV32", fs::perms(0755));
    const std::string id = QVEXT_CLASS_ID;
    registry::Store machine((root / "machine.reg").string(), "HKEY_LOCAL_MACHINE");
    machine.setString("Software\\Classes\\*\\shellex\\ContextMenuHandlers\\QvExt", "", id);
    machine.setString("Software\\Classes\\CLSID\\" + id + "\\InProcServer32", "",
                      (reg / "QVEXT.so").string());
    user().removeValue(kKey + "\\Flags", "Install Path");
    spit(root / "sel/a.txt", "x");
    const Args got = host({(root / "sel/a.txt").string()});
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], (reg / "QV32").string());
}

TEST_F(Host, MenuTextComesFromTheFindMenuKey)
{
    std::string out;
    ASSERT_EQ(run({PROJECT_BIN_DIR "/qvext-host", "--menu-text", (root / "fake").string()}, &out), 0);
    EXPECT_EQ(out, "Search or Replace...\n");
    registry::Store((root / "machine.reg").string(), "HKEY_LOCAL_MACHINE")
        .setString(kFindKey, "", "Find && &Text...");
    ASSERT_EQ(run({PROJECT_BIN_DIR "/qvext-host", "--menu-text"}, &out), 0);
    EXPECT_EQ(out, "Find & Text...\n");
    EXPECT_FALSE(fs::exists(root / "record"));
    EXPECT_EQ(run({PROJECT_BIN_DIR "/qvext-host", "--bogus"}), 2);
}

TEST_F(Host, LibraryLinksNoQtAndExportsOnlyItsTwoEntries)
{
    std::string needed, symbols;
    ASSERT_EQ(run({"/usr/bin/readelf", "-d", PROJECT_BIN_DIR "/QVEXT.so"}, &needed), 0);
    EXPECT_NE(needed.find("libc.so"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("Qt"), std::string::npos) << needed;
    ASSERT_EQ(run({"/usr/bin/nm", "-D", "--defined-only", PROJECT_BIN_DIR "/QVEXT.so"}, &symbols), 0);
    std::istringstream lines(symbols);
    Args names;
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(line.rfind(' ') + 1));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Args{"DllCanUnloadNow", "DllGetClassObject"})) << symbols;
}

// The real program, offscreen. It is started through a small stand-in that adds a search, an output file
// and /q, so that it runs once and closes, saving what it read into its settings.
class RealProgram : public Host
{
protected:
    void SetUp() override
    {
        Host::SetUp();
        fs::create_directories(root / "real");
        fs::permissions(root / "real", fs::perms(0755));
        const std::string wrapper = "#!/bin/sh\n\"" PROJECT_BIN_DIR "/QV32\" \"$@\" /Sneedle \"/O" +
                                    (root / "out.txt").string() + "\" /q\necho $? > \"" +
                                    (root / "done").string() + ".part\" && mv \"" + (root / "done").string() +
                                    ".part\" \"" + (root / "done").string() + "\"\n";
        spit(root / "real/QV32", wrapper);
        fs::permissions(root / "real/QV32", fs::perms(0755));
        user().setString(kKey + "\\Flags", "Install Path", (root / "real").string());
        user().setDword(kKey + "\\Flags", "Quiet Mode", 1);

        data = root / "sel/Dätä dir";
        spit(data / "a b.txt", "one Needle\n");
        spit(data / "sub/c.txt", "needle\n");
        spit(data / "x \"q\".log", "needle\n");
    }

    // Runs the host on the selection and waits for the program to have run and closed.
    std::string runReal(const Args& selection)
    {
        fs::remove(root / "done");
        fs::remove(root / "out.txt");
        Args argv{PROJECT_BIN_DIR "/qvext-host", "--"};
        argv.insert(argv.end(), selection.begin(), selection.end());
        EXPECT_EQ(run(argv), 0);
        EXPECT_TRUE(waitForFile(root / "done", std::chrono::seconds(90)));
        EXPECT_EQ(slurp(root / "done"), "0\n");
        return slurp(root / "out.txt");
    }
    std::string setting(const std::string& section, const std::string& name)
    {
        return user().string(kKey + "\\" + section, name).value_or("(none)");
    }
    uint32_t flag(const std::string& name) { return user().dword(kKey + "\\Flags", name).value_or(99); }

    fs::path data;
};

TEST_F(RealProgram, ReadsTheCommandLineBackIntoThePathMaskAndFlags)
{
    user().setDword(kKey + "\\Flags", "Case_sensitive", 0);

    // One folder: that folder, every file, subfolders, no case.
    std::string out = runReal({data.string()});
    EXPECT_EQ(setting("Settings", "Path"), data.string() + "/");
    EXPECT_EQ(setting("Settings", "Mask"), "*.*");
    EXPECT_EQ(flag("Search_subdir"), 1u);
    EXPECT_EQ(flag("Case_sensitive"), 0u);
    EXPECT_EQ(flag("Whole Word"), 0u);
    EXPECT_NE(out.find("Processing file : " + (data / "a b.txt").string()), std::string::npos) << out;
    EXPECT_NE(out.find("Processing file : " + (data / "sub/c.txt").string()), std::string::npos) << out;
    EXPECT_NE(out.find("<Needle>"), std::string::npos) << out;

    // One file, with the case now saved as mattering: that file alone, case-sensitive, no subfolders.
    user().setDword(kKey + "\\Flags", "Case_sensitive", 1);
    out = runReal({(data / "a b.txt").string()});
    EXPECT_EQ(setting("Settings", "Path"), data.string() + "/");
    EXPECT_EQ(setting("Settings", "Mask"), "a b.txt");
    EXPECT_EQ(flag("Search_subdir"), 0u);
    EXPECT_EQ(flag("Case_sensitive"), 1u);
    EXPECT_NE(out.find("Searched 1 file(s)"), std::string::npos) << out;

    // Several items, one with quotes in its name: the path script, read by the program's script reader.
    user().setDword(kKey + "\\Flags", "Case_sensitive", 0);
    user().setDword(kKey + "\\Flags", "Regular Expression", 1);
    out = runReal({(data / "x \"q\".log").string(), (data / "sub").string()});
    const std::string script = (root / "work/EXPLORER.QVS").string();
    EXPECT_EQ(setting("Options", "Last Script File"), script);
    EXPECT_EQ(flag("Search_subdir"), 1u);
    EXPECT_EQ(flag("Regular Expression"), 1u);
    EXPECT_NE(out.find("Processing file : " + (data / "x \"q\".log").string()), std::string::npos) << out;
    EXPECT_NE(out.find("Processing file : " + (data / "sub/c.txt").string()), std::string::npos) << out;
    EXPECT_EQ(out.find("a b.txt"), std::string::npos) << out;
}
