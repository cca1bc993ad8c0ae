#include "searchtool/engine/files/FileOperations.h"

#include "WalkTree.h"
#include "searchtool/engine/files/WorkFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace searchtool;
using walktest::readAll;
using walktest::TempTree;
namespace fs = std::filesystem;

namespace {

struct stat statOf(const std::string& path)
{
    struct stat st
    {
    };
    ::stat(path.c_str(), &st);
    return st;
}

// Nothing but the named files below `folder` (no temporary file left beside a failed copy).
std::vector<std::string> filesBelow(const std::string& folder)
{
    std::vector<std::string> out;
    if (!fs::exists(folder))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(FileOperations, TargetsKeepTheStructureBelowTheRootThatHoldsTheFile)
{
    FileOperations ops;
    ops.destination = "/out";
    ops.roots = {"/r/web", "/s/"};
    struct Case
    {
        bool preserve;
        const char* name;
        const char* target;
    };
    const Case cases[] = {
        {true, "/r/web/a/b.htm", "/out/a/b.htm"},
        {true, "/s/x/y.txt", "/out/x/y.txt"},
        {true, "/r/website/a.htm", "/out/a.htm"}, // "/r/web" holds no file of "/r/website"
        {true, "/elsewhere/c.txt", "/out/c.txt"}, // below no root: by name
        {false, "/r/web/a/b.htm", "/out/b.htm"},
        {true, "/r/web/z.zip | sub/deep.txt", "/out/deep.txt"}, // members by their own last name part
        {false, "/r/web/z.zip | dir\\win.txt", "/out/win.txt"},
        {true, "/r/web/z.zip | sub/..", ""},
        {true, "/r/web/z.zip | ", ""},
    };
    for (const Case& c : cases) {
        ops.preserveStructure = c.preserve;
        std::string why;
        EXPECT_EQ(ops.TargetFor(c.name, &why), c.target) << c.name;
        EXPECT_EQ(why.empty(), *c.target != 0) << c.name;
    }
}

TEST(FileOperations, CopyAndDeleteOnAFixtureTree)
{
    TempTree t("fileops_copy");
    t.file("web/a/b.htm", "page b");
    t.file("web/c.htm", "page c");
    t.file("web/other/c.htm", "other c");
    ::chmod(t.path("web/a/b.htm").c_str(), 0640);
    t.mtime("web/a/b.htm", 1000000000);

    FileOperations ops;
    ops.destination = t.path("out");
    ops.roots = {t.path("web")};
    EXPECT_EQ(ops.Process(t.path("web/a/b.htm")).outcome, FileOpReport::Done);
    EXPECT_EQ(readAll(t.path("out/a/b.htm")), "page b");
    EXPECT_EQ(statOf(t.path("out/a/b.htm")).st_mode & 07777, 0640u);
    EXPECT_EQ(statOf(t.path("out/a/b.htm")).st_mtime, 1000000000);
    EXPECT_EQ(readAll(t.path("web/a/b.htm")), "page b");

    // Flat copies of two files of one name: the second replaces the first, as a copy loses nothing.
    ops.preserveStructure = false;
    ops.destination = t.path("flat");
    EXPECT_EQ(ops.Process(t.path("web/c.htm")).outcome, FileOpReport::Done);
    EXPECT_EQ(ops.Process(t.path("web/other/c.htm")).outcome, FileOpReport::Done);
    EXPECT_EQ(readAll(t.path("flat/c.htm")), "other c");
    EXPECT_EQ(filesBelow(t.path("flat")), std::vector<std::string>{"c.htm"});

    // A copy onto the file itself is left alone.
    ops.destination = t.path("web");
    FileOpReport self = ops.Process(t.path("web/c.htm"));
    EXPECT_EQ(self.outcome, FileOpReport::Skipped);
    EXPECT_EQ(readAll(t.path("web/c.htm")), "page c");

    // Delete: a read-only file goes too; a missing file and an archive member say why.
    FileOperations del;
    del.operation = FileOperation::Delete;
    ::chmod(t.path("web/c.htm").c_str(), 0444);
    EXPECT_EQ(del.Process(t.path("web/c.htm")).outcome, FileOpReport::Done);
    EXPECT_FALSE(fs::exists(t.path("web/c.htm")));
    FileOpReport gone = del.Process(t.path("web/c.htm"));
    EXPECT_EQ(gone.outcome, FileOpReport::Failed);
    EXPECT_NE(gone.message.find("no longer exists"), std::string::npos);
    EXPECT_EQ(del.Process(t.path("web/z.zip") + " | a.txt").outcome, FileOpReport::Failed);
}

TEST(FileOperations, MovesNeverLoseAFile)
{
    TempTree t("fileops_move");
    t.file("web/a.txt", "alpha");
    t.file("web/b.txt", "bravo");
    t.file("web/sub/a.txt", "second alpha");
    t.file("out/b.txt", "old bravo");
    ::chmod(t.path("web/a.txt").c_str(), 0750);
    t.mtime("web/a.txt", 1200000000);

    // On one file system a move is a rename: the same file at its new place.
    {
        TempTree same("fileops_move_same");
        same.file("x.txt", "x");
        const ino_t inode = statOf(same.path("x.txt")).st_ino;
        FileOperations ops;
        ops.operation = FileOperation::Move;
        ops.destination = same.path("to");
        EXPECT_EQ(ops.Process(same.path("x.txt")).outcome, FileOpReport::Done);
        EXPECT_EQ(statOf(same.path("to/x.txt")).st_ino, inode);
        EXPECT_FALSE(fs::exists(same.path("x.txt")));
    }

    // Across file systems: copied with its bits and times, synced, then the source deleted.
    FileOperations ops;
    ops.operation = FileOperation::Move;
    ops.preserveStructure = false;
    ops.alwaysCopy = true;
    ops.destination = t.path("out");
    EXPECT_EQ(ops.Process(t.path("web/a.txt")).outcome, FileOpReport::Done);
    EXPECT_EQ(readAll(t.path("out/a.txt")), "alpha");
    EXPECT_EQ(statOf(t.path("out/a.txt")).st_mode & 07777, 0750u);
    EXPECT_EQ(statOf(t.path("out/a.txt")).st_mtime, 1200000000);
    EXPECT_FALSE(fs::exists(t.path("web/a.txt")));

    // A second file of that name would replace the one just moved there: it stays where it is.
    FileOpReport again = ops.Process(t.path("web/sub/a.txt"));
    EXPECT_EQ(again.outcome, FileOpReport::Skipped);
    EXPECT_EQ(readAll(t.path("out/a.txt")), "alpha");
    EXPECT_EQ(readAll(t.path("web/sub/a.txt")), "second alpha");

    // A full disk halfway through the copy: the source stays whole, the old target too, no scrap left.
    SetWriteFaultHookForTesting([&](const std::string& dest, uint64_t, std::size_t) {
        return dest == t.path("out/b.txt") ? ENOSPC : 0;
    });
    FileOpReport full = ops.Process(t.path("web/b.txt"));
    SetWriteFaultHookForTesting({});
    EXPECT_EQ(full.outcome, FileOpReport::Failed);
    EXPECT_NE(full.message.find("is still at its old place"), std::string::npos) << full.message;
    EXPECT_EQ(readAll(t.path("web/b.txt")), "bravo");
    EXPECT_EQ(readAll(t.path("out/b.txt")), "old bravo");
    EXPECT_EQ(filesBelow(t.path("out")), (std::vector<std::string>{"a.txt", "b.txt"}));

    // A destination nothing can be written to (not even by root): the file stays.
    ops.destination = "/proc/qv-no-such-folder";
    FileOpReport readOnly = ops.Process(t.path("web/b.txt"));
    EXPECT_EQ(readOnly.outcome, FileOpReport::Failed);
    EXPECT_NE(readOnly.message.find("stays where it is"), std::string::npos) << readOnly.message;
    EXPECT_EQ(readAll(t.path("web/b.txt")), "bravo");
}

TEST(FileOperations, AMoveToAnotherFileSystemCopiesThenDeletes)
{
    // /dev/shm is a file system of its own on most machines; where it is not, the rename path runs.
    if (!fs::is_directory("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm";
    TempTree t("fileops_xdev");
    t.file("big.bin", std::string(300000, 'q'));
    const std::string dest = "/dev/shm/qv-fileops-test";
    fs::remove_all(dest);
    FileOperations ops;
    ops.operation = FileOperation::Move;
    ops.destination = dest;
    EXPECT_EQ(ops.Process(t.path("big.bin")).outcome, FileOpReport::Done);
    EXPECT_EQ(readAll(dest + "/big.bin"), std::string(300000, 'q'));
    EXPECT_FALSE(fs::exists(t.path("big.bin")));
    fs::remove_all(dest);
}

TEST(FileOperations, ArchiveMembersAreExtractedCopiedAndTheArchiveLeftAlone)
{
    TempTree t("fileops_zip");
    TempTree src("fileops_zip_src");
    src.file("docs/inner.txt", "member text");
    ASSERT_EQ(std::system(("cd '" + src.root() + "' && zip -qr '" + t.path("arch.zip") + "' .").c_str()), 0);
    const std::string archive = readAll(t.path("arch.zip"));
    TempTree unzip("fileops_zip_unzip");

    FileOperations ops;
    ops.operation = FileOperation::Move; // a member's move is a copy
    ops.destination = t.path("out");
    ops.unzipDir = unzip.root();
    ops.roots = {t.root()};
    EXPECT_EQ(ops.Process(t.path("arch.zip") + " | docs/inner.txt").outcome, FileOpReport::Done);
    EXPECT_EQ(readAll(t.path("out/inner.txt")), "member text");
    EXPECT_EQ(readAll(t.path("arch.zip")), archive);
    EXPECT_TRUE(fs::is_empty(unzip.root()));
    EXPECT_EQ(ops.Process(t.path("arch.zip") + " | docs/missing.txt").outcome, FileOpReport::Failed);
    EXPECT_TRUE(fs::is_empty(unzip.root()));
}

// Another program renames its own file over the target, with the same size and time, after the target
// was looked at: neither a copy nor a move (by rename or by copy) goes over that file, and the entry says
// so with the source where it was.
TEST(FileOperations, ATargetRenamedOverMeanwhileIsLeftAlone)
{
    struct Case
    {
        FileOperation operation;
        bool alwaysCopy;
        const char* where;
    };
    const Case cases[] = {
        {FileOperation::Copy, false, "web/a.txt is unchanged"},
        {FileOperation::Move, false, "web/a.txt is still at its old place"},
        {FileOperation::Move, true, "web/a.txt is still at its old place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        SCOPED_TRACE(c.alwaysCopy);
        TempTree t("fileops_renamed");
        t.file("web/a.txt", "ours");
        t.file("out/a.txt", "old");
        FileOperations ops;
        ops.operation = c.operation;
        ops.alwaysCopy = c.alwaysCopy;
        ops.destination = t.path("out");
        ops.roots = {t.path("web")};
        ops.beforeReplaceForTesting = [&](const std::string& target) { walktest::renameOver(target, "new"); };
        const FileOpReport r = ops.Process(t.path("web/a.txt"));
        EXPECT_EQ(r.outcome, FileOpReport::Failed);
        EXPECT_NE(r.message.find("out/a.txt was replaced by another file"), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.where), std::string::npos) << r.message;
        EXPECT_EQ(readAll(t.path("out/a.txt")), "new");
        EXPECT_EQ(readAll(t.path("web/a.txt")), "ours");
        EXPECT_EQ(filesBelow(t.path("out")), std::vector<std::string>{"a.txt"});

        // The target as it is now is replaced.
        ops.beforeReplaceForTesting = {};
        EXPECT_EQ(ops.Process(t.path("web/a.txt")).outcome, FileOpReport::Done);
        EXPECT_EQ(readAll(t.path("out/a.txt")), "ours");
    }
}
