/*
 * Checks how a file's content is passed through several search or replace items and then put in
 * place. PassFiles gives each pass its input and output: the first reads the file itself, later
 * replace passes read what the pass before wrote to a work file. WriteFileAtomically then replaces
 * the destination as a whole or leaves it alone. Errors reach the tests as recorded lines from
 * PassFiles and as exceptions from WriteFileAtomically.
 */
#include "searchtool/engine/files/WorkFiles.h"

#include "ReplaceTree.h"
#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/host/RunState.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/walk/FileInfo.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace searchtool;
using namespace replacetest;

namespace {

// The order of the members matters: the writer points to the sink and the error reporter to the
// writer, so each must be built before its user and destroyed after it.
struct Fixture
{
    RecordingSink sink;
    ResultsWriter writer{&sink};
    RunState rs;
    FileErrorReporter errors{&writer, nullptr, true};
};

// Makes a file in the tree and opens it for reading, to serve as the source of a commit.
std::unique_ptr<CSrchFile> contentFile(Tree& t, const std::string& name, const std::string& content)
{
    const std::string p = t.file(name, content);
    return std::make_unique<CSrchFile>(p, CDownLoadFile::modeRead, nullptr, nullptr);
}

// The hook outlives the test that sets it. Clearing it in a destructor also covers a test that
// leaves early at a failed ASSERT, so later tests do not meet its write errors.
struct FaultGuard
{
    ~FaultGuard() { SetWriteFaultHookForTesting({}); }
};

} // namespace

TEST(WorkFiles, ItemPassesAlternateBetweenTheTwoWorkFiles)
{
    Tree t("alternate");
    Fixture f;
    const std::string path = t.file("a.txt", "A-A");
    PassFiles files(&f.writer, f.errors);
    ASSERT_TRUE(files.OpenWorkFiles(true, true, nullptr));
    // A-A becomes B-B in work file 1, C-C in work file 2 and D-D in work file 1 again. Each pass
    // finds its letter only if it reads the output of the one before, and counts 2 replacements.
    const char* steps[][2] = {{"A", "B"}, {"B", "C"}, {"C", "D"}};
    CSrchFile* outputs[3] = {};
    for (int l = 0; l < 3; ++l) {
        ASSERT_TRUE(files.OpenPassFiles(l, path, true, nullptr, f.rs));
        EXPECT_EQ(replacePass(files, f.rs, steps[l][0], steps[l][1]), 2);
        outputs[l] = files.m_pOutFile;
    }
    EXPECT_EQ(outputs[0], files.m_pWorkFile1.get());
    EXPECT_EQ(outputs[1], files.m_pWorkFile2.get());
    EXPECT_EQ(outputs[2], files.m_pWorkFile1.get()); // the third item reads work file 2
    EXPECT_EQ(slurp(files.m_pWorkFile1->FileName()), "D-D");
    EXPECT_EQ(slurp(path), "A-A"); // the file itself is never written by a pass

    // A shorter file next: each pass's output is cut, so nothing of the longer one survives.
    const std::string b = t.file("b.txt", "A");
    ASSERT_TRUE(files.OpenPassFiles(0, b, true, nullptr, f.rs));
    replacePass(files, f.rs, "A", "B");
    EXPECT_EQ(slurp(files.m_pWorkFile1->FileName()), "B");

    struct stat st
    {
    };
    ASSERT_EQ(::stat(files.m_pWorkFile1->FileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The names are copied first, so that the check after closing does not depend on the file
    // objects.
    const std::string w1 = files.m_pWorkFile1->FileName(), w2 = files.m_pWorkFile2->FileName();
    files.CloseWorkFiles();
    EXPECT_FALSE(exists(w1));
    EXPECT_FALSE(exists(w2));
}

TEST(WorkFiles, SearchPassesReadTheFileAgainAndFailuresAreReported)
{
    Tree t("searchpasses");
    Fixture f;
    const std::string path = t.file("a.txt", "xyz");
    PassFiles files(&f.writer, f.errors);
    // With both flags false no work file is made, as a search has nothing to write.
    ASSERT_TRUE(files.OpenWorkFiles(false, false, nullptr));
    EXPECT_FALSE(files.m_pWorkFile1);
    char c[3];
    ASSERT_TRUE(files.OpenPassFiles(0, path, false, nullptr, f.rs));
    // This uses up all three bytes. The second pass gets xyz only if its open starts again at the
    // beginning.
    files.m_pInFile->Read(c, 3);
    ASSERT_TRUE(files.OpenPassFiles(1, path, false, nullptr, f.rs));
    ASSERT_EQ(files.m_pInFile->Read(c, 3), 3u);
    EXPECT_EQ(std::string(c, 3), "xyz");

    // Both flags are set beforehand to show that opening the first pass clears them even when the
    // open fails, so they do not carry over to the next file.
    f.rs.m_bReplaceRest = f.rs.m_bSkipRestOfFile = 1;
    EXPECT_FALSE(files.OpenPassFiles(0, t.path("missing.txt"), false, nullptr, f.rs));
    ASSERT_EQ(f.sink.lines.size(), 1u);
    EXPECT_EQ(f.sink.lines[0], "Error opening  missing.txt: No such file or directory");
    EXPECT_EQ(f.rs.m_bReplaceRest, 0);
    EXPECT_EQ(f.rs.m_bSkipRestOfFile, 0);
}

TEST(WorkFiles, AWorkFileThatCannotBeMadeEndsTheRunWithALine)
{
    Fixture f;
    // A copy is kept because setenv may invalidate the pointer from getenv. The old value is put
    // back before the first ASSERT, which could otherwise leave the test with the wrong folder
    // set.
    const std::string saved = std::getenv("TMPDIR");
    ::setenv("TMPDIR", (saved + "/no/such/folder").c_str(), 1);
    PassFiles files(&f.writer, f.errors);
    EXPECT_FALSE(files.OpenWorkFiles(true, false, nullptr));
    ::setenv("TMPDIR", saved.c_str(), 1);
    ASSERT_EQ(f.sink.lines.size(), 1u);
    EXPECT_EQ(f.sink.lines[0], "Error opening temp file: No such file or directory");
    EXPECT_FALSE(files.m_pWorkFile1);
}

TEST(WorkFiles, AFailedWriteAnywhereLeavesTheFileAsItWas)
{
    Tree t("faults");
    FaultGuard guard;
    // Sizes and letters both differ, so a cut or mixed result cannot pass for either content.
    std::string old(250000, 'o'), fresh(260000, 'n');
    const std::string dest = t.file("f.txt", old);
    auto src = contentFile(t, "src.bin", fresh);
    // The faults hit the first and second byte, both sides of 102400, the byte at twice that
    // offset, and the last of the 260000 bytes.
    const uint64_t faults[] = {0, 1, 102399, 102400, 204800, 259999};
    for (const uint64_t at : faults) {
        SCOPED_TRACE(at);
        // The hook sees the offset and size of a write and fails the one that contains the chosen
        // byte. A write of 100 bytes at offset 0 covers 0 to 99, so it fails for 1 but not for
        // 100.
        SetWriteFaultHookForTesting([at](const std::string&, uint64_t offset, std::size_t count) {
            return at >= offset && at < offset + count ? ENOSPC : 0;
        });
        try {
            WriteFileAtomically(*src, dest);
            ADD_FAILURE() << "no failure";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_lOsError, ENOSPC);
            // The error names the destination, which the user knows, and not a temporary file.
            EXPECT_EQ(e.m_strFileName, dest);
        }
        EXPECT_EQ(slurp(dest), old);
        EXPECT_EQ(strayTemps(t.root()), 0);
    }
    SetWriteFaultHookForTesting({});
    // The same source object has been through six failed tries, so each commit must read it from
    // the start.
    WriteFileAtomically(*src, dest);
    EXPECT_EQ(slurp(dest), fresh);
    EXPECT_EQ(strayTemps(t.root()), 0);
}

TEST(WorkFiles, TheNewContentKeepsModeAttributesAndLinks)
{
    Tree t("keeps");
    auto src = contentFile(t, "src.bin", "new");
    const std::string dest = t.file("d/f.txt", "old");
    ASSERT_EQ(::chmod(dest.c_str(), 0640), 0);
    // Not every file system takes user attributes; where this fails, the check below is left out.
    const bool xattrs = ::setxattr(dest.c_str(), "user.dos.attrib", "0x24", 4, 0) == 0;
    WriteFileAtomically(*src, dest);
    EXPECT_EQ(slurp(dest), "new");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(dest.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (xattrs) {
        // The attribute is stored as four bytes without an end mark; the zeroed buffer supplies it
        // for the string comparison.
        char v[16] = {};
        EXPECT_EQ(::getxattr(dest.c_str(), "user.dos.attrib", v, sizeof v), 4);
        EXPECT_STREQ(v, "0x24");
    }

    // A link is committed at its target and stays a link; another hard link keeps the old content.
    const std::string target = t.file("real.txt", "old");
    const std::string link = t.path("link.txt");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string hard = t.path("hard.txt");
    ASSERT_EQ(::link(target.c_str(), hard.c_str()), 0);
    WriteFileAtomically(*src, link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(target), "new");
    // The commit puts a new file under the target's name, while this second name still leads to
    // the old one.
    EXPECT_EQ(slurp(hard), "old");

    // A file that does not exist yet is made.
    WriteFileAtomically(*src, t.path("d/new.txt"));
    EXPECT_EQ(slurp(t.path("d/new.txt")), "new");
}

TEST(WorkFiles, AFileChangedSinceItWasReadIsLeftAlone)
{
    Tree t("changed");
    auto src = contentFile(t, "src.bin", "new content");
    const std::string dest = t.file("f.txt", "old");
    CFileInfo before;
    // The status must be taken before the file is changed, since it stands for what was read.
    ASSERT_TRUE(before.Get(dest));
    const ExpectedStatus expected{before.m_nSize, before.m_ftLastWrite, {}};

    t.file("f.txt", "changed by someone else"); // size differs
    EXPECT_THROW(WriteFileAtomically(*src, dest, expected), FileChangedError);
    EXPECT_EQ(slurp(dest), "changed by someone else");

    t.file("f.txt", "abc"); // same size, other time
    CFileInfo stamp;
    stamp.Get(dest);
    // The times count in units of 100 nanoseconds, so 20000000 is two seconds. The size is still 3
    // bytes, which leaves the time as the only difference.
    stamp.m_ftLastWrite = before.m_ftLastWrite + 20000000; // two seconds on
    stamp.Set(dest);
    EXPECT_THROW(WriteFileAtomically(*src, dest, expected), FileChangedError);
    EXPECT_EQ(slurp(dest), "abc");
    EXPECT_EQ(strayTemps(t.root()), 0);

    // With size and time back as recorded the commit goes through, although the bytes are abc and
    // not old: the content itself is not compared.
    stamp.m_ftLastWrite = before.m_ftLastWrite;
    stamp.Set(dest);
    WriteFileAtomically(*src, dest, expected);
    EXPECT_EQ(slurp(dest), "new content");
}
