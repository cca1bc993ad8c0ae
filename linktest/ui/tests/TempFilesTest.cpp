#include "linktest/ui/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(DeleteTempFiles, DeletesOnlyTheProgramsOwnTemporaries)
{
    const fs::path root = fs::current_path() / "temps";
    fs::remove_all(root);
    const fs::path data = root / "data";
    const fs::path outside = root / "outside";
    fs::create_directories(data);
    fs::create_directories(outside);
    auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };

    struct Case
    {
        const char* name;
        bool deleted;
    };
    const Case files[] = {
        {"parse.tmp", true},  {"~tess1234.tmp", true}, {"~tess.tmp", true},      {"other.tmp", false},
        {"PARSE.TMP", false}, {"site.mdb", false},     {"~tess1234.txt", false}, {"parse.tmp.bak", false},
    };
    for (const Case& c : files)
        touch(data / c.name);
    fs::create_directories(data / "~tessfolder.tmp");
    touch(outside / "target.tmp");
    fs::create_symlink(outside / "target.tmp", data / "~tesslink.tmp");

    EXPECT_EQ(linktest::DeleteTempFiles(data.string()), 4);
    for (const Case& c : files)
        EXPECT_EQ(fs::exists(data / c.name), !c.deleted) << c.name;
    EXPECT_TRUE(fs::is_directory(data / "~tessfolder.tmp"));
    EXPECT_FALSE(fs::is_symlink(data / "~tesslink.tmp"));
    EXPECT_TRUE(fs::exists(outside / "target.tmp")) << "a link goes, never what it points to";

    // Errors are ignored: a missing folder or an empty name deletes nothing.
    EXPECT_EQ(linktest::DeleteTempFiles((root / "missing").string()), 0);
    EXPECT_EQ(linktest::DeleteTempFiles(""), 0);
}
