/*
 * Implements a file object over a POSIX descriptor with a write buffer in front of it. Write
 * collects bytes in m_buffer, and Read, Seek, GetLength, SetLength and Close empty it first,
 * because the descriptor's position and size lag behind while bytes are waiting. Errors travel
 * through errno: a method makes sure it holds the cause, then Fail turns it into a CFileException
 * with the kept name. Close reports a failed last write, while Abort and the destructor swallow
 * it.
 */
#include "searchtool/engine/output/OutputFile.h"

#include "platform/files/FileStatus.h"
#include "platform/files/FileWrite.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace searchtool {

namespace {

constexpr std::size_t kWriteBuffer = 65536;

CFileException fileError(int err, const std::string& name, const char* what)
{
    return CFileException(err, name, std::string(what) + " " + name + ": " + std::strerror(err));
}

} // namespace

// The destructor does not run when a constructor throws, so this relies on Open leaving no
// descriptor behind on failure. An override of Open in a derived class is not reached from here.
CDownLoadFile::CDownLoadFile(const std::string& path, uint32_t flags)
{
    CFileException error(0, path, "");
    if (!Open(path, flags, &error))
        throw error;
}

CDownLoadFile::~CDownLoadFile()
{
    Abort();
}

bool CDownLoadFile::Open(const std::string& path, uint32_t flags, CFileException* error)
{
    m_strFileName = path;
    if (m_fd >= 0)
        Abort();
    int oflags = O_CLOEXEC;
    switch (flags & 3) {
    case modeWrite:
        oflags |= O_WRONLY;
        break;
    case modeReadWrite:
        oflags |= O_RDWR;
        break;
    default:
        // A read that would wait (a pipe, some files of /proc and /sys) fails at once instead (EAGAIN).
        oflags |= O_RDONLY | O_NONBLOCK;
        break;
    }
    if (flags & modeCreate)
        oflags |= O_CREAT | ((flags & modeNoTruncate) ? 0 : O_TRUNC);
    const int fd = files::openPath(path, oflags, 0666);
    if (fd < 0) {
        if (error)
            *error = fileError(errno, path, "Cannot open");
        return false;
    }
    struct stat st
    {
    };
    // Opening a directory for reading succeeds on POSIX, so it is refused here with EISDIR, before
    // any member takes over the descriptor.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = fileError(EISDIR, path, "Cannot open");
        return false;
    }
    m_fd = fd;
    m_strFilePath = path;
    m_buffer.clear();
    // If fstat failed, st is still all zero and S_ISREG is false, so Read then goes on until the
    // system reports the end.
    m_bKnowsEnd = (flags & 3) == modeRead && S_ISREG(st.st_mode);
    m_nOpenSize = static_cast<int64_t>(st.st_size);
    m_nReadPos = 0;
    return true;
}

void CDownLoadFile::Fail(const char* what) const
{
    throw fileError(errno, m_strFileName, what);
}

void CDownLoadFile::FlushBuffer()
{
    if (m_buffer.empty())
        return;
    if (m_fd < 0) {
        m_buffer.clear();
        errno = EBADF;
        Fail("Cannot write to");
    }
    const bool ok = files::writeAll(m_fd, m_buffer.data(), m_buffer.size());
    // Emptied even when the write failed, so that a later Close or Abort does not write the same
    // bytes again.
    m_buffer.clear();
    if (!ok)
        Fail("Cannot write to");
}

std::size_t CDownLoadFile::Read(void* buffer, std::size_t count)
{
    FlushBuffer();
    if (m_fd < 0) {
        errno = EBADF;
        Fail("Cannot read");
    }
    char* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, p + done, count - done);
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is simply tried again.
            if (errno == EINTR)
                continue;
            Fail("Cannot read");
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        // A regular file came up short where it ended when it was opened: this is its end, and one more
        // read (one more system call for every file searched) would only say so.
        if (m_bKnowsEnd && done < count && m_nReadPos + static_cast<int64_t>(done) >= m_nOpenSize)
            break;
    }
    // Kept in step with the descriptor for the end test above. With a file of 1000 bytes, a read
    // of 65536 gets 1000, and 0 + 1000 reaches the opening size, so no second system call is made.
    m_nReadPos += static_cast<int64_t>(done);
    return done;
}

void CDownLoadFile::Write(const void* data, std::size_t count)
{
    if (m_fd < 0) {
        errno = EBADF;
        Fail("Cannot write to");
    }
    // With 65000 bytes waiting, 1000 more would make 66000, so the buffer is written first and the
    // new bytes start a fresh one. A sum of exactly 65536 still fits.
    if (m_buffer.size() + count > kWriteBuffer) {
        FlushBuffer();
        // A block this large goes straight to the file; the flush before it keeps the bytes in
        // order.
        if (count >= kWriteBuffer) {
            if (!files::writeAll(m_fd, static_cast<const char*>(data), count))
                Fail("Cannot write to");
            return;
        }
    }
    m_buffer.append(static_cast<const char*>(data), count);
}

int64_t CDownLoadFile::Seek(int64_t offset, SeekPosition from)
{
    FlushBuffer();
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    // Without an open file, the comma expression sets EBADF and yields -1, so both failures share
    // the check below.
    const off_t at = m_fd >= 0 ? ::lseek(m_fd, static_cast<off_t>(offset), whence) : (errno = EBADF, -1);
    if (at < 0)
        Fail("Cannot seek in");
    m_nReadPos = static_cast<int64_t>(at);
    return at;
}

uint64_t CDownLoadFile::GetLength()
{
    FlushBuffer();
    struct stat st
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        if (m_fd < 0)
            errno = EBADF;
        Fail("Cannot read the length of");
    }
    return static_cast<uint64_t>(st.st_size);
}

// Changes only the size; as with ftruncate, the file position stays where it was, even beyond a
// new, shorter end.
void CDownLoadFile::SetLength(uint64_t length)
{
    FlushBuffer();
    if (m_fd < 0 || ::ftruncate(m_fd, static_cast<off_t>(length)) != 0) {
        if (m_fd < 0)
            errno = EBADF;
        Fail("Cannot set the length of");
    }
}

void CDownLoadFile::Flush()
{
    FlushBuffer();
}

void CDownLoadFile::Close()
{
    if (m_fd < 0)
        return;
    // Holds the first error, so a failed write is not masked by a later failure of close. The
    // descriptor is given up in either case.
    int err = 0;
    try {
        FlushBuffer();
    } catch (const CFileException& e) {
        err = e.m_lOsError;
    }
    if (::close(m_fd) != 0 && err == 0)
        err = errno;
    m_fd = -1;
    m_strFilePath.clear();
    if (err) {
        // Fail reads errno, which the calls since the first error may have changed.
        errno = err;
        Fail("Cannot write to");
    }
}

void CDownLoadFile::Abort()
{
    if (m_fd < 0)
        return;
    // The result is ignored on purpose: the destructor comes through here, and an exception
    // leaving it would end the program.
    if (!m_buffer.empty())
        files::writeAll(m_fd, m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    ::close(m_fd);
    m_fd = -1;
    m_strFilePath.clear();
}

} // namespace searchtool
