#include "platform/files/ProgramFolders.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
