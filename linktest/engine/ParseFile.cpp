#include "linktest/engine/ParseFile.h"

#include "linktest/testdb/Prompter.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace linktest {

namespace {

// The numbers and texts the program's file errors have always shown.
constexpr int kFileNotFound = 53;
constexpr int kDeviceIOError = 57;
constexpr int kPastEndOfFile = 62;
constexpr int kPathFileAccessError = 75;

} // namespace

bool ParseFile::startWriting()
{
    close();
    m_written = 0;
    m_writeFailed = false;
    if (m_path.empty()) {
        m_writeFailed = true;
        return false;
    }
    m_writer = std::fopen(m_path.c_str(), "wb");
    // Remembered, so a reader never takes an earlier answer left in the file for this one.
    m_writeFailed = m_writer == nullptr;
    return m_writer != nullptr;
}

bool ParseFile::append(std::string_view bytes)
{
    if (m_writer == nullptr) {
        m_writeFailed = true;
        return false;
    }
    if (bytes.empty()) {
        return true;
    }
    const std::size_t done = std::fwrite(bytes.data(), 1, bytes.size(), m_writer);
    m_written += done;
    if (done != bytes.size()) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

void ParseFile::close()
{
    if (m_writer != nullptr) {
        if (std::fclose(m_writer) != 0) {
            m_writeFailed = true;
        }
        m_writer = nullptr;
    }
    if (m_reader != nullptr) {
        std::fclose(m_reader);
        m_reader = nullptr;
    }
    clearWindow();
}

bool ParseFile::emptyFile()
{
    close();
    m_written = 0;
    return m_path.empty() || ::truncate(m_path.c_str(), 0) == 0 || errno == ENOENT;
}

void ParseFile::clearWindow()
{
    m_buffer.clear();
    m_front = 0;
    m_left = 0;
}

void ParseFile::fail(int number, const std::string& description)
{
    close();
    prompter().message(joinLines({"An error has occurred while reading the temporary 'parse file'",
                                  "Error: " + std::to_string(number) + " " + description}),
                       MsgIcon::Critical);
}

bool ParseFile::OpenParseBuffer()
{
    close();
    if (m_writeFailed) {
        // The last answer did not reach the file whole: reading it would judge a different answer.
        fail(kDeviceIOError, "Device I/O error");
        return false;
    }
    if (m_path.empty()) {
        fail(kFileNotFound, "File not found");
        return false;
    }
    m_reader = std::fopen(m_path.c_str(), "rb");
    if (m_reader == nullptr) {
        if (errno == ENOENT) {
            fail(kFileNotFound, "File not found");
        } else {
            fail(kPathFileAccessError, "Path/File access error");
        }
        return false;
    }
    struct stat status
    {
    };
    if (fstat(fileno(m_reader), &status) != 0 || !S_ISREG(status.st_mode)) {
        fail(kPathFileAccessError, "Path/File access error");
        return false;
    }
    // The transaction caps an answer far below 4 GiB; a larger file (not ours) is read up to the count.
    const auto size = static_cast<std::uint64_t>(status.st_size);
    m_left = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
    return RefillParseBuffer();
}

bool ParseFile::RefillParseBuffer()
{
    if (m_reader == nullptr) {
        return true; // nothing open, nothing left
    }
    const std::size_t length = m_buffer.size() - m_front;
    if (m_left == 0 || length >= kCapacity) {
        return true;
    }
    // Consumed bytes stay in front of the window until they outweigh a full window, so each byte is
    // moved at most once on average however small the steps the readers consume in.
    if (m_front >= kCapacity) {
        m_buffer.erase(0, m_front);
        m_front = 0;
    }
    const std::size_t want = std::min<std::size_t>(kCapacity - length, m_left);
    const std::size_t end = m_buffer.size();
    if (m_buffer.capacity() < 2 * kCapacity) {
        m_buffer.reserve(2 * kCapacity); // front below kCapacity plus a full window: never regrown
    }
    m_buffer.resize(end + want);
    const std::size_t got = std::fread(m_buffer.data() + end, 1, want, m_reader);
    if (got != want) {
        const bool ioError = std::ferror(m_reader) != 0;
        m_buffer.resize(end + got);
        fail(ioError ? kDeviceIOError : kPastEndOfFile,
             ioError ? "Device I/O error" : "Input past end of file");
        return false;
    }
    m_left -= static_cast<std::uint32_t>(want);
    return true;
}

void ParseFile::consume(std::size_t n)
{
    const std::size_t length = m_buffer.size() - m_front;
    m_front += n < length ? n : length;
    if (m_front == m_buffer.size()) {
        m_buffer.clear();
        m_front = 0;
    }
}

bool ParseFile::FindInParseBuffer(std::string_view text, int& position)
{
    bool found = false;
    position = 0;
    if (!find(text, found)) {
        return false;
    }
    position = found ? 1 : 0;
    return true;
}

bool ParseFile::ReadParseText(std::string& text)
{
    text.clear();
    if (!RefillParseBuffer()) {
        return false;
    }
    text.assign(this->text());
    return true;
}

} // namespace linktest
