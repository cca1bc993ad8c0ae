#pragma once
// The file objects of a run.
//
// CDownLoadFile: a file that keeps its own copy of its name, so the name survives closing. A plain
// CDownLoadFile is the run's output file. Writes are buffered (64 KiB) and reach the file before any read,
// seek, length query or close; every failure throws CFileException with the errno and the name.
//
// CSrchFile: the file object of every file a run reads or writes (the input file and the work files). It
// is bound to the results writer and the output file, so a hit line written through it reaches the results
// behind the file's pending header. It copies itself to another path and deletes itself.
//
// Copying never works in place: CopyTo writes a temporary file beside the destination and renames it over
// the destination only when every byte is written and synced, so a failed copy leaves the destination as
// it was. The destination keeps its permission bits; a destination that is a symbolic link is replaced
// where the link points (a link that leads nowhere is an error). CopyTo is WriteFileAtomically
// (WorkFiles.h) with no status check.
//
//   searchtool::CDownLoadFile out;
//   if (out.Open("/tmp/result.txt", CDownLoadFile::modeCreate | CDownLoadFile::modeWrite)) ...
//   searchtool::CSrchFile in("/data/a.txt", 0x8040, &writer, &out);   // throws CFileException
//   in.WriteHit(line);
//   work.CopyToAndDelete("/data/a.txt");                               // throws CFileException
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace searchtool {

class ResultsWriter;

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
};

class CSrchFile : public CDownLoadFile
{
public:
    // Opens `path` (a failure throws CFileException) and binds the results and the output file (either
    // may be null).
    CSrchFile(const std::string& path, uint32_t flags, ResultsWriter* results, CDownLoadFile* output);

    // Reports a hit line of this file: the pending file header first when there is one, then `line` when
    // it is not empty, then `extra` as a line of its own when given. Nothing without a results writer.
    void WriteHit(std::string line, const std::string* extra = nullptr);
    // Writes the whole content of this file to `destination` (see the file comment); throws
    // CFileException on any failure, including a destination that cannot be made.
    void CopyTo(const std::string& destination);
    // CopyTo, then closes and deletes this file. When the copy fails nothing is deleted.
    void CopyToAndDelete(const std::string& destination);
    // Closes this file when open and deletes the file of the kept name; never throws.
    void DeleteTemp();

    static constexpr std::size_t kCopyBlock = 102400;

private:
    ResultsWriter* m_pResults;
    CDownLoadFile* m_pOutput;
};

} // namespace searchtool
