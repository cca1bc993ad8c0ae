// Start-up of the database side: folders, parse file, default settings.
#include "TestDbFixture.h"
#include "linktest/testdb/TestSettings.h"

#include <sys/stat.h>

namespace linktest::testing {
namespace {

using FinishSetUpTest = TestDbFixture;

TEST_F(FinishSetUpTest, SetsThePathsAndCreatesAMissingDatabaseFolder)
{
    ProgramValues& pv = program();
    pv.programFolder = path("prog");
    pv.writableFolder = path("writable");
    pv.dataFolder = path("data");
    std::filesystem::create_directories(path("writable"));
    pv.databaseOpen = true;

    ASSERT_TRUE(FinishSetUp());
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_FALSE(pv.databaseOpen);
    EXPECT_EQ(pv.helpFile, path("prog") + "/tesshelp21.html");
    // The parse file is in the private data folder, not beside the program.
    EXPECT_EQ(pv.parseFilePath, path("data") + "/parse.tmp");
    EXPECT_EQ(pv.databaseFolder, path("writable") + "/database");
    EXPECT_EQ(pv.reportFolder, path("writable") + "/Reports");
    EXPECT_EQ(testSettings().ReportDir, path("writable") + "/Reports");
    EXPECT_TRUE(std::filesystem::is_directory(pv.databaseFolder));

    // Again, with the folder there and a file in it: nothing is said, nothing is touched.
    {
        std::ofstream(pv.databaseFolder + "/site.mdb") << "x";
    }
    ASSERT_TRUE(FinishSetUp());
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(readFile(pv.databaseFolder + "/site.mdb"), "x");
}

TEST_F(FinishSetUpTest, AFolderThatCannotBeMadeIsNoError)
{
    ProgramValues& pv = program();
    // A file stands where the writable folder should be.
    std::ofstream(path("blocked")) << "x";
    pv.writableFolder = path("blocked");
    ASSERT_TRUE(FinishSetUp());
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(pv.databaseFolder));
}

} // namespace
} // namespace linktest::testing
