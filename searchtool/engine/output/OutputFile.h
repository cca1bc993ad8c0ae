#pragma once
// The run's output file, and the error every file object of a run throws.
//
// CDownLoadFile: a file that keeps its own copy of its name, so the name survives closing. A plain
// CDownLoadFile is the run's output file; the run's other files (RunFiles.h) build on it. Writes are
// buffered (64 KiB) and reach the file before any read, seek, length query or close; every failure throws
// CFileException with the errno and the name. A file opened for reading only never waits: where its read
// would block, Read throws with EAGAIN.
//
//   searchtool::CDownLoadFile out;
//   if (out.Open("/tmp/result.txt", CDownLoadFile::modeCreate | CDownLoadFile::modeWrite)) ...
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace searchtool {

class CFileException : public std::runtime_error
{
public:
    CFileException(int osError, std::string fileName, const std::string& what)
        : std::runtime_error(what), m_lOsError(osError), m_strFileName(std::move(fileName))
    {
    }
    int m_lOsError;            // errno
    std::string m_strFileName; // the file concerned
};

class CDownLoadFile
{
public:
    // The class library's open flags (the values the run's open modes are written in).
    enum : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010, // the share flags have no effect here
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CDownLoadFile() = default;
    // Opens at once; a failure throws CFileException.
    CDownLoadFile(const std::string& path, uint32_t flags);
    virtual ~CDownLoadFile();
    CDownLoadFile(const CDownLoadFile&) = delete;
    CDownLoadFile& operator=(const CDownLoadFile&) = delete;

    // Keeps the name first, then opens; false (and `error` filled when given) on failure.
    virtual bool Open(const std::string& path, uint32_t flags, CFileException* error = nullptr);
    // Sets the name the open file reports (GetFilePath), not the kept name.
    void SetFilePath(const std::string& path) { m_strFilePath = path; }
    // The name while open; "" after Close().
    const std::string& GetFilePath() const { return m_strFilePath; }
    // The kept name: the last name opened, also after closing.
    const std::string& FileName() const { return m_strFileName; }

    bool IsOpen() const { return m_fd >= 0; }
    // Reads up to `count` bytes; fewer only at the end of the file.
    std::size_t Read(void* buffer, std::size_t count);
    void Write(const void* data, std::size_t count);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    int64_t Seek(int64_t offset, SeekPosition from);
    void SeekToBegin() { Seek(0, begin); }
    int64_t SeekToEnd() { return Seek(0, end); }
    uint64_t GetLength();
    void SetLength(uint64_t length);
    void Flush();
    // Writes what is buffered and closes; throws when that fails (the file is closed all the same).
    void Close();
    // Closes without throwing; buffered bytes that cannot be written are lost.
    void Abort();

protected:
    int m_fd = -1;

private:
    void FlushBuffer();
    [[noreturn]] void Fail(const char* what) const;

    std::string m_strFileName;
    std::string m_strFilePath;
    std::string m_buffer;
    // A regular file opened for reading only: its size when it was opened and where reading has got to,
    // so that a read that comes up short at that size is known to be at the end without asking again.
    bool m_bKnowsEnd = false;
    int64_t m_nOpenSize = 0;
    int64_t m_nReadPos = 0;
};

} // namespace searchtool
