/*
 * Keeps the records in one byte vector with two offsets: m_nLength, where Write appends, and
 * m_nPosition, where Read takes the next record. Writing leaves the read position alone, so a
 * reader seeks to the start to see the whole content.
 */
#include "searchtool/engine/output/ResultSpool.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace searchtool {

void ResultSpool::Write(std::string_view text)
{
    if (text.size() > UINT32_MAX)
        throw std::bad_alloc(); // a record length is 32 bits
    const std::size_t need = m_nLength + 4 + text.size();
    // The first test catches a sum that wrapped around. Nothing has changed yet, so a caller may
    // empty the spool and try again.
    if (need < m_nLength || need > m_nLimit)
        throw std::bad_alloc();
    if (need > m_data.size()) {
        // Rounds the shortfall up to whole steps: an empty vector and a need of 512001 give 2
        // steps, 1024000 bytes.
        const std::size_t steps = (need - m_data.size() + kGrowStep - 1) / kGrowStep;
        std::size_t grown = m_data.size() + steps * kGrowStep;
        if (grown > m_nLimit)
            grown = m_nLimit;
        m_data.resize(grown); // throws std::bad_alloc; the records so far stay
    }
    const uint32_t n = static_cast<uint32_t>(text.size());
    const unsigned char length[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                     static_cast<unsigned char>(n >> 16),
                                     static_cast<unsigned char>(n >> 24)};
    std::memcpy(m_data.data() + m_nLength, length, 4);
    if (!text.empty())
        std::memcpy(m_data.data() + m_nLength + 4, text.data(), text.size());
    m_nLength = need;
}

bool ResultSpool::Read(std::string& out)
{
    out.clear();
    // With a position past the end the unsigned difference wraps to a huge value; the second test
    // refuses it.
    if (m_nLength - m_nPosition < 4 || m_nPosition > m_nLength)
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_data.data() + m_nPosition);
    const std::size_t n = static_cast<std::size_t>(p[0]) | (static_cast<std::size_t>(p[1]) << 8) |
                          (static_cast<std::size_t>(p[2]) << 16) | (static_cast<std::size_t>(p[3]) << 24);
    if (m_nLength - m_nPosition - 4 < n)
        return false;
    out.assign(m_data.data() + m_nPosition + 4, n);
    m_nPosition += 4 + n;
    return true;
}

void ResultSpool::Clear()
{
    m_nLength = 0;
    m_nPosition = 0;
}

} // namespace searchtool
