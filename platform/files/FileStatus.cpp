#include "platform/files/FileStatus.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace files {
namespace {

constexpr uint32_t kStoredBits = AttrHidden | AttrSystem | AttrArchive;

bool dotName(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// The stored bits, or nothing when the attribute is absent, unreadable or not supported.
std::optional<uint32_t> storedBits(const std::string& path)
{
    const ReachablePath reach(path);
    char buf[32];
    ssize_t n = ::getxattr(reach.c_str(), kDosAttributeName, buf, sizeof buf - 1);
    if (n <= 0)
        return std::nullopt;
    buf[n] = '\0';
    char* end = nullptr;
    unsigned long v = std::strtoul(buf, &end, 0);
    if (end == buf)
        return std::nullopt;
    return static_cast<uint32_t>(v) & kStoredBits;
}

uint32_t defaultStoredBits(bool regular)
{
    return regular ? static_cast<uint32_t>(AttrArchive) : 0u;
}

} // namespace

uint64_t deviceNumber(dev_t device)
{
    return (static_cast<uint64_t>(major(device)) << 32) | minor(device);
}

ReachablePath::ReachablePath(const std::string& path) : m_name(path)
{
    if (path.size() < PATH_MAX)
        return;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        errno = ENAMETOOLONG;
        m_valid = false;
        return;
    }
    // Down the folders one at a time, each looked up below the last.
    int dir = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t at = 0;
    while (dir >= 0 && at < slash) {
        std::size_t next = path.find('/', at);
        if (next == std::string::npos || next > slash)
            next = slash;
        const std::string part = path.substr(at, next - at);
        at = next + 1;
        if (part.empty())
            continue;
        const int child = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int err = errno;
        ::close(dir);
        dir = child;
        errno = err;
    }
    if (dir < 0) {
        m_valid = false;
        return;
    }
    m_fd = dir;
    m_name = "/proc/self/fd/" + std::to_string(dir) + "/" + path.substr(slash + 1);
}

ReachablePath::~ReachablePath()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int openPath(const std::string& path, int flags, unsigned mode)
{
    const ReachablePath reach(path);
    if (!reach.valid())
        return -1;
    return ::open(reach.c_str(), flags, static_cast<mode_t>(mode));
}

bool readStatus(const std::string& path, FileStatus& out)
{
    out = FileStatus{};
    struct statx sx
    {
    };
    const ReachablePath reach(path);
    if (!reach.valid() || ::statx(AT_FDCWD, reach.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    out.isDirectory = S_ISDIR(sx.stx_mode);
    out.isRegular = S_ISREG(sx.stx_mode);
    out.size = out.isRegular ? sx.stx_size : 0;
    out.device = deviceNumber(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    out.inode = sx.stx_ino;
    auto ft = [](const struct statx_timestamp& t) {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(t.tv_sec);
        ts.tv_nsec = static_cast<long>(t.tv_nsec);
        return fileTimeFromTimespec(ts);
    };
    out.lastWriteTime = ft(sx.stx_mtime);
    out.lastAccessTime = ft(sx.stx_atime);
    out.creationTime = (sx.stx_mask & STATX_BTIME) ? ft(sx.stx_btime) : 0;

    uint32_t a = storedBits(path).value_or(defaultStoredBits(out.isRegular));
    if (dotName(path))
        a |= AttrHidden;
    if (!(sx.stx_mode & S_IWUSR))
        a |= AttrReadOnly;
    if (out.isDirectory)
        a |= AttrDirectory;
    if (a == 0)
        a = AttrNormal;
    out.attributes = a;
    return true;
}

std::optional<uint32_t> readAttributes(const std::string& path)
{
    FileStatus st;
    if (!readStatus(path, st))
        return std::nullopt;
    return st.attributes;
}

bool writeAttributes(const std::string& path, uint32_t attributes)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    const bool regular = S_ISREG(st.st_mode);

    // A dot name is hidden by itself; only what the name does not say needs storing.
    uint32_t need = attributes & kStoredBits;
    if (dotName(path))
        need &= ~AttrHidden;
    const auto stored = storedBits(path);
    const bool removeStored = need == defaultStoredBits(regular) && stored;
    const bool writeStored = need != defaultStoredBits(regular) && (!stored || *stored != need);

    const mode_t mode = st.st_mode & 07777;
    const bool readOnlyNow = !(st.st_mode & S_IWUSR);
    const bool readOnlyWanted = attributes & AttrReadOnly;
    const mode_t wanted = readOnlyWanted == readOnlyNow ? mode
                          : readOnlyWanted              ? (mode & ~static_cast<mode_t>(0222))
                                                        : (mode | S_IWUSR);
    // Only a writable file takes a change of its extended attribute from its owner (the superuser is
    // exempt), so a read-only file is made writable first, and locked again last.
    const bool unlockFirst = readOnlyNow && (removeStored || writeStored);
    if (unlockFirst && ::chmod(path.c_str(), mode | S_IWUSR) != 0)
        return false;
    bool ok = true;
    if (removeStored) {
        ok = ::removexattr(path.c_str(), kDosAttributeName) == 0 || errno == ENODATA;
    } else if (writeStored) {
        char buf[16];
        int n = std::snprintf(buf, sizeof buf, "0x%02x", need);
        ok = ::setxattr(path.c_str(), kDosAttributeName, buf, static_cast<size_t>(n), 0) == 0;
    }
    const int err = errno;
    // On failure the file keeps the mode it had; otherwise it takes the mode asked for.
    const mode_t last = ok ? wanted : mode;
    if ((unlockFirst || last != mode) && ::chmod(path.c_str(), last) != 0)
        return false;
    errno = err;
    return ok;
}

bool setFileTimes(const std::string& path, FileTime lastWrite, FileTime lastAccess)
{
    timespec ts[2];
    ts[0] = lastAccess ? timespecFromFileTime(lastAccess) : timespec{0, UTIME_OMIT};
    ts[1] = lastWrite ? timespecFromFileTime(lastWrite) : timespec{0, UTIME_OMIT};
    return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
}

} // namespace files
