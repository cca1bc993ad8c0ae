#include "platform/files/FileWrite.h"
#include "platform/files/TempNames.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace files;

namespace {

std::atomic<int> g_signals{0};

std::string freshFolder()
{
    const std::string dir = makeTempFolder("filewrite-");
    EXPECT_FALSE(dir.empty());
    return dir;
}

std::set<std::string> entries(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `body` in a child whose files may grow to `limit` bytes only (writes past it fail with EFBIG), and
// returns the child's exit status.
int withFileSizeLimit(rlim_t limit, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(FileWrite, WriteAllGoesOnThroughInterruptsAndShortWrites)
{
    // A pipe holds far less than this, so the writer blocks. A signal (without SA_RESTART) cuts the blocked
    // write short; a second one while the pipe is still full interrupts the next write before a byte went.
    struct sigaction sa
    {
    };
    sa.sa_handler = [](int) { ++g_signals; };
    sigemptyset(&sa.sa_mask);
    struct sigaction old
    {
    };
    ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 4096);

    const pthread_t writer = ::pthread_self();
    std::string got;
    std::thread reader([&] {
        char buffer[4096];
        for (int i = 0;; ++i) {
            if (i % 8 == 0) {
                for (int k = 0; k < 2; ++k) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ::pthread_kill(writer, SIGUSR1);
                }
            }
            const ssize_t n = ::read(p[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
    });
    std::size_t written = 0;
    const bool ok = writeAll(p[1], data.data(), data.size(), &written);
    ::close(p[1]);
    reader.join();
    ::close(p[0]);
    ::sigaction(SIGUSR1, &old, nullptr);

    EXPECT_TRUE(ok);
    EXPECT_EQ(written, data.size());
    EXPECT_GT(g_signals.load(), 0);
    EXPECT_TRUE(got == data) << "got " << got.size() << " bytes of " << data.size();
}

TEST(FileWrite, WriteAllReportsHowFarItGotAndWhy)
{
    const std::string dir = freshFolder();
    const std::string path = dir + "/big";
    const int status = withFileSizeLimit(1000, [&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string data(5000, 'x');
        std::size_t written = 0;
        errno = 0;
        const bool ok = writeAll(fd, data.data(), data.size(), &written);
        return ok ? 1 : written != 1000 ? 2 : errno != EFBIG ? 3 : 0;
    });
    EXPECT_EQ(status, 0);
    std::filesystem::remove_all(dir);
}

TEST(FileWrite, ReplaceFilePutsTheNewContentInPlaceWithTheModeAsked)
{
    const std::string dir = freshFolder();
    const mode_t mask = ::umask(022);
    struct Case
    {
        ReplaceOptions::Mode mode;
        bool durable;
        mode_t expected;
    };
    for (const Case& c :
         {Case{ReplaceOptions::Mode::Private, false, 0600}, Case{ReplaceOptions::Mode::Document, false, 0644},
          Case{ReplaceOptions::Mode::Private, true, 0600}}) {
        const std::string path = dir + "/settings";
        std::ofstream(path) << "old";
        ::chmod(path.c_str(), 0640);
        ReplaceOptions o;
        o.mode = c.mode;
        o.durable = c.durable;
        o.tempPrefix = dir + "/.settings-";
        ASSERT_EQ(replaceFile(path, std::string("new\0text", 8), o), Replaced);
        EXPECT_EQ(contents(path), std::string("new\0text", 8));
        struct stat st
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << int(c.mode);
        EXPECT_EQ(entries(dir), std::set<std::string>{"settings"});
    }
    ::umask(mask);
    std::filesystem::remove_all(dir);
}

TEST(FileWrite, FailedReplaceLeavesTheOriginalAndNoTemporary)
{
    const std::string dir = freshFolder();

    // The rename fails: a folder with something in it has the name.
    std::filesystem::create_directory(dir + "/taken");
    std::ofstream(dir + "/taken/inside") << "kept";
    errno = 0;
    EXPECT_EQ(replaceFile(dir + "/taken", "text"), CannotWrite);
    EXPECT_TRUE(errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) << errno;
    EXPECT_EQ(contents(dir + "/taken/inside"), "kept");
    EXPECT_EQ(entries(dir), std::set<std::string>{"taken"});

    // The write fails half way: the original stays whole.
    const std::string path = dir + "/file";
    std::ofstream(path) << "original";
    const int status = withFileSizeLimit(100, [&] {
        errno = 0;
        const ReplaceResult r = replaceFile(path, std::string(1000, 'n'));
        return r != CannotWrite ? 1 : errno != EFBIG ? 2 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(contents(path), "original");
    EXPECT_EQ(entries(dir), (std::set<std::string>{"taken", "file"}));

    // No temporary can be made: the folder is not there.
    errno = 0;
    EXPECT_EQ(replaceFile(dir + "/missing/file", "text"), CannotCreate);
    EXPECT_EQ(errno, ENOENT);
    std::filesystem::remove_all(dir);
}
