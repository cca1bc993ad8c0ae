#pragma once
// Folder trees made at test time for the walk, listing and run-file tests, whole-file read and write, ZIP
// archives written byte by byte, and a part of a test run as an ordinary user, for any engine test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace walktest {

namespace fs = std::filesystem;

// A fresh folder under $TMPDIR (the test's scratch folder), removed at the end.
class TempTree
{
public:
    explicit TempTree(const std::string& name)
    {
        const char* tmp = std::getenv("TMPDIR");
        m_root = fs::path(tmp && *tmp ? tmp : "/tmp") / name;
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    ~TempTree()
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::string root() const { return m_root.string() + "/"; }
    std::string path(const std::string& rel) const { return (m_root / rel).string(); }
    void file(const std::string& rel, const std::string& content = "x")
    {
        fs::create_directories((m_root / rel).parent_path());
        std::ofstream(m_root / rel, std::ios::binary) << content;
    }
    void folder(const std::string& rel) { fs::create_directories(m_root / rel); }
    // Last-write time in whole seconds since 1970 (universal).
    void mtime(const std::string& rel, long seconds)
    {
        timespec ts[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, path(rel).c_str(), ts, 0);
    }

private:
    fs::path m_root;
};

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` as the whole file, making its folders first.
inline void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Another program's save as editors make it: a new file of `bytes`, given the times of the file at `path`,
// renamed over that file, so that only its identity tells it apart when the sizes agree.
inline void renameOver(const std::string& path, const std::string& bytes)
{
    struct stat old
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &old), 0) << path;
    const std::string theirs = path + ".their-save";
    writeFile(theirs, bytes);
    const timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, theirs.c_str(), times, 0), 0);
    ASSERT_EQ(::rename(theirs.c_str(), path.c_str()), 0);
}

// A stored (uncompressed) archive built by hand, for names and modes that zip would never write.
struct ZipEntry
{
    std::string name;
    std::string data;
    uint32_t unixMode = 0100644;
};

std::string storedZip(const std::vector<ZipEntry>& entries)
{
    std::string out, central;
    auto u16 = [](std::string& s, uint32_t v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    const uint16_t dosTime = (12 << 11) | (30 << 5);
    const uint16_t dosDate = ((2021 - 1980) << 9) | (6 << 5) | 15;
    for (const ZipEntry& e : entries) {
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
        const uint32_t offset = uint32_t(out.size());
        u32(out, 0x04034b50);
        u16(out, 10);
        u16(out, 0);
        u16(out, 0);
        u16(out, dosTime);
        u16(out, dosDate);
        u32(out, crc);
        u32(out, uint32_t(e.data.size()));
        u32(out, uint32_t(e.data.size()));
        u16(out, uint32_t(e.name.size()));
        u16(out, 0);
        out += e.name;
        out += e.data;

        u32(central, 0x02014b50);
        u16(central, (3 << 8) | 20);
        u16(central, 10);
        u16(central, 0);
        u16(central, 0);
        u16(central, dosTime);
        u16(central, dosDate);
        u32(central, crc);
        u32(central, uint32_t(e.data.size()));
        u32(central, uint32_t(e.data.size()));
        u16(central, uint32_t(e.name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, e.unixMode << 16);
        u32(central, offset);
        central += e.name;
    }
    const uint32_t centralOffset = uint32_t(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, uint32_t(entries.size()));
    u16(out, uint32_t(entries.size()));
    u32(out, uint32_t(central.size()));
    u32(out, centralOffset);
    u16(out, 0);
    return out;
}

// Runs `body` in a child process and returns its wait status: the child exits with 0 when `body` returns
// without a failure, with 1 after one. For what a test must not risk in its own process: a signal, a
// process limit, a run that could block for ever (the child may set an alarm).
inline int inChild(const std::function<void()>& body)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        body();
        std::fflush(stdout);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

inline bool exitedCleanly(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `body` in a child process as an ordinary user who owns `folder` and what it holds, but for
// `othersFiles` (nobody, 65534, when the test runs as root, whose exemptions would hide what an ordinary
// user meets); the child's failures fail the test.
inline void asOrdinaryUser(const std::string& folder, const std::function<void()>& body,
                           const std::vector<std::string>& othersFiles = {})
{
    const int status = inChild([&] {
        if (::geteuid() == 0) {
            const uid_t nobody = 65534;
            std::error_code ec;
            for (const auto& e : fs::recursive_directory_iterator(folder, ec))
                if (std::find(othersFiles.begin(), othersFiles.end(), e.path().string()) ==
                        othersFiles.end() &&
                    ::lchown(e.path().c_str(), nobody, nobody) != 0)
                    ::_exit(2);
            if (::chown(folder.c_str(), nobody, nobody) != 0 || ::setgroups(0, nullptr) != 0 ||
                ::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0)
                ::_exit(2);
        }
        body();
    });
    EXPECT_TRUE(exitedCleanly(status)) << "the ordinary user's part failed";
}

} // namespace walktest
