/*
 * Runs the file listing over a small tree and checks what reaches the result list, the output file
 * and the host. A FileSelection says where to look, the options add subfolders and the output
 * file, and ListingRun sends its lines through the ResultsWriter to a recording sink. RunState is
 * shared between the run and whoever wants to stop it: setting m_bIdle to 1 during a run ends it.
 * The headless host counts pumps, caption resets and closes, and its pump callback lets a test
 * step in at an exact moment.
 */
#include "searchtool/engine/run/ListingRun.h"

#include "WalkTree.h"
#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/host/RunState.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <gtest/gtest.h>

using namespace searchtool;
using walktest::readAll;
namespace fs = std::filesystem;

namespace {

// A tree in the working folder, so the listing's paths (and its expected files) are relative.
struct Listing : ::testing::Test
{
    RunState state;
    RecordingSink sink;
    ResultsWriter writer{&sink};
    HeadlessHost host;
    CSearchOptions options;
    FileSelection sel;

    void SetUp() override
    {
        fs::remove_all("tree");
        for (const char* f :
             {"tree/a.txt", "tree/b&c.txt", "tree/sub/d.txt", "tree/sub/\xc3\xa9.txt", "tree/x.bin"}) {
            fs::create_directories(fs::path(f).parent_path());
            std::ofstream(f) << "x";
        }
        // This folder holds no files but still counts: tree, tree/sub and tree/sub/deeper are the
        // 3 directories in the totals.
        fs::create_directories("tree/sub/deeper");
        options.m_bSearchSubdir = 1;
        options.m_strBeforeHit = "<";
        options.m_strAfterHit = ">";
        writer.ApplyOptions(options);
        sel.path = "tree";
        // The mask leaves out x.bin, so four of the five files are listed.
        sel.mask = "*.txt";
        sel.sortKey = SortPath;
    }
    void TearDown() override { fs::remove_all("tree"); }
};

} // namespace

TEST_F(Listing, WritesTheLinesAndTotalPlainAndHtml)
{
    for (const char* name : {"listing.txt", "listing.htm"}) {
        options.m_strOutputFile = name;
        fs::remove(name);
        ListingRun run(state, writer, host);
        run.Run(sel, options);
        EXPECT_TRUE(run.HadOutputFile());
        EXPECT_EQ(readAll(name), readAll(std::string(TEST_DATA_DIR) + "/" + name)) << name;
    }
    // The list keeps the markers; the host saw the run end.
    ASSERT_EQ(sink.lines.size(), 5u);
    EXPECT_EQ(sink.lines[0], FileLine("tree/a.txt"));
    EXPECT_EQ(sink.lines[4], TotalsLine("Found 4 files in 3 directories"));
    EXPECT_EQ(sink.resets, 2);
    EXPECT_EQ(state.m_bIdle, 1);
    EXPECT_EQ(state.m_nRunningCommand, 40004);
    EXPECT_EQ(state.m_strCurFile, "tree/sub/\xc3\xa9.txt");
    EXPECT_EQ(host.captionResets, 2);
    EXPECT_FALSE(host.waitCursor);
    // Progress is shown before a file is handled: at the last of four, three are done, which is
    // 75%, and one remains.
    EXPECT_EQ(host.lastProgress, "1 files to process (75% done)");
    EXPECT_EQ(host.closes, 0);

    // Appending keeps what the file held.
    options.m_strOutputFile = "listing.txt";
    options.m_bAppendToOutputFile = 1;
    ListingRun(state, writer, host).Run(sel, options);
    const std::string once = readAll(std::string(TEST_DATA_DIR) + "/listing.txt");
    EXPECT_EQ(readAll("listing.txt"), once + once);
}

TEST_F(Listing, WithoutSubfoldersAndWithScriptPaths)
{
    options.m_bSearchSubdir = 0;
    ListingRun run(state, writer, host);
    run.Run(sel, options);
    // Only a.txt and b&c.txt lie directly in the top folder.
    EXPECT_EQ(run.ListedCount(), 2);
    EXPECT_EQ(sink.lines.back(), TotalsLine("Found 2 files in 1 directories"));

    sel.scriptPaths = true;
    sel.scriptMasks = true;
    // Read in pairs of folder and mask: d.txt in tree/sub/, then *.bin in tree/. The pair's mask
    // replaces sel.mask, otherwise x.bin could not appear.
    sel.scriptPathMasks = {"tree/sub/", "d.txt", "tree/", "*.bin"};
    std::vector<int64_t> ends;
    run.Run(sel, options, &ends);
    // Each entry is the number of files listed up to the end of one pair, so the second is 2 and
    // not 1.
    EXPECT_EQ(ends, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{FileLine("tree/sub/d.txt"), FileLine("tree/x.bin"),
                                                    TotalsLine("Found 2 files in 2 directories")}));
}

TEST_F(Listing, StopsDuringTheWalkOrTheListing)
{
    // Stopped during the walk: no line and no total.
    host.onPump = [&](int64_t n) {
        if (n == 2)
            state.m_bIdle = 1;
    };
    ListingRun run(state, writer, host);
    run.Run(sel, options);
    EXPECT_TRUE(run.WasStopped());
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_EQ(state.m_bIdle, 1);
    EXPECT_EQ(host.captionResets, 1);

    // Stopped while listing: the total still counts the whole list.
    int64_t walkPumps = 0;
    {
        HeadlessHost counter;
        ListingRun(state, writer, counter).Run(sel, options);
        // An undisturbed run with its own host measures the pumps. Taking off the four for the
        // listed files leaves those spent on the walk.
        walkPumps = counter.pumps - 4; // one pump per listed file after the walk
    }
    // The callback gets the running pump count, so it must start from zero for the measured number
    // to fit.
    host.pumps = 0;
    host.onPump = [&](int64_t n) {
        // This is the pump for the second file. It comes before that file's line is written, so
        // only a.txt appears.
        if (n == walkPumps + 2)
            state.m_bIdle = 1;
    };
    run.Run(sel, options);
    EXPECT_TRUE(run.WasStopped());
    EXPECT_EQ(sink.lines, (std::vector<std::string>{FileLine("tree/a.txt"),
                                                    TotalsLine("Found 4 files in 3 directories")}));

    // Started while a run is active, the command only stops that run.
    host.onPump = nullptr;
    // Makes the state look as if another command were running. Run then asks that one to stop and
    // returns without touching the list.
    state.m_bIdle = 0;
    state.m_nRunningCommand = 40005;
    sink.lines = {"kept"};
    run.Run(sel, options);
    EXPECT_EQ(state.m_bIdle, 1);
    EXPECT_EQ(state.StopRequested, 1);
    EXPECT_EQ(state.m_nRunningCommand, 0);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"kept"}));

    // The command line's close-after-run flag closes the window after the listing.
    sel.closeAfterRun = true;
    run.Run(sel, options);
    EXPECT_EQ(host.closes, 1);
}

TEST_F(Listing, TheOutputFileIsNeverListedIntoItself)
{
    std::ofstream("tree/sub/out.txt") << "earlier output\r\n";
    // A hard link gives the same file a second name outside the tree, so comparing paths would not
    // be enough to recognize it.
    fs::create_hard_link("tree/sub/out.txt", "alias.txt");
    for (const char* name : {"tree/sub/out.txt", "alias.txt"}) {
        options.m_strOutputFile = name;
        ListingRun run(state, writer, host);
        run.Run(sel, options);
        EXPECT_FALSE(run.HadOutputFile()) << name;
        EXPECT_EQ(readAll("tree/sub/out.txt"), "earlier output\r\n") << name;
        // The four text files and out.txt, which fits the mask as well.
        EXPECT_EQ(run.ListedCount(), 5); // it is still listed, but not opened
    }
    fs::remove("alias.txt");
    // An output file that cannot be opened leaves the listing without one.
    options.m_strOutputFile = "no/such/folder/out.txt";
    ListingRun run(state, writer, host);
    run.Run(sel, options);
    EXPECT_FALSE(run.HadOutputFile());
    EXPECT_EQ(sink.lines.back(), TotalsLine("Found 5 files in 3 directories"));
}
