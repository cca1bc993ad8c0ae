#include "platform/unzip/Codecs.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace unzip::detail {

namespace {
constexpr std::size_t kChunk = 65536;
} // namespace

InputRange::InputRange(const ByteSource& source, std::uint64_t start, std::uint64_t length)
    : m_source(source), m_pos(start), m_left(length), m_buffer(kChunk)
{
}

bool InputRange::next(const std::uint8_t*& data, std::size_t& len)
{
    if (m_left == 0 || m_failed)
        return false;
    std::size_t n = std::size_t(std::min<std::uint64_t>(m_left, m_buffer.size()));
    if (!m_source.readAt(m_pos, m_buffer.data(), n)) {
        m_failed = true;
        return false;
    }
    m_pos += n;
    m_left -= n;
    data = m_buffer.data();
    len = n;
    return true;
}

Output::Output(const Sink& sink, std::uint64_t expected)
    : m_sink(sink), m_expected(expected), m_crc(std::uint32_t(::crc32(0L, Z_NULL, 0))), m_buffer(kChunk)
{
}

bool Output::write(const std::uint8_t* data, std::size_t len)
{
    while (len > 0) {
        if (m_total >= m_expected) {
            m_overflow = true;
            return false;
        }
        std::size_t room = m_buffer.size() - m_used;
        std::size_t n =
            std::min({len, room, std::size_t(std::min<std::uint64_t>(m_expected - m_total, len))});
        std::memcpy(m_buffer.data() + m_used, data, n);
        m_used += n;
        m_total += n;
        data += n;
        len -= n;
        if (m_used == m_buffer.size() && !flush())
            return false;
    }
    return true;
}

bool Output::flush()
{
    if (m_used == 0 || m_sinkFailed)
        return !m_sinkFailed;
    m_crc = std::uint32_t(::crc32(m_crc, m_buffer.data(), uInt(m_used)));
    bool ok = !m_sink || m_sink(m_buffer.data(), m_used);
    m_used = 0;
    if (!ok)
        m_sinkFailed = true;
    return ok;
}

Status copyStored(InputRange& in, Output& out)
{
    const std::uint8_t* p = nullptr;
    std::size_t n = 0;
    while (in.next(p, n))
        if (!out.write(p, n))
            return out.failure();
    if (in.failed())
        return Status::BadData;
    if (!out.flush())
        return out.failure();
    return out.done() ? Status::Extracted : Status::SizeMismatch;
}

Status inflateRaw(InputRange& in, Output& out)
{
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return Status::BadData;
    std::vector<std::uint8_t> buffer(kChunk);
    Status status = Status::Extracted;
    for (;;) {
        if (zs.avail_in == 0) {
            const std::uint8_t* p = nullptr;
            std::size_t n = 0;
            if (!in.next(p, n)) {
                status = Status::BadData; // the stream ends before its last block
                break;
            }
            zs.next_in = const_cast<Bytef*>(p);
            zs.avail_in = uInt(n);
        }
        zs.next_out = buffer.data();
        zs.avail_out = uInt(buffer.size());
        int rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = buffer.size() - zs.avail_out;
        if (produced > 0 && !out.write(buffer.data(), produced)) {
            status = out.failure();
            break;
        }
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            continue;
        if (rc != Z_OK) {
            status = Status::BadData;
            break;
        }
    }
    inflateEnd(&zs);
    if (status != Status::Extracted)
        return status;
    if (!out.flush())
        return out.failure();
    return out.done() ? Status::Extracted : Status::SizeMismatch;
}

namespace {

// Bits are packed from the least significant end of each byte.
class BitReader
{
public:
    explicit BitReader(InputRange& in) : m_in(in) {}

    // The next n (<= 24) bits, first bit lowest; false when the input runs out.
    bool get(int n, std::uint32_t& value)
    {
        while (m_count < n) {
            if (m_pos == m_len && !refill())
                return false;
            m_bits |= std::uint32_t(m_data[m_pos++]) << m_count;
            m_count += 8;
        }
        value = m_bits & ((std::uint32_t(1) << n) - 1);
        m_bits >>= n;
        m_count -= n;
        return true;
    }

private:
    bool refill()
    {
        m_pos = 0;
        m_len = 0;
        return m_in.next(m_data, m_len) && m_len > 0;
    }

    InputRange& m_in;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_len = 0;
    std::size_t m_pos = 0;
    std::uint32_t m_bits = 0;
    int m_count = 0;
};

} // namespace

// Shrinking is LZW with codes of 9 to 13 bits. Code 256 escapes a command in the next code: 1
// widens the codes by one bit, 2 frees every leaf of the string tree for reuse, lowest code first.
// New strings go to the lowest free code; a code may be the one about to be defined (the string
// before it plus that string's first byte). Freed nodes keep their contents until reused.
Status unshrink(InputRange& in, Output& out)
{
    constexpr int kCodes = 8192;
    constexpr std::uint16_t kNone = 0xFFFF;
    std::vector<std::uint16_t> parent(kCodes, kNone);
    std::vector<std::uint8_t> value(kCodes, 0);
    std::vector<std::uint8_t> used(kCodes, 0);
    std::vector<std::uint8_t> hasChild(kCodes, 0);
    std::vector<std::uint8_t> stack(kCodes + 1);
    for (int i = 0; i < 256; ++i) {
        value[i] = std::uint8_t(i);
        used[i] = 1;
    }
    int freeCode = 257;
    auto advanceFree = [&](int from) {
        freeCode = from;
        while (freeCode < kCodes && used[freeCode])
            ++freeCode;
    };

    BitReader bits(in);
    int width = 9;
    int prev = -1;
    while (!out.done()) {
        std::uint32_t code = 0;
        if (!bits.get(width, code))
            return in.failed() ? Status::BadData : Status::SizeMismatch;
        if (code == 256) {
            std::uint32_t command = 0;
            if (!bits.get(width, command))
                return Status::BadData;
            if (command == 1) {
                if (++width > 13)
                    return Status::BadData;
            } else if (command == 2) {
                std::fill(hasChild.begin(), hasChild.end(), 0);
                for (int n = 257; n < kCodes; ++n)
                    if (used[n] && parent[n] != kNone)
                        hasChild[parent[n]] = 1;
                for (int n = 257; n < kCodes; ++n)
                    if (used[n] && !hasChild[n])
                        used[n] = 0;
                advanceFree(257);
            } else {
                return Status::BadData;
            }
            continue;
        }
        if (prev < 0) {
            if (code > 255)
                return Status::BadData;
            if (!out.put(std::uint8_t(code)))
                return out.failure();
            prev = int(code);
            continue;
        }

        int walk = int(code);
        bool pending = false; // the code names the string being defined right now
        if (!used[code]) {
            if (int(code) != freeCode)
                return Status::BadData;
            pending = true;
            walk = prev;
        }
        // Spell the string backwards onto the stack; a chain can be no longer than the table.
        std::size_t len = 0;
        while (walk >= 256) {
            if (walk == 256 || len >= std::size_t(kCodes) || parent[walk] == kNone)
                return Status::BadData;
            stack[len++] = value[walk];
            walk = parent[walk];
        }
        stack[len++] = std::uint8_t(walk);
        std::uint8_t first = stack[len - 1];
        while (len > 0)
            if (!out.put(stack[--len]))
                return out.failure();
        if (pending && !out.put(first))
            return out.failure();

        if (freeCode < kCodes) {
            parent[freeCode] = std::uint16_t(prev);
            value[freeCode] = first;
            used[freeCode] = 1;
            advanceFree(freeCode + 1);
        }
        prev = int(code);
    }
    return out.flush() ? Status::Extracted : out.failure();
}

namespace {

// A Shannon-Fano code as imploding stores it: bit lengths only. Codes are assigned from the
// longest length down, counting upwards; they arrive most significant bit first.
class ShannonFano
{
public:
    // Reads the compressed bit-length table for `symbols` values (64 or 256).
    bool read(InputRange& in, const std::uint8_t*& p, std::size_t& n, int symbols)
    {
        auto byte = [&](std::uint8_t& b) {
            if (n == 0 && !in.next(p, n))
                return false;
            b = *p++;
            --n;
            return true;
        };
        std::uint8_t count = 0;
        if (!byte(count))
            return false;
        int filled = 0;
        for (int i = 0; i <= count; ++i) {
            std::uint8_t b = 0;
            if (!byte(b))
                return false;
            int run = (b >> 4) + 1;
            int length = (b & 15) + 1;
            if (filled + run > symbols)
                return false;
            for (int k = 0; k < run; ++k)
                m_length[filled++] = std::uint8_t(length);
        }
        if (filled != symbols)
            return false;
        build(symbols);
        return true;
    }

    // Decodes one symbol; -1 when no code matches within 16 bits or the input ends.
    template <class Bits> int decode(Bits& bits) const
    {
        std::uint32_t code = 0;
        for (int len = 1; len <= 16; ++len) {
            std::uint32_t bit = 0;
            if (!bits.get(1, bit))
                return -1;
            code = (code << 1) | bit;
            if (m_count[len] && code >= m_base[len] && code - m_base[len] < m_count[len])
                return m_sorted[m_last[len] - (code - m_base[len])];
        }
        return -1;
    }

private:
    void build(int symbols)
    {
        // Stable order by length: equal lengths keep their value order.
        int k = 0;
        for (int len = 1; len <= 16; ++len)
            for (int s = 0; s < symbols; ++s)
                if (m_length[s] == len)
                    m_sorted[k++] = std::uint16_t(s);
        std::fill(std::begin(m_count), std::end(m_count), 0u);
        std::uint32_t code = 0, step = 0;
        int lastLength = 0;
        for (int i = symbols - 1; i >= 0; --i) {
            code += step;
            int len = m_length[m_sorted[i]];
            if (len != lastLength) {
                lastLength = len;
                step = std::uint32_t(1) << (16 - len);
            }
            // Entries of one length are consecutive, and their codes rise one step at a time
            // towards the front of the sorted order; keep the back entry's code as the base.
            if (m_count[len] == 0) {
                m_base[len] = code >> (16 - len);
                m_last[len] = i;
            }
            ++m_count[len];
        }
    }

    std::uint8_t m_length[256] = {};
    std::uint16_t m_sorted[256] = {};
    std::uint32_t m_base[17] = {};
    std::uint32_t m_count[17] = {};
    int m_last[17] = {};
};

// A bit reader that starts on the bytes left over after the trees were read.
class TailBitReader
{
public:
    TailBitReader(InputRange& in, const std::uint8_t* p, std::size_t n) : m_in(in), m_data(p), m_len(n) {}

    bool get(int n, std::uint32_t& value)
    {
        while (m_count < n) {
            if (m_len == 0 && !(m_in.next(m_data, m_len) && m_len > 0))
                return false;
            m_bits |= std::uint32_t(*m_data++) << m_count;
            --m_len;
            m_count += 8;
        }
        value = m_bits & ((std::uint32_t(1) << n) - 1);
        m_bits >>= n;
        m_count -= n;
        return true;
    }

private:
    InputRange& m_in;
    const std::uint8_t* m_data;
    std::size_t m_len;
    std::uint32_t m_bits = 0;
    int m_count = 0;
};

} // namespace

// Imploding: a sliding dictionary of 4 or 8 KiB whose output is coded with two or three
// Shannon-Fano trees (literals when present, lengths, upper distance bits). A flag bit of 1 is a
// literal; 0 a match. Bytes before the start of the output read as zeros.
Status explode(InputRange& in, Output& out, bool bigWindow, bool literalTree)
{
    auto literals = std::make_unique<ShannonFano>();
    auto lengths = std::make_unique<ShannonFano>();
    auto distances = std::make_unique<ShannonFano>();
    const std::uint8_t* p = nullptr;
    std::size_t n = 0;
    if (literalTree && !literals->read(in, p, n, 256))
        return Status::BadData;
    if (!lengths->read(in, p, n, 64) || !distances->read(in, p, n, 64))
        return Status::BadData;

    TailBitReader bits(in, p, n);
    const int lowBits = bigWindow ? 7 : 6;
    const std::uint32_t minMatch = literalTree ? 3 : 2;
    constexpr std::uint32_t kWindow = 8192; // the larger dictionary; unused history is zero
    std::vector<std::uint8_t> window(kWindow, 0);
    std::uint64_t pos = 0;
    auto emit = [&](std::uint8_t b) {
        window[pos % kWindow] = b;
        ++pos;
        return out.put(b);
    };

    while (!out.done()) {
        std::uint32_t flag = 0;
        if (!bits.get(1, flag))
            return Status::BadData;
        if (flag) {
            std::uint32_t byte = 0;
            if (literalTree) {
                int s = literals->decode(bits);
                if (s < 0)
                    return Status::BadData;
                byte = std::uint32_t(s);
            } else if (!bits.get(8, byte)) {
                return Status::BadData;
            }
            if (!emit(std::uint8_t(byte)))
                return out.failure();
            continue;
        }
        std::uint32_t low = 0;
        if (!bits.get(lowBits, low))
            return Status::BadData;
        int upper = distances->decode(bits);
        int lenSym = lengths->decode(bits);
        if (upper < 0 || lenSym < 0)
            return Status::BadData;
        std::uint32_t distance = (std::uint32_t(upper) << lowBits | low) + 1;
        std::uint32_t length = std::uint32_t(lenSym);
        if (length == 63) {
            std::uint32_t more = 0;
            if (!bits.get(8, more))
                return Status::BadData;
            length += more;
        }
        length += minMatch;
        for (std::uint32_t i = 0; i < length; ++i) {
            std::uint8_t b = window[(pos + kWindow - distance) % kWindow];
            if (!emit(b))
                return out.failure();
        }
    }
    return out.flush() ? Status::Extracted : out.failure();
}

} // namespace unzip::detail
