#pragma once
// What the extension's tests share: files in and out, running a program, and reading back the arguments
// the stand-in QV32 was started with.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace exttest {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

inline const std::string kProgramKey = "Software\\Brenvik Software Inc.\\QV32";
inline const std::string kFindKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FindExtensions\\Static\\QvExt\\0";

inline std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// NUL-terminated pieces, as the stand-in writes its arguments and /proc keeps a command line.
inline Args splitNulTerminated(const std::string& text)
{
    Args args;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0') {
            args.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return args;
}

inline bool waitForFile(const fs::path& p, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(p)) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs a program (looked up in PATH when the name has no "/") in `cwd` to its end; its exit code, -1 when
// it could not run. Only with `out` is its output (standard output and error) read, to its end, so a
// program that leaves a child holding the output must be run without.
inline int run(const Args& argv, std::string* out = nullptr, const fs::path& cwd = fs::current_path())
{
    int fds[2] = {-1, -1};
    if (out && ::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (out) {
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        ::posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (out) {
        ::close(fds[1]);
        out->clear();
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            out->append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
    }
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace exttest
