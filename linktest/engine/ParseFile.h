#pragma once
// The parse file: the whole answer of the last HTTP request, byte for byte, in `parse.tmp` in the
// per-user data folder. The transaction writes it (startWriting, append, close); every reader of an
// answer reads it back through the parse window, a sliding window of at most 10,000 characters, so no
// reader holds more of an answer than that however large it is.
//
// One object serves both sides, so opening one side always closes the other first: a reader never sees
// a half-flushed writer, and the transaction never rewrites a file a reader still holds. Read failures
// show the critical "parse file" box through the prompter and close the file; the call returns false.
// The object is a PageWindow, so the page parser reads the body through it directly.
//
//   linktest::ParseFile parse(linktest::program().parseFilePath);
//   parse.startWriting();  parse.append(data);  parse.close();      // the transaction
//   if (parse.OpenParseBuffer()) {                                   // a reader
//       int position = 0;
//       parse.FindInParseBuffer("<title", position);                // window now starts there
//   }
//   parse.close();
#include "linktest/engine/TagScanner.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace linktest {

class ParseFile : public PageWindow
{
public:
    explicit ParseFile(std::string path = {}) : m_path(std::move(path)) {}
    ~ParseFile() override { close(); }
    ParseFile(const ParseFile&) = delete;
    ParseFile& operator=(const ParseFile&) = delete;

    const std::string& path() const { return m_path; }
    void setPath(std::string path)
    {
        close();
        m_path = std::move(path);
    }

    // --- writing (the transaction) ---
    // Closes the file if either side holds it, then opens it for writing, emptied. False when it cannot
    // be opened; appends then fail until the next start.
    bool startWriting();
    // Appends the bytes exactly as given. False when the file is not open for writing or the write
    // failed (writeFailed() then stays true until the next start).
    bool append(std::string_view bytes);
    bool writing() const { return m_writer != nullptr; }
    std::uint64_t writtenBytes() const { return m_written; }
    bool writeFailed() const { return m_writeFailed; }

    // Closes whichever side is open; errors are ignored (nothing is lost: the writer flushes first).
    void close();
    // Closes the file and empties it, so that no answer (up to the cap in size, and the server's own
    // text) outlives the run that asked for it. An absent file counts as empty.
    bool emptyFile();

    // --- reading (the answer readers) ---
    // Closes the file if open, opens it for reading and loads the first window. Fails (with the box)
    // while the last writing failed to start or to take an answer whole, so an earlier answer left in
    // the file is never judged in place of this one.
    bool OpenParseBuffer();
    // Tops the window up to 10,000 characters from the file.
    bool RefillParseBuffer();
    // Moves the window front to the next occurrence of `text`, ignoring ASCII case; position 1 when
    // found (the window begins with it), 0 when the file holds no further occurrence (window emptied).
    bool FindInParseBuffer(std::string_view text, int& position);
    // Tops the window up and gives its text (the window is not consumed).
    bool ReadParseText(std::string& text);
    bool reading() const { return m_reader != nullptr; }
    std::uint16_t windowLength() const { return static_cast<std::uint16_t>(m_buffer.size() - m_front); }

    // PageWindow
    std::string_view text() const override { return std::string_view(m_buffer).substr(m_front); }
    void consume(std::size_t n) override;
    bool refill() override { return RefillParseBuffer(); }
    std::uint32_t charactersLeft() const override { return m_left; }

private:
    void fail(int number, const std::string& description);
    void clearWindow();

    std::string m_path;
    std::FILE* m_writer = nullptr;
    std::FILE* m_reader = nullptr;
    std::uint64_t m_written = 0;
    bool m_writeFailed = false;
    std::string m_buffer; // the window is m_buffer from m_front on
    std::size_t m_front = 0;
    std::uint32_t m_left = 0;
};

} // namespace linktest
