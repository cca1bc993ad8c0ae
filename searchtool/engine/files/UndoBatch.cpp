/*
 * Keeps two undo scripts open and appends one copy-back line per file to each. Add goes through
 * AddUnsynced, which formats both lines, opens the files through Begin when needed and counts the
 * bytes written. Position hands out these counts and TruncateTo cuts back to them. The two
 * descriptors are opened and closed as a pair, so the batch file's alone tells whether the object
 * is open.
 */
#include "searchtool/engine/files/UndoBatch.h"

#include "platform/files/FileWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace searchtool {

namespace {

// A fresh file of that name: whatever is there (a file, a link, a hard link to something else) goes, and
// the new one is created exclusively, so nothing planted at the name is ever written through.
int makeFresh(const std::string& path, mode_t mode)
{
    // A missing file is the normal case; any other error, such as a folder of that name, stops
    // here.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return -1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // open applies the umask to the mode, fchmod does not: under umask 0177 a requested 0700 would
    // come out as 0600.
    if (fd >= 0 && ::fchmod(fd, mode) != 0) {
        // close may overwrite errno, which Begin stores as the reason.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Appends while it checks, so after false `out` holds part of a name and must not be used.
// "50%.txt" becomes "50%%.txt".
bool batchName(const std::string& name, std::string& out)
{
    for (const char c : name) {
        if (c == '"' || c == '\r' || c == '\n' || c == '\0')
            return false;
        out.push_back(c);
        if (c == '%')
            out.push_back('%');
    }
    return true;
}

bool shellName(const std::string& name, std::string& out)
{
    out.push_back('\'');
    for (const char c : name) {
        if (c == '\0')
            return false;
        // Closes the quoted part, adds an escaped quote and opens a new part: it's becomes
        // 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    out.push_back('\'');
    return true;
}

} // namespace

UndoBatch::UndoBatch(std::string workFolder)
{
    if (!workFolder.empty() && workFolder.back() != '/')
        workFolder.push_back('/');
    m_batPath = workFolder + "QVUNDO.BAT";
    m_shPath = workFolder + "QVUNDO.sh";
}

UndoBatch::~UndoBatch()
{
    Close();
}

void UndoBatch::Close()
{
    if (m_batFd >= 0)
        ::close(m_batFd);
    if (m_shFd >= 0)
        ::close(m_shFd);
    // Makes a second Close, such as the destructor's, do nothing.
    m_batFd = m_shFd = -1;
}

bool UndoBatch::BatchLine(const std::string& source, const std::string& target, std::string& line)
{
    line = "COPY \"";
    if (!batchName(source, line))
        return false;
    line += "\" \"";
    if (!batchName(target, line))
        return false;
    line += "\"\r\n";
    return true;
}

bool UndoBatch::ShellLine(const std::string& source, const std::string& target, std::string& line)
{
    // Built aside, so `line` is unchanged when a name is refused.
    std::string src, dst;
    if (!shellName(source, src) || !shellName(target, dst))
        return false;
    // The "--" keeps a name that begins with "-" from being read as an option of cp.
    line = "[ " + src + " -ef " + dst + " ] || cp -pf -- " + src + " " + dst + "\n";
    return true;
}

bool UndoBatch::Begin()
{
    if (IsOpen())
        return true;
    m_batFd = makeFresh(m_batPath, 0600);
    if (m_batFd < 0) {
        m_error = errno;
        return false;
    }
    m_shFd = makeFresh(m_shPath, 0700);
    const std::string head = "#!/bin/sh\n";
    // The chain stops at its first failure, and errno is stored before Close can change it.
    if (m_shFd < 0 || !files::writeAll(m_shFd, head) || ::fsync(m_batFd) != 0 || ::fsync(m_shFd) != 0) {
        m_error = errno;
        Close();
        return false;
    }
    m_batLength = 0;
    // The shell file starts at 10 bytes, its first line, so cutting back to a mark keeps that
    // line.
    m_shLength = static_cast<long long>(head.size());
    // The new names (and the old files' removal) reach the disk before any commit depends on them.
    const std::size_t slash = m_batPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : m_batPath.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

UndoBatch::Result UndoBatch::Add(const std::string& source, const std::string& target)
{
    const Result r = AddUnsynced(source, target);
    // The other results wrote no complete line, so there is nothing to sync.
    if ((r == Written || r == ShellOnly) && !Sync())
        return Failed;
    return r;
}

UndoBatch::Result UndoBatch::AddUnsynced(const std::string& source, const std::string& target)
{
    std::string bat, sh;
    const bool batOk = BatchLine(source, target, bat);
    const bool shOk = ShellLine(source, target, sh);
    // Decided before Begin, so names that cannot be written do not wipe the last run's undo files.
    if (!batOk && !shOk)
        return NotWritable;
    if (!Begin())
        return Failed;
    if ((batOk && !files::writeAll(m_batFd, bat)) || (shOk && !files::writeAll(m_shFd, sh))) {
        m_error = errno;
        return Failed;
    }
    // Counted only after both writes worked. After a failure the counts still mark the end of the
    // last complete entry, and a cut to them removes a half-written line.
    if (batOk)
        m_batLength += static_cast<long long>(bat.size());
    if (shOk)
        m_shLength += static_cast<long long>(sh.size());
    return batOk ? Written : ShellOnly;
}

bool UndoBatch::Sync()
{
    if (!IsOpen())
        return true;
    if (::fdatasync(m_batFd) != 0 || ::fdatasync(m_shFd) != 0) {
        m_error = errno;
        return false;
    }
    return true;
}

// ftruncate does not move the write position. Without the seeks the next line would land at the
// old end, with a gap of zero bytes before it.
bool UndoBatch::TruncateTo(const Mark& mark)
{
    if (!IsOpen())
        return true;
    // The files are written in append order only, so cutting them and moving the ends back is all.
    if (::ftruncate(m_batFd, static_cast<off_t>(mark.bat)) != 0 ||
        ::ftruncate(m_shFd, static_cast<off_t>(mark.sh)) != 0 ||
        ::lseek(m_batFd, static_cast<off_t>(mark.bat), SEEK_SET) < 0 ||
        ::lseek(m_shFd, static_cast<off_t>(mark.sh), SEEK_SET) < 0) {
        m_error = errno;
        return false;
    }
    m_batLength = mark.bat;
    m_shLength = mark.sh;
    return Sync();
}

} // namespace searchtool
