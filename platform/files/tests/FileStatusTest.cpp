#include "platform/files/FileStatus.h"
#include "platform/files/DriveType.h"
#include "platform/files/TempNames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace files;

namespace {

std::string scratch(const std::string& name)
{
    std::string p = std::string(std::getenv("TMPDIR")) + "/" + name;
    ::unlink(p.c_str());
    std::ofstream(p) << "12345";
    ::chmod(p.c_str(), 0644);
    return p;
}

bool xattrsWork(const std::string& path)
{
    if (::setxattr(path.c_str(), "user.probe", "1", 1, 0) != 0)
        return false;
    ::removexattr(path.c_str(), "user.probe");
    return true;
}

// Runs `body` in a child process as an ordinary user who owns `folder` (nobody when the test runs as
// root, whose exemptions would hide what an owner meets); the child's failures fail the test.
void asOrdinaryUser(const std::string& folder, const std::function<void()>& body)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0) {
            const uid_t nobody = 65534;
            if (::chown(folder.c_str(), nobody, nobody) != 0 || ::setgroups(0, nullptr) != 0 ||
                ::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0)
                ::_exit(2);
        }
        body();
        std::fflush(stdout);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's test failed";
}

} // namespace

TEST(FileStatus, AttributesFollowPermissionsNamesAndTheExtendedAttribute)
{
    const std::string plain = scratch("plain.txt");
    FileStatus st;
    ASSERT_TRUE(readStatus(plain, st));
    EXPECT_EQ(st.attributes, AttrArchive);
    EXPECT_EQ(st.size, 5u);
    EXPECT_TRUE(st.isRegular);

    EXPECT_EQ(readAttributes(scratch(".dotted")), AttrArchive | AttrHidden);
    EXPECT_EQ(readAttributes(std::getenv("TMPDIR")), AttrDirectory);
    EXPECT_FALSE(readAttributes(plain + ".missing"));

    ASSERT_TRUE(writeAttributes(plain, AttrArchive | AttrReadOnly));
    struct stat sb
    {
    };
    ::stat(plain.c_str(), &sb);
    EXPECT_EQ(sb.st_mode & 0777, 0444u);
    EXPECT_EQ(readAttributes(plain), AttrArchive | AttrReadOnly);
    ASSERT_TRUE(writeAttributes(plain, AttrArchive));
    ::stat(plain.c_str(), &sb);
    EXPECT_EQ(sb.st_mode & 0777, 0644u);
    // The default view needs no extended attribute.
    EXPECT_LT(::getxattr(plain.c_str(), kDosAttributeName, nullptr, 0), 0);

    if (!xattrsWork(plain))
        GTEST_SKIP() << "no user extended attributes on this file system";
    const uint32_t cases[] = {AttrHidden, AttrSystem | AttrArchive, AttrHidden | AttrSystem | AttrReadOnly,
                              0};
    for (uint32_t a : cases) {
        ASSERT_TRUE(writeAttributes(plain, a)) << a;
        EXPECT_EQ(readAttributes(plain), a ? a : AttrNormal) << a;
    }
    char buf[16] = {};
    ASSERT_GT(::getxattr(plain.c_str(), kDosAttributeName, buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, "0x00");
}

// The owner of a read-only file (who may not write its extended attributes while it is read-only) can
// still change every attribute of it, in both directions.
TEST(FileStatus, TheOwnerChangesTheAttributesOfTheirOwnReadOnlyFile)
{
    const std::string folder = std::string(std::getenv("TMPDIR")) + "/owner";
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    asOrdinaryUser(folder, [&] {
        const std::string p = folder + "/mine.txt";
        std::ofstream(p) << "x";
        if (!xattrsWork(p))
            GTEST_SKIP() << "no extended attributes here";
        ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
        struct Step
        {
            uint32_t attributes;
            mode_t mode;
        };
        const Step steps[] = {
            {0, 0644},                                       // unlocked: no bits at all
            {AttrReadOnly | AttrSystem, 0444},               // locked with a stored bit
            {AttrReadOnly | AttrHidden | AttrArchive, 0444}, // a stored change while it stays read-only
            {AttrArchive, 0644},                             // unlocked again, the default view
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.attributes);
            ASSERT_TRUE(writeAttributes(p, step.attributes)) << std::strerror(errno);
            EXPECT_EQ(readAttributes(p), step.attributes ? step.attributes : AttrNormal);
            struct stat sb
            {
            };
            ASSERT_EQ(::stat(p.c_str(), &sb), 0);
            EXPECT_EQ(sb.st_mode & 0777, step.mode);
        }
    });
}

TEST(FileStatus, TimesRoundTripExactly)
{
    const std::string f = scratch("times.txt");
    FileTime write = 0, access = 0;
    ASSERT_TRUE(calendarToFileTime({2001, 9, 8, 1, 46, 40, 123}, write));
    write += 4567; // 100-ns steps below the millisecond
    ASSERT_TRUE(calendarToFileTime({1999, 12, 31, 23, 59, 58, 0}, access));
    ASSERT_TRUE(setFileTimes(f, write, access));
    FileStatus st;
    ASSERT_TRUE(readStatus(f, st));
    EXPECT_EQ(st.lastWriteTime, write);
    EXPECT_EQ(st.lastAccessTime, access);

    // 0 leaves a time alone.
    FileTime later = write + 10 * kTicksPerSecond;
    ASSERT_TRUE(setFileTimes(f, later, 0));
    ASSERT_TRUE(readStatus(f, st));
    EXPECT_EQ(st.lastWriteTime, later);
    EXPECT_EQ(st.lastAccessTime, access);
    EXPECT_FALSE(setFileTimes(f + ".missing", later, 0));
}

TEST(TempNames, FilesAndFoldersAreNewAndPrivate)
{
    const std::string a = makeTempFile("QVP"), b = makeTempFile("QVP");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(tempFolder() + "/QVP", 0), 0u);
    struct stat sb
    {
    };
    ASSERT_EQ(::stat(a.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_size, 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_TRUE(makeTempFile("QV", "/nonexistent/folder").empty());

    const std::string mine = privateTempFolder("Probe");
    EXPECT_EQ(mine, tempFolder() + "/Probe-" + std::to_string(::getuid()));
    ASSERT_EQ(::lstat(mine.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0700u);

    // A name taken by a link is never used.
    const std::string taken = tempFolder() + "/Taken-" + std::to_string(::getuid());
    ::symlink("/", taken.c_str());
    const std::string other = privateTempFolder("Taken");
    EXPECT_NE(other, taken);
    EXPECT_FALSE(other.empty());
}

// A run's temporaries carry its process's identity, so that a later run removes those of runs that are
// gone (a pid used again by another process counts as gone) and nothing else.
TEST(TempNames, RunTaggedTemporariesOfDeadRunsAreRemovedAndNothingElse)
{
    const std::string tag = runTag();
    std::string parsed;
    ASSERT_TRUE(isRunTempName((runTempPrefix("QV") + "Ab12Cd").c_str(), &parsed));
    EXPECT_EQ(parsed, tag);
    EXPECT_FALSE(runIsGone(tag));
    const std::size_t dot = tag.rfind('.');
    const std::string reused = tag.substr(0, dot + 1) + std::to_string(std::stoll(tag.substr(dot + 1)) + 1);
    const std::string otherBoot = (tag[0] == 'f' ? "0" : "f") + tag.substr(1);
    EXPECT_TRUE(runIsGone(reused));
    EXPECT_TRUE(runIsGone(otherBoot));
    // The child's own tag, which dies with it.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string own = runTag();
        (void)!::write(pipeFds[1], own.data(), own.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char buf[64] = {};
    ASSERT_GT(::read(pipeFds[0], buf, sizeof buf - 1), 0);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    const std::string dead = buf;
    EXPECT_NE(dead, tag);
    EXPECT_TRUE(runIsGone(dead));

    for (const char* name :
         {"QV~1.2~abcdef", "QV~x.1.2~abcdef", "QVp~a.1.2~abcdef", "QV~a.1.2~abc", "report.QV", "QVUNDO.BAT"})
        EXPECT_FALSE(isRunTempName(name)) << name;

    const std::string folder = std::string(std::getenv("TMPDIR")) + "/stale";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/QVZ~" + dead + "~Zz0011/member/deep");
    std::ofstream(folder + "/QVZ~" + dead + "~Zz0011/member/deep/a.txt") << "x";
    const std::vector<std::string> goes = {".QV~" + dead + "~aaaaaa", "QV~" + reused + "~bbbbbb",
                                           "QVP~" + otherBoot + "~cccccc"};
    const std::vector<std::string> stays = {".QV~" + tag + "~dddddd", "QV~" + dead + "~ee", "QVUNDO.sh",
                                            "notes.txt"};
    for (const std::string& n : goes)
        std::ofstream(folder + "/" + n) << "x";
    for (const std::string& n : stays)
        std::ofstream(folder + "/" + n) << "x";
    EXPECT_EQ(removeStaleRunTemps(folder), 4);
    for (const std::string& n : goes)
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + n)) << n;
    EXPECT_FALSE(std::filesystem::exists(folder + "/QVZ~" + dead + "~Zz0011"));
    for (const std::string& n : stays)
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + n)) << n;
}

TEST(DriveType, LocalFoldersAreFixed)
{
    EXPECT_EQ(driveType(std::getenv("TMPDIR")), DriveType::Fixed);
    EXPECT_EQ(driveType(std::string(std::getenv("TMPDIR")) + "/not/there/yet"), DriveType::Fixed);
    EXPECT_EQ(driveType(""), DriveType::NoRootDir);
    struct stat sb
    {
    };
    if (::stat("/media", &sb) == 0) {
        EXPECT_EQ(driveType("/media/stick/file"), DriveType::Removable);
    }
}
