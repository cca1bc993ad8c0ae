#include "searchtool/engine/files/RunFiles.h"

#include "WalkTree.h"
#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace searchtool;
using walktest::readAll;
using walktest::TempTree;

namespace {
constexpr uint32_t kInput = 0x8040; // read, share deny none, binary
constexpr uint32_t kWork = 0x9002;  // create, read and write, binary
} // namespace

TEST(RunFiles, CopyToReplacesWholeAndKeepsTheDestinationMode)
{
    TempTree t{"copy"};
    for (const std::size_t size : {std::size_t(0), std::size_t(1), CSrchFile::kCopyBlock,
                                   CSrchFile::kCopyBlock + 7, 3 * CSrchFile::kCopyBlock}) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>(i * 7 + size);
        t.file("src.bin", content);
        t.file("dst.bin", "old content that is longer than some of the sources");
        ::chmod(t.path("dst.bin").c_str(), 0640);
        CSrchFile src(t.path("src.bin"), kInput, nullptr, nullptr);
        src.CopyTo(t.path("dst.bin"));
        EXPECT_EQ(readAll(t.path("dst.bin")), content) << size;
        struct stat st
        {
        };
        ASSERT_EQ(::stat(t.path("dst.bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    // A link as destination: the file it points at gets the content, the link stays.
    t.file("target.txt", "old");
    std::filesystem::create_symlink(t.path("target.txt"), t.path("link.txt"));
    t.file("new.txt", "new");
    CSrchFile(t.path("new.txt"), kInput, nullptr, nullptr).CopyTo(t.path("link.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(t.path("link.txt")));
    EXPECT_EQ(readAll(t.path("target.txt")), "new");
    // A link that leads nowhere is not replaced by a plain file.
    std::filesystem::create_symlink(t.path("gone.txt"), t.path("dangling.txt"));
    EXPECT_THROW(CSrchFile(t.path("new.txt"), kInput, nullptr, nullptr).CopyTo(t.path("dangling.txt")),
                 CFileException);
    EXPECT_TRUE(std::filesystem::is_symlink(t.path("dangling.txt")));
    EXPECT_FALSE(std::filesystem::exists(t.path("gone.txt")));
    // Nothing temporary stays beside the destination.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(t.path("")))
        ++entries;
    EXPECT_EQ(entries, 6);
}

TEST(RunFiles, FailedCopiesThrowAndDeleteNothing)
{
    TempTree t{"fail"};
    t.file("work.tmp", "replacement");
    CSrchFile work(t.path("work.tmp"), kWork & ~0x1000u, nullptr, nullptr);
    EXPECT_THROW(work.CopyToAndDelete(t.path("missing/dir/out.txt")), CFileException);
    EXPECT_EQ(readAll(t.path("work.tmp")), "replacement"); // the only copy stays

    work.CopyToAndDelete(t.path("out.txt"));
    EXPECT_EQ(readAll(t.path("out.txt")), "replacement");
    EXPECT_FALSE(std::filesystem::exists(t.path("work.tmp")));
    EXPECT_FALSE(work.IsOpen());

    EXPECT_THROW(CSrchFile(t.path("absent.txt"), kInput, nullptr, nullptr), CFileException);
    try {
        CDownLoadFile f(t.path("absent.txt"), CDownLoadFile::modeRead);
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_lOsError, ENOENT);
        EXPECT_EQ(e.m_strFileName, t.path("absent.txt"));
    }
}

TEST(RunFiles, KeptNameDeleteTempAndBufferedWrites)
{
    TempTree t{"names"};
    CSrchFile temp(t.path("QVP1.tmp"), kWork, nullptr, nullptr);
    temp.Write("abc");
    EXPECT_EQ(temp.GetLength(), 3u); // buffered bytes reach the file before the length is read
    temp.SeekToBegin();
    char buf[8] = {};
    EXPECT_EQ(temp.Read(buf, sizeof buf), 3u);
    temp.Close();
    EXPECT_EQ(temp.GetFilePath(), "");
    EXPECT_EQ(temp.FileName(), t.path("QVP1.tmp")); // kept after closing
    temp.DeleteTemp();                              // deletes by the kept name
    EXPECT_FALSE(std::filesystem::exists(t.path("QVP1.tmp")));
    temp.DeleteTemp(); // and never fails
    CDownLoadFile closed;
    EXPECT_THROW(closed.Write("x"), CFileException);
}

TEST(RunFiles, ReadsStopAtTheEndEvenWhenTheFileChangesAfterOpening)
{
    // A read that comes up short at the size the file had when opened ends there without one more read;
    // bytes added or taken away since are still read as the file now holds them.
    TempTree t{"reads"};
    t.file("f.txt", "0123456789");
    char buf[64] = {};
    {
        CSrchFile f(t.path("f.txt"), kInput, nullptr, nullptr);
        std::ofstream(t.path("f.txt"), std::ios::binary | std::ios::app) << "abcdef";
        EXPECT_EQ(f.Read(buf, sizeof buf), 16u);
        EXPECT_EQ(std::string(buf, 16), "0123456789abcdef");
        EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
        f.Seek(4, CDownLoadFile::begin);
        EXPECT_EQ(f.Read(buf, 3), 3u);
        EXPECT_EQ(std::string(buf, 3), "456");
        EXPECT_EQ(f.Read(buf, sizeof buf), 9u);
    }
    {
        CSrchFile f(t.path("f.txt"), kInput, nullptr, nullptr);
        ::truncate(t.path("f.txt").c_str(), 5);
        EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
        EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
    }
}

TEST(RunFiles, WriteHitBringsThePendingHeaderOnce)
{
    TempTree t{"hits"};
    t.file("a.txt", "text");
    RecordingSink sink;
    ResultsWriter writer(&sink);
    CDownLoadFile out;
    ASSERT_TRUE(out.Open(t.path("out.txt"), CDownLoadFile::modeCreate | CDownLoadFile::modeWrite));
    CSrchFile in(t.path("a.txt"), kInput, &writer, &out);
    writer.m_strPendingFile = t.path("a.txt");
    const std::string extra = "Replaced by: y";
    in.WriteHit("", &extra); // header and extra only
    in.WriteHit(HitLine("Line   1 - ", "", "x", ""));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{FileLine(t.path("a.txt")), extra,
                                                    HitLine("Line   1 - ", "", "x", "")}));
    out.Close();
    EXPECT_EQ(readAll(t.path("out.txt")),
              "Processing file : " + t.path("a.txt") + "\r\nReplaced by: y\r\nLine   1 - x\r\n");
    CSrchFile silent(t.path("a.txt"), kInput, nullptr, nullptr);
    silent.WriteHit("ignored"); // no results: nothing, no failure
}
