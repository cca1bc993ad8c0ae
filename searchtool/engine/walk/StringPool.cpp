/*
 * Stores many texts back to back in one heap block and reads them back in order or by search. Both
 * Add forms end in the same code, which has Reserve enlarge the block before it writes at m_nEnd.
 * Next moves a separate read position, so reading does not disturb writing. TakeOver moves the
 * block between pools, while CopyFrom duplicates it.
 */
#include "searchtool/engine/walk/StringPool.h"

#include <cstdlib>
#include <cstring>

namespace searchtool {

CStringPool::~CStringPool()
{
    std::free(m_pText);
}

bool CStringPool::Reserve(std::size_t needed)
{
    if (needed <= m_nCapacity)
        return true;
    // Rounds the shortfall up to whole steps: from 32,000 bytes, a need of 32,001 gives (1 +
    // 31,999) / 32,000 = 1 step, so 64,000.
    const std::size_t steps = (needed - m_nCapacity + kGrowStep - 1) / kGrowStep;
    const std::size_t capacity = m_nCapacity + steps * kGrowStep;
    char* grown = static_cast<char*>(std::realloc(m_pText, capacity));
    if (!grown)
        return false; // the old block and its strings stay as they were
    // realloc leaves the added bytes undefined, and CopyFrom later copies the whole capacity, used
    // or not.
    std::memset(grown + m_nCapacity, 0, capacity - m_nCapacity);
    m_pText = grown;
    m_nCapacity = capacity;
    return true;
}

const char* CStringPool::Add(std::string_view text)
{
    return Add(text, std::string_view());
}

const char* CStringPool::Add(std::string_view folder, std::string_view name)
{
    const std::size_t length = folder.size() + name.size();
    if (length == 0)
        return nullptr;
    if (std::memchr(folder.data(), 0, folder.size()) ||
        (!name.empty() && std::memchr(name.data(), 0, name.size())))
        return nullptr;
    // The string, its zero byte and the final zero byte of the block.
    if (length > SIZE_MAX - m_nEnd - 2 || !Reserve(m_nEnd + length + 2))
        return nullptr;
    // Computed after Reserve, since growing may move the block.
    char* at = m_pText + m_nEnd;
    if (!folder.empty())
        std::memcpy(at, folder.data(), folder.size());
    if (!name.empty())
        std::memcpy(at + folder.size(), name.data(), name.size());
    at[length] = '\0';
    at[length + 1] = '\0';
    m_nLastOffset = m_nEnd;
    // Steps over the string's own zero byte only, so the next string overwrites the final one.
    // "/data/" + "a.txt" has length 11 and moves m_nEnd from 0 to 12.
    m_nEnd += length + 1;
    ++m_nCount;
    return at;
}

bool CStringPool::Next(std::string& out)
{
    out.clear();
    if (!m_pText || m_nOffset >= m_nEnd)
        return false;
    const char* at = m_pText + m_nOffset;
    const std::size_t length = std::strlen(at); // every stored string is followed by a zero byte
    out.assign(at, length);
    m_nOffset += length + 1;
    return length != 0;
}

int64_t CStringPool::Find(std::string_view text) const
{
    if (!m_pText || text.empty())
        return -1;
    std::size_t offset = 0;
    for (int64_t index = 0; index < m_nCount; ++index) {
        const char* at = m_pText + offset;
        const std::size_t length = std::strlen(at);
        if (length == text.size() && std::memcmp(at, text.data(), length) == 0)
            return index;
        offset += length + 1;
    }
    return -1;
}

void CStringPool::Clear()
{
    std::free(m_pText);
    m_pText = nullptr;
    m_nOffset = m_nEnd = m_nCapacity = m_nLastOffset = 0;
    m_nCount = 0;
}

void CStringPool::TakeOver(CStringPool& other)
{
    if (&other == this)
        return;
    Clear();
    m_pText = other.m_pText;
    m_nEnd = other.m_nEnd;
    m_nCapacity = other.m_nCapacity;
    m_nCount = other.m_nCount;
    m_nLastOffset = other.m_nLastOffset;
    m_nOffset = 0;
    // Must precede other.Clear(), which would otherwise free the block this pool now owns.
    other.m_pText = nullptr;
    other.Clear();
}

bool CStringPool::CopyFrom(const CStringPool& other)
{
    if (&other == this)
        return true;
    Clear();
    if (!other.m_pText)
        return true;
    if (!Reserve(other.m_nCapacity))
        return false;
    std::memcpy(m_pText, other.m_pText, other.m_nCapacity);
    m_nEnd = other.m_nEnd;
    m_nCount = other.m_nCount;
    m_nLastOffset = other.m_nLastOffset;
    return true;
}

} // namespace searchtool
