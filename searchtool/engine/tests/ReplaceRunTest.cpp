#include "searchtool/engine/run/ReplaceRun.h"

#include "ReplaceTree.h"
#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/records/ScriptFile.h"
#include "searchtool/engine/walk/FileListCache.h"

#include "platform/files/FileStatus.h"
#include "platform/files/TempNames.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace searchtool;
using namespace replacetest;

namespace {

using TreeContent = std::map<std::string, std::string>; // relative path -> content

struct Harness
{
    Tree& tree;
    RunState state;
    RecordingSink sink;
    ResultsWriter writer{&sink};
    HeadlessHost host;
    CFileListCache cache;
    ScriptedRunPrompter prompter;
    ReplaceRun run{state, writer, host, cache};
    CSearchOptions options;
    SearchRunRequest request;

    explicit Harness(Tree& t) : tree(t)
    {
        run.prompter = &prompter;
        run.workFolder = t.path("work");
        fs::create_directories(run.workFolder);
        options.m_bSearchSubdir = 1;
        options.m_bCacheFileList = 0;
        options.m_nPromptFlag = 2;
        options.m_strBackupPath = t.path("bak");
        request.replace = true;
        request.selection.path = t.path("data");
        request.selection.mask = "*.txt";
        request.selection.sortKey = SortPath;
        request.quietMode = true;
    }
    void replace(const CSearchItem& item) { run.RunReplace(item, options, request); }
    std::string lastLine() const { return sink.lines.empty() ? "" : sink.lines.back(); }
    bool hasLine(const std::string& text) const
    {
        return std::find(sink.lines.begin(), sink.lines.end(), text) != sink.lines.end();
    }
};

CSearchItem makeItem(const std::string& search, const std::string& replace)
{
    CSearchItem item;
    item.m_strSearch = search;
    item.m_strReplace = replace;
    return item;
}

TreeContent readTree(const std::string& root)
{
    TreeContent out;
    if (!fs::exists(root))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[fs::relative(e.path(), root).string()] = slurp(e.path().string());
    return out;
}

void writeTree(Tree& t, const std::string& under, const TreeContent& content)
{
    for (const auto& [rel, text] : content)
        t.file(under + "/" + rel, text);
}

// The entries of a folder whose names have the run-tagged temporary form.
int runTemps(const std::string& folder)
{
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        n += files::isRunTempName(e.path().filename().c_str());
    return n;
}

std::string replacedLine(long occurrences, long files)
{
    return TotalsLine(FormatCounts("Replaced %ld occurrences in %ld file(s)", {occurrences, files}));
}

} // namespace

TEST(ReplaceRun, AReplaceOverATreeGivesTheExpectedTreeBackupsAndUndoFiles)
{
    Tree t("tree");
    const TreeContent before = {
        {"a.txt", "red green red"},
        {"sub/b.txt", "no colour here"},
        {"sub/deep/c.txt", "red"},
        {"d.htm", "red"}, // not in the mask
    };
    writeTree(t, "data", before);
    Harness h(t);
    h.replace(makeItem("red", "blue"));

    TreeContent expected = before;
    expected["a.txt"] = "blue green blue";
    expected["sub/deep/c.txt"] = "blue";
    EXPECT_EQ(readTree(t.path("data")), expected);
    const TreeContent backups = {{"a.txt", "red green red"}, {"sub/deep/c.txt", "red"}};
    EXPECT_EQ(readTree(t.path("bak")), backups);
    EXPECT_EQ(slurp(t.path("work/QVUNDO.BAT")),
              "COPY \"" + t.path("bak/a.txt") + "\" \"" + t.path("data/a.txt") + "\"\r\nCOPY \"" +
                  t.path("bak/sub/deep/c.txt") + "\" \"" + t.path("data/sub/deep/c.txt") + "\"\r\n");
    EXPECT_EQ(h.lastLine(), replacedLine(3, 2));
    EXPECT_EQ(h.run.UndoBatchPath(), t.path("work/QVUNDO.BAT"));
    EXPECT_EQ(h.state.m_bIdle, 1);

    ASSERT_EQ(std::system(("/bin/sh '" + t.path("work/QVUNDO.sh") + "'").c_str()), 0);
    EXPECT_EQ(readTree(t.path("data")), before);

    // A run that replaces nothing leaves the last run's undo files alone.
    const std::string undo = slurp(t.path("work/QVUNDO.BAT"));
    h.replace(makeItem("absent", "x"));
    EXPECT_EQ(slurp(t.path("work/QVUNDO.BAT")), undo);
    EXPECT_EQ(h.lastLine(), replacedLine(0, 0));
}

TEST(ReplaceRun, ManyFilesAndFilesUnderTwoNamesAreReplacedAsOneByOne)
{
    // Enough files for several groups of commits, and one file reached under three names (itself, a
    // symbolic link, a hard link): each name's turn reads what the last one wrote, as when every file was
    // committed before the next was read.
    Tree t("groups");
    TreeContent before;
    for (int i = 0; i < 300; ++i)
        before["d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt"] = "red " + std::to_string(i);
    before["one.txt"] = "red";
    writeTree(t, "data", before);
    fs::create_symlink(t.path("data/one.txt"), t.path("data/d0/soft.txt"));
    fs::create_hard_link(t.path("data/one.txt"), t.path("data/d1/hard.txt"));
    Harness h(t);
    h.replace(makeItem("red", "redder"));

    for (const auto& [rel, text] : before)
        if (rel != "one.txt") {
            EXPECT_EQ(slurp(t.path("data/" + rel)), "redder" + text.substr(3)) << rel;
        }
    // The link names the file, which is replaced twice; the hard link is a name of its own once the first
    // rename has given the other name a new file.
    EXPECT_EQ(slurp(t.path("data/one.txt")), "redderder");
    EXPECT_EQ(slurp(t.path("data/d1/hard.txt")), "redder");
    EXPECT_FALSE(h.hasLine(std::string(kErrorChangedMeanwhile)));
    long lines = 0;
    for (const char c : slurp(t.path("work/QVUNDO.BAT")))
        lines += c == '\n';
    EXPECT_EQ(lines, 303);
    ASSERT_EQ(std::system(("/bin/sh '" + t.path("work/QVUNDO.sh") + "'").c_str()), 0);
    for (const auto& [rel, text] : before)
        if (rel != "one.txt") {
            EXPECT_EQ(slurp(t.path("data/" + rel)), text) << rel;
        }
}

TEST(ReplaceRun, WithoutABackupFolderTheRunAsksFirst)
{
    Tree t("nobackup");
    writeTree(t, "data", {{"a.txt", "red"}});
    Harness h(t);
    h.options.m_strBackupPath.clear();
    h.request.quietMode = false;
    h.sink.lines.push_back("a line of the last run");
    h.prompter.yesNoAnswers = {false, true};

    h.replace(makeItem("red", "blue"));
    ASSERT_EQ(h.prompter.questions.size(), 1u);
    EXPECT_EQ(h.prompter.questions[0],
              "No backup directory was selected in Options\nDo you want to continue?");
    EXPECT_EQ(slurp(t.path("data/a.txt")), "red");
    EXPECT_EQ(h.sink.lines, std::vector<std::string>{"a line of the last run"}); // the results untouched

    h.replace(makeItem("red", "blue"));
    EXPECT_EQ(slurp(t.path("data/a.txt")), "blue");
    EXPECT_FALSE(exists(t.path("work/QVUNDO.BAT")));
    EXPECT_EQ(h.lastLine(), replacedLine(1, 1));
}

TEST(ReplaceRun, TheHitAndFileQuestionsDecideWhatIsReplaced)
{
    Tree t("prompts");
    writeTree(t, "data", {{"a.txt", "x x x"}, {"b.txt", "x"}});
    Harness h(t);
    h.options.m_nPromptFlag = 0;
    // a.txt: skip the first hit, replace the second, skip the rest; then Yes to the file. b.txt: Cancel
    // Remaining stops the run before its commit.
    h.prompter.hitAnswers = {HitAnswer::SkipThis, HitAnswer::ReplaceThis, HitAnswer::SkipRestOfFile,
                             HitAnswer::CancelRemaining};
    h.prompter.yesNoCancelAnswers = {YesNoCancel::Yes};
    h.replace(makeItem("x", "y"));
    EXPECT_EQ(slurp(t.path("data/a.txt")), "x y x");
    EXPECT_EQ(slurp(t.path("data/b.txt")), "x");
    EXPECT_TRUE(h.hasLine(replacedLine(1, 1)));
    EXPECT_EQ(h.lastLine(), "Execution interrupted by the user!");
}

TEST(ReplaceRun, ALoopingScriptBacksUpOnceAndCountsEveryPass)
{
    Tree t("loop");
    writeTree(t, "data", {{"a.txt", "xxxxxxxx"}, {"b.txt", "ab"}});
    struct Case
    {
        int loop;
        std::string a, b;
        long occurrences;
    };
    // "xx" -> "x" halves a.txt each pass until one x is left (4 + 2 + 1 replacements); "b" -> "bb" grows
    // the b of b.txt every pass (1 + 2 + 4), so only the loop limit ends it.
    const Case cases[] = {{1, "xxxx", "abb", 5}, {3, "x", "abbbbbbbb", 7 + 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        writeTree(t, "data", {{"a.txt", "xxxxxxxx"}, {"b.txt", "ab"}});
        Harness h(t);
        h.options.m_nScriptLoop = c.loop;
        std::vector<CSearchItem> script = {makeItem("xx", "x"), makeItem("b", "bb")};
        h.request.scriptItems = &script;
        h.replace(script[0]);
        EXPECT_EQ(slurp(t.path("data/a.txt")), c.a);
        EXPECT_EQ(slurp(t.path("data/b.txt")), c.b);
        EXPECT_EQ(slurp(t.path("bak/a.txt")), "xxxxxxxx"); // the original, not an earlier pass
        EXPECT_EQ(slurp(t.path("bak/b.txt")), "ab");
        const std::string undo = slurp(t.path("work/QVUNDO.BAT"));
        EXPECT_EQ(std::count(undo.begin(), undo.end(), '\n'), 2);
        EXPECT_TRUE(h.hasLine(replacedLine(c.occurrences, 2)));
    }
}

TEST(ReplaceRun, PrependAppendAndReformat)
{
    Tree t("special");
    writeTree(t, "data", {{"a.txt", "body"}, {"empty.txt", ""}});
    Harness h(t);
    CSearchItem prepend = makeItem(BinaryModeMarker(), "top:");
    prepend.m_strBinarySearch =
        "This search string will not be used\r\nThe replace block will be added at the top of the file.";
    h.replace(prepend);
    EXPECT_EQ(slurp(t.path("data/a.txt")), "top:body");
    EXPECT_EQ(slurp(t.path("data/empty.txt")), "top:");
    EXPECT_TRUE(h.hasLine(StatusLine("Replace string prepended to beginning of the file")));

    CSearchItem append = makeItem(BinaryModeMarker(), ":end");
    append.m_strBinarySearch =
        "This search string will not be used\r\nThe replace block will be appended to the file.";
    h.options.m_nPromptFlag = 0; // the question for each file: No for a.txt, Yes for empty.txt
    h.prompter.questionAnswers = {QuestionAnswer::No, QuestionAnswer::Yes};
    h.prompter.yesNoCancelAnswers = {YesNoCancel::Yes};
    h.replace(append);
    EXPECT_EQ(slurp(t.path("data/a.txt")), "top:body");
    EXPECT_EQ(slurp(t.path("data/empty.txt")), "top::end");
    EXPECT_EQ(h.prompter.questions.at(0), "Append the replace string to file?");

    writeTree(t, "data", {{"a.txt", "one two three four\n\nnext"}, {"empty.txt", ""}});
    CSearchItem reformat = makeItem(BinaryModeMarker(), "");
    reformat.m_strBinarySearch = "%%QVFORMAT%%=10";
    h.options.m_nPromptFlag = 2;
    h.replace(reformat);
    EXPECT_EQ(slurp(t.path("data/a.txt")), "one two\r\nthree\r\nfour\r\n\r\nnext\r\n");
    EXPECT_TRUE(h.hasLine(StatusLine("File was reformatted to a maximum of 10 columns")));
}

TEST(ReplaceRun, ACharacterConversionScriptTranslatesEachFileOnce)
{
    Tree t("convert");
    writeTree(t, "data", {{"a.txt", "abcabc"}, {"b.txt", "xyz"}});
    Harness h(t);
    ScriptFile script;
    script.m_items = {makeItem("a", "A"), makeItem("c", "C")};
    std::vector<CSearchItem> items = script.m_items;
    h.request.scriptItems = &items;
    h.run.characterConversion = &script;
    h.replace(items[0]);
    EXPECT_EQ(slurp(t.path("data/a.txt")), "AbCAbC");
    EXPECT_EQ(slurp(t.path("data/b.txt")), "xyz"); // converted to the same bytes: counted, content as it was
    EXPECT_EQ(slurp(t.path("bak/a.txt")), "abcabc");
    EXPECT_TRUE(h.hasLine(StatusLine("File was converted!")));
    EXPECT_TRUE(h.hasLine(replacedLine(2, 2)));
}

TEST(ReplaceRun, ReadOnlyFilesAndWriteToBackupDir)
{
    Tree t("rowb");
    writeTree(t, "data", {{"a.txt", "red"}});
    ASSERT_EQ(::chmod(t.path("data/a.txt").c_str(), 0444), 0);
    Harness h(t);
    h.replace(makeItem("red", "blue")); // Prompt_flag 2: no question
    EXPECT_EQ(slurp(t.path("data/a.txt")), "blue");
    EXPECT_TRUE(*files::readAttributes(t.path("data/a.txt")) & files::AttrReadOnly);
    EXPECT_TRUE(h.prompter.questions.empty());

    Harness w(t);
    w.options.m_bWriteToBackupDir = 1;
    w.request.quietMode = false;
    w.replace(makeItem("blue", "green"));
    EXPECT_EQ(slurp(t.path("data/a.txt")), "blue");
    EXPECT_EQ(slurp(t.path("bak/a.txt")), "green");
    ASSERT_EQ(w.prompter.messages.size(), 1u);
    EXPECT_EQ(w.prompter.messages[0].rfind("Replaced files were written to the backup directory", 0), 0u);
}

// A backup folder inside a folder that the run walks into would have its backups searched and replaced
// by the next run, and the undo would then restore the wrong text: such a run is refused before it
// changes anything. Without subfolders only the path itself is out of bounds.
TEST(ReplaceRun, ABackupFolderInsideTheSearchedTreeIsRefused)
{
    Tree t("backupinside");
    struct Case
    {
        std::string backup; // below the tree
        bool subfolders;
        bool refused;
    };
    ASSERT_EQ(::symlink(t.path("data/sub/bak").c_str(), t.path("link").c_str()), 0);
    const Case cases[] = {
        {"data/bak", true, true},       {"data/sub/bak", true, true}, {"link", true, true},
        {"data/bak", false, false},     {"data", false, true},        {"bak", true, false},
        {"data/../data/x", true, true}, {"data2", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backup + (c.subfolders ? " with subfolders" : ""));
        fs::remove_all(t.path("data"));
        writeTree(t, "data", {{"a.txt", "red"}, {"sub/b.txt", "red"}});
        Harness h(t);
        h.options.m_strBackupPath = t.path(c.backup);
        h.options.m_bSearchSubdir = c.subfolders;
        h.request.quietMode = false;
        h.replace(makeItem("red", "blue"));
        EXPECT_EQ(slurp(t.path("data/a.txt")), c.refused ? "red" : "blue");
        if (c.refused) {
            ASSERT_EQ(h.prompter.messages.size(), 1u);
            EXPECT_EQ(h.prompter.messages[0], BackupInsideSearchText(t.path(c.backup), t.path("data")));
            EXPECT_EQ(h.sink.lines, std::vector<std::string>{h.prompter.messages[0]});
            EXPECT_FALSE(exists(t.path("work/QVUNDO.BAT")));
        }
        fs::remove_all(t.path("work"));
        fs::create_directories(t.path("work"));
    }
}

TEST(ReplaceRun, AMissingBackupFolderThatCannotBeMadeLosesNothing)
{
    Tree t("badbackup");
    writeTree(t, "data", {{"a.txt", "red"}, {"b.txt", "red red"}});
    t.file("plain", "a file where the backup folder would go");
    Harness h(t);
    h.options.m_strBackupPath = t.path("plain/bak");
    h.replace(makeItem("red", "blue"));
    EXPECT_EQ(slurp(t.path("data/a.txt")), "red");
    EXPECT_EQ(slurp(t.path("data/b.txt")), "red red");
    EXPECT_TRUE(h.hasLine("Error creating/writing file to backup directory a.txt: Not a directory"));
    EXPECT_TRUE(h.hasLine("Error creating/writing file to backup directory b.txt: Not a directory"));
    EXPECT_EQ(h.lastLine(), replacedLine(0, 0));
    EXPECT_FALSE(exists(t.path("work/QVUNDO.BAT")));
}

// Two replace runs over the same file at once, both keeping the file's time stamp and neither changing its
// size: the second runs to its end while the first is paused writing the file's new content. The first
// must then leave the second's result alone rather than write over it.
TEST(ReplaceRun, TwoRunsAtOnceDoNotLoseEitherResult)
{
    Tree t("tworuns");
    writeTree(t, "data", {{"a.txt", "ac"}});
    const std::string file = t.path("data/a.txt");
    struct Unhook
    {
        ~Unhook() { SetWriteFaultHookForTesting({}); }
    } unhook;
    bool secondRan = false;
    SetWriteFaultHookForTesting([&](const std::string& destination, uint64_t, std::size_t) {
        if (destination != file || secondRan)
            return 0;
        secondRan = true; // the second run's own writes pass straight through
        Harness second(t);
        second.run.workFolder = t.path("work2");
        fs::create_directories(second.run.workFolder);
        second.options.m_strBackupPath = t.path("bak2");
        second.options.m_bKeepFileTimeStamp = 1;
        second.replace(makeItem("c", "d"));
        return 0;
    });
    Harness first(t);
    first.options.m_bKeepFileTimeStamp = 1;
    first.replace(makeItem("a", "b"));
    ASSERT_TRUE(secondRan);
    EXPECT_EQ(slurp(file), "ad");
    EXPECT_TRUE(first.hasLine(std::string(kErrorChangedMeanwhile) + " a.txt"));
    EXPECT_EQ(first.lastLine(), replacedLine(0, 0));
}

// The whole run killed at every write and every commit point: every file is whole, every replaced file
// is named in the undo file, and the undo file restores those it names.
TEST(ReplaceRun, KilledAtAnyPointTheTreeIsWholeAndTheUndoRestoresIt)
{
    Tree t("killrun");
    const std::string oldText = std::string(120000, 'a') + "needle" + std::string(90000, 'b');
    const std::string newText = std::string(120000, 'a') + "pin" + std::string(90000, 'b');
    const int kFiles = 8;
    int partial = 0;
    int kills = 0;
    int leftBehind = 0, roundsWithLeftovers = 0;
    const std::string tmp = std::getenv("TMPDIR");
    bool killed = true;
    for (int killAt = 1; killed; ++killAt) {
        SCOPED_TRACE(killAt);
        const std::string base = "r" + std::to_string(killAt);
        TreeContent content;
        for (int i = 0; i < kFiles; ++i)
            content["d" + std::to_string(i % 2) + "/f" + std::to_string(i) + ".txt"] = oldText;
        writeTree(t, base + "/data", content);
        // Odd points let the event run on, so the kill lands anywhere after it.
        ASSERT_NO_FATAL_FAILURE(killAtWrite(
            killAt, killAt % 2 != 0,
            [&] {
                Harness h(t);
                h.run.workFolder = t.path(base + "/work");
                fs::create_directories(h.run.workFolder);
                h.options.m_strBackupPath = t.path(base + "/bak");
                h.request.selection.path = t.path(base + "/data");
                h.replace(makeItem("needle", "pin"));
            },
            &killed));
        kills += killed;

        int replaced = 0;
        const std::string sh = t.path(base + "/work/QVUNDO.sh");
        const std::string undo = exists(sh) ? slurp(sh) : "";
        for (const auto& [rel, text] : content) {
            const std::string path = t.path(base + "/data/" + rel);
            const std::string now = slurp(path);
            ASSERT_TRUE(now == oldText || now == newText) << rel << " is cut or mixed";
            replaced += now == newText;
            if (now == newText) {
                EXPECT_NE(undo.find("'" + path + "'"), std::string::npos) << rel << " has no undo line";
            }
        }
        partial += replaced > 0 && replaced < kFiles;
        if (!undo.empty()) {
            ASSERT_EQ(std::system(("/bin/sh '" + sh + "'").c_str()), 0);
        }
        for (const auto& [rel, text] : content) {
            const std::string path = t.path(base + "/data/" + rel);
            if (undo.find("'" + path + "'") != std::string::npos) {
                EXPECT_EQ(slurp(path), oldText) << rel;
            }
        }

        // The next run over the tree (with a mask that takes every name) removes what the killed one left,
        // beside the files, in the backup folder and in the temporary folder, and searches none of it.
        const int left = strayTemps(t.path(base)) + runTemps(tmp);
        leftBehind += left;
        roundsWithLeftovers += left > 0;
        Harness next(t);
        next.run.workFolder = t.path(base + "/work");
        next.options.m_strBackupPath = t.path(base + "/bak");
        next.request.selection.path = t.path(base + "/data");
        next.request.selection.mask = "*.*";
        next.replace(makeItem("needle", "pin"));
        EXPECT_EQ(next.run.Totals().filesProcessed, kFiles);
        EXPECT_EQ(strayTemps(t.path(base)), 0);
        EXPECT_EQ(runTemps(tmp), 0);
        for (const auto& [rel, text] : content)
            EXPECT_TRUE(slurp(t.path(base + "/data/" + rel)) == newText) << rel << " not replaced";
    }
    EXPECT_GT(partial, 10);
    std::printf(
        "run kill test: %d kills, %d with some files replaced and some not; %d left temporaries behind "
        "(%d in all), every one removed by the next run\n",
        kills, partial, roundsWithLeftovers, leftBehind);
}

// SIGINT, SIGTERM and SIGHUP in the middle of a commit: the commit finishes, the run stops and cleans up
// (no work file, no temporary beside a file), and then the process ends by the signal as it would have.
TEST(ReplaceRun, AnInterruptedRunLeavesNothingBehind)
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(sig));
        Tree t("interrupted");
        writeTree(t, "data", {{"a.txt", "red"}, {"b.txt", "red"}, {"c.txt", "red"}, {"d.txt", "red"}});
        fs::create_directories(t.path("tmp"));
        const int status = walktest::inChild([&] {
            ::setenv("TMPDIR", t.path("tmp").c_str(), 1);
            const std::string second = t.path("data/b.txt");
            SetCommitPointHookForTesting([&](CommitPoint point, const std::string& destination) {
                if (point == CommitPoint::BeforeRename && destination == second)
                    ::raise(sig);
            });
            Harness h(t);
            h.replace(makeItem("red", "blue"));
            // Not reached: the signal ends the process once the run has cleaned up.
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(strayTemps(t.root()), 0);
        EXPECT_EQ(runTemps(t.path("tmp")), 0);
        EXPECT_EQ(readTree(t.path("data")),
                  (TreeContent{{"a.txt", "blue"}, {"b.txt", "blue"}, {"c.txt", "red"}, {"d.txt", "red"}}));
        const std::string undo = slurp(t.path("work/QVUNDO.sh"));
        EXPECT_NE(undo.find(t.path("data/b.txt")), std::string::npos);
        EXPECT_EQ(undo.find(t.path("data/c.txt")), std::string::npos);
    }
}

// A work file that cannot grow (a full temporary folder; here a file size limit of the process) stops the
// run, and its last line says so and why, not that the user interrupted it.
TEST(ReplaceRun, AFullTemporaryFolderStopsTheRunAndSaysWhy)
{
    Tree t("tmpfull");
    writeTree(t, "data", {{"a.txt", "needle" + std::string(200000, 'x')}});
    fs::create_directories(t.path("tmp"));
    const int status = walktest::inChild([&] {
        ::setenv("TMPDIR", t.path("tmp").c_str(), 1);
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails (EFBIG) instead of ending the process
        const rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Harness h(t);
        h.replace(makeItem("needle", "pin"));
        EXPECT_EQ(h.lastLine(), std::string(kStoppedByError) +
                                    "Error writing replace string to temp file a.txt: File too large");
        EXPECT_FALSE(h.hasLine("Execution interrupted by the user!"));
    });
    EXPECT_TRUE(walktest::exitedCleanly(status)) << status;
    EXPECT_EQ(slurp(t.path("data/a.txt")).substr(0, 6), "needle");
}

TEST(ReplaceRun, ScriptPathsAndTheClipboardFile)
{
    Tree t("paths");
    writeTree(t, "one", {{"a.txt", "red"}});
    writeTree(t, "two", {{"s/b.txt", "red"}});
    Harness h(t);
    std::vector<CSearchItem> script = {makeItem("red", "blue")};
    h.request.scriptItems = &script;
    h.request.selection.scriptPaths = true;
    h.request.selection.scriptPathMasks = {t.path("one") + "/", "*.txt", t.path("two") + "/", "*.txt"};
    h.replace(script[0]);
    EXPECT_EQ(slurp(t.path("bak/Path1/a.txt")), "red");
    EXPECT_EQ(slurp(t.path("bak/Path2/s/b.txt")), "red");
    EXPECT_EQ(slurp(t.path("two/s/b.txt")), "blue");

    // A single pair stands for the path text as well (which names the script then): no "Path1" level, and
    // the file's place below the pair's folder, not its whole path.
    Harness one(t);
    one.options.m_strBackupPath = t.path("bak1");
    one.request.selection.path = "Use Script file: " + t.path("one.qvs");
    std::vector<CSearchItem> back = {makeItem("blue", "red")};
    one.request.scriptItems = &back;
    one.request.selection.scriptPaths = true;
    one.request.selection.scriptPathMasks = {t.path("two"), "*.txt"};
    one.replace(back[0]);
    EXPECT_EQ(readTree(t.path("bak1")), (TreeContent{{"s/b.txt", "blue"}}));
    EXPECT_NE(slurp(t.path("work/QVUNDO.BAT")).find("\"" + t.path("bak1/s/b.txt") + "\""), std::string::npos);

    // The clipboard's file: replaced, no question about the missing backup folder, no backup, no undo.
    const std::string clip = t.file("clip/QVclip", "red");
    Harness c(t);
    c.run.workFolder = t.path("clipwork");
    fs::create_directories(c.run.workFolder);
    c.request.quietMode = false;
    c.options.m_strBackupPath.clear();
    c.run.clipboardMode = true;
    const std::vector<std::string> files = {clip};
    c.request.collectedFiles = &files;
    c.replace(makeItem("red", "blue"));
    EXPECT_EQ(slurp(clip), "blue");
    EXPECT_TRUE(c.prompter.questions.empty());
    EXPECT_FALSE(exists(t.path("clipwork/QVUNDO.BAT")));
}
