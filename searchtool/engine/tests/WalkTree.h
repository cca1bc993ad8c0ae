#pragma once
// Folder trees made at test time for the walk, listing and run-file tests, and whole-file read and write
// for any engine test.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace walktest
