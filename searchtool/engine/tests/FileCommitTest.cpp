/*
 * Exercises the last stage of a replace run on real files in a scratch tree. Item passes write the
 * changed text to work files, then CommitFile checks that the original is still the one that was
 * read, backs it up, records how to undo the change and puts the new content in place. One
 * CommitRun stands for one run: its state, backups, undo files and totals are shared by the
 * successive replace calls made on it. The tests compare what is left on disk, the questions asked
 * and the lines reported, also after failed writes and kills in the middle of a run.
 */
#include "searchtool/engine/files/FileCommit.h"

#include "ReplaceTree.h"
#include "searchtool/engine/files/FileErrors.h"
#include "searchtool/engine/files/UndoBatch.h"
#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/host/RunPrompter.h"
#include "searchtool/engine/output/ResultsWriter.h"

#include "platform/files/FileStatus.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace searchtool;
using namespace replacetest;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// One replace run's commit side over a tree: backups below <tree>/bak, undo files in <tree>/work.
struct CommitRun
{
    RecordingSink sink;
    ResultsWriter writer{&sink};
    ScriptedRunPrompter prompter;
    RunState rs;
    CommitContext ctx;
    UndoBatch undo;
    // Declared last and therefore destroyed first, before the writer and the prompter whose
    // addresses it is given.
    PassFiles files{&writer, FileErrorReporter{&writer, &prompter, false}};

    CommitRun(Tree& t, const std::string& pathText, const std::string& work = "work") : undo(t.path(work))
    {
        // The undo member has already been constructed with this path when the body runs. A folder
        // that exists is accepted, which lets some tests prepare it in advance.
        fs::create_directories(t.path(work));
        rs.m_bIdle = 0;
        // With 2 the commits ask nothing, even about read-only files; tests that want questions
        // set 1.
        ctx.promptFlag = 2;
        ctx.results = &writer;
        ctx.prompter = &prompter;
        {
            ctx.backups.SetRoot(t.path("bak"), pathText);
            ctx.undo = &undo;
        }
        // EXPECT rather than ASSERT, since the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(files.OpenWorkFiles(true, true, nullptr));
    }

    // The item passes of one file (each item replaces every occurrence), then its commit.
    CommitResult replace(const std::string& path, const Items& items, bool corrupt = false)
    {
        CFileInfo before;
        int replacements = 0;
        for (std::size_t l = 0; l < items.size(); ++l) {
            // Taken before the pass opens the file, so a change made after this point shows up as
            // a difference at commit time.
            before.Get(path);
            // The pass number matters: a later pass reads the output of the one before it, so cat
            // to lion followed by lion to puma ends as puma.
            if (!files.OpenPassFiles(static_cast<int>(l), path, true, nullptr, rs))
                return CommitResult::Failed;
            // Summed over the passes, so one word changed by two items counts as two replacements.
            replacements += replacePass(files, rs, items[l].first, items[l].second);
        }
        if (corrupt)
            files.m_pOutFile->Write("!");
        const CommitResult r = CommitFile(ctx, rs, FileToCommit{path, files, before, replacements});
        // Done whatever the commit returned, because the same pass files serve the next file of
        // the run.
        files.CloseSourceFile();
        return r;
    }
};

// Clears the write fault hook when the test ends, also when an ASSERT leaves it early. The hook is
// global and its lambda refers to locals, so one left in place would fire in later tests with
// dangling references.
struct FaultGuard
{
    ~FaultGuard() { SetWriteFaultHookForTesting({}); }
};

// What the undo files hold besides the shell file's first line ("" when they are missing or empty).
std::string undoLines(const UndoBatch& undo)
{
    std::string sh = exists(undo.ShellPath()) ? slurp(undo.ShellPath()) : "";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the first line with its newline is 10 characters long.
    if (sh.rfind("#!/bin/sh\n", 0) == 0)
        sh.erase(0, 10);
    return (exists(undo.BatchPath()) ? slurp(undo.BatchPath()) : "") + sh;
}

bool readOnly(const std::string& path)
{
    // A file whose attributes can't be read counts as not read-only, so a missing file fails the
    // checks that expect the lock.
    const auto a = files::readAttributes(path);
    return a && (*a & files::AttrReadOnly);
}

} // namespace

TEST(FileCommit, ReplacesWithABackupTreeAndUndoFilesThatRestoreTheOriginals)
{
    Tree t("commit");
    const std::string data = t.path("data");
    const std::string a = t.file("data/a/b.txt", "one cat, two cats");
    const std::string c = t.file("data/c.txt", "cat");
    const std::string outside = t.file("elsewhere/d.txt", "cat and dog");
    // The data folder is the base for backups: data/a/b.txt goes to bak/a/b.txt. The file in the
    // elsewhere folder is not below that base and exercises the other layout.
    CommitRun run(t, data);
    EXPECT_EQ(run.replace(a, {{"cat", "tiger"}}), CommitResult::Replaced);
    EXPECT_EQ(run.replace(c, {{"cat", "lion"}, {"lion", "puma"}}), CommitResult::Replaced);
    EXPECT_EQ(run.replace(outside, {{"dog", "wolf"}}), CommitResult::Replaced);

    EXPECT_EQ(slurp(a), "one tiger, two tigers");
    EXPECT_EQ(slurp(c), "puma");
    EXPECT_EQ(slurp(t.path("bak/a/b.txt")), "one cat, two cats");
    EXPECT_EQ(slurp(t.path("bak/c.txt")), "cat");
    // The outside path is absolute and starts with a slash, so plain joining places the full path
    // below bak.
    const std::string outsideBackup = t.path("bak") + outside; // the whole path mirrored
    EXPECT_EQ(slurp(outsideBackup), "cat and dog");
    EXPECT_EQ(run.rs.totals.filesReplaced, 3);
    // Two cats in the first file, one hit in each of the two passes over the second, and one dog
    // in the third.
    EXPECT_EQ(run.rs.totals.occurrencesReplaced, 2 + 2 + 1);
    EXPECT_TRUE(run.prompter.questions.empty());
    EXPECT_TRUE(run.sink.lines.empty());

    // Read before Close, so each line must reach the file when its commit is made and not at the
    // end of the run. The order is backup first, original second, with one line per file in commit
    // order.
    EXPECT_EQ(slurp(run.undo.BatchPath()), "COPY \"" + t.path("bak/a/b.txt") + "\" \"" + a + "\"\r\nCOPY \"" +
                                               t.path("bak/c.txt") + "\" \"" + c + "\"\r\nCOPY \"" +
                                               outsideBackup + "\" \"" + outside + "\"\r\n");
    run.undo.Close();
    // Runs the generated script for real; a zero status means that the shell could parse it and
    // that its last command succeeded.
    ASSERT_EQ(std::system(("/bin/sh '" + run.undo.ShellPath() + "'").c_str()), 0);
    EXPECT_EQ(slurp(a), "one cat, two cats");
    EXPECT_EQ(slurp(c), "cat");
    EXPECT_EQ(slurp(outside), "cat and dog");
    EXPECT_EQ(strayTemps(t.root()), 0);
}

TEST(FileCommit, TheBackupIsMadeOncePerRunFromTheOriginal)
{
    Tree t("loop");
    const std::string a = t.file("data/a.txt", "x");
    CommitRun run(t, t.path("data"));
    // Three passes of a looping script over the same file.
    EXPECT_EQ(run.replace(a, {{"x", "xy"}}), CommitResult::Replaced);
    // The text grows from x to xy, xyz and xyz!, each call starting from what the previous one
    // committed. The backup must still hold x, or the undo would restore an intermediate state.
    EXPECT_EQ(run.replace(a, {{"y", "yz"}}), CommitResult::Replaced);
    EXPECT_EQ(run.replace(a, {{"z", "z!"}}), CommitResult::Replaced);
    EXPECT_EQ(slurp(a), "xyz!");
    EXPECT_EQ(slurp(t.path("bak/a.txt")), "x");
    EXPECT_EQ(slurp(run.undo.BatchPath()), "COPY \"" + t.path("bak/a.txt") + "\" \"" + a + "\"\r\n");
    // The file counts once however often it is replaced, while the occurrences add up over the
    // three commits.
    EXPECT_EQ(run.rs.totals.filesReplaced, 1);
    EXPECT_EQ(run.rs.totals.occurrencesReplaced, 3);
    EXPECT_FALSE(fs::exists(t.path("bak/a.txt.1")));
}

TEST(FileCommit, ThePerFileQuestion)
{
    Tree t("question");
    const std::string a = t.file("data/a.txt", "aa");
    CommitRun run(t, t.path("data"));
    run.ctx.promptFlag = 1;
    // Used up in order, one answer for each of the next three commits of the same file.
    run.prompter.yesNoCancelAnswers = {YesNoCancel::No, YesNoCancel::Cancel, YesNoCancel::Yes};
    EXPECT_EQ(run.replace(a, {{"a", "b"}}), CommitResult::Declined);
    EXPECT_EQ(run.prompter.questions.at(0), "Replace 2 occurences in file " + a + "?");
    EXPECT_FALSE(exists(run.undo.BatchPath())); // nothing was replaced: no undo file
    EXPECT_FALSE(exists(t.path("bak/a.txt")));
    EXPECT_EQ(run.replace(a, {{"a", "b"}}), CommitResult::Stopped);
    // Cancel stops the whole run by setting this flag, unlike No, which declines a single file.
    // The helper doesn't look at the flag, so the third call still goes ahead.
    EXPECT_EQ(run.rs.m_bIdle, 1);
    EXPECT_EQ(slurp(a), "aa");
    EXPECT_EQ(run.replace(a, {{"a", "b"}}), CommitResult::Replaced);
    EXPECT_EQ(slurp(a), "bb");

    // Replace-rest (set by the per-hit prompt) asks nothing.
    const std::string b = t.file("data/b.txt", "a");
    run.rs.m_bReplaceRestOfFolder = 1;
    EXPECT_EQ(run.replace(b, {{"a", "b"}}), CommitResult::Replaced);
    // Still the three questions from the first file; the second file added none.
    EXPECT_EQ(run.prompter.questions.size(), 3u);
}

TEST(FileCommit, ReadOnlyFilesAreAskedAboutAndLockedAgain)
{
    Tree t("readonly");
    struct Case
    {
        int promptFlag;
        std::vector<QuestionAnswer> answers;
        std::vector<CommitResult> results; // for two read-only files in a row
        std::size_t questions;
    };
    // Yes settles one file, so the second is asked about again, while YesToAll covers both with a
    // single question. Cancel is asked twice because the loop carries on after the stop. With
    // prompt flag 2 both files are replaced without a question.
    const Case cases[] = {
        {1, {QuestionAnswer::Yes, QuestionAnswer::No}, {CommitResult::Replaced, CommitResult::Declined}, 2},
        {1, {QuestionAnswer::YesToAll}, {CommitResult::Replaced, CommitResult::Replaced}, 1},
        {1,
         {QuestionAnswer::Cancel, QuestionAnswer::Cancel},
         {CommitResult::Stopped, CommitResult::Stopped},
         2},
        {2, {}, {CommitResult::Replaced, CommitResult::Replaced}, 0},
    };
    // Makes the file names differ from case to case, because all cases share one tree and its
    // backup folder.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        CommitRun run(t, t.path("data"));
        run.ctx.promptFlag = c.promptFlag;
        run.rs.m_bReplaceRestOfFolder = 1; // the per-file question is not what this is about
        run.prompter.questionAnswers.assign(c.answers.begin(), c.answers.end());
        for (int i = 0; i < 2; ++i) {
            const std::string p = t.file("data/ro" + std::to_string(n) + "_" + std::to_string(i), "old");
            ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
            EXPECT_EQ(run.replace(p, {{"old", "new"}}), c.results[i]);
            const bool replaced = c.results[i] == CommitResult::Replaced;
            // Declined and stopped commits must leave the old text, and the lock has to be there
            // in every case.
            EXPECT_EQ(slurp(p), replaced ? "new" : "old");
            EXPECT_TRUE(readOnly(p)); // locked again, or never unlocked
            if (replaced) {           // the backup keeps the original's attributes and time
                // The files lie directly in the data folder, so their backups lie directly in bak
                // under the same names.
                const std::string backup = t.path("bak/ro" + std::to_string(n) + "_" + std::to_string(i));
                EXPECT_EQ(slurp(backup), "old");
                EXPECT_TRUE(readOnly(backup));
            }
        }
        EXPECT_EQ(run.prompter.questions.size(), c.questions);
        for (const std::string& q : run.prompter.questions)
            EXPECT_EQ(q, ""); // the dialog's own read-only question
        ++n;
    }
}

// Not the superuser: an owner may not change the extended attributes of a file while it is read-only,
// so the unlocking must make it writable first.
TEST(FileCommit, AnOrdinaryUserReplacesTheirOwnReadOnlyFile)
{
    Tree t("ownreadonly");
    const std::string p = t.file("data/mine.txt", "old");
    // The three folders are made before the user is switched, so the run inside finds them ready.
    fs::create_directories(t.path("work"));
    fs::create_directories(t.path("bak"));
    fs::create_directories(t.path("tmp"));
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    asOrdinaryUser(t.root(), [&] {
        ::setenv("TMPDIR", t.path("tmp").c_str(), 1); // the work files
        CommitRun run(t, t.path("data"));
        EXPECT_EQ(run.replace(p, {{"old", "new"}}), CommitResult::Replaced);
        // Comparing with an empty list instead of testing for emptiness makes a failure print the
        // reported lines.
        EXPECT_EQ(run.sink.lines, std::vector<std::string>{});
        EXPECT_EQ(slurp(p), "new");
        EXPECT_TRUE(readOnly(p));
        EXPECT_EQ(slurp(t.path("bak/mine.txt")), "old");
    });
}

// Where the system protects hard links, a user may not link a file of another user, even one that they
// may replace: the backup is then a copy, as across file systems.
TEST(FileCommit, AFileOfAnotherUserIsBackedUpByACopyWhereLinksAreProtected)
{
    // Only the superuser can set up a file that belongs to somebody other than the user doing the
    // replace.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a file of another user";
    Tree t("otheruser");
    const std::string p = t.file("data/theirs.txt", "old");
    fs::create_directories(t.path("work"));
    fs::create_directories(t.path("bak"));
    fs::create_directories(t.path("tmp"));
    ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
    asOrdinaryUser(t.root(),
                   [&] {
                       ::setenv("TMPDIR", t.path("tmp").c_str(), 1);
                       CommitRun run(t, t.path("data"));
                       // Problems then go to the result lines instead of a message box, so the
                       // empty list checked below covers them.
                       run.ctx.quietMode = true;
                       EXPECT_EQ(run.replace(p, {{"old", "new"}}), CommitResult::Replaced);
                       EXPECT_EQ(run.sink.lines, std::vector<std::string>{});
                       EXPECT_EQ(slurp(p), "new");
                       EXPECT_EQ(slurp(t.path("bak/theirs.txt")), "old");
                       EXPECT_EQ(strayTemps(t.root()), 0);
                   },
                   {p});
}

TEST(FileCommit, TheSizeCheckStopsAContentThatDoesNotAddUp)
{
    Tree t("size");
    const std::string a = t.file("data/a.txt", "abc");
    CommitRun run(t, t.path("data"));
    // The original has 3 bytes, and swapping b for XYZ adds 2, so 5 are expected. The extra
    // character written by the corrupt option makes it 6, and the commit must refuse before it
    // touches the file.
    EXPECT_EQ(run.replace(a, {{"b", "XYZ"}}, true), CommitResult::Failed);
    EXPECT_EQ(slurp(a), "abc");
    // Fatal on purpose, since the next lines index the first message.
    ASSERT_EQ(run.prompter.messages.size(), 1u);
    EXPECT_EQ(run.prompter.messages[0], SizeMismatchText(5, 6, a));
    EXPECT_EQ(run.prompter.messages[0],
              "Mismatch between expected and actual size after replace:\n5 bytes expected, 6 bytes actual in "
              "file:\n " +
                  a);
    EXPECT_EQ(run.rs.totals.filesReplaced, 0);
    EXPECT_EQ(undoLines(run.undo), "");

    run.ctx.quietMode = true; // a result line instead of the box
    EXPECT_EQ(run.replace(a, {{"b", "XYZ"}}, true), CommitResult::Failed);
    ASSERT_EQ(run.sink.lines.size(), 1u);
    // Still the single box from the first attempt; the quiet one added a line to the sink instead.
    EXPECT_EQ(run.prompter.messages.size(), 1u);
}

TEST(FileCommit, AFileChangedBetweenReadAndCommitIsLeftAlone)
{
    Tree t("meanwhile");
    const std::string a = t.file("data/a.txt", "cat");
    CommitRun run(t, t.path("data"));
    // The steps of the replace helper are spelled out here, so that the other program's write can
    // fall between the pass and the commit.
    CFileInfo before;
    before.Get(a);
    ASSERT_TRUE(run.files.OpenPassFiles(0, a, true, nullptr, run.rs));
    const int n = replacePass(run.files, run.rs, "cat", "dog");
    t.file("data/a.txt", "written by another program");
    // The recorded info still describes the three-byte file, and the text now in place has another
    // length.
    EXPECT_EQ(CommitFile(run.ctx, run.rs, FileToCommit{a, run.files, before, n}), CommitResult::Failed);
    EXPECT_EQ(slurp(a), "written by another program");
    ASSERT_EQ(run.sink.lines.size(), 1u);
    EXPECT_EQ(run.sink.lines[0], std::string(kErrorChangedMeanwhile) + " a.txt");
    EXPECT_EQ(run.rs.totals.filesReplaced, 0);
    EXPECT_EQ(undoLines(run.undo), "");
}

// Another program saves the file the way editors do (a new file renamed over it) with the same size and
// time: only the file's identity tells, and the commit leaves the other program's version alone.
TEST(FileCommit, AFileRenamedOverWithTheSameSizeAndTimeIsLeftAlone)
{
    Tree t("renamedover");
    const std::string a = t.file("data/a.txt", "cat");
    CommitRun run(t, t.path("data"));
    run.ctx.quietMode = true;
    CFileInfo before;
    before.Get(a);
    ASSERT_TRUE(run.files.OpenPassFiles(0, a, true, nullptr, run.rs));
    const int n = replacePass(run.files, run.rs, "cat", "dog");
    // Three bytes like the original, so the size cannot give the change away.
    const std::string theirs = t.file("data/.their-save", "cow");
    struct stat old
    {
    };
    ASSERT_EQ(::stat(a.c_str(), &old), 0);
    // Access time first, then modification time, as utimensat expects. Both are copied from the
    // stat values with their nanoseconds, so comparing times finds no difference either.
    const timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, theirs.c_str(), times, 0), 0);
    // The name now leads to another inode with the same size and times, which is the one thing
    // left to notice.
    ASSERT_EQ(::rename(theirs.c_str(), a.c_str()), 0);
    EXPECT_EQ(CommitFile(run.ctx, run.rs, FileToCommit{a, run.files, before, n}), CommitResult::Failed);
    EXPECT_EQ(slurp(a), "cow");
    EXPECT_EQ(run.sink.lines, std::vector<std::string>{std::string(kErrorChangedMeanwhile) + " a.txt"});
    EXPECT_EQ(run.rs.totals.filesReplaced, 0);
}

TEST(FileCommit, EveryCopyFailureIsReportedAndLosesNothing)
{
    Tree t("copyfail");
    FaultGuard guard;
    const std::string a = t.file("data/a.txt", "cat");
    // Read-only, so that each failure also shows whether a file unlocked for the replace is locked
    // again.
    ASSERT_EQ(::chmod(a.c_str(), 0444), 0);
    const std::string backup = t.path("bak/a.txt");
    struct Case
    {
        bool extraLink; // a file with another hard link is copied, not linked, to its backup
        std::string failing;
        const char* message;
    };
    // Two destinations, the backup and the file itself, each tried with the backup made by linking
    // and by copying. The message must name the step that failed.
    const Case cases[] = {
        {false, backup, kErrorBackup}, // the backup link
        {true, backup, kErrorBackup},  // the backup copy
        {false, a, kErrorWritingFile},
        {true, a, kErrorWritingFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing + (c.extraLink ? " (copied)" : " (linked)"));
        CommitRun run(t, t.path("data"));
        run.ctx.quietMode = true;
        const std::string other = t.path("otherlink");
        // The extra link is removed at the end of each round. If it stayed, the next link call
        // would fail on the existing name, and a case meant to be linked would be copied.
        if (c.extraLink) {
            ASSERT_EQ(::link(a.c_str(), other.c_str()), 0);
        }
        // The hook's result is an errno value, and 0 lets the write go through. Matching on the
        // destination breaks one step and leaves the others working.
        SetWriteFaultHookForTesting(
            [&](const std::string& dest, uint64_t, std::size_t) { return dest == c.failing ? ENOSPC : 0; });
        EXPECT_EQ(run.replace(a, {{"cat", "dog"}}), CommitResult::Failed);
        SetWriteFaultHookForTesting({});
        EXPECT_EQ(slurp(a), "cat");
        EXPECT_TRUE(readOnly(a)); // attributes put back
        ASSERT_EQ(run.sink.lines.size(), 1u);
        // The system's reason follows the message: a full disk says so.
        EXPECT_EQ(run.sink.lines[0], std::string(c.message) + " a.txt: No space left on device");
        EXPECT_EQ(run.rs.totals.filesReplaced, 0);
        EXPECT_EQ(strayTemps(t.root()), 0);
        EXPECT_EQ(undoLines(run.undo), "");
        // Whether a backup is left depends on the step that failed and on earlier rounds. If there
        // is one, it must be the complete original.
        if (exists(backup)) {
            EXPECT_EQ(slurp(backup), "cat");
        }
        ::unlink(other.c_str());
    }

    // A backup root that leads back to the file itself is refused.
    CommitRun same(t, t.path("data"));
    same.ctx.quietMode = true;
    same.ctx.backups.SetRoot(t.path("data"), t.path("data"));
    const std::string b = t.file("data/b.txt", "cat");
    EXPECT_EQ(same.replace(b, {{"cat", "dog"}}), CommitResult::Failed);
    EXPECT_EQ(slurp(b), "cat");
}

TEST(FileCommit, WriteToBackupDirLeavesTheFileAndKeepsTimes)
{
    Tree t("tobackup");
    const std::string a = t.file("data/a.txt", "cat");
    CFileInfo stamp;
    stamp.Get(a);
    // Moved away from the present, so that a time kept from the original can't be confused with
    // one given by a fresh write. The unit is 100 nanoseconds, 10000000 to the second.
    stamp.m_ftLastWrite -= 3600LL * 10000000; // an hour back
    stamp.Set(a);
    // Read back from the file, so the later comparisons use the time as the file system stored it.
    CFileInfo old;
    old.Get(a);

    CommitRun run(t, t.path("data"));
    run.ctx.writeToBackupDir = true;
    EXPECT_EQ(run.replace(a, {{"cat", "dog"}}), CommitResult::WrittenToBackup);
    EXPECT_EQ(slurp(a), "cat");
    EXPECT_EQ(slurp(t.path("bak/a.txt")), "dog");
    // The direction is reversed in this mode: the changed text is in the backup folder, so undoing
    // means copying the untouched original over it.
    EXPECT_EQ(slurp(run.undo.BatchPath()), "COPY \"" + a + "\" \"" + t.path("bak/a.txt") + "\"\r\n");
    EXPECT_EQ(run.rs.totals.filesReplaced, 1);

    // Keep file time stamp: the replaced file keeps its time; the backup always gets the file's time.
    CommitRun keep(t, t.path("data"));
    // A new run with its own totals over the same tree. The replaced file and its backup must both
    // show the time stamped on the file beforehand.
    keep.ctx.keepFileTimeStamp = true;
    const std::string b = t.file("data/b.txt", "cat");
    stamp.Set(b);
    EXPECT_EQ(keep.replace(b, {{"cat", "dog"}}), CommitResult::Replaced);
    CFileInfo after, backup;
    after.Get(b);
    backup.Get(t.path("bak/b.txt"));
    EXPECT_EQ(after.m_ftLastWrite, old.m_ftLastWrite);
    EXPECT_EQ(backup.m_ftLastWrite, old.m_ftLastWrite);

    // The clipboard's file: no backup, no undo.
    CommitRun clip(t, t.path("data"));
    clip.ctx.clipboardMode = true;
    const std::string c = t.file("data/c.txt", "cat");
    EXPECT_EQ(clip.replace(c, {{"cat", "dog"}}), CommitResult::Replaced);
    EXPECT_FALSE(exists(t.path("bak/c.txt")));
}

// A replace over a tree killed at every write and every commit point: every file is whole (old or new),
// every replaced file is named in the undo file, running it restores every file it names, and the undo
// files of an earlier run never stand for this run's changes.
TEST(FileCommit, KilledAnywhereEveryFileIsWholeAndTheUndoRestoresIt)
{
    Tree t("killed");
    const int kFiles = 12;
    const std::string oldText(150000, 'c'); // two blocks a copy, so kills land inside copies too
    const std::string newText(150000, 'd');
    int round = 0;
    int kills = 0;
    int partialRounds = 0; // rounds that ended with some files replaced and some not
    bool killed = true;
    // The kill point moves one event further each time, until a run gets to its end without being
    // killed. That way the loop needs no fixed number of events and still reaches the last one.
    for (int killAt = 1; killed; ++killAt) {
        for (const bool race : {false, true}) {
            SCOPED_TRACE(std::to_string(killAt) + (race ? " racing" : " at an event"));
            // Each round works in its own folder, so nothing left by an earlier kill can affect
            // the result.
            const std::string base = "r" + std::to_string(round++);
            std::vector<std::string> paths;
            for (int i = 0; i < kFiles; ++i)
                paths.push_back(
                    t.file(base + "/data/d" + std::to_string(i % 3) + "/f" + std::to_string(i), oldText));
            // The undo files of an earlier run.
            t.file(base + "/work/QVUNDO.sh", "#!/bin/sh\ncp -pf -- '/earlier/run' '/earlier/file'\n");
            t.file(base + "/work/QVUNDO.BAT", "COPY \"/earlier/run\" \"/earlier/file\"\r\n");
            bool thisKilled = false;
            ASSERT_NO_FATAL_FAILURE(killAtWrite(
                killAt, race,
                [&] {
                    CommitRun run(t, t.path(base + "/data"), base + "/work");
                    for (const std::string& p : paths)
                        run.replace(p, {{"c", "d"}});
                },
                &thisKilled));
            // Only the rounds killed at an event decide whether to continue; the outcome of a
            // racing round depends on timing and could end the loop too early.
            if (!race)
                killed = thisKilled;
            kills += thisKilled;

            std::map<std::string, bool> replaced;
            for (const std::string& p : paths) {
                const std::string now = slurp(p);
                // The old text is all c and the new one all d, so a truncated or half-written file
                // equals neither.
                ASSERT_TRUE(now == oldText || now == newText) << p << " is cut or mixed";
                replaced[p] = now == newText;
            }
            int count = 0;
            for (const auto& r : replaced)
                count += r.second;
            partialRounds += count > 0 && count < kFiles;
            const std::string sh = t.path(base + "/work/QVUNDO.sh");
            const std::string undoText = exists(sh) ? slurp(sh) : "";
            // The lines planted above must be gone even when the kill came early, since running
            // them would restore files of another run.
            ASSERT_EQ(undoText.find("/earlier/"), std::string::npos) << "an earlier run's undo file";
            EXPECT_EQ(slurp(t.path(base + "/work/QVUNDO.BAT")).find("/earlier/"), std::string::npos);
            for (const std::string& p : paths)
                if (replaced[p]) {
                    // The quotes are part of the search, because one path can begin another: d1/f1
                    // is the start of d1/f10.
                    EXPECT_NE(undoText.find("'" + p + "'"), std::string::npos) << p << " has no undo line";
                }
            if (!undoText.empty()) {
                // The script must run to success even when the kill came while the run was still
                // adding lines to it.
                ASSERT_EQ(std::system(("/bin/sh '" + sh + "'").c_str()), 0);
            }
            for (const std::string& p : paths) {
                // A file may be named without having been replaced, if the kill fell between its
                // undo line and the change. Restoring it then gives the same old text, so named
                // files and untouched files are checked alike.
                if (undoText.find("'" + p + "'") != std::string::npos || !replaced[p]) {
                    EXPECT_EQ(slurp(p), oldText) << p;
                }
            }
        }
    }
    // Guards the test itself: if the kills landed only before the first file or after the last,
    // the checks above would pass without having seen a half-finished run.
    EXPECT_GT(partialRounds, 20);
    RecordProperty("kills", kills);
    std::printf("kill test: %d kills in %d rounds, %d with some files replaced and some not\n", kills, round,
                partialRounds);
}

TEST(FileCommit, ADotNameIsAskedAboutButNotHeldBack)
{
    Tree t("dotname");
    const std::string p = t.file("data/.profile", "old");
    CommitRun run(t, t.path("data"));
    run.ctx.promptFlag = 1;
    // Silences the per-file question, so the one question recorded below can only be the read-only
    // one. No answer is scripted for it, and the prompter's reply to an empty list lets the
    // replace go ahead.
    run.rs.m_bReplaceRestOfFolder = 1;
    EXPECT_EQ(run.replace(p, {{"old", "new"}}), CommitResult::Replaced);
    EXPECT_EQ(run.prompter.questions, std::vector<std::string>{""}); // hidden: the read-only question
    EXPECT_EQ(slurp(p), "new");
    EXPECT_TRUE(run.sink.lines.empty());
}

TEST(FileCommit, AFileOpenForWritingElsewhereIsLeftAlone)
{
    Tree t("openwriter");
    const std::string a = t.file("data/a.txt", "cat");
    CommitRun run(t, t.path("data"));
    run.ctx.quietMode = true;
    // Held open without writing anything, so size, time and identity all stay the same and the
    // open descriptor alone must stop the commit.
    const int writer = ::open(a.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(run.replace(a, {{"cat", "dog"}}), CommitResult::Failed);
    EXPECT_EQ(slurp(a), "cat");
    // Nothing follows the file name here, unlike the full-disk case, where the system's reason is
    // appended.
    EXPECT_EQ(run.sink.lines, std::vector<std::string>{std::string(kErrorWritingFile) + " a.txt"});
    ::close(writer);
    // The same run succeeds once the descriptor is closed, so the refused attempt must leave
    // nothing behind that blocks the file.
    EXPECT_EQ(run.replace(a, {{"cat", "dog"}}), CommitResult::Replaced);
    EXPECT_EQ(slurp(a), "dog");
}
