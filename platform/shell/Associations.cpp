#include "platform/shell/Associations.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace shell {

namespace {

std::string trimmed(std::string s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    return s.substr(b);
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool readProgramOutput(const std::vector<std::string>& argv, std::string& output, int timeoutMs,
                       std::size_t limit)
{
    output.clear();
    if (argv.empty() || argv[0].empty())
        return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    char buf[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            timedOut = n == 0;
            break;
        }
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (output.size() < limit)
            output.append(buf, std::min<std::size_t>(static_cast<std::size_t>(got), limit - output.size()));
    }
    ::close(fds[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string mimeTypeOf(const std::string& path)
{
    std::string out;
    if (!readProgramOutput({"xdg-mime", "query", "filetype", path}, out))
        return {};
    return trimmed(out);
}

std::string defaultApplicationFor(const std::string& mimeType)
{
    if (mimeType.empty())
        return {};
    std::string out;
    if (!readProgramOutput({"xdg-mime", "query", "default", mimeType}, out))
        return {};
    return trimmed(out);
}

bool isLaunchable(const std::string& path, const std::string& mimeType)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return true;
    if (!S_ISREG(st.st_mode))
        return true;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return true;

    // How it starts: a script line or an executable header.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    {
        unsigned char head[4] = {0, 0, 0, 0};
        const ssize_t n = ::read(fd, head, sizeof head);
        ::close(fd);
        if (n >= 2 && head[0] == '#' && head[1] == '!')
            return true;
        if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
            return true;
        if (n >= 2 && head[0] == 'M' && head[1] == 'Z')
            return true;
    }

    // Name endings that desktops (or their wine and mono helpers) run rather than show.
    static const char* const kEndings[] = {
        ".desktop",  ".exe",  ".com", ".bat", ".cmd", ".pif", ".scr", ".msi", ".lnk",    ".url",
        ".sh",       ".bash", ".csh", ".ksh", ".zsh", ".py",  ".pyw", ".pl",  ".rb",     ".jar",
        ".appimage", ".run",  ".vbs", ".ps1", ".wsf", ".reg", ".cpl", ".hta", ".action", ".kdelnk"};
    const size_t slash = path.rfind('/');
    const std::string name = lower(slash == std::string::npos ? path : path.substr(slash + 1));
    for (const char* e : kEndings) {
        const size_t len = std::strlen(e);
        if (name.size() > len && name.compare(name.size() - len, len, e) == 0)
            return true;
    }

    const std::string type = lower(mimeType);
    static const char* const kTypes[] = {"application/x-executable",
                                         "application/x-pie-executable",
                                         "application/x-sharedlib",
                                         "application/x-desktop",
                                         "application/x-shellscript",
                                         "application/x-ms-dos-executable",
                                         "application/x-msdownload",
                                         "application/x-msi",
                                         "application/x-ms-shortcut",
                                         "application/x-java-archive",
                                         "application/x-perl",
                                         "application/x-ruby",
                                         "application/x-python",
                                         "application/x-appimage",
                                         "application/vnd.appimage",
                                         "application/x-csh",
                                         "application/x-bat",
                                         "application/x-mswinurl",
                                         "application/vnd.microsoft.portable-executable",
                                         "text/x-python",
                                         "text/x-python3",
                                         "text/x-shellscript",
                                         "text/x-perl",
                                         "text/x-ruby"};
    for (const char* t : kTypes)
        if (type == t)
            return true;
    return type.rfind("text/x-script", 0) == 0;
}

} // namespace shell
