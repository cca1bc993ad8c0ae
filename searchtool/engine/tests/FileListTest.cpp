/*
 * Builds lists over small temporary trees and compares the taken paths, counts and flags with what
 * the masks, filters, sort keys and stop signals should give. A list is set up first (sort key,
 * stop flag, pump, watched file, companion), then Build walks the folders and fills its pool, and
 * the helpers read that pool back as paths relative to the root. Several tests build the same list
 * again to show that a new walk replaces the old result. The permission test walks in a child
 * process when the tests run as root, since root is not held back by folder modes.
 */
#include "searchtool/engine/walk/FileList.h"

#include "WalkTree.h"
#include "platform/files/FileStatus.h"
#include "platform/files/FileTimes.h"
#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <grp.h>
#include <optional>
#include <set>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace searchtool;
using walktest::TempTree;

namespace {

// The taken paths, relative to `root`, in list order.
std::vector<std::string> listed(CFileList& list, const std::string& root)
{
    std::vector<std::string> out;
    // Next reads from a position kept in the pool, so the list is rewound before reading, and
    // again afterwards to leave it at the start for the next reader. An empty root matches as a
    // prefix of any path and cuts nothing off, which gives full paths.
    list.Pool().Rewind();
    std::string p;
    while (list.Pool().Next(p))
        out.push_back(p.substr(0, root.size()) == root ? p.substr(root.size()) : p);
    list.Pool().Rewind();
    return out;
}

// For cases where order does not matter. A set also merges duplicates, so a path taken twice would
// not show here; tests that care compare the vector or Count.
std::set<std::string> listedSet(CFileList& list, const std::string& root)
{
    auto v = listed(list, root);
    return {v.begin(), v.end()};
}

// Runs `walk` as a user whom folder permissions bind: this process, or, when it is root, a child that
// becomes nobody (65534). Returns what `walk` said; nothing, with `whyNot` set, when this system has no
// such user to offer or that user cannot reach `root`. A child that ends any other way fails the test.
std::optional<std::string> asUnprivilegedUser(const std::string& root,
                                              const std::function<std::string()>& walk, std::string& whyNot)
{
    if (::geteuid() != 0)
        return walk();
    // Exit codes kept apart from the 0 and 1 the child ends with after its walk, so the parent can
    // tell a system that cannot run the test from a walk that went wrong.
    constexpr int kNoUser = 90, kNoReach = 91;
    int out[2];
    if (::pipe(out) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return std::nullopt;
    }
    // The child works on a copy of this process's memory. Whatever the walk changes in captured
    // lists or vectors stays in the child, so its result has to come back as text through the
    // pipe.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        constexpr uid_t kNobody = 65534;
        // The order matters: clearing the groups and changing the group id need root's rights,
        // which are gone once setresuid succeeds. All three ids are set, so the child cannot
        // switch back.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            std::_Exit(kNoUser);
        // access judges by the real user id, which was changed above too, so this asks what nobody
        // may reach, not what root may.
        if (::access(root.c_str(), R_OK | X_OK) != 0)
            std::_Exit(kNoReach);
        const std::string said = walk();
        const ssize_t n = ::write(out[1], said.data(), said.size());
        // _Exit skips destructors and exit handlers, so the child does not run the parent's test
        // cleanup a second time. A short write ends with 1, which the parent reports as a failure.
        std::_Exit(n == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(out[1]);
    std::string said;
    char buffer[512];
    // Read to the end before waiting: a child blocked on a full pipe would never exit if the
    // parent waited first. The loop ends only because the parent has closed its own write end;
    // with that open, read would never return 0.
    for (ssize_t n; pid > 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "no child to run as nobody: " << std::strerror(errno);
        return std::nullopt;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return said;
    // whyNot is set for the two cases the system is to blame for. In the other failures it stays
    // empty, which lets the caller tell a skip from a failed test.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoUser)
        whyNot = "running as root, and this system lets no process become nobody (65534)";
    else if (WIFEXITED(status) && WEXITSTATUS(status) == kNoReach)
        whyNot = "running as root, and nobody (65534) cannot reach " + root;
    else
        ADD_FAILURE() << "the walk as nobody ended with status " << status;
    return std::nullopt;
}

struct MaskTree : ::testing::Test
{
    TempTree t{"masks"};
    void SetUp() override
    {
        for (const char* f :
             {"a.htm", "index.htm", "b.html", "c.c", "notes.txt", "README", "x.bak", "data.abcd",
              ".dotfile.htm", "sub/index.htm", "sub/d.htm", "sub/lib/x.c", ".hidden/e.htm", "sub/.git/f.htm"})
            t.file(f);
        ::mkfifo(t.path("fifo.htm").c_str(), 0600);
        // Links of each kind: to a folder, which is not entered; to a file, which is taken under
        // the link's name; and to nothing, which is not taken. The fifo has a matching name too
        // but is no regular file.
        std::filesystem::create_symlink(t.path("sub"), t.path("link-to-sub"));
        std::filesystem::create_symlink(t.path("a.htm"), t.path("link-to-a.htm"));
        std::filesystem::create_symlink(t.path("nowhere.htm"), t.path("broken.htm"));
        // Points from sub back to the root, so a walk that followed folder links would go round in
        // a circle.
        std::filesystem::create_symlink(t.path(""), t.path("sub/loop"));
    }
};

} // namespace

TEST_F(MaskTree, IncludeAndExcludeMasksAgainstTheTree)
{
    struct Case
    {
        const char* masks;
        bool subdirs;
        std::set<std::string> expected;
    };
    // Masks are applied from left to right and the last one that matches a file decides. With
    // "~*.bak;*.*" x.bak is first excluded and then taken back by "*.*"; in the other order it
    // stays out.
    const std::vector<Case> cases = {
        {"*.htm;~index.htm", true, {"a.htm", ".dotfile.htm", "link-to-a.htm", "sub/d.htm"}},
        {"*.htm;~index.htm", false, {"a.htm", ".dotfile.htm", "link-to-a.htm"}},
        // A later include mask takes back what an exclude mask removed.
        {"*.htm;~index.htm;*/sub/index.htm",
         true,
         {"a.htm", ".dotfile.htm", "link-to-a.htm", "sub/d.htm", "sub/index.htm"}},
        {"*.htm;~*/sub/*.htm", true, {"a.htm", ".dotfile.htm", "link-to-a.htm", "index.htm"}},
        {"~*.bak;*.*",
         false,
         {"a.htm", "index.htm", "b.html", "c.c", "notes.txt", "README", "x.bak", "data.abcd", ".dotfile.htm",
          "link-to-a.htm"}},
        {"*.*;~*.bak",
         false,
         {"a.htm", "index.htm", "b.html", "c.c", "notes.txt", "README", "data.abcd", ".dotfile.htm",
          "link-to-a.htm"}},
        {"c", true, {"c.c", "sub/lib/x.c"}},                 // "c" means "*.c"
        {".txt", true, {"notes.txt"}},                       // ".txt" means "*.txt"
        {"abcd", true, {}},                                  // four characters stay as written
        {"README", true, {"README"}},                        // a dotless name matches as it is
        {"*.", true, {"README"}},                            // only names without an extension
        {"*/lib/*.c", true, {"sub/lib/x.c"}},                // a folder part anywhere below the root
        {"/*.c", true, {"c.c"}},                             // only the root itself
        {"INDEX.HTM", true, {"index.htm", "sub/index.htm"}}, // masks ignore case
        {"~*.htm", true, {}},                                // exclude masks alone take nothing
        {"", true, {}},
        {";;*.bak;", true, {"x.bak"}},
    };
    for (const Case& c : cases) {
        CFileList list;
        list.Build(t.root(), c.masks, c.subdirs, nullptr);
        EXPECT_EQ(listedSet(list, t.root()), c.expected) << c.masks << (c.subdirs ? " with subfolders" : "");
    }
}

TEST_F(MaskTree, FolderCountAndFolderLists)
{
    CFileList list;
    // Root, sub and sub/lib: dot folders and links to folders are not entered.
    list.Build(t.root(), "*.*", true, nullptr);
    EXPECT_EQ(list.FolderCount(), 3);
    EXPECT_FALSE(list.Stopped());

    TempTree other{"other"};
    other.file("o.htm");
    other.file("deep/p.htm");
    // Six *.htm files come from the first tree (a, index, .dotfile, link-to-a, sub/index, sub/d)
    // and two from the other. The folders are 3 and 2.
    list.Build(t.root() + ";" + other.root(), "*.htm", true, nullptr);
    EXPECT_EQ(list.Count(), 8); // both folders with the same masks
    EXPECT_EQ(list.FolderCount(), 5);
    list.Build(t.path("") + " ; " + other.path(""), "o.htm", false, nullptr); // blanks trimmed, "/" added
    EXPECT_EQ(list.Count(), 1);
    list.Build(t.root() + ";", "*.htm", true, nullptr); // one folder and ";" is one (missing) folder name
    EXPECT_EQ(list.Count(), 0);

    // The same folder walked for several masks counts its folders once.
    std::vector<int64_t> ends;
    // The masks stand at the odd places of a list of pairs, and the entries before them are left
    // empty here. ends holds the running count after each mask: c.c and sub/lib/x.c make 2,
    // notes.txt makes 3.
    list.BuildFromMasks(t.root(), {"", "*.c", "", "*.txt"}, true, nullptr, {}, &ends);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(ends, (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(list.FolderCount(), 3);

    // Here each folder has its own mask after it. The old contents of ends are replaced, not added
    // to: x.bak ends at 1, the two *.htm files of the other tree at 3.
    list.BuildFromPathMasks({t.root(), "*.bak", other.root(), "*.htm"}, true, nullptr, {}, &ends);
    EXPECT_EQ(listed(list, ""),
              (std::vector<std::string>{t.path("x.bak"), other.path("o.htm"), other.path("deep/p.htm")}));
    EXPECT_EQ(ends, (std::vector<int64_t>{1, 3}));
    // The second entry of each pair plays no part, as the one mask text serves both folders: x.bak
    // is found in the first, deep/p.htm in the second.
    list.BuildFromPaths({t.root(), "ignored", other.root(), "ignored"}, "p.htm;x.bak", true, nullptr, {},
                        &ends);
    EXPECT_EQ(ends, (std::vector<int64_t>{1, 2}));
}

TEST(FileListPaths, SplitPathListAndFindPathInList)
{
    struct Case
    {
        const char* text;
        bool result;
        std::vector<std::string> pairs;
    };
    const std::vector<Case> cases = {
        {"/a", false, {}},
        {"/a;", false, {}},
        {";/a;/b", false, {}},
        {"/a;/b/", true, {"/a/", "*.*", "/b/", "*.*"}},
        {" /a ; ;/b", true, {"/a/", "*.*", "/b/", "*.*"}},
        {"", true, {}},
        {" ; ", true, {}},
    };
    for (const Case& c : cases) {
        // Starts with an old entry to show that the output is emptied even when the text is no
        // list and the result is false.
        std::vector<std::string> pairs{"stale"};
        EXPECT_EQ(SplitPathList(c.text, pairs), c.result) << c.text;
        EXPECT_EQ(pairs, c.pairs) << c.text;
    }
    const std::vector<std::string> pairs = {"/data/a/", "*.*", "/data/ab/", "*.*", "/data/", "*.*"};
    // The result is the index of the folder entry, so it goes up in steps of two. "/data/" at 4
    // holds this file as well, but the first match in list order wins.
    EXPECT_EQ(FindPathInList("/data/ab/x.txt", pairs), 2);
    EXPECT_EQ(FindPathInList("/data/a/x.txt", pairs), 0);
    // The search starts at index 2 and so passes over the closer match at 0. "/data/ab/" does not
    // hold the file, which leaves "/data/" at 4.
    EXPECT_EQ(FindPathInList("/data/a/x.txt", pairs, 2), 4);
    EXPECT_EQ(FindPathInList("/Data/a/x.txt", pairs), -1); // exact, case counts
    EXPECT_EQ(FindPathInList("/other/x", pairs), -1);
    EXPECT_EQ(FindPathInList("/data/abc/x", {"/data/ab", "*.*"}), -1); // only at a folder boundary
    EXPECT_EQ(FindPathInList("/data/ab/x", {"/data/ab", "*.*"}), 0);
}

TEST(FileListFilter, DateSizeAndAttributeLimitsAreInclusive)
{
    TempTree t{"filter"};
    t.file("old.txt", std::string(10, 'x'));
    t.file("mid.txt", std::string(20, 'x'));
    t.file("new.txt", std::string(30, 'x'));
    t.file("ro.txt", std::string(20, 'x'));
    t.file(".dot.txt", std::string(20, 'x'));
    const long base = 1700000000;
    t.mtime("old.txt", base);
    t.mtime("mid.txt", base + 3600);
    t.mtime("new.txt", base + 7200);
    t.mtime("ro.txt", base + 3600);
    t.mtime(".dot.txt", base + 3600);
    ::chmod(t.path("ro.txt").c_str(), 0444);
    // The filter's dates are local times in file time ticks. Unix seconds are scaled to ticks,
    // moved to the file time epoch and then turned from UTC to local, or the exact limits below
    // would be off by the zone's offset.
    auto local = [](long secs) {
        return files::utcToLocal(files::kUnixEpochFileTime + secs * files::kTicksPerSecond);
    };

    struct Case
    {
        FileFilter filter;
        std::set<std::string> expected;
    };
    const std::set<std::string> all = {"old.txt", "mid.txt", "new.txt", "ro.txt", ".dot.txt"};
    FileFilter none;
    FileFilter dates;
    dates.minDate = local(base + 3600); // exactly the middle file's moment
    dates.maxDate = local(base + 7200); // exactly the newest
    FileFilter before;
    // One second before the middle files' time, so only old.txt is left.
    before.maxDate = local(base + 3599);
    FileFilter sizes;
    // Both limits have the same value, which passes only if each of them includes its own number.
    sizes.minSize = 20;
    sizes.maxSize = 20;
    FileFilter readOnly;
    readOnly.skipMask = SkipReadOnly;
    FileFilter hidden;
    hidden.skipMask = SkipHidden;
    const std::vector<Case> cases = {
        {none, all},
        {dates, {"mid.txt", "new.txt", "ro.txt", ".dot.txt"}},
        {before, {"old.txt"}},
        {sizes, {"mid.txt", "ro.txt", ".dot.txt"}},
        {readOnly, {"old.txt", "mid.txt", "new.txt", ".dot.txt"}},
        {hidden, {"old.txt", "mid.txt", "new.txt", "ro.txt"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        CFileList list;
        list.Build(t.root(), "*.txt", false, &cases[i].filter);
        EXPECT_EQ(listedSet(list, t.root()), cases[i].expected) << "case " << i;
    }

    // The options record's fields are the filter.
    CSearchOptions opt;
    // Of the five files only new.txt, with its 30 bytes, reaches 25.
    opt.m_nMinSizeFilter = 25;
    opt.m_nSkipFilesMask = SkipReadOnly;
    const FileFilter fromOptions = FileFilter::FromOptions(opt);
    CFileList list;
    list.Build(t.root(), "*.txt", false, &fromOptions);
    EXPECT_EQ(listedSet(list, t.root()), (std::set<std::string>{"new.txt"}));

    // The system bit lives in an extended attribute, where the file system keeps them.
    if (::setxattr(t.path("mid.txt").c_str(), files::kDosAttributeName, "0x24", 4, 0) == 0) {
        FileFilter system;
        // The value set above, 0x24, holds the system bit 0x04 and the archive bit 0x20. Skipping
        // system files must drop mid.txt alone, and the combined attributes of the other four must
        // not show its bit.
        system.skipMask = SkipSystem;
        list.Build(t.root(), "*.txt", false, &system);
        EXPECT_EQ(listedSet(list, t.root()).count("mid.txt"), 0u);
        EXPECT_EQ(list.Count(), 4);
        EXPECT_FALSE(list.AttributesOr() & files::AttrSystem);
        // Only mid.txt has the system bit. OR over the two files therefore shows it, while AND
        // loses it through new.txt.
        list.Build(t.root(), "mid.txt;new.txt", false, nullptr);
        EXPECT_TRUE(list.AttributesOr() & files::AttrSystem);
        EXPECT_FALSE(list.AttributesAnd() & files::AttrSystem);
    }
    list.Build(t.root(), "ro.txt;old.txt", false, nullptr);
    EXPECT_EQ(list.AttributesOr() & files::AttrReadOnly, files::AttrReadOnly);
    EXPECT_EQ(list.AttributesAnd() & files::AttrReadOnly, 0u);
    EXPECT_EQ(list.AttributesAnd() & files::AttrArchive, files::AttrArchive);
    // No file matches. AND must then come out as 0 too, not as a start value with all bits set.
    list.Build(t.root(), "nothing", false, nullptr);
    EXPECT_EQ(list.AttributesOr(), 0u);
    EXPECT_EQ(list.AttributesAnd(), 0u);
}

TEST(FileListWalk, StopFlagPumpAndStatus)
{
    TempTree t{"stop"};
    for (int i = 0; i < 10; ++i)
        t.file("f" + std::to_string(i) + ".txt");
    t.file("sub/g.txt");

    int32_t stop = 0;
    int64_t pumps = 0;
    CFileList list;
    list.SetStopFlag(&stop);
    list.SetPump([&] {
        // The fifth call sets the flag in the middle of the walk. The walk must not call the pump
        // again after that, so the count stays at exactly 5, and at most four files can have been
        // taken before it.
        if (++pumps == 5)
            stop = 1; // a command handled in the pump sets the flag
        return true;
    });
    std::vector<std::string> status;
    list.Build(t.root(), "*.txt", true, nullptr, [&](const std::string& f, int64_t files, int64_t folders) {
        status.push_back(FormatCounts(f, {files, folders}));
    });
    EXPECT_TRUE(list.Stopped());
    EXPECT_EQ(pumps, 5);
    EXPECT_LE(list.Count(), 4); // only what was found before the stop
    // The status callback runs once for each file taken, also in a walk that is cut short.
    EXPECT_EQ(static_cast<int64_t>(status.size()), list.Count());
    if (!status.empty()) {
        EXPECT_EQ(status.front(), "Found 1 files in 1 directories");
    }

    // The list holds a pointer to this variable, so the test has to reset it itself before the
    // next walk.
    stop = 0;
    // The same pump is still set. Starting this far below 5 keeps it from raising the flag again
    // during a walk of eleven files.
    pumps = -1000;
    list.Build(t.root(), "*.txt", true, nullptr, [&](const std::string& f, int64_t files, int64_t folders) {
        status.push_back(FormatCounts(f, {files, folders}));
    });
    EXPECT_FALSE(list.Stopped());
    EXPECT_EQ(list.Count(), 11);
    EXPECT_EQ(status.back(), "Found 11 files in 2 directories");
    // The files of a folder come before those of its subfolders.
    EXPECT_EQ(listed(list, t.root()).back(), "sub/g.txt");

    // A pump that reports the application ending stops the walk as well.
    list.SetPump([] { return false; });
    list.Build(t.root(), "*.txt", true, nullptr);
    EXPECT_TRUE(list.Stopped());
    // The pump is asked before the first file is taken, so a false answer at once leaves the list
    // empty.
    EXPECT_EQ(list.Count(), 0);
}

TEST(FileListWalk, UnreadableFoldersAndTheWatchedFile)
{
    TempTree t{"unreadable"};
    t.file("a.txt");
    t.file("locked/b.txt");
    CFileList list;
    std::vector<std::string> unreadable;
    list.SetUnreadableFolderHandler([&](const std::string& f, int) { unreadable.push_back(f); });
    list.Build(t.path("missing"), "*.*", true, nullptr);
    EXPECT_TRUE(unreadable.empty()); // a folder that is not there is no error

    struct stat st
    {
    };
    ASSERT_EQ(::stat(t.path("a.txt").c_str(), &st), 0);
    files::FileStatus fs;
    ASSERT_TRUE(files::readStatus(t.path("a.txt"), fs));
    // The masks of the next walk do not take a.txt, so the watched file can be met only through
    // this second name, which shares its device and inode.
    std::filesystem::create_hard_link(t.path("a.txt"), t.path("locked/alias.txt"));
    list.SetWatchedFile(fs.device, fs.inode);
    list.Build(t.root(), "b.txt;alias.txt", true, nullptr);
    EXPECT_TRUE(list.WatchedFileTaken()); // found under another name
    // The link is no longer taken and the flag is false again: each Build judges the watched file
    // afresh.
    list.Build(t.root(), "b.txt", true, nullptr);
    EXPECT_FALSE(list.WatchedFileTaken());

    ::chmod(t.path("locked").c_str(), 0);
    std::string whyNot;
    // The folder now has no permission bits at all. Root could still read it, so the walk has to
    // run as a user the mode applies to.
    const std::optional<std::string> seen = asUnprivilegedUser(
        t.root(),
        [&] {
            list.Build(t.root(), "*.*", true, nullptr);
            // Everything the test wants to know goes into this text, since a child's list and
            // vector are lost when it ends.
            std::string said;
            for (const std::string& f : unreadable)
                said += f + "\n";
            return said + std::to_string(list.Count()) + " taken";
        },
        whyNot);
    ::chmod(t.path("locked").c_str(), 0755);
    // A skip needs a reason. An empty whyNot means the helper has already recorded a failure, and
    // the assertion below then ends the test.
    if (!seen && !whyNot.empty())
        GTEST_SKIP() << whyNot;
    ASSERT_TRUE(seen);
    // The locked folder is reported once, with a slash at its end, and a.txt is the one file
    // taken, as the names inside the folder cannot be read.
    EXPECT_EQ(*seen, t.root() + "locked/\n1 taken");
}

TEST(FileListWalk, TheWatchedFileIsKnownUnderEveryName)
{
    // The output file's place: found by its folder and name while it has one name and no link on the way,
    // by device and inode otherwise; either way under every name the walk can take it by.
    TempTree t{"watched"};
    t.file("a/out.txt");
    t.file("b/out.txt"); // the same name in another folder is another file
    t.file("b/other.txt");
    std::filesystem::create_directory_symlink(t.path("a"), t.path("via"));
    struct Case
    {
        const char* name;
        std::string watch; // the output file's path as the options give it
        const char* masks; // what the walk takes
        std::function<void()> before;
        bool taken;
    };
    // The cases share one tree and build on each other, so their order counts. The link made for
    // "a symbolic link to it" is the output path of "itself a symbolic link", and by then out.txt
    // also has the second name alias.txt.
    const std::vector<Case> cases = {
        {"its own name", t.path("a/out.txt"), "*.*", {}, true},
        {"another file of that name only", t.path("a/out.txt"), "b/*.*", {}, false},
        {"through a linked folder", t.path("via/out.txt"), "a/*.*", {}, true},
        {"a symbolic link to it", t.path("a/out.txt"), "link.txt",
         [&] { std::filesystem::create_symlink(t.path("a/out.txt"), t.path("b/link.txt")); }, true},
        {"a second hard link", t.path("a/out.txt"), "alias.txt",
         [&] { std::filesystem::create_hard_link(t.path("a/out.txt"), t.path("b/alias.txt")); }, true},
        {"itself a symbolic link", t.path("b/link.txt"), "a/out.txt", {}, true},
        {"not there", t.path("a/none.txt"), "*.*", {}, false},
    };
    for (const Case& c : cases) {
        if (c.before)
            c.before();
        CFileList list;
        // WatchPath says whether there is a file to watch. The name is wrapped in a string so that
        // the text is compared, not two pointers.
        EXPECT_EQ(list.WatchPath(c.watch), std::string(c.name) != "not there") << c.name;
        list.Build(t.root(), c.masks, true, nullptr);
        EXPECT_EQ(list.WatchedFileTaken(), c.taken) << c.name;
    }
}

TEST(FileListWalk, TheCompanionListIsTheListOfItsOwnWalk)
{
    // Archives taken in the walk of the files are the list a walk of their own would make: the same files
    // in the same order for every sort, untouched by the files' filter, watched file and status.
    TempTree t{"companion"};
    // Each file is seven times as long as its path. a.zip has 5 characters and 35 bytes, below the
    // limit of 60; sub/c.zip has 9 and 63 bytes, above it.
    for (const char* f : {"a.zip", "big.txt", "B.ZIP", "sub/c.zip", "sub/d.txt", "sub/deep/e.zip",
                          ".hid/f.zip", "sub/.g.zip", "z/y.zip"})
        t.file(f, std::string(std::strlen(f) * 7, 'x'));
    std::filesystem::create_symlink(t.path("a.zip"), t.path("sub/link.zip"));
    // A second way into sub. A walk that entered it would list c.zip and the others twice.
    std::filesystem::create_directory_symlink(t.path("sub"), t.path("z/loop"));
    FileFilter filter;
    filter.maxSize = 60; // keeps some zips out of the files' list, none out of the archives
    for (int key : {SortNone, SortName, SortExtension, SortSize, SortPath}) {
        for (int ascending : {1, 0}) {
            // The reference: a plain walk for the archives alone, with no filter, watched file or
            // companion.
            CFileList own;
            own.m_nSortKey = key;
            own.m_bAscending = ascending;
            own.Build(t.root(), "*.zip", true, nullptr);

            CFileList files, archives;
            files.m_nSortKey = key;
            files.m_bAscending = ascending;
            archives.m_nSortKey = key;
            archives.m_bAscending = ascending;
            files.WatchPath(t.path("big.txt"));
            files.SetCompanion(&archives, "*.zip");
            // Counts the status calls of the files' walk. The total must equal the files taken, so
            // archives that go only to the companion add no call.
            int statuses = 0;
            files.Build(t.root(), "*.txt;*.zip", true, &filter,
                        [&](const std::string&, int64_t, int64_t) { ++statuses; });
            EXPECT_EQ(listed(archives, t.root()), listed(own, t.root())) << key << ascending;
            EXPECT_EQ(static_cast<int64_t>(statuses), files.Count());
            // big.txt has 49 bytes, so it passes the filter and is taken.
            EXPECT_TRUE(files.WatchedFileTaken());
            EXPECT_EQ(archives.FolderCount(), own.FolderCount());
            // The setting held for one build only.
            files.Build(t.root(), "*.txt", true, nullptr);
            EXPECT_EQ(listed(archives, t.root()), listed(own, t.root()));
        }
    }
}

TEST(FileListSort, EveryKeyBothWays)
{
    TempTree t{"sort"};
    struct F
    {
        const char* name;
        int size;
        long time;
    };
    // Sizes and times are chosen so that each key in the table below gives a different order; a
    // list sorted by the wrong key cannot pass by chance.
    const std::vector<F> files = {
        {"B.txt", 30, 300}, {"a.doc", 10, 100}, {"c", 20, 200}, {"z/A.txt", 5, 400}, {"z-y/q.txt", 40, 50}};
    for (const F& f : files) {
        t.file(f.name, std::string(f.size, 'x'));
        t.mtime(f.name, 1600000000 + f.time);
    }
    struct Case
    {
        int32_t key;
        std::vector<std::string> ascending;
    };
    // Names are compared by their last part without regard to case, so z/A.txt comes between a.doc
    // and B.txt.
    const std::vector<Case> cases = {
        {SortName, {"a.doc", "z/A.txt", "B.txt", "c", "z-y/q.txt"}},
        {SortTime, {"z-y/q.txt", "a.doc", "c", "B.txt", "z/A.txt"}},
        {SortSize, {"z/A.txt", "a.doc", "c", "B.txt", "z-y/q.txt"}},
        // Files of the shorter folder first; "/" ranks before "-" where the folders part.
        {SortPath, {"a.doc", "B.txt", "c", "z/A.txt", "z-y/q.txt"}},
    };
    for (const Case& c : cases) {
        for (int up = 1; up >= 0; --up) {
            CFileList list;
            list.m_nSortKey = c.key;
            list.m_bAscending = up;
            list.Build(t.root(), "*.*", true, nullptr);
            // No two files are equal under these keys, so the descending list is the exact
            // reverse.
            auto expected = c.ascending;
            if (!up)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(listed(list, t.root()), expected)
                << "key " << c.key << (up ? " ascending" : " descending");
            EXPECT_EQ(list.Records().size(), 5u);
        }
    }
    // The extension is tested apart from the table because three files share .txt. Their order
    // among themselves is left open, and they are compared as a set.
    CFileList list;
    list.m_nSortKey = SortExtension;
    list.Build(t.root(), "*.*", true, nullptr);
    auto v = listed(list, t.root());
    EXPECT_EQ(v[0], "c"); // no extension first
    EXPECT_EQ(v[1], "a.doc");
    EXPECT_EQ(std::set<std::string>(v.begin() + 2, v.end()),
              (std::set<std::string>{"B.txt", "z/A.txt", "z-y/q.txt"}));
    list.m_bAscending = 0;
    list.Build(t.root(), "*.*", true, nullptr);
    EXPECT_EQ(listed(list, t.root()).back(), "c");

    // Without a sort key there are no records.
    CFileList plain;
    plain.Build(t.root(), "*.*", true, nullptr);
    EXPECT_TRUE(plain.Records().empty());
}

TEST(FileListCopy, TakeOverAndCopyKeepTheList)
{
    TempTree t{"copy"};
    t.file("a.txt");
    t.file("b.txt");
    CFileList list, other;
    int32_t stop = 0;
    list.SetStopFlag(&stop);
    list.m_nSortKey = SortName;
    list.Build(t.root(), "*.txt", false, nullptr);
    other.TakeOver(list);
    EXPECT_EQ(list.Count(), 0);
    // MasksTake works with the masks of the last Build, which moved to the other list along with
    // the files.
    EXPECT_FALSE(list.MasksTake(t.path("a.txt"), t.root())); // the masks went too
    EXPECT_EQ(other.Count(), 2);
    EXPECT_EQ(other.m_nSortKey, SortName);
    EXPECT_EQ(other.StopFlag(), &stop);
    // The sort key goes over but the sort records do not, although the source was sorted by name.
    EXPECT_TRUE(other.Records().empty());
    // There is no c.txt in the tree: the masks judge the path as text and need no file.
    EXPECT_TRUE(other.MasksTake(t.path("c.txt"), t.root()));
    CFileList copy;
    // Unlike TakeOver, CopyFrom leaves its source as it was, so both lists hold the two files
    // afterwards.
    ASSERT_TRUE(copy.CopyFrom(other));
    EXPECT_EQ(listed(copy, t.root()), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(other.Count(), 2);
    other.Clear();
    EXPECT_EQ(other.Count(), 0);
    // Clear drops the masks as well as the files, so a path that matched before is no longer
    // taken.
    EXPECT_FALSE(other.MasksTake(t.path("c.txt"), t.root()));
}
