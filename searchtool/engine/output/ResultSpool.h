#pragma once
// ResultSpool: the in-memory holding file for the result lines of a file that is not yet accepted (a
// replace run that asks before each file, a script with a file-selection expression). The lines are moved
// to the results and the output file when the file is accepted, or dropped.
//
// Records lie back to back from offset 0: a 32-bit little-endian length, then that many bytes of text (no
// terminator, so a line may hold any byte). The memory grows in steps of 512,000 bytes; a write that cannot
// get more memory throws std::bad_alloc and leaves the records before it intact.
//
//   searchtool::ResultSpool spool;
//   spool.Write("Line   1 - x");
//   spool.SeekToBegin();
//   std::string line;
//   while (spool.Read(line)) ...
//   spool.Clear();
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace searchtool {

class ResultSpool
{
public:
    static constexpr std::size_t kGrowStep = 512000;

    // `limit`: most bytes the spool may hold (tests use a small one to see a full spool).
    explicit ResultSpool(std::size_t limit = std::numeric_limits<std::size_t>::max()) : m_nLimit(limit) {}

    // Appends one record at the end. Throws std::bad_alloc when the memory cannot grow.
    void Write(std::string_view text);
    // The record at the read position; false (and `out` empty) when no whole record is left.
    bool Read(std::string& out);
    void SeekToBegin() { m_nPosition = 0; }
    // Length 0 and read position 0; the memory is kept for the next file.
    void Clear();
    std::size_t Length() const { return m_nLength; }
    bool IsEmpty() const { return m_nLength == 0; }

private:
    std::vector<char> m_data;
    std::size_t m_nLength = 0;
    std::size_t m_nPosition = 0;
    std::size_t m_nLimit;
};

} // namespace searchtool
