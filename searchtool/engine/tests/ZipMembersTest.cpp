/*
 * Lists and extracts the members of zip archives on the real file system, with a separate folder
 * for each test. Archives come from the zip command or from storedZip, which takes names and modes
 * directly and so can hold entries that lead out of the folder. Listings are read back from a
 * CFileList's pool as names. Extractions go through a CZipExtract, whose result counts members by
 * status and is turned into text by ZipProblemLines; the folder is asked for after the extraction
 * and deleted once its files have been checked.
 */
#include "searchtool/engine/walk/ZipMembers.h"

#include "searchtool/engine/base/Folders.h"
#include "searchtool/engine/records/SearchOptions.h"

#include "WalkTree.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {

using walktest::readAll;
using walktest::storedZip;
using walktest::writeFile;

// The assertion ends only this helper when the command fails: the test is marked failed, but its
// caller goes on to the next line.
void run(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::vector<std::string> poolNames(CFileList& list)
{
    std::vector<std::string> names;
    std::string name;
    list.Pool().Rewind();
    while (list.Pool().Next(name))
        names.push_back(name);
    return names;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Every file below `folder`, relative to it.
std::vector<std::string> filesBelow(const std::string& folder)
{
    std::vector<std::string> names;
    // The iterator would throw on a missing folder. An empty result means no files, not that the
    // folder is there.
    if (!fs::exists(folder))
        return names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory())
            names.push_back(fs::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

class ZipMembersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::current_path().string() + "/zip-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // The fixture has no teardown, so remains of an earlier run are cleared here. The zip
        // command would otherwise update a data.zip left over instead of making a new one.
        fs::remove_all(dir);
        fs::create_directories(dir + "src/sub");
        unzipDir = dir + "unzip/";
    }

    // data.zip made by zip: a.txt, sub/b.txt (deflated), empty.txt, c.log, with their folder entry.
    std::string makeDataZip()
    {
        // The sizes are 42, 5000, 0 and 4 bytes, so a minimum of 1 drops only empty.txt and a
        // maximum of 100 drops only sub/b.txt.
        writeFile(dir + "src/a.txt", "alpha alpha alpha alpha alpha alpha alpha\n");
        writeFile(dir + "src/sub/b.txt", std::string(5000, 'b'));
        writeFile(dir + "src/empty.txt", "");
        writeFile(dir + "src/c.log", "log\n");
        // Times are set after writing, as a write would change them. c.log falls before 2020 and
        // the others after it, which the date filters rely on.
        run("touch -d '2019-03-04 10:00:00' '" + dir + "src/c.log'");
        run("touch -d '2021-06-15 12:00:00' '" + dir + "src/a.txt' '" + dir + "src/sub/b.txt' '" + dir +
            "src/empty.txt'");
        run("cd '" + dir + "src' && zip -q -r ../data.zip a.txt sub empty.txt c.log");
        return dir + "data.zip";
    }

    std::string dir, unzipDir;
};

} // namespace

TEST_F(ZipMembersTest, ListsMembersByMasksAndFilters)
{
    const std::string zip = makeDataZip();
    CFileList list;
    ASSERT_TRUE(ListZipMembers(list, zip, "*.*", nullptr));
    EXPECT_EQ(sorted(poolNames(list)), (std::vector<std::string>{"a.txt", "c.log", "empty.txt", "sub/b.txt"}))
        << "folder entries are never listed";

    struct Case
    {
        const char* masks;
        FileFilter filter;
        std::vector<std::string> expected;
    };
    FileFilter minSize;
    minSize.minSize = 1;
    FileFilter maxSize;
    maxSize.maxSize = 100;
    FileFilter newer;
    files::calendarToFileTime({2020, 1, 1, 0, 0, 0, 0}, newer.minDate);
    FileFilter older;
    files::calendarToFileTime({2020, 1, 1, 0, 0, 0, 0}, older.maxDate);
    FileFilter skip;
    skip.skipMask = SkipReadOnly | SkipHidden | SkipArchive; // attributes do not apply to members
    const Case cases[] = {
        {"*.txt", {}, {"a.txt", "empty.txt", "sub/b.txt"}},
        {"*.txt;~b.txt", {}, {"a.txt", "empty.txt"}},
        {"*.txt;~*/sub/*.*", {}, {"a.txt", "empty.txt"}},
        {"*.LOG", {}, {"c.log"}},
        {"*.txt", minSize, {"a.txt", "sub/b.txt"}},
        {"*.*", maxSize, {"a.txt", "c.log", "empty.txt"}},
        {"*.*", newer, {"a.txt", "empty.txt", "sub/b.txt"}},
        {"*.*", older, {"c.log"}},
        {"*.log", skip, {"c.log"}},
        {"*.htm", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masks);
        ASSERT_TRUE(ListZipMembers(list, zip, c.masks, &c.filter));
        EXPECT_EQ(sorted(poolNames(list)), c.expected);
    }

    // "\" in a stored name reads as "/", so folder masks see the folder.
    writeFile(dir + "back.zip", storedZip({{"dir\\x.txt", "x"}, {"y.txt", "y"}}));
    ASSERT_TRUE(ListZipMembers(list, dir + "back.zip", "*/dir/*.txt", nullptr));
    EXPECT_EQ(poolNames(list), (std::vector<std::string>{"dir/x.txt"}));

    // A missing archive lists nothing; one that is no archive cannot be read.
    EXPECT_TRUE(ListZipMembers(list, dir + "missing.zip", "*.*", nullptr));
    // The list held dir/x.txt from the listing before, so a count of zero also shows that a
    // missing archive clears it.
    EXPECT_EQ(list.Count(), 0);
    writeFile(dir + "junk.zip", "this is not an archive at all");
    unzip::ArchiveError error = unzip::ArchiveError::None;
    EXPECT_FALSE(ListZipMembers(list, dir + "junk.zip", "*.*", nullptr, &error));
    EXPECT_EQ(error, unzip::ArchiveError::NotAnArchive);
}

TEST_F(ZipMembersTest, MemberTimeUsesTheLocalCalendar)
{
    unzip::Member m;
    // The year counts from 1980 and starts at bit 9, the month takes bits 5 to 8 and the day bits
    // 0 to 4, so 2021-06-15 is packed from 41, 6 and 15.
    m.dosDate = ((2021 - 1980) << 9) | (6 << 5) | 15;
    // Seconds are stored in units of two, so 5 stands for 10.
    m.dosTime = (12 << 11) | (30 << 5) | 5; // 12:30:10
    files::FileTime expected = 0;
    files::calendarToFileTime({2021, 6, 15, 12, 30, 10, 0}, expected);
    EXPECT_EQ(ZipMemberTime(m), expected);
    m.dosDate = 0; // month 0: no valid day
    EXPECT_EQ(ZipMemberTime(m), 0);
}

TEST_F(ZipMembersTest, ExtractsIntoAFreshPrivateFolder)
{
    const std::string zip = makeDataZip();
    CFileList list;
    // No listing is made first: the masks alone are enough for ExtractMatching to choose members,
    // and c.log stays out.
    list.SetMasks("*.txt");
    int32_t stop = 0;
    int pumps = 0;
    CZipExtract extract(unzipDir);
    extract.SetStopFlag(&stop);
    extract.SetPump([&] {
        ++pumps;
        return true;
    });
    const unzip::ExtractResult r = extract.ExtractMatching(zip, list);
    EXPECT_EQ(r.error, unzip::ArchiveError::None);
    EXPECT_EQ(stop, 1) << "the cancel flag is set when an extraction ends";
    EXPECT_GT(pumps, 0);
    EXPECT_TRUE(ZipProblemLines(zip, r).empty());

    std::string folder;
    ASSERT_TRUE(extract.GetExtractFolder(folder));
    EXPECT_EQ(folder.rfind(unzipDir, 0), 0u) << folder;
    // These ten characters are the archive's name between two slashes. Cutting them off below
    // gives the folder made for this run.
    EXPECT_EQ(folder.substr(folder.size() - 10), "/data.zip/");
    EXPECT_EQ(filesBelow(folder), (std::vector<std::string>{"a.txt", "empty.txt", "sub/b.txt"}));
    EXPECT_EQ(readAll(folder + "sub/b.txt"), std::string(5000, 'b'));
    struct stat st
    {
    };
    const std::string runFolder = folder.substr(0, folder.size() - 10);
    ASSERT_EQ(::stat(runFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder + "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file carries its member's time, so a list rebuilt over the folder filters alike.
    files::FileTime memberDay = 0;
    files::calendarToFileTime({2021, 6, 15, 0, 0, 0, 0}, memberDay);
    EXPECT_GT(files::utcToLocal(files::fileTimeFromTimespec(st.st_mtim)), memberDay);

    // The same archive again gets another folder: nothing of the first is reused or overwritten.
    CZipExtract second(unzipDir);
    second.ExtractNames(zip, "SUB/B.TXT"); // the one name, without regard to case
    std::string folder2;
    ASSERT_TRUE(second.GetExtractFolder(folder2));
    EXPECT_NE(folder2, folder);
    EXPECT_EQ(filesBelow(folder2), (std::vector<std::string>{"sub/b.txt"}));

    // The archive is found with ".zip" appended.
    CZipExtract third(unzipDir);
    // A default selection takes all file members. The archive also has an entry for the folder
    // sub, which is not counted as extracted.
    const unzip::ExtractResult all = third.Extract(dir + "data", ZipMemberSelection());
    EXPECT_EQ(all.count(unzip::Status::Extracted), 4u);

    // Deleting removes only the folder made for that extraction.
    EXPECT_EQ(extract.DeleteExtractFolder(), 0);
    EXPECT_FALSE(fs::exists(runFolder));
    EXPECT_TRUE(fs::exists(folder2 + "sub/b.txt"));
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_EQ(extract.DeleteExtractFolder(), 0) << "nothing left to delete";
    EXPECT_EQ(second.DeleteExtractFolder(), 0);
    EXPECT_EQ(third.DeleteExtractFolder(), 0);
    EXPECT_TRUE(fs::exists(unzipDir)) << "the unzip folder itself stays";
    EXPECT_TRUE(filesBelow(unzipDir).empty());

    // A missing archive extracts nothing and makes no folder.
    CZipExtract none(unzipDir);
    EXPECT_EQ(none.ExtractNames(dir + "missing.zip", "a.txt").error, unzip::ArchiveError::CannotOpen);
    EXPECT_FALSE(none.GetExtractFolder(folder));
}

TEST_F(ZipMembersTest, HostileMembersAreRefused)
{
    fs::create_directories(dir + "target");
    writeFile(dir + "outside.txt", "keep");
    // Three names lead out by parent steps or an absolute path. In the mode 0120777 the 0120000
    // part marks a symbolic link, whose stored data is its target. The last member shows that
    // refusing the others does not end the run.
    writeFile(dir + "hostile.zip", storedZip({
                                       {"../../escaped.txt", "bad"},
                                       {"/abs.txt", "bad"},
                                       {"a/../../up.txt", "bad"},
                                       {"link", dir + "outside.txt", 0120777},
                                       {"ok/good.txt", "good"},
                                   }));
    CZipExtract extract(unzipDir);
    const unzip::ExtractResult r = extract.Extract(dir + "hostile.zip", ZipMemberSelection());
    std::string folder;
    ASSERT_TRUE(extract.GetExtractFolder(folder));
    EXPECT_EQ(filesBelow(folder), (std::vector<std::string>{"ok/good.txt"}));
    EXPECT_EQ(readAll(dir + "outside.txt"), "keep");
    EXPECT_FALSE(fs::exists(dir + "escaped.txt"));
    EXPECT_FALSE(fs::exists(unzipDir + "escaped.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
    EXPECT_EQ(r.count(unzip::Status::UnsafeName), 3u);
    EXPECT_EQ(r.count(unzip::Status::SymbolicLink), 1u);
    const std::vector<std::string> lines = ZipProblemLines(dir + "hostile.zip", r);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("Cannot extract ../../escaped.txt from " + dir + "hostile.zip: ", 0), 0u);

    // Control bytes in a name cannot reach a result line as they are.
    unzip::ExtractResult fake;
    // The literal is split before b because a hex escape takes in all hex digits that follow, and
    // b is one. The length 4 counts a, two control bytes and b; each control byte becomes one "?".
    fake.members.push_back({0,
                            std::string("a\x01\x01"
                                        "b",
                                        4),
                            unzip::Status::BadCrc, ""});
    EXPECT_EQ(ZipProblemLines("z.zip", fake)[0].rfind("Cannot extract a??b from z.zip: ", 0), 0u);

    // A damaged archive is one line, and nothing is extracted.
    std::string cut = readAll(dir + "hostile.zip");
    // A zip's end record takes 22 bytes when it has no comment, so losing the last 30 removes it
    // and cuts into the directory before it.
    writeFile(dir + "cut.zip", cut.substr(0, cut.size() - 30));
    CZipExtract damaged(unzipDir);
    const unzip::ExtractResult d = damaged.Extract(dir + "cut.zip", ZipMemberSelection());
    EXPECT_NE(d.error, unzip::ArchiveError::None);
    EXPECT_EQ(ZipProblemLines(dir + "cut.zip", d).size(), 1u);
    extract.DeleteExtractFolder();
    damaged.DeleteExtractFolder();
}

TEST_F(ZipMembersTest, EncryptedMembersAreListedButNotExtracted)
{
    writeFile(dir + "src/secret.txt", "secret text");
    writeFile(dir + "src/open.txt", "open text");
    // The second zip call adds to the archive that the first one made, without a password, so only
    // secret.txt is encrypted.
    run("cd '" + dir + "src' && zip -q -P pass ../locked.zip secret.txt && zip -q ../locked.zip open.txt");
    CFileList list;
    ASSERT_TRUE(ListZipMembers(list, dir + "locked.zip", "*.txt", nullptr));
    EXPECT_EQ(sorted(poolNames(list)), (std::vector<std::string>{"open.txt", "secret.txt"}));

    CZipExtract extract(unzipDir);
    const unzip::ExtractResult r = extract.ExtractMatching(dir + "locked.zip", list);
    std::string folder;
    ASSERT_TRUE(extract.GetExtractFolder(folder));
    EXPECT_EQ(filesBelow(folder), (std::vector<std::string>{"open.txt"}));
    EXPECT_EQ(r.count(unzip::Status::Encrypted), 1u);
    const std::vector<std::string> lines = ZipProblemLines(dir + "locked.zip", r);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("secret.txt"), std::string::npos);
    extract.DeleteExtractFolder();
}

TEST_F(ZipMembersTest, ByteCapStopsZipBombs)
{
    // 3 << 20 is 3145728 bytes, three times the cap of 1048576 set below, but zeros deflate to
    // very little.
    writeFile(dir + "src/zeros.bin", std::string(3 << 20, '\0'));
    writeFile(dir + "src/small.txt", "small");
    run("cd '" + dir + "src' && zip -q -9 ../bomb.zip small.txt zeros.bin");
    // With the archive itself under 65536 bytes, the cap can only be met by counting the bytes
    // that come out.
    ASSERT_LT(fs::file_size(dir + "bomb.zip"), 64u * 1024);

    CZipExtract extract(unzipDir);
    extract.SetByteCap(1 << 20);
    const unzip::ExtractResult r = extract.Extract(dir + "bomb.zip", ZipMemberSelection());
    std::string folder;
    ASSERT_TRUE(extract.GetExtractFolder(folder));
    EXPECT_EQ(filesBelow(folder), (std::vector<std::string>{"small.txt"}));
    EXPECT_EQ(r.count(unzip::Status::SizeCapExceeded), 1u);
    EXPECT_LE(r.bytesWritten, uint64_t(1) << 20);
    extract.DeleteExtractFolder();
}

TEST_F(ZipMembersTest, StopSkipsTheRestAndLeavesNoPartialFile)
{
    const std::string zip = makeDataZip();
    int32_t stop = 0;
    int chunks = 0;
    CZipExtract extract(unzipDir);
    extract.SetStopFlag(&stop);
    // The stop arrives while the first member is being written.
    extract.SetPump([&] {
        // The first call lets the work begin and the second raises the flag. The pump still
        // returns true, so the flag alone ends the run.
        if (++chunks == 2)
            stop = 1;
        return true;
    });
    const unzip::ExtractResult r = extract.Extract(zip, ZipMemberSelection());
    std::string folder;
    ASSERT_TRUE(extract.GetExtractFolder(folder));
    EXPECT_TRUE(filesBelow(folder).empty());
    EXPECT_EQ(r.count(unzip::Status::Extracted), 0u);
    // The archive has four file members. The bound of three covers those not yet begun and leaves
    // open how the one in progress is counted.
    EXPECT_GE(r.count(unzip::Status::Cancelled), 3u);
    EXPECT_EQ(stop, 1);
    extract.DeleteExtractFolder();
}

TEST_F(ZipMembersTest, CleanupFollowsNoPlantedLink)
{
    const std::string zip = makeDataZip();
    fs::create_directories(dir + "precious");
    writeFile(dir + "precious/keep.txt", "keep");
    CZipExtract extract(unzipDir);
    extract.Extract(zip, ZipMemberSelection());
    std::string folder;
    ASSERT_TRUE(extract.GetExtractFolder(folder));
    // One link leads to a folder and one to a file. Cleanup has to remove the links themselves;
    // following either would reach files outside the extracted tree.
    fs::create_directory_symlink(dir + "precious", folder + "planted");
    fs::create_symlink(dir + "precious/keep.txt", folder + "sub/planted.txt");
    EXPECT_EQ(extract.DeleteExtractFolder(), 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(readAll(dir + "precious/keep.txt"), "keep");

    // A folder the run did not make is never deleted, whatever the extraction object is told.
    fs::create_directories(dir + "other");
    EXPECT_NE(DeleteDirectoryTree(dir + "other"), 0);
    EXPECT_TRUE(fs::exists(dir + "other"));
}
