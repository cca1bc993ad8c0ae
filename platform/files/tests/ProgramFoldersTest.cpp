#include "platform/files/ProgramFolders.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(ProgramFolders, UserDataFolderIsPrivateAndMadeOnDemand)
{
    std::string base = std::string(std::getenv("TMPDIR")) + "/xdgdata";
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    std::string folder = files::userDataFolder("Probe");
    EXPECT_EQ(folder, base + "/Probe");
    struct stat st
    {
    };
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ProgramFolders, ReadOnlyProgramFolderFallsBackToDataFolder)
{
    std::string base = std::string(std::getenv("TMPDIR")) + "/ro";
    ASSERT_TRUE(files::makeFolders(base + "/prog", 0755));
    chmod((base + "/prog").c_str(), 0555);
    files::setProgramFolder(base + "/prog/");
    EXPECT_EQ(files::programFolder(), base + "/prog");
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    if (geteuid() == 0) {
        // root may write anywhere, so the program folder itself is the writable one
        EXPECT_EQ(files::writableProgramFolder("P"), base + "/prog");
    } else {
        EXPECT_EQ(files::writableProgramFolder("P"), base + "/data/P");
    }
    chmod((base + "/prog").c_str(), 0755);
    files::setProgramFolder("");
}

TEST(ProgramFolders, OnlyAProgramNoOtherUserCanReplaceIsProtected)
{
    const std::string base = std::string(std::getenv("TMPDIR")) + "/protect";
    ASSERT_TRUE(files::makeFolders(base + "/open", 0755));
    ::chmod(base.c_str(), 0755);
    ::chmod((base + "/open").c_str(), 0777);
    auto program = [](const std::string& path, mode_t mode) {
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), mode);
    };
    program(base + "/good", 0755);
    program(base + "/groupwritable", 0775);
    program(base + "/worldwritable", 0757);
    program(base + "/plain", 0644);
    program(base + "/open/inopenfolder", 0755);
    ::unlink((base + "/link").c_str());
    ASSERT_EQ(::symlink((base + "/good").c_str(), (base + "/link").c_str()), 0);
    struct Case
    {
        std::string path;
        bool want;
    };
    const Case cases[] = {
        {base + "/good", true},
        {base + "/link", true}, // judged by what it leads to
        {base + "/groupwritable", false},
        {base + "/worldwritable", false},
        {base + "/open/inopenfolder", false},
        {base + "/plain", false}, // no execute bit, not even for root
        {base + "/missing", false},
        {base, false},           // a folder
        {"protect/good", false}, // relative
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files::isProtectedProgram(c.path), c.want) << c.path;
    // Loadable code needs no execute bit.
    EXPECT_TRUE(files::isProtectedFile(base + "/plain"));
    EXPECT_FALSE(files::isProtectedFile(base + "/groupwritable"));
    ::chmod((base + "/open").c_str(), 01777); // sticky: others cannot replace what is ours
    EXPECT_TRUE(files::isProtectedProgram(base + "/open/inopenfolder"));
}
