#pragma once
// The member decoders behind Archive::read (not for use outside this folder).
//
// Each decoder reads compressed bytes from an InputRange and writes through an Output, which
// keeps the running size and CRC-32 and refuses to go past the size the directory states. A
// decoder stops with the first error; none of them recurses or allocates per symbol.
#include "platform/unzip/ZipArchive.h"

#include <vector>

namespace unzip::detail {

// A window [start, start + length) of a ByteSource, read front to back in chunks.
class InputRange
{
public:
    InputRange(const ByteSource& source, std::uint64_t start, std::uint64_t length);
    // The next chunk, or false when the range is used up (or a read failed: see failed()).
    bool next(const std::uint8_t*& data, std::size_t& len);
    bool failed() const { return m_failed; }

private:
    const ByteSource& m_source;
    std::uint64_t m_pos;
    std::uint64_t m_left;
    bool m_failed = false;
    std::vector<std::uint8_t> m_buffer;
};

// Decoded bytes on their way to the sink, never more than `expected` of them.
class Output
{
public:
    Output(const Sink& sink, std::uint64_t expected);
    bool put(std::uint8_t byte)
    {
        if (m_total >= m_expected) {
            m_overflow = true;
            return false;
        }
        m_buffer[m_used++] = byte;
        ++m_total;
        return m_used < m_buffer.size() || flush();
    }
    bool write(const std::uint8_t* data, std::size_t len);
    bool flush();
    bool done() const { return m_total >= m_expected; }
    std::uint64_t total() const { return m_total; }
    std::uint32_t crc() const { return m_crc; }
    bool overflow() const { return m_overflow; }
    bool sinkFailed() const { return m_sinkFailed; }
    // The status a decoder returns after a failed put/write.
    Status failure() const { return m_sinkFailed ? Status::WriteFailed : Status::SizeMismatch; }

private:
    const Sink& m_sink;
    std::uint64_t m_expected;
    std::uint64_t m_total = 0;
    std::uint32_t m_crc;
    bool m_overflow = false;
    bool m_sinkFailed = false;
    std::size_t m_used = 0;
    std::vector<std::uint8_t> m_buffer;
};

// Each returns Extracted when the stream decoded cleanly to exactly the expected size (the CRC is
// the caller's to compare), else the first error met.
Status copyStored(InputRange& in, Output& out);
Status inflateRaw(InputRange& in, Output& out);
Status unshrink(InputRange& in, Output& out);
Status explode(InputRange& in, Output& out, bool bigWindow, bool literalTree);

} // namespace unzip::detail
