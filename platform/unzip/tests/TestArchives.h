#pragma once
// Helpers for the reader's tests: a scratch folder, files with set times, archives made by the
// system's zip at test time, and byte patches on them.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace testzip {

inline std::string scratch(const std::string& name)
{
    std::string dir = std::string(std::getenv("TMPDIR")) + "/" + name;
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& data, std::time_t mtime = 0)
{
    std::string dir = path.substr(0, path.rfind('/'));
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::ofstream(path, std::ios::binary) << data;
    if (mtime) {
        struct utimbuf t
        {
            mtime, mtime
        };
        utime(path.c_str(), &t);
    }
}

inline bool exists(const std::string& path)
{
    struct stat st
    {
    };
    return lstat(path.c_str(), &st) == 0;
}

// Runs zip in `dir` with the given arguments; fails the test when zip fails.
inline void zip(const std::string& dir, const std::string& args)
{
    std::string cmd = "cd '" + dir + "' && zip -q " + args + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

inline std::vector<std::uint8_t> bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}
inline std::string text(const std::vector<std::uint8_t>& v)
{
    return {v.begin(), v.end()};
}

inline void put32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Offset of the central directory header of the member with this name (npos when absent).
inline std::size_t centralHeader(const std::string& archive, const std::string& name)
{
    const std::string sig("PK\x01\x02", 4);
    for (std::size_t at = archive.find(sig); at != std::string::npos; at = archive.find(sig, at + 1)) {
        std::size_t nameLen = std::uint8_t(archive[at + 28]) | std::uint8_t(archive[at + 29]) << 8;
        if (archive.compare(at + 46, nameLen, name) == 0 && nameLen == name.size())
            return at;
    }
    return std::string::npos;
}

// A recognisable text of about n bytes.
inline std::string sampleText(std::size_t n)
{
    std::string s;
    for (std::size_t line = 0; s.size() < n; ++line)
        s += "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\n";
    s.resize(n);
    return s;
}

} // namespace testzip
