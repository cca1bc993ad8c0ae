/*
 * Exercises the file and folder helpers on real files below $TMPDIR: status records, content
 * comparison, making and deleting folders, the choice of work folder, temporary names and the
 * split of a path from its mask. Tests that need a folder get an emptied one from fresh(), so
 * leftovers of an earlier run cannot affect them. The fixture fixes the time zone, because file
 * records hold local times while the file system status holds UTC. Deletion depends on a record of
 * the folders this run has made, which MakeRunFolder and NoteFolderMadeByRun fill.
 */
#include "searchtool/engine/base/Folders.h"
#include "searchtool/engine/walk/FileInfo.h"

#include "platform/files/FileStatus.h"
#include "platform/files/TempNames.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace searchtool;

namespace {

// TMPDIR must be set in the environment, because the result of getenv goes straight into a
// std::string.
std::string tmp()
{
    return std::getenv("TMPDIR");
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path)
{
    struct stat st
    {
    };
    // lstat looks at the link itself, so a symbolic link counts as existing even when its target
    // is gone.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string fresh(const std::string& name)
{
    const std::string folder = tmp() + "/" + name;
    // The name goes into a shell command between single quotes, so it must not contain one itself.
    std::system(("rm -rf '" + folder + "'").c_str());
    ::mkdir(folder.c_str(), 0755);
    return folder;
}

// Turns calendar fields into a file time. The tests use the result both for UTC and for local
// values, and the caller decides which clock is meant.
files::FileTime local(int y, int mo, int d, int h, int mi, int s)
{
    files::FileTime t = 0;
    files::calendarToFileTime({y, mo, d, h, mi, s, 0}, t);
    return t;
}

class FoldersTest : public ::testing::Test
{
protected:
    // The zone has both a summer and a winter offset, which lets one test cover +2 and +1 hours.
    // tzset makes the C library take up the changed variable.
    void SetUp() override
    {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override
    {
        unsetenv("TZ");
        tzset();
    }
};

} // namespace

TEST_F(FoldersTest, FileInfoReadsLocalTimesAndWritesThemBack)
{
    const std::string dir = fresh("info");
    const std::string a = dir + "/a.txt", b = dir + "/b.txt";
    writeFile(a, "alpha");
    writeFile(b, "beta!");
    const files::FileTime summerUtc = local(2024, 7, 1, 10, 0, 0);
    ASSERT_TRUE(files::setFileTimes(a, summerUtc, summerUtc));

    CFileInfo info;
    ASSERT_TRUE(info.Get(a));
    EXPECT_EQ(info.Name(), a);
    EXPECT_EQ(info.m_ftLastWrite, local(2024, 7, 1, 12, 0, 0)); // CEST is UTC+2
    EXPECT_EQ(info.m_ftLastAccess, info.m_ftLastWrite);
    // The file system sets the creation time, so the test can only ask that there is one.
    EXPECT_NE(info.m_ftCreation, 0);
    EXPECT_EQ(info.m_nSize, 5u);
    EXPECT_EQ(info.m_nAttributes, files::AttrArchive);

    // Another file takes the status: times and read-only.
    info.m_nAttributes |= files::AttrReadOnly;
    // Set turns the local 12:00 in the record back into 10:00 UTC, so b ends up with the same
    // stored time that a was given.
    ASSERT_TRUE(info.Set(b));
    files::FileStatus st;
    ASSERT_TRUE(files::readStatus(b, st));
    EXPECT_EQ(st.lastWriteTime, summerUtc);
    EXPECT_TRUE(st.attributes & files::AttrReadOnly);

    // A read-only file given a record without the bit becomes writable and gets the times.
    CFileInfo plain;
    plain.m_nAttributes = files::AttrArchive;
    plain.m_ftLastWrite = local(2001, 1, 2, 3, 4, 5);
    ASSERT_TRUE(plain.Set(b));
    ASSERT_TRUE(files::readStatus(b, st));
    EXPECT_FALSE(st.attributes & files::AttrReadOnly);
    EXPECT_EQ(st.lastWriteTime, local(2001, 1, 2, 2, 4, 5)); // CET is UTC+1

    // A record without times leaves them alone.
    CFileInfo none;
    none.m_nAttributes = files::AttrArchive;
    ASSERT_TRUE(none.Set(b));
    ASSERT_TRUE(files::readStatus(b, st));
    EXPECT_EQ(st.lastWriteTime, local(2001, 1, 2, 2, 4, 5));

    CFileInfo wild;
    // Get accepts a wildcard in the name and stores the path of the file it matched, not the mask.
    ASSERT_TRUE(wild.Get(dir + "/b.*"));
    EXPECT_EQ(wild.Name(), b);
    CFileInfo missing;
    // The record is filled beforehand to show that a failed Get clears the old name and times
    // instead of leaving stale ones.
    missing.SetName("old");
    missing.m_ftLastWrite = 5;
    EXPECT_FALSE(missing.Get(dir + "/nothing.txt"));
    EXPECT_EQ(missing.Name(), "");
    EXPECT_EQ(missing.m_ftLastWrite, 0);
    EXPECT_FALSE(missing.Set(dir + "/nothing.txt"));
}

TEST_F(FoldersTest, CompareContents)
{
    const std::string dir = fresh("compare");
    // Long enough to need more than one block, so a difference in the last byte is found only if
    // the comparison reads on past the first block.
    const std::string big(70000, 'x');
    struct Case
    {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {big, big, true},
        {big, big.substr(0, 69999) + "y", false},
        {big, big + "z", false}, // sizes are compared first
        {"", "", true},
    };
    for (const auto& c : cases) {
        writeFile(dir + "/1", c.a);
        writeFile(dir + "/2", c.b);
        CFileInfo one, two;
        ASSERT_TRUE(one.Get(dir + "/1"));
        ASSERT_TRUE(two.Get(dir + "/2"));
        EXPECT_EQ(one.CompareContents(two), c.equal) << c.b.size();
        // Both records carry the outcome: 2 when the contents are equal, and still 0 in these new
        // records when they differ.
        EXPECT_EQ(one.m_nState, c.equal ? 2u : 0u);
        EXPECT_EQ(two.m_nState, c.equal ? 2u : 0u);
    }
    // The last case left both files empty; the stop test needs two blocks again.
    writeFile(dir + "/2", big);
    writeFile(dir + "/1", big);
    CFileInfo one, two;
    one.Get(dir + "/1");
    two.Get(dir + "/2");
    int pumped = 0;
    // The callback runs before each block and a false result ends the comparison. Here the first
    // call returns true (1 < 2) and the second false, so equal files are still reported as not
    // equal.
    EXPECT_FALSE(one.CompareContents(two, [&] { return ++pumped < 2; })); // stopped before block 2
    EXPECT_EQ(pumped, 2);
    EXPECT_TRUE(one.CompareContents(two, [&] { return true; }));
    ::unlink((dir + "/2").c_str());
    // The record still holds the old, matching size, but the file is gone, so its contents cannot
    // be read and the answer is false.
    EXPECT_FALSE(one.CompareContents(two));
}

TEST_F(FoldersTest, MakingFoldersAbovePaths)
{
    const std::string dir = fresh("make");
    writeFile(dir + "/f.txt", "");
    // The last part of the path is taken as a file name: only the folders above it are made, never
    // the file.
    EXPECT_TRUE(CreateDirectoryPath(dir + "/new.txt"));
    EXPECT_FALSE(exists(dir + "/new.txt"));
    EXPECT_TRUE(CreateDirectoryPath(dir + "/a/b/c.txt"));
    EXPECT_TRUE(exists(dir + "/a/b"));
    EXPECT_FALSE(exists(dir + "/a/b/c.txt"));
    EXPECT_TRUE(EnsureFolderPath(dir + "/x/y/."));
    EXPECT_TRUE(exists(dir + "/x/y"));
    // A bare name has no folder part, so there is nothing to make and the call succeeds.
    EXPECT_TRUE(CreateDirectoryPath("plainname"));
    EXPECT_FALSE(CreateDirectoryPath(dir + "/f.txt/sub/g.txt")); // a file stands in the way
}

TEST_F(FoldersTest, DeletingOnlyWhatTheRunMade)
{
    const std::string dir = fresh("delete");
    const std::string outside = dir + "/outside";
    ::mkdir(outside.c_str(), 0755);
    writeFile(outside + "/keep.txt", "keep");

    // Zero means the folder is gone; any other result is a refusal or failure. The checks below
    // cover an empty path, the root and the home folder, none of which the run has made.
    EXPECT_NE(DeleteDirectoryTree(outside), 0); // not made by the run
    EXPECT_TRUE(exists(outside + "/keep.txt"));
    EXPECT_NE(DeleteDirectoryTree(""), 0);
    EXPECT_NE(DeleteDirectoryTree("/"), 0);
    EXPECT_NE(DeleteDirectoryTree(std::getenv("HOME")), 0);

    const std::string run = MakeRunFolder(dir, "unzip");
    ASSERT_FALSE(run.empty());
    EXPECT_TRUE(IsFolderMadeByRun(run));
    std::string deep = run;
    // Forty nested folders with a file in each make the deletion work its way down and back up
    // through a deep tree.
    for (int i = 0; i < 40; ++i) {
        deep += "/d" + std::to_string(i);
        ::mkdir(deep.c_str(), 0755);
        writeFile(deep + "/f", "x");
    }
    ::mkdir((run + "/.hidden").c_str(), 0755);
    // Hidden entries must go too, or the folder that holds them could not be removed.
    writeFile(run + "/.hidden/.file", "x");
    ::symlink(outside.c_str(), (run + "/linkdir").c_str());
    ::symlink((outside + "/keep.txt").c_str(), (run + "/linkfile").c_str());
    ::mkdir((run + "/ro").c_str(), 0555);

    // The path was noted without the closing slash, so the lookup has to treat both spellings as
    // the same folder.
    EXPECT_EQ(DeleteFolder(run + "/"), 0);
    EXPECT_FALSE(exists(run));
    // The links inside the run folder are removed as links; following linkdir would have deleted
    // this file.
    EXPECT_TRUE(exists(outside + "/keep.txt"));
    EXPECT_FALSE(IsFolderMadeByRun(run));
    // The note has gone together with the folder, yet a path that does not exist counts as
    // success.
    EXPECT_EQ(DeleteDirectoryTree(run), 0); // already gone

    // A noted folder replaced by a link is refused.
    const std::string noted = dir + "/noted";
    ::mkdir(noted.c_str(), 0755);
    // The note belongs to a path, and the path can later lead elsewhere. Here it becomes a link to
    // the outside folder, which must survive.
    ASSERT_TRUE(NoteFolderMadeByRun(noted));
    ::rmdir(noted.c_str());
    ::symlink(outside.c_str(), noted.c_str());
    EXPECT_NE(DeleteDirectoryTree(noted), 0);
    EXPECT_TRUE(exists(outside + "/keep.txt"));
}

// The order of choice is the "Work Path" string, then the program's folder, then a per-user or
// temporary folder. Every result ends in a slash, whether or not the setting had one.
TEST_F(FoldersTest, WorkFolderRule)
{
    const std::string dir = fresh("work");
    registry::Store store(dir + "/user.reg", "HKEY_CURRENT_USER");
    const std::string settings = std::string(kProgramRegistryKey) + "\\Settings";
    std::string out;

    // No setting: the program's own folder when it is on a fixed drive and writable.
    ::mkdir((dir + "/prog").c_str(), 0755);
    ASSERT_TRUE(GetWorkPath(out, store, "", dir + "/prog/QV32"));
    EXPECT_EQ(out, dir + "/prog/");

    // A program folder the user cannot write: the per-user data folder.
    if (::geteuid() != 0) {
        ::chmod((dir + "/prog").c_str(), 0555);
        // Root is not held back by mode bits, so this step runs only for an ordinary user, for
        // whom 0555 makes the program folder unwritable.
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        ASSERT_TRUE(GetWorkPath(out, store, "", dir + "/prog/QV32"));
        // The mode is put back right after this, because the last step expects the program folder
        // to be chosen again.
        EXPECT_EQ(out, dir + "/data/QV32/");
        ::chmod((dir + "/prog").c_str(), 0755);
    }
    // Not on a fixed drive: a private folder in $TMPDIR.
    struct stat st
    {
    };
    if (::stat("/media", &st) == 0) {
        ASSERT_TRUE(GetWorkPath(out, store, "", "/media/stick/QV32"));
        EXPECT_EQ(out, files::privateTempFolder("QV32") + "/");
    }

    // "Work Path" wins, whatever its drive, and is made when missing; a string value only.
    ASSERT_TRUE(store.setString(settings, "Work Path", dir + "/chosen/deeper/"));
    ASSERT_TRUE(GetWorkPath(out, store, "", dir + "/prog/QV32"));
    EXPECT_EQ(out, dir + "/chosen/deeper/");
    EXPECT_TRUE(exists(dir + "/chosen/deeper"));
    // A non-empty key argument replaces the default Settings key as the place where "Work Path" is
    // read.
    ASSERT_TRUE(store.setString("Other\\Key", "Work Path", dir + "/other"));
    ASSERT_TRUE(GetWorkPath(out, store, "Other\\Key", dir + "/prog/QV32"));
    EXPECT_EQ(out, dir + "/other/");
    // The number replaces the string under the same name. It reads back as an empty string, so the
    // choice falls through to the program's folder.
    ASSERT_TRUE(store.setDword(settings, "Work Path", 1));
    ASSERT_TRUE(GetWorkPath(out, store, "", dir + "/prog/QV32"));
    EXPECT_EQ(out, dir + "/prog/");
    EXPECT_EQ(ReadRegistryString(store, settings, "Work Path"), "");
}

TEST_F(FoldersTest, TempFileNames)
{
    std::string a, b;
    ASSERT_TRUE(MakeTempFileName(a));
    ASSERT_TRUE(MakeTempFileName(b));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(files::tempFolder() + "/QVP", 0), 0u);
    // The file is created along with the name, which keeps a later call from being handed the same
    // one.
    EXPECT_TRUE(exists(a));
}

TEST_F(FoldersTest, SplitPathMask)
{
    const std::string dir = fresh("split");
    ::mkdir((dir + "/sub").c_str(), 0755);
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    // Relative paths are resolved against the current folder, so the test moves into a known one
    // and goes back at the end.
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    char real[4096];
    // getcwd returns a path without symbolic links, so the expected folder must be resolved as
    // well in case $TMPDIR is reached through one.
    ASSERT_NE(::realpath(dir.c_str(), real), nullptr);
    const std::string cwd = real;

    struct Case
    {
        const char* path;
        // A path ending in a slash leaves the mask as it was, while an empty path clears it. A dot
        // in an inner folder name moves the cut forward: "/data/a.b/c" gives "/data/" and "a.b/c".
        // A relative folder that does not exist gives an empty folder but still sets the mask.
        std::string folder, mask;
    };
    const Case cases[] = {
        {"/data/x/*.htm;*.html", "/data/x/", "*.htm;*.html"},
        {"*.txt", cwd + "/", "*.txt"},
        {"/data/x/", "/data/x/", "previous"},
        {"/data/x/file.txt", "/data/x/", "file.txt"},
        {"/name", "/", "name"},
        {"/data/x/;*.c", "/data/x/", "*.c"},
        {"/data/a.b/c", "/data/", "a.b/c"},
        {"sub/*.c", cwd + "/sub/", "*.c"},
        {"missing/*.c", "", "*.c"},
        {"", cwd + "/", ""},
    };
    for (const auto& c : cases) {
        // A recognizable starting mask tells one that was left alone from one that was emptied.
        std::string path = c.path, mask = "previous";
        SplitPathMask(path, mask);
        EXPECT_EQ(path, c.folder) << c.path;
        EXPECT_EQ(mask, c.mask) << c.path;
    }
    char now[4096];
    EXPECT_STREQ(::getcwd(now, sizeof now), real); // the current folder is never changed
    ASSERT_EQ(::chdir(old), 0);
}
