/*
 * Lists real archives, made with the zip program, and compares the recorded output lines.
 * ListingRun covers the whole job: the plain files first, then the members of the archives found,
 * then a line with the totals. ZipListing is also run alone, for the archive part with its own
 * masks and filters. The run state carries the stop signal, and the host records progress and
 * gives a test the chance to step in while a listing runs.
 */
#include "searchtool/engine/run/ZipListing.h"

#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/host/RunState.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/records/SearchOptions.h"

#include "WalkTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace searchtool;
namespace fs = std::filesystem;

namespace {

using walktest::writeFile;

// A failed ASSERT leaves only this helper; the caller goes on, and the test is marked as failed.
void run(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The plain text of every recorded line.
std::vector<std::string> plainLines(const RecordingSink& sink)
{
    std::vector<std::string> out;
    // Each line is taken by value because the markers are cut out of it, while the sink keeps the
    // original. The loop ends because each cut makes the line shorter.
    for (std::string line : sink.lines) {
        std::string::size_type p;
        while ((p = line.find(FileLineMarker)) != std::string::npos)
            line.erase(p, FileLineMarker.size());
        out.push_back(line);
    }
    return out;
}

class ZipListingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name is part of the folder, so tests do not see each other's files. Leftovers
        // of an earlier run are deleted next.
        dir = fs::current_path().string() + "/listing-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        fs::remove_all(dir);
        writeFile(dir + "data/one.txt", "1");
        writeFile(dir + "data/two.txt", "2");
        writeFile(dir + "src/m1.txt", "member one");
        writeFile(dir + "src/m2.txt", "member two");
        writeFile(dir + "src/m3.log", "member three");
        // Running zip inside src stores bare member names such as m1.txt. The sources lie beside
        // data and not in it, so the walk does not list them as files.
        run("cd '" + dir + "src' && zip -q ../data/pack.zip m1.txt m2.txt m3.log");
        selection.path = dir + "data/";
        selection.mask = "*.txt";
        selection.searchZips = true;
        selection.zipMask = "*.zip";
        // Sorting by name gives the lines a fixed order that can be compared as a whole.
        selection.sortKey = SortName;
        options.m_bSearchSubdir = 1;
        // Without this the progress texts could not be searched after the run.
        host.keepProgress = true;
    }

    std::string dir;
    // The sink comes before the writer that points to it, so it is built first and destroyed last.
    RecordingSink sink;
    ResultsWriter writer{&sink};
    RunState state;
    HeadlessHost host;
    FileSelection selection;
    CSearchOptions options;
};

} // namespace

TEST_F(ZipListingTest, ListingShowsArchiveMembersAndCountsThem)
{
    ListingRun listing(state, writer, host);
    listing.Run(selection, options);
    const std::string pack = dir + "data/pack.zip";
    // No member mask is set here, so *.txt decides for members too and m3.log is left out. Two
    // files and two members make 4.
    EXPECT_EQ(plainLines(sink), (std::vector<std::string>{
                                    "Processing file : " + dir + "data/one.txt",
                                    "Processing file : " + dir + "data/two.txt",
                                    "Processing file : " + pack + " | m1.txt",
                                    "Processing file : " + pack + " | m2.txt",
                                    "Found 4 files in 1 directories",
                                }));
    EXPECT_EQ(listing.ListedCount(), 4);
    EXPECT_FALSE(listing.WasStopped());
    EXPECT_TRUE(std::find(host.progress.begin(), host.progress.end(),
                          "Processing ZIP files, 1 files left (0% done)") != host.progress.end());
    EXPECT_TRUE(std::find(host.progress.begin(), host.progress.end(),
                          "Processing ZIP files, 1 files left (50% done)") != host.progress.end());
    EXPECT_TRUE(writer.m_strPendingArchive.empty());
    EXPECT_EQ(state.m_bIdle, 1);
}

TEST_F(ZipListingTest, MemberMaskAndFilters)
{
    selection.zipFileMask = "*.log;m1.*";
    // The mask lets m3.log and m1.txt through. The filter then drops m1.txt, while m3.log with its
    // 12 bytes stays.
    options.m_nMinSizeFilter = 11; // m1.txt has 10 bytes
    ZipListing zips(state, writer, host);
    // A value of 1 means stop, as the last test uses it, so it is cleared before ZipListing is run
    // directly.
    state.m_bIdle = 0;
    EXPECT_EQ(zips.Run(selection, options, nullptr), 1);
    EXPECT_EQ(plainLines(sink),
              (std::vector<std::string>{"Processing file : " + dir + "data/pack.zip | m3.log"}));
    EXPECT_EQ(zips.ArchiveCount(), 1);

    // Without "Search Zips", or with script paths, no archive is looked at.
    sink.lines.clear();
    selection.searchZips = false;
    EXPECT_EQ(zips.Run(selection, options, nullptr), 0);
    selection.searchZips = true;
    selection.scriptPaths = true;
    EXPECT_EQ(zips.Run(selection, options, nullptr), 0);
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(ZipListingTest, DamagedArchiveGivesALineAndTheListingGoesOn)
{
    // The text begins with the signature of a ZIP end record, but no valid record follows.
    writeFile(dir + "data/broken.zip", "PK\x05\x06 but nothing else of an archive");
    writeFile(dir + "data/sub/more.zip", ""); // an empty file is no archive either
    ListingRun listing(state, writer, host);
    listing.Run(selection, options);
    const std::vector<std::string> lines = plainLines(sink);
    // Only the start of a line is compared, because the reason after the colon is left open.
    const auto has = [&](const std::string& prefix) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("Cannot read ZIP archive " + dir + "data/broken.zip: "));
    EXPECT_TRUE(has("Cannot read ZIP archive " + dir + "data/sub/more.zip: "));
    EXPECT_TRUE(has("Processing file : " + dir + "data/pack.zip | m2.txt"));
    // The damaged archives add nothing to the 4 files, but the folder sub raises the directories
    // to 2.
    EXPECT_EQ(lines.back(), "Found 4 files in 2 directories");
}

TEST_F(ZipListingTest, StopEndsTheMembers)
{
    // Pumps: one per walk entry, one per listed file, one per member; stop at the first member.
    int64_t memberPump = -1;
    host.onPump = [&](int64_t) {
        // A pending archive name shows that the listing has reached the members. Keeping the pump
        // number makes the hook act once only.
        if (memberPump < 0 && !writer.m_strPendingArchive.empty()) {
            memberPump = host.pumps;
            state.m_bIdle = 1;
        }
    };
    ListingRun listing(state, writer, host);
    listing.Run(selection, options);
    EXPECT_TRUE(listing.WasStopped());
    const std::vector<std::string> lines = plainLines(sink);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Found 2 files in 1 directories") << "the total still comes, without the members";
    // The bar with its spaces stands between archive and member name, so a count of 0 means that
    // no member was listed.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(" | ") != std::string::npos; }),
              0);
}
