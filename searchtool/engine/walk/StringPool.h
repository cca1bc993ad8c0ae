#pragma once
// CStringPool: many short texts (the full paths of a file list) kept back to back in one growing block, so
// that a list of a hundred thousand files costs one allocation per 32,000 bytes of text instead of one per
// path.
//
// Layout: each string is followed by a zero byte, and one more zero byte follows the last string, so an
// empty string marks the end. The pool is written with Add() and then read in order with Next() from its
// start; Find() looks a text up. Strings are kept whole whatever their length (a path is never cut), and a
// text that holds a zero byte cannot be stored (Add() refuses it), since the zero byte is the separator.
//
//   searchtool::CStringPool pool;
//   pool.Add("/data/", "a.txt");           // "/data/a.txt"
//   pool.Add("/data/b.txt");
//   pool.Rewind();
//   std::string path;
//   while (pool.Next(path)) ...             // "/data/a.txt", then "/data/b.txt"
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace searchtool {

class CStringPool
{
public:
    static constexpr std::size_t kGrowStep = 32000;

    CStringPool() = default;
    ~CStringPool();
    CStringPool(const CStringPool&) = delete;
    CStringPool& operator=(const CStringPool&) = delete;

    // Appends one string; the address of its copy in the block (valid until the block grows), or null when
    // the block cannot grow or the text holds a zero byte. An empty text is not added (null).
    const char* Add(std::string_view text);
    // Appends `folder` + `name` as one string; nothing when both are empty.
    const char* Add(std::string_view folder, std::string_view name);

    // The string at the read position, which then moves past it. False (and `out` empty) at the end.
    bool Next(std::string& out);
    // Index of the first string equal to `text` (exact, case counts); -1 when none.
    int64_t Find(std::string_view text) const;

    // Frees the block; the pool is empty again.
    void Clear();
    // Takes `other`'s block; `other` is left empty and the read position here is 0.
    void TakeOver(CStringPool& other);
    // A copy of `other`'s strings; false (and this pool empty) when no block can be had.
    bool CopyFrom(const CStringPool& other);

    // Reading starts again at the first string.
    void Rewind() { m_nOffset = 0; }
    int64_t Count() const { return m_nCount; }
    // Bytes in use (strings and their zero bytes, without the final one).
    std::size_t Size() const { return m_nEnd; }
    std::size_t Capacity() const { return m_nCapacity; }
    // The text at `offset` (the start of a string), for the sort records.
    const char* At(std::size_t offset) const { return m_pText + offset; }
    std::size_t LastOffset() const { return m_nLastOffset; }

private:
    bool Reserve(std::size_t needed);

    char* m_pText = nullptr;
    std::size_t m_nOffset = 0; // read position
    std::size_t m_nEnd = 0;    // write position
    std::size_t m_nCapacity = 0;
    int64_t m_nCount = 0;
    std::size_t m_nLastOffset = 0;
};

} // namespace searchtool
