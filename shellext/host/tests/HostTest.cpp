// The host program as a file manager's action runs it: first against a stand-in QV32 that writes down its
// arguments, then against the real QV32 (offscreen), which must read the command line back into the same
// path, mask and flags.
#include "platform/registry/Store.h"
#include "platform/shell/CommandLine.h"

#include "ExtTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace exttest;

namespace {

const std::string& kKey = kProgramKey;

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
        return splitNulTerminated(slurp(root / "record"));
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
