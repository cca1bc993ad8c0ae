#include "searchtool/engine/files/ContextWindow.h"

#include "WalkTree.h"
#include "searchtool/engine/files/WorkFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace searchtool;
using walktest::readAll;
using walktest::TempTree;

namespace {

std::string numbered(int lines, const char* ending = "\n")
{
    std::string s;
    for (int i = 1; i <= lines; ++i)
        s += "line " + std::to_string(i) + ending;
    return s;
}

} // namespace

TEST(ContextWindow, WindowsAreWholeLinesWithTheirOwnEndingsAndPageBothWays)
{
    TempTree t("ctxwin_read");
    t.file("mixed.txt", "one\r\ntwo\nthree\r\nfour\nfive"); // no final line break
    ContextWindow w;
    ASSERT_TRUE(ReadContextWindow(t.path("mixed.txt"), 2, 3, w));
    EXPECT_EQ(w.lines, (std::vector<std::string>{"two", "three", "four"}));
    EXPECT_EQ(w.endings, (std::vector<std::string>{"\n", "\r\n", "\n"}));
    EXPECT_EQ(w.startOffset, 5);
    EXPECT_EQ(w.endOffset, 21);
    EXPECT_EQ(w.lastLine(), 4);
    EXPECT_FALSE(w.atEnd);

    // The next window starts where this one ended and reaches the last line, which has no ending.
    ContextWindow next;
    ASSERT_TRUE(ReadContextWindow(t.path("mixed.txt"), 5, 3, next, w.endOffset, 5));
    EXPECT_EQ(next.lines, std::vector<std::string>{"five"});
    EXPECT_EQ(next.endings, std::vector<std::string>{""});
    EXPECT_TRUE(next.atEnd);

    // Paging back counts lines backwards from a window's start.
    TempTree big("ctxwin_big");
    big.file("n.txt", numbered(300000));
    ContextWindow far;
    ASSERT_TRUE(ReadContextWindow(big.path("n.txt"), 250000, 11, far));
    EXPECT_EQ(far.lines.front(), "line 250000");
    int64_t start = 0, back = 0;
    ASSERT_TRUE(FindLineStartBefore(big.path("n.txt"), far.startOffset, 11, start, back));
    EXPECT_EQ(back, 11);
    ContextWindow up;
    ASSERT_TRUE(ReadContextWindow(big.path("n.txt"), 250000 - back, 11, up, start, 250000 - back));
    EXPECT_EQ(up.lines.front(), "line 249989");
    EXPECT_EQ(up.endOffset, far.startOffset);
    ASSERT_TRUE(FindLineStartBefore(big.path("n.txt"), up.startOffset - 0, 1000000, start, back));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(back, 249989 - 1);

    // Past the last line: empty and at the end. A line longer than the limit is cut and marked.
    ContextWindow past;
    ASSERT_TRUE(ReadContextWindow(t.path("mixed.txt"), 9, 3, past));
    EXPECT_TRUE(past.lines.empty());
    EXPECT_TRUE(past.atEnd);
    t.file("long.txt", std::string(5000, 'x') + "\nshort\n");
    ContextWindow cut;
    ASSERT_TRUE(ReadContextWindow(t.path("long.txt"), 1, 3, cut, 0, 1, 1000));
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.lines[0].size(), 1000u);
    EXPECT_THROW(SaveContextWindow(t.path("long.txt"), cut, "y"), CFileException);
    EXPECT_EQ(readAll(t.path("long.txt")), std::string(5000, 'x') + "\nshort\n");
    EXPECT_FALSE(ReadContextWindow(t.path("missing.txt"), 1, 3, cut));
}

TEST(ContextWindow, EditsChangeExactlyTheEditedLines)
{
    ContextWindow w;
    w.lines = {"alpha",
               "bra\xff"
               "vo",
               "charlie", "delta"};
    w.endings = {"\r\n", "\n", "\r\n", ""}; // the file's last line
    // How an editor shows the lines: the invalid byte did not survive.
    const std::vector<std::string> shown = {"alpha", "bra?vo", "charlie", "delta"};
    struct Case
    {
        const char* what;
        std::vector<std::string> edited;
        std::string bytes;
    };
    const Case cases[] = {
        {"nothing", shown,
         "alpha\r\nbra\xff"
         "vo\ncharlie\r\ndelta"},
        {"one line",
         {"alpha", "bra?vo", "CHARLIE", "delta"},
         "alpha\r\nbra\xff"
         "vo\nCHARLIE\r\ndelta"},
        {"the invalid line itself",
         {"alpha", "bravo", "charlie", "delta"},
         "alpha\r\nbravo\ncharlie\r\ndelta"},
        {"a line added",
         {"alpha", "new", "bra?vo", "charlie", "delta"},
         "alpha\r\nnew\r\nbra\xff"
         "vo\ncharlie\r\ndelta"},
        {"a line removed", {"alpha", "charlie", "delta"}, "alpha\r\ncharlie\r\ndelta"},
        {"a line after the last",
         {"alpha", "bra?vo", "charlie", "delta", "echo"},
         "alpha\r\nbra\xff"
         "vo\ncharlie\r\ndelta\r\necho"},
        {"the last line removed",
         {"alpha", "bra?vo", "charlie"},
         "alpha\r\nbra\xff"
         "vo\ncharlie"},
        {"edits at both ends",
         {"ALPHA", "bra?vo", "charlie", "DELTA", "x"},
         "ALPHA\r\nbra\xff"
         "vo\ncharlie\r\nDELTA\r\nx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditedWindowBytes(w, shown, c.edited), c.bytes) << c.what;

    // A window in the middle of a file ends with its line break whatever the edit, so the next line
    // never runs into it.
    w.endings = {"\n", "\n", "\n", "\n"};
    EXPECT_EQ(EditedWindowBytes(w, shown, {"alpha", "bra?vo"}), "alpha\nbra\xff"
                                                                "vo\n");
    EXPECT_EQ(EditedWindowBytes(w, shown, {""}), "\n");
}

TEST(ContextWindow, SavesKeepTheRestOfTheFileByteForByteAndRefuseAChangedFile)
{
    TempTree t("ctxwin_save");
    const std::string head = numbered(20, "\r\n");
    const std::string tail = "tail \xfe\xff bytes\nlast";
    t.file("a.txt", head + "hit here\nsecond\r\n" + tail);
    ::chmod(t.path("a.txt").c_str(), 0640);
    ContextWindow w;
    ASSERT_TRUE(ReadContextWindow(t.path("a.txt"), 21, 2, w));
    ASSERT_EQ(w.lines, (std::vector<std::string>{"hit here", "second"}));
    SaveContextWindow(t.path("a.txt"), w, EditedWindowBytes(w, w.lines, {"HIT here", "second"}));
    EXPECT_EQ(readAll(t.path("a.txt")), head + "HIT here\nsecond\r\n" + tail);
    struct stat st
    {
    };
    ::stat(t.path("a.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A second save, after reading the window again, is just as exact.
    ASSERT_TRUE(ReadContextWindow(t.path("a.txt"), 21, 2, w));
    SaveContextWindow(t.path("a.txt"), w, EditedWindowBytes(w, w.lines, {"HIT here", "added", "second"}));
    EXPECT_EQ(readAll(t.path("a.txt")), head + "HIT here\nadded\nsecond\r\n" + tail);

    // The file changes on disk after the window was read: nothing is written unless the caller insists,
    // and then only while the window's lines still stand at their place.
    ASSERT_TRUE(ReadContextWindow(t.path("a.txt"), 21, 1, w));
    t.file("a.txt", head + "HIT here\nadded\nsecond\r\n" + tail + " and more");
    const std::string changed = readAll(t.path("a.txt"));
    EXPECT_THROW(SaveContextWindow(t.path("a.txt"), w, "x\n"), FileChangedError);
    EXPECT_EQ(readAll(t.path("a.txt")), changed);
    SaveContextWindow(t.path("a.txt"), w, "x\n", true);
    EXPECT_EQ(readAll(t.path("a.txt")), head + "x\nadded\nsecond\r\n" + tail + " and more");
    t.file("a.txt", "short now\n");
    EXPECT_THROW(SaveContextWindow(t.path("a.txt"), w, "y\n", true), WindowMovedError);
    EXPECT_EQ(readAll(t.path("a.txt")), "short now\n");
}

// Another program saves the file as editors do, a new file renamed over it, with the same size and time:
// the save still counts it as changed, so it is written over only when the caller insists (the dialog
// asks), and then the other program's bytes outside the window are kept.
TEST(ContextWindow, AFileRenamedOverWithTheSameSizeAndTimeCountsAsChanged)
{
    TempTree t("ctxwin_renamed");
    t.file("a.txt", "one\ntwo\nthree\n");
    ContextWindow w;
    ASSERT_TRUE(ReadContextWindow(t.path("a.txt"), 2, 1, w));
    walktest::renameOver(t.path("a.txt"), "ONE\ntwo\nthree\n");
    EXPECT_THROW(SaveContextWindow(t.path("a.txt"), w, "2\n"), FileChangedError);
    EXPECT_EQ(readAll(t.path("a.txt")), "ONE\ntwo\nthree\n");
    SaveContextWindow(t.path("a.txt"), w, "2\n", true);
    EXPECT_EQ(readAll(t.path("a.txt")), "ONE\n2\nthree\n");
}
