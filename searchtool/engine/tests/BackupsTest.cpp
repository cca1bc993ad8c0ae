/*
 * Checks where backups of files are placed. MirrorBackupPath is tested as plain path arithmetic,
 * on paths that need not exist. BackupPlan is tested in a tree on disk, because it creates
 * folders, avoids files already in the backup folder and remembers the paths it has given out.
 */
#include "searchtool/engine/files/Backups.h"

#include "ReplaceTree.h"

#include <gtest/gtest.h>

using namespace searchtool;
using namespace replacetest;

TEST(Backups, ABackupMirrorsTheFilesPlace)
{
    struct Case
    {
        const char* folder;
        const char* path;
        const char* pathText;
        const char* backup;
    };
    // A slash at the end of either folder must not double up, and with an empty path text the
    // whole path is mirrored.
    const Case cases[] = {
        {"/bak", "/data/a/b.txt", "/data", "/bak/a/b.txt"},
        {"/bak/", "/data/a/b.txt", "/data/", "/bak/a/b.txt"},
        {"/bak", "/data/b.txt", "/data", "/bak/b.txt"},
        {"/bak", "/database/b.txt", "/data", "/bak/database/b.txt"}, // not below /data: the whole path
        {"/bak", "/other/c.txt", "/data", "/bak/other/c.txt"},
        {"/bak", "/x.txt", "/", "/bak/x.txt"},
        {"/bak", "/data/a/b.txt", "", "/bak/data/a/b.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MirrorBackupPath(c.folder, c.path, c.pathText), c.backup) << c.path;
}

TEST(Backups, ThePlanMakesFoldersNumbersSeveralPathsAndNeverGivesAPathTwice)
{
    Tree t("plan");
    const std::string bak = t.path("bak");
    const std::string data = t.path("data"), web = t.path("web");

    BackupPlan one(bak, data);
    std::string b;
    ASSERT_TRUE(one.BackupPathFor(data + "/a/b.txt", b));
    EXPECT_EQ(b, bak + "/a/b.txt");
    EXPECT_TRUE(fs::is_directory(bak + "/a"));
    std::string again;
    ASSERT_TRUE(one.BackupPathFor(data + "/a/b.txt", again)); // the same file: the same backup
    EXPECT_EQ(again, b);
    one.NoteBackedUp(data + "/a/b.txt", b);
    EXPECT_TRUE(one.WasBackedUp(data + "/a/b.txt", &again));
    EXPECT_FALSE(one.WasBackedUp(data + "/a/c.txt"));

    // A file outside the path text whose mirrored name another file of the run already took.
    BackupPlan clash(bak, data);
    ASSERT_TRUE(clash.BackupPathFor(data + "/x/y.txt", b));
    EXPECT_EQ(b, bak + "/x/y.txt");
    // Both kinds of taken name are passed over: y.txt was given out by this plan though no such
    // file was written, and y.txt.1 is on disk, so the next free number is 2.
    t.file("bak/x/y.txt.1", "a backup of an earlier run");
    ASSERT_TRUE(clash.BackupPathFor("/x/y.txt", b));
    EXPECT_EQ(b, bak + "/x/y.txt.2");

    // With paths split by a semicolon, the number in PathN is the path's place in the text, not
    // the order of the requests.
    BackupPlan two(bak, data + ";" + web);
    ASSERT_TRUE(two.BackupPathFor(data + "/a.txt", b));
    EXPECT_EQ(b, bak + "/Path1/a.txt");
    ASSERT_TRUE(two.BackupPathFor(web + "/s/i.htm", b));
    EXPECT_EQ(b, bak + "/Path2/s/i.htm");
    ASSERT_TRUE(two.BackupPathFor(data + "/late.txt", b)); // an earlier path after a later one
    EXPECT_EQ(b, bak + "/Path1/late.txt");

    // A root below a file: the folders cannot be made.
    t.file("plainfile", "x");
    BackupPlan bad(t.path("plainfile/bak"), data);
    EXPECT_FALSE(bad.BackupPathFor(data + "/a.txt", b));
}
