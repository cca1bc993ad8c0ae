#include "searchtool/engine/run/ReplacePasses.h"

#include "ReplaceTree.h"
#include "searchtool/engine/files/RunFiles.h"

#include <gtest/gtest.h>

using namespace searchtool;
using namespace replacetest;

TEST(ReplacePasses, ReformatToColumns)
{
    struct Case
    {
        const char* name;
        std::string in;
        long columns;
        std::string out;
    };
    const Case cases[] = {
        // A text of exactly N characters is cut again: lines hold at most N - 1.
        {"cut twice", "one two three four", 10, "one two\r\nthree\r\nfour\r\n"},
        {"paragraphs", "aa bb\ncc dd\n\nee\r\n", 20, "aa bb cc dd\r\n\r\nee\r\n"},
        {"indent carried", "  one two three four five\n", 12, "  one two\r\n  three\r\n  four five\r\n"},
        {"long word whole", "abcdefghijklmnop qr\n", 8, "abcdefghijklmnop\r\nqr\r\n"},
        {"blank line at a paragraph start", "   \nbb", 20, "\r\n   \r\nbb\r\n"},
        {"two empty lines", "a\n\n\nb", 20, "a\r\n\r\n\r\n\r\nb\r\n"},
        // An indent of N or more leaves no room: the lines are written uncut, and the run ends.
        {"indent too wide", "          x y z\nmore words here\n", 6,
         "          x y z\r\n          more words here\r\n"},
        {"empty", "", 10, ""},
    };
    Tree t("reformat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string inPath = t.file("in.txt", c.in);
        CDownLoadFile in(inPath, CDownLoadFile::modeRead);
        in.Seek(0, CDownLoadFile::end); // the pass has read already: reformat starts from the top
        CDownLoadFile out(t.path("out.txt"), CDownLoadFile::modeCreate | CDownLoadFile::modeWrite);
        ASSERT_TRUE(ReformatToColumns(in, out, " \t", c.columns));
        out.Close();
        EXPECT_EQ(slurp(t.path("out.txt")), c.out);
    }
    CDownLoadFile closed;
    CDownLoadFile out(t.path("out.txt"), CDownLoadFile::modeCreate | CDownLoadFile::modeWrite);
    EXPECT_FALSE(ReformatToColumns(closed, out, " \t", 10)); // a file error is a failure, not an empty file
}
