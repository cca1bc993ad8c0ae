#pragma once
// Small helpers of the replace tests: a fresh folder in the test's scratch $TMPDIR, files written and read
// back, one item pass done the simple way (every occurrence of a text replaced) through PassFiles, and
// a run killed at a chosen write.
#include "WalkTree.h"
#include "searchtool/engine/files/WorkFiles.h"
#include "searchtool/engine/host/RunState.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace replacetest {

namespace fs = std::filesystem;

class Tree
{
public:
    explicit Tree(const std::string& name)
    {
        const char* tmp = std::getenv("TMPDIR");
        m_root = fs::path(tmp && *tmp ? tmp : "/tmp") / name;
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    ~Tree()
    {
        std::error_code ec;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }
    std::string path(const std::string& rel) const { return (m_root / rel).string(); }
    std::string root() const { return m_root.string(); }
    std::string file(const std::string& rel, const std::string& content)
    {
        fs::create_directories((m_root / rel).parent_path());
        std::ofstream(m_root / rel, std::ios::binary) << content;
        return path(rel);
    }

private:
    fs::path m_root;
};

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Names in a folder that start with ".QV" (what an interrupted atomic write leaves).
inline int strayTemps(const std::string& folder)
{
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().rfind(".QV", 0) == 0)
            ++n;
    return n;
}

// One item pass: reads the pass input whole, writes it to the pass output with every `from` replaced by
// `to`, and keeps the size change as the block search does. Returns the replacements made.
inline int replacePass(searchtool::PassFiles& files, searchtool::RunState& rs, const std::string& from,
                       const std::string& to)
{
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = files.m_pInFile->Read(buf, sizeof buf)) > 0;)
        text.append(buf, n);
    int count = 0;
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t hit = from.empty() ? std::string::npos : text.find(from, at);
        if (hit == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, hit - at);
        out += to;
        rs.m_nSizeChange += static_cast<int64_t>(from.size()) - static_cast<int64_t>(to.size());
        ++count;
        at = hit + from.size();
    }
    files.m_pOutFile->Write(out);
    files.m_pOutFile->Flush();
    return count;
}

using walktest::asOrdinaryUser;

// Runs `work` in a child process in which every write of WriteFileAtomically and every commit point
// (before and after the rename) first waits for a go from here. Lets `killAt - 1` of these events through,
// waits for the next one and kills the child there; with `runOn` that last event is let go too, so the
// kill lands wherever the child has got to. `killed` tells whether the child was killed, or ended by
// itself before event `killAt`. Call it inside ASSERT_NO_FATAL_FAILURE.
inline void killAtWrite(int killAt, bool runOn, const std::function<void()>& work, bool* killed = nullptr)
{
    int events[2], go[2];
    ASSERT_EQ(::pipe(events), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(events[0]);
        ::close(go[1]);
        auto wait = [&] {
            char b = 'w';
            if (::write(events[1], &b, 1) != 1 || ::read(go[0], &b, 1) != 1)
                ::_exit(3);
        };
        searchtool::SetWriteFaultHookForTesting([&](const std::string&, uint64_t, std::size_t) {
            wait();
            return 0;
        });
        searchtool::SetCommitPointHookForTesting(
            [&](searchtool::CommitPoint, const std::string&) { wait(); });
        work();
        ::_exit(0);
    }
    ::close(events[1]);
    ::close(go[0]);
    char b;
    bool ok = true;
    bool reached = true;
    for (int k = 1; ok && reached && k < killAt; ++k) {
        reached = ::read(events[0], &b, 1) == 1;
        ok = !reached || ::write(go[1], "g", 1) == 1;
    }
    reached = reached && ::read(events[0], &b, 1) == 1;
    if (ok && reached && runOn)
        (void)::write(go[1], "g", 1);
    if (reached)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(events[0]);
    ::close(go[1]);
    if (killed)
        *killed = reached;
    ASSERT_TRUE(ok) << "the child stopped taking events";
    ASSERT_TRUE(reached || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "the child failed";
}

} // namespace replacetest
