// make install into a scratch DESTDIR: everything in its place, the registration entries right, the action
// files valid for their file managers; the installed host on a selection starts the installed QV32; and
// make uninstall takes it all away again.
#include "platform/registry/Store.h"

#include "ExtTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace exttest;

namespace {

// A prefix no machine has, so that "Install Path" of this install names nothing outside the DESTDIR.
const std::string kPrefix = "/tessaron-install-test";

// The processes running `program` (by the file they run), with their argument vectors.
std::vector<std::pair<pid_t, Args>> processesOf(const fs::path& program)
{
    std::vector<std::pair<pid_t, Args>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::error_code e2;
        if (fs::read_symlink(entry.path() / "exe", e2) != program)
            continue;
        const Args args = splitNulTerminated(slurp(entry.path() / "cmdline"));
        found.emplace_back(static_cast<pid_t>(std::stol(name)), args);
    }
    return found;
}

} // namespace

TEST(Install, InstallsEverythingAndTheInstalledHostStartsTheInstalledProgram)
{
    ASSERT_FALSE(fs::exists(kPrefix)) << "the test's prefix must not exist on this machine";
    const fs::path scratch = fs::absolute("install");
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path dest = scratch / "dest";
    const fs::path root = dest.string() + kPrefix;
    const fs::path programs = root / "lib/tessaron";
    ::setenv("DESTDIR", dest.c_str(), 1);

    std::string log;
    ASSERT_EQ(run({CMAKE_COMMAND, "--install", PROJECT_BUILD_DIR, "--prefix", kPrefix, "--strip"}, &log), 0)
        << log;

    for (const char* name : {"Tessaron21", "QV32", "qvext-host", "QVEXT.so", "jettext.so",
                             "HKEY_LOCAL_MACHINE.reg", "tesshelp21.html", "backgrnd.jpg", "broke.gif",
                             "folder.gif", "htmlpage.gif", "images.gif", "skipped.gif", "question.gif"})
        EXPECT_TRUE(fs::is_regular_file(programs / name)) << name;
    // bin/ holds the two links and nothing else: the companions lie beside the programs only.
    std::vector<std::string> inBin;
    for (const auto& entry : fs::directory_iterator(root / "bin"))
        inBin.push_back(entry.path().filename().string());
    std::sort(inBin.begin(), inBin.end());
    EXPECT_EQ(inBin, (std::vector<std::string>{"QV32", "Tessaron21"}));
    EXPECT_EQ(fs::read_symlink(root / "bin/QV32"), "../lib/tessaron/QV32");
    EXPECT_EQ(fs::read_symlink(root / "bin/Tessaron21"), "../lib/tessaron/Tessaron21");

    // The installed collation loads in the stock sqlite3 shell and compares as the program does.
    std::string compared;
    EXPECT_EQ(run({"/usr/bin/sqlite3", ":memory:", "-cmd", ".load " + (programs / "jettext").string(),
                   "select 'Index.HTM' = 'index.htm  ' collate JETTEXT"},
                  &compared),
              0)
        << compared;
    EXPECT_EQ(compared, "1\n");

    // The registration entries, as the host and the handler read them.
    registry::Store machine((programs / "HKEY_LOCAL_MACHINE.reg").string(), "HKEY_LOCAL_MACHINE", true);
    const std::string id = QVEXT_CLASS_ID;
    EXPECT_EQ(machine.string("Software\\Classes\\*\\shellex\\ContextMenuHandlers\\QvExt", ""), id);
    EXPECT_EQ(machine.string("Software\\Classes\\Folder\\shellex\\ContextMenuHandlers\\QvExt", ""), id);
    EXPECT_EQ(machine.string("Software\\Classes\\CLSID\\" + id + "\\InProcServer32", ""),
              kPrefix + "/lib/tessaron/QVEXT.so");
    EXPECT_EQ(machine.string("Software\\Brenvik Software Inc.\\QV32\\Flags", "Install Path"),
              kPrefix + "/lib/tessaron/");
    EXPECT_EQ(
        machine.string(
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FindExtensions\\Static\\QvExt\\0", ""),
        "&Search or Replace...");

    // The action files: valid desktop entries, a Python extension and an XML action that parse, all running
    // the installed host.
    const fs::path application = root / "share/applications/QV32.desktop";
    const fs::path serviceMenu = root / "share/kio/servicemenus/qvext-search-replace.desktop";
    std::string out;
    EXPECT_EQ(run({"desktop-file-validate", application.string(), serviceMenu.string()}, &out), 0) << out;
    EXPECT_EQ(out, "");
    const fs::path python = root / "share/nautilus-python/extensions/qvext_search_replace.py";
    EXPECT_EQ(
        run({"python3", "-c", "import ast,sys; ast.parse(open(sys.argv[1]).read())", python.string()}, &out),
        0)
        << out;
    const fs::path uca = root / "share/tessaron/thunar/uca.xml";
    EXPECT_EQ(
        run({"python3", "-c", "import xml.dom.minidom,sys; xml.dom.minidom.parse(sys.argv[1])", uca.string()},
            &out),
        0)
        << out;
    const fs::path script = root / "share/tessaron/nautilus-scripts/Search or Replace";
    EXPECT_EQ(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    for (const fs::path& p : {application, serviceMenu, python, uca, script})
        EXPECT_NE(slurp(p).find(kPrefix + "/lib/tessaron/qvext-host"), std::string::npos) << p;

    // The installed host on a folder: its own hive names a library and a program folder under the prefix,
    // which only exist inside the DESTDIR, so it takes the library beside itself, which takes the program
    // beside itself.
    const fs::path folder = scratch / "my data";
    fs::create_directories(folder);
    ::unsetenv("REGISTRY_MACHINE_HIVE");
    ::setenv("REGISTRY_USER_HIVE", (scratch / "user.reg").c_str(), 1);
    registry::Store((scratch / "user.reg").string(), "HKEY_CURRENT_USER")
        .setString("Software\\Brenvik Software Inc.\\QV32\\Settings", "Work Path",
                   (scratch / "work").string());
    ASSERT_EQ(run({(programs / "qvext-host").string(), folder.string()}), 0);
    const fs::path qv32 = fs::canonical(programs / "QV32");
    std::vector<std::pair<pid_t, Args>> started;
    for (int i = 0; i < 400 && started.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        started = processesOf(qv32);
    }
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].second, (Args{(programs / "QV32").string(), "/d", "/p" + folder.string() + "/*.*"}));
    ::kill(started[0].first, SIGTERM);
    for (int i = 0; i < 200 && !processesOf(qv32).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // make uninstall leaves nothing behind but empty standard folders.
    ASSERT_EQ(
        run({CMAKE_COMMAND, "-DPREFIX=" + kPrefix, "-P", PROJECT_SOURCE_DIR "/cmake/Uninstall.cmake"}, &log),
        0)
        << log;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dest))
        if (entry.is_symlink() || !entry.is_directory())
            left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(programs));
    EXPECT_FALSE(fs::exists(root / "share/tessaron"));
    fs::remove_all(scratch);
}
