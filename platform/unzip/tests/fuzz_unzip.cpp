// libFuzzer target for the ZIP reader. Each input is tried twice: as a whole archive (directory,
// local headers, every member decoded to memory), and as the raw data of one member wrapped in a
// well-formed archive, so the decoders see hostile streams without the directory in the way.
//   cmake -DBUILD_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang ...
//   build/<dir>/bin/fuzz_unzip -max_total_time=300 corpus/ platform/unzip/tests/data/
#include "platform/unzip/Extract.h"
#include "platform/unzip/ZipArchive.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void decodeAll(const std::uint8_t* data, std::size_t size)
{
    unzip::Archive archive;
    if (archive.openBytes(data, size) != unzip::ArchiveError::None)
        return;
    for (const unzip::Member& m : archive.members()) {
        (void)unzip::safeRelativePath(m.name);
        (void)m.modificationTime();
        std::uint64_t total = 0;
        std::uint32_t mix = 0;
        unzip::Status status = archive.read(
            m,
            [&](const std::uint8_t* bytes, std::size_t len) {
                total += len;
                if (len)
                    mix ^= bytes[0] ^ bytes[len - 1]; // touch both ends of every chunk
                return true;
            },
            std::uint64_t(1) << 24);
        if (total > m.uncompressedSize)
            std::abort(); // never more than the directory states
        if (status == unzip::Status::Extracted && total != m.uncompressedSize)
            std::abort();
        (void)mix;
    }
}

void put16(std::string& s, unsigned v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Input: method selector, flags, 16-bit stated size, then the member's compressed data.
void decodeWrapped(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return;
    static const std::uint16_t methods[] = {0, 1, 6, 8};
    std::uint16_t method = methods[data[0] % 4];
    std::uint16_t flags = data[1] & 0x06; // dictionary and tree bits only, never "encrypted"
    std::uint32_t stated = std::uint32_t(data[2] | data[3] << 8);
    std::string packed(reinterpret_cast<const char*>(data + 4), size - 4);
    std::string zip;
    auto header = [&](bool central) {
        put32(zip, central ? 0x02014b50 : 0x04034b50);
        if (central)
            put16(zip, 20);
        put16(zip, 20);
        put16(zip, flags);
        put16(zip, method);
        put32(zip, 0);
        put32(zip, 0);
        put32(zip, std::uint32_t(packed.size()));
        put32(zip, stated);
        put16(zip, 1);
        put16(zip, 0);
        if (central) {
            put16(zip, 0);
            put16(zip, 0);
            put16(zip, 0);
            put32(zip, 0);
            put32(zip, 0);
        }
        zip += 'x';
    };
    header(false);
    zip += packed;
    std::uint32_t cdOffset = std::uint32_t(zip.size());
    header(true);
    std::uint32_t cdSize = std::uint32_t(zip.size()) - cdOffset;
    put32(zip, 0x06054b50);
    put32(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, cdSize);
    put32(zip, cdOffset);
    put16(zip, 0);
    decodeAll(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    decodeAll(data, size);
    decodeWrapped(data, size);
    return 0;
}
