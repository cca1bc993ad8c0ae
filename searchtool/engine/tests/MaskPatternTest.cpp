/*
 * Checks how a file mask is split into a folder part and a name part, and which paths the
 * resulting pattern then accepts. SplitMaskSpec is tested by itself first; after that a
 * CMaskPattern is built from each mask and its Match gets a path plus, in most cases, the root
 * that the folder part is measured from. The table rows build their own objects, so no state
 * passes from one case to the next. A failing row prints its mask text, since the loops share one
 * line of code.
 */
#include "searchtool/engine/pattern/MaskPattern.h"

#include <gtest/gtest.h>

using namespace searchtool;

TEST(MaskPattern, SplitMaskSpec)
{
    struct Case
    {
        std::string text, folder, name;
        bool hasFolder, lead, trail;
    } cases[] = {
        {"*.txt", "", "*.txt", false, false, false},
        {"", "", "*.*", false, false, false},
        {"/", "/", "*.*", true, false, false},
        {"/*.c", "/", "*.c", true, false, false},
        {"lib/*.c", "/lib/", "*.c", true, false, false},
        {"/lib/*.c", "/lib/", "*.c", true, false, false},
        {"*/lib/*.c", "/lib/", "*.c", true, true, false},
        {"/lib/*/*.c", "/lib/", "*.c", true, false, true},
        {"*/lib/*/*.c", "/lib/", "*.c", true, true, true},
        {"/lib/", "/lib/", "*.*", true, false, false},
        {"*/x.c", "", "x.c", true, true, false},
    };
    for (const Case& c : cases) {
        const MaskSpec s = SplitMaskSpec(c.text);
        EXPECT_EQ(s.folder, c.folder) << c.text;
        EXPECT_EQ(s.name, c.name) << c.text;
        EXPECT_EQ(s.hasFolder, c.hasFolder) << c.text;
        EXPECT_EQ(s.anyLeadingFolders, c.lead) << c.text;
        EXPECT_EQ(s.anyTrailingFolders, c.trail) << c.text;
    }
}

TEST(MaskPattern, Names)
{
    // The dot rows are the subtle ones. "*." takes names without a dot and "*.*" takes names with
    // or without one, but "*.*x" needs a real dot again: README is refused, READ.MEX accepted.
    // Square brackets are plain characters in a mask.
    struct Case
    {
        std::string mask, path;
        bool match;
    } cases[] = {
        {"*.txt", "/d/a.TXT", true},
        {"*.txt", "/d/a.txt.txt", true},
        {"*.txt", "/d/a.txt.bak", false},
        {"*.txt", "/d/atxt", false},
        {"*.", "/d/README", true},
        {"*.", "/d/a.txt", false},
        {"*.*", "/d/README", true},
        {"*.*", "/d/a.b", true},
        {"*.*", "/d/a.", true},
        {"*.*", "/d/\x01", true},
        {"*.*x", "/d/README", false},
        {"*.*x", "/d/READ.MEX", true},
        {"*.zip", "/d/a.ZIP", true},
        {"*.zip", "/d/zip", false},
        {"*zip", "/d/zip", true},
        {"*", "/d/README", true},
        {"*", "/d/a.b", true},
        {"README", "/d/README", true},
        {"readme", "/d/ReadMe", true},
        {"README", "/d/README.md", false},
        {"a?c.h", "/d/abc.h", true},
        {"a?c.h", "/d/ac.h", false},
        {"a\\*.txt", "/d/a*.txt", true},
        {"a\\*.txt", "/d/ab.txt", false},
        {"  *.c  ", "/d/x.c", true},
        {"*a*b*", "/d/xaxbx", true},
        {"*a*b*", "/d/xbxax", false},
        {"[ab].c", "/d/[ab].c", true},
        {"[ab].c", "/d/a.c", false},
        {"*.c", "x.c", true},
        {"*.c", "/d/\n.c", true}, // a name may hold control bytes: "*" and "?" take them
        {"a?b",
         "/d/a\x01"
         "b",
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMaskPattern(c.mask).Match(c.path, "/d/"), c.match) << c.mask << " on " << c.path;
}

TEST(MaskPattern, Folders)
{
    const std::string root = "/src/";
    struct Case
    {
        std::string mask, path;
        bool match;
    } cases[] = {
        {"*/LIB/*.c", "/src/a/LIB/x.c", true},
        {"*/LIB/*.c", "/src/LIB/x.c", true},
        {"*/lib/*.c", "/src/a/b/Lib/x.C", true},
        {"*/LIB/*.c", "/src/a/LIBX/x.c", false},
        {"*/LIB/*.c", "/src/LIB/a/x.c", false},
        {"/LIB/*/*.c", "/src/LIB/x.c", true},
        {"/LIB/*/*.c", "/src/LIB/a/b/x.c", true},
        {"/LIB/*/*.c", "/src/a/LIB/x.c", false},
        {"/LIB/*.c", "/src/LIB/x.c", true},
        {"/LIB/*.c", "/src/LIB/a/x.c", false},
        {"/*.c", "/src/x.c", true},
        {"/*.c", "/src/a/x.c", false},
        {"*/LIB/*/*.c", "/src/a/LIB/b/x.c", true},
        {"*/LIB/*/*.c", "/src/a/LIX/b/x.c", false},
        {"*/x.c", "/src/a/b/x.c", true},
        {"l?b/*.c", "/src/lab/x.c", true},
        {"/LIB/*.c", "/elsewhere/LIB/x.c", false}, // not below the root: the whole folder is used
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMaskPattern(c.mask).Match(c.path, root), c.match) << c.mask << " on " << c.path;

    // Folder parts compile whether or not a walk has published its root.
    CMaskPattern m("/LIB/*.c", false);
    EXPECT_TRUE(m.spec().hasFolder);
    EXPECT_FALSE(m.include());
    EXPECT_EQ(m.role(), 0);
    // With no root given, the folder part is compared with the path's whole folder. The next check
    // passes a root without its closing slash, which must work like "/src/".
    EXPECT_TRUE(m.Match("/LIB/x.c"));
    EXPECT_TRUE(m.Match("/src/LIB/x.c", "/src"));
}

TEST(MaskPattern, LongNamesAndStarsEnd)
{
    // "*" in a mask has no length limit, and many stars stay cheap.
    const std::string longName = "/d/" + std::string(100000, 'a') + ".txt";
    EXPECT_TRUE(CMaskPattern("*.txt").Match(longName));
    std::string stars;
    for (int i = 0; i < 200; ++i)
        stars += "*a";
    // The text has no "b", so the match must fail. A matcher that retried each of the 200 stars at
    // every position would not finish in reasonable time, and the test would hang rather than
    // report a wrong value.
    EXPECT_FALSE(CMaskPattern(stars + "b").Match("/d/" + std::string(5000, 'a')));
}
