/*
 * Checks the two scripts that copy backups over replaced files, QVUNDO.BAT and QVUNDO.sh. The line
 * builders are tried first on their own, then through Add, which writes to the files and returns
 * how much of the pair could be recorded. The shell script is finally run, to show that its
 * quoting brings back the right content. Neither file is touched before the first Add.
 */
#include "searchtool/engine/files/UndoBatch.h"

#include "ReplaceTree.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace searchtool;
using namespace replacetest;

namespace {

// A shell undo line of two quoted names.
std::string sh(const std::string& source, const std::string& target)
{
    // The names come in already quoted. The -ef test is true when both names lead to the same
    // file, and cp then does not run; otherwise -p keeps mode and times, and -- ends the options.
    return "[ " + source + " -ef " + target + " ] || cp -pf -- " + source + " " + target + "\n";
}

} // namespace

TEST(UndoBatch, LinesCarryWhatEachFileCan)
{
    struct Case
    {
        std::string source, target;
        bool bat;
        std::string batLine;
        bool sh;
        std::string shLine;
    };
    // The explicit length keeps the zero byte, which would otherwise end the string after a.
    const std::string nul("a\0b", 3);
    // A batch file needs each percent sign doubled. In the shell line a single quote closes the
    // quoted part, stands escaped and opens it again: it's becomes 'it'\''s'. Double quotes and
    // line breaks rule out the batch line only, a zero byte rules out both.
    const Case cases[] = {
        {"/bak/a.txt", "/data/a.txt", true, "COPY \"/bak/a.txt\" \"/data/a.txt\"\r\n", true,
         sh("'/bak/a.txt'", "'/data/a.txt'")},
        {"/bak/50%.txt", "/d/50%.txt", true, "COPY \"/bak/50%%.txt\" \"/d/50%%.txt\"\r\n", true,
         sh("'/bak/50%.txt'", "'/d/50%.txt'")},
        {"/b/it's", "/d/it's", true, "COPY \"/b/it's\" \"/d/it's\"\r\n", true,
         sh("'/b/it'\\''s'", "'/d/it'\\''s'")},
        {"/b/\"q\"", "/d/x", false, "", true, sh("'/b/\"q\"'", "'/d/x'")},
        {"/b/x", "/d/line\nbreak", false, "", true, sh("'/b/x'", "'/d/line\nbreak'")},
        {"/b/x", "/d/cr\r", false, "", true, sh("'/b/x'", "'/d/cr\r'")},
        {nul, "/d/x", false, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        std::string line;
        EXPECT_EQ(UndoBatch::BatchLine(c.source, c.target, line), c.bat);
        // The text is compared only on success; after a refusal nothing is expected of it.
        if (c.bat) {
            EXPECT_EQ(line, c.batLine);
        }
        EXPECT_EQ(UndoBatch::ShellLine(c.source, c.target, line), c.sh);
        if (c.sh) {
            EXPECT_EQ(line, c.shLine);
        }
    }
}

TEST(UndoBatch, FilesAreMadeAnewAtTheFirstLineAndNeverFollowALink)
{
    Tree t("undofresh");
    const std::string work = t.path("work");
    fs::create_directories(work);
    t.file("work/QVUNDO.BAT", "COPY \"old\" \"run\"\r\n");
    const std::string victim = t.file("victim.txt", "keep me");
    // A link waits under the script's name, so writing through it would overwrite victim.txt.
    ASSERT_EQ(::symlink(victim.c_str(), (work + "/QVUNDO.sh").c_str()), 0);

    {
        UndoBatch undo(work);
        EXPECT_FALSE(undo.IsOpen());
        undo.Close(); // a run that writes no line leaves the last run's files alone
    }
    EXPECT_EQ(slurp(work + "/QVUNDO.BAT"), "COPY \"old\" \"run\"\r\n");

    // The folder now ends in a slash and must still lead to the same two files.
    UndoBatch undo(work + "/");
    EXPECT_EQ(undo.Add("/b/1", "/d/1"), UndoBatch::Written);
    EXPECT_EQ(undo.Add("/b/\"2\"", "/d/2"), UndoBatch::ShellOnly);
    EXPECT_EQ(undo.Add(std::string("/b/\0", 4), "/d/3"), UndoBatch::NotWritable);
    // Each line is in the file at once, before the run ends.
    EXPECT_EQ(slurp(work + "/QVUNDO.BAT"), "COPY \"/b/1\" \"/d/1\"\r\n");
    // The #! line comes once, before the first entry, and the pair refused by the batch file is
    // here.
    EXPECT_EQ(slurp(work + "/QVUNDO.sh"),
              "#!/bin/sh\n" + sh("'/b/1'", "'/d/1'") + sh("'/b/\"2\"'", "'/d/2'"));
    EXPECT_EQ(slurp(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(work + "/QVUNDO.sh"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat((work + "/QVUNDO.sh").c_str(), &st), 0);
    // Only the owner may read, write or run the script.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(UndoBatch, TheShellFileRestoresAwkwardNames)
{
    Tree t("undorun");
    // Each name holds something the shell would act on if it were unquoted, such as spaces, a
    // variable, backquotes or a line break.
    const std::string names[] = {"plain.txt", "it's here.txt", "50% $HOME `x`.txt", "line\nbreak.txt",
                                 "-dash.txt"};
    UndoBatch undo(t.path(""));
    for (const std::string& n : names) {
        const std::string saved = t.file("bak/" + n, "original " + n);
        const std::string file = t.file("data/" + n, "replaced");
        undo.Add(saved, file);
    }
    // Last, so that the script's status is this line's: a backup that is still the file itself (a commit
    // stopped between linking its backup and renaming the new content in) has nothing to restore.
    const std::string same = t.file("data/linked.txt", "unchanged");
    // A hard link makes backup and file one and the same, so -ef holds and the line ends with
    // status 0.
    ASSERT_EQ(::link(same.c_str(), t.path("bak/linked.txt").c_str()), 0);
    undo.Add(t.path("bak/linked.txt"), same);
    undo.Close();
    const std::string command = "/bin/sh '" + undo.ShellPath() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const std::string& n : names)
        EXPECT_EQ(slurp(t.path("data/" + n)), "original " + n) << n;
    EXPECT_EQ(slurp(same), "unchanged");
}

TEST(UndoBatch, AFolderThatCannotTakeTheFilesFails)
{
    UndoBatch undo("/proc/no/such/folder");
    // The constructor reports nothing; the failure shows at the first Add, with the system error
    // kept in LastError.
    EXPECT_EQ(undo.Add("/b/1", "/d/1"), UndoBatch::Failed);
    EXPECT_NE(undo.LastError(), 0);
}
