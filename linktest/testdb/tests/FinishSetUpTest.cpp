// Start-up of the database side: folders, parse file, default settings.
#include "TestDbFixture.h"
#include "linktest/testdb/ProgramSettings.h"
#include "linktest/testdb/TestSettings.h"
#include "platform/files/ProgramFolders.h"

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

TEST_F(FinishSetUpTest, ReadsTheProgramSettingsAndKeepsTheDefaultOfAnyValueItCannotUse)
{
    const ProgramSettings defaults;
    struct Case
    {
        const char* file;
        std::string server;
        int deadline;
        std::uint64_t cap;
    };
    const Case cases[] = {
        {nullptr, defaults.NewsServer, defaults.AnswerDeadline, defaults.MaxAnswerBytes},
        {"[Network]\nNewsServer=news.test\nAnswerDeadline=90\nMaxAnswerBytes=1048576\n", "news.test", 90,
         1048576},
        {"[Network]\nNewsServer=  \nAnswerDeadline=0\nMaxAnswerBytes=lots\n", defaults.NewsServer,
         defaults.AnswerDeadline, defaults.MaxAnswerBytes},
        {"[Network]\nAnswerDeadline=-5\nMaxAnswerBytes=-1\n", defaults.NewsServer, defaults.AnswerDeadline,
         defaults.MaxAnswerBytes},
    };
    const std::string file = ProgramSettingsPath();
    EXPECT_EQ(file.rfind(files::userConfigFolder() + "/", 0), 0u) << file;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        std::filesystem::remove(file);
        if (c.file != nullptr) {
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            std::ofstream(file) << c.file;
        }
        programSettings().NewsServer = "left over";
        ASSERT_TRUE(FinishSetUp());
        EXPECT_EQ(programSettings().NewsServer, c.server);
        EXPECT_EQ(programSettings().AnswerDeadline, c.deadline);
        EXPECT_EQ(programSettings().MaxAnswerBytes, c.cap);
    }
    std::filesystem::remove(file);
}

} // namespace
} // namespace linktest::testing
