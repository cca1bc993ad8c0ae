#include "linktest/ui/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using linktest::CommandLine;
using linktest::DatabaseFileCheck;

TEST(CommandLine, SwitchCountsOnlyAsAWholeArgumentFirstOrLast)
{
    struct Case
    {
        std::vector<std::string> args;
        bool exitAfterRun;
        std::string path;
        std::string whole;
    };
    const Case cases[] = {
        {{"-x", "/tests/site.mdb"}, true, "/tests/site.mdb", "-x /tests/site.mdb"},
        {{"/tests/site.mdb", "-x"}, true, "/tests/site.mdb", "/tests/site.mdb -x"},
        {{"-X", "/tests/site.mdb"}, true, "/tests/site.mdb", "-X /tests/site.mdb"},
        {{"/tests/site.mdb", " -X "}, true, "/tests/site.mdb", "/tests/site.mdb  -X"},
        {{"/tests/site.mdb"}, false, "/tests/site.mdb", "/tests/site.mdb"},
        // A "-x" inside a path is part of the path, wherever it stands.
        {{"/my-xtests/site.mdb"}, false, "/my-xtests/site.mdb", "/my-xtests/site.mdb"},
        {{"/tests/site.mdb-x"}, false, "/tests/site.mdb-x", "/tests/site.mdb-x"},
        {{"-xfile.mdb"}, false, "-xfile.mdb", "-xfile.mdb"},
        // A path with blanks given as several arguments is joined again.
        {{"/my", "tests/site.mdb", "-x"}, true, "/my tests/site.mdb", "/my tests/site.mdb -x"},
        {{"-x"}, true, "", "-x"},
        {{"-x", "-x"}, true, "-x", "-x -x"},
        {{"", "-x", "/a.mdb", ""}, true, "/a.mdb", "-x /a.mdb"},
        {{}, false, "", ""},
    };
    for (const Case& c : cases) {
        CommandLine cl = linktest::parseCommandLine(c.args);
        std::string shown;
        for (const auto& a : c.args)
            shown += "[" + a + "]";
        EXPECT_EQ(cl.exitAfterRun, c.exitAfterRun) << shown;
        EXPECT_EQ(cl.databasePath, c.path) << shown;
        EXPECT_EQ(cl.wholeLine, c.whole) << shown;
    }
}

TEST(CommandLine, DatabaseFileMustBeAnExistingRegularFile)
{
    namespace fs = std::filesystem;
    const fs::path here = fs::current_path() / "cl";
    fs::remove_all(here);
    fs::create_directories(here / "folder.mdb");
    std::ofstream(here / "site.mdb") << "x";
    std::ofstream(here / "star*.mdb") << "x";

    struct Case
    {
        std::string path;
        DatabaseFileCheck::Result result;
    };
    const Case cases[] = {
        {(here / "site.mdb").string(), DatabaseFileCheck::Found},
        {(here / "star*.mdb").string(), DatabaseFileCheck::Found},
        {(here / "s*.mdb").string(), DatabaseFileCheck::NotFound}, // no wildcard expansion
        {(here / "site.m").string(), DatabaseFileCheck::NotFound},
        {(here / "nofolder" / "site.mdb").string(), DatabaseFileCheck::NotFound},
        {(here / "site.mdb" / "inner.mdb").string(), DatabaseFileCheck::NotFound},
        {(here / "folder.mdb").string(), DatabaseFileCheck::NotFound},
        {"", DatabaseFileCheck::NotFound},
        {(here / std::string(300, 'a')).string(), DatabaseFileCheck::Error},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linktest::checkDatabaseFile(c.path).result, c.result) << c.path;

    EXPECT_EQ(linktest::absoluteFrom("site.mdb", "/start"), "/start/site.mdb");
    EXPECT_EQ(linktest::absoluteFrom("/abs/site.mdb", "/start"), "/abs/site.mdb");
    EXPECT_EQ(linktest::absoluteFrom("", "/start"), "");
}

TEST(CommandLine, ErrorTexts)
{
    DatabaseFileCheck missing;
    EXPECT_EQ(linktest::commandLineErrorText(missing, "-x /my-xtests/site.mdb"),
              "Command Line Error\r\nThe database file -x /my-xtests/site.mdb was not found!");
    DatabaseFileCheck error{DatabaseFileCheck::Error, 52, "Bad file name or number"};
    EXPECT_EQ(linktest::commandLineErrorText(error, "whatever"),
              "Command Line Error\r\nError code: 52 Bad file name or number");
    DatabaseFileCheck found{DatabaseFileCheck::Found, 0, ""};
    EXPECT_EQ(linktest::commandLineErrorText(found, "x"), "");
}
