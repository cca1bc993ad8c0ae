#include "platform/shell/Open.h"

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace shell {

namespace {

// Children we started and nobody else waits for: reaped without blocking at each later start, so they
// never pile up as zombies. Only our own children are waited for, never another part of the program's.
std::vector<pid_t>& startedChildren()
{
    static std::vector<pid_t> pids;
    return pids;
}

void reapFinished()
{
    auto& pids = startedChildren();
    for (size_t i = 0; i < pids.size();) {
        int status = 0;
        pid_t r = ::waitpid(pids[i], &status, WNOHANG);
        if (r == pids[i] || (r < 0 && errno == ECHILD))
            pids.erase(pids.begin() + long(i));
        else
            ++i;
    }
}

} // namespace

bool startProgram(const std::vector<std::string>& argv, std::string* error, int* errorCode)
{
    if (argv.empty() || argv[0].empty()) {
        if (error)
            *error = "no program to start";
        if (errorCode)
            *errorCode = ENOENT;
        return false;
    }
    reapFinished();
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        if (error)
            *error = argv[0] + ": " + std::strerror(rc);
        if (errorCode)
            *errorCode = rc;
        return false;
    }
    startedChildren().push_back(pid);
    return true;
}

bool openDocument(const std::string& target, std::string* error)
{
    return startProgram({"xdg-open", target}, error);
}

} // namespace shell
