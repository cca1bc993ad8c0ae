// libFuzzer target for the ZIP reader: any bytes as an archive, every member decoded to memory.
//   cmake -DBUILD_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang ...
//   build/<dir>/bin/fuzz_unzip -max_total_time=300 corpus/ platform/unzip/tests/data/
#include "platform/unzip/Extract.h"
#include "platform/unzip/ZipArchive.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    unzip::Archive archive;
    if (archive.openBytes(data, size) != unzip::ArchiveError::None)
        return 0;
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
    return 0;
}
