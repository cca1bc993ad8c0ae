#include "platform/unzip/ZipArchive.h"

#include "TestArchives.h"

#include <map>
#include <zlib.h>

using namespace testzip;
using unzip::Archive;
using unzip::ArchiveError;
using unzip::Member;
using unzip::Status;

namespace {

const std::time_t kMtime = 1614834368; // 2021-03-04 05:06:08 UTC

const Member* find(const Archive& a, const std::string& name)
{
    for (const Member& m : a.members())
        if (m.name == name)
            return &m;
    return nullptr;
}

// A folder of test files, zipped with the given zip options into <dir>/out.zip.
std::string makeTree(const std::string& name, const std::string& zipOptions)
{
    std::string dir = scratch(name);
    std::string src = dir + "/src";
    writeFile(src + "/a.txt", sampleText(3000), kMtime);
    writeFile(src + "/folder/inner/b.txt", "deep\n", kMtime);
    writeFile(src + "/name with blanks.txt", "blanks\n", kMtime);
    writeFile(src + "/empty.txt", "", kMtime);
    zip(src, zipOptions + " -r ../out.zip a.txt folder 'name with blanks.txt' empty.txt");
    return dir + "/out.zip";
}

} // namespace

TEST(ZipArchive, ListsAndReadsWhatZipMakes)
{
    const std::map<std::string, std::string> files = {
        {"a.txt", sampleText(3000)},
        {"folder/inner/b.txt", "deep\n"},
        {"name with blanks.txt", "blanks\n"},
        {"empty.txt", ""},
    };
    for (const char* options : {"-0", "-9"}) {
        SCOPED_TRACE(options);
        Archive a;
        ASSERT_EQ(a.open(makeTree(std::string("tree") + options, options)), ArchiveError::None);
        EXPECT_EQ(a.members().size(), 6u); // four files, two folder entries
        for (const auto& [name, content] : files) {
            const Member* m = find(a, name);
            ASSERT_NE(m, nullptr) << name;
            EXPECT_FALSE(m->isFolder());
            EXPECT_EQ(m->uncompressedSize, content.size());
            ASSERT_TRUE(m->unixTime.has_value());
            EXPECT_EQ(*m->unixTime, kMtime);
            EXPECT_EQ(m->modificationTime(), kMtime);
            // The DOS fields carry the same moment in local time, to the even second.
            EXPECT_EQ(unzip::dosToUnixTime(m->dosDate, m->dosTime), kMtime);
            EXPECT_EQ(unzip::unixToDosDateTime(kMtime), m->dosDateTime());
            std::vector<std::uint8_t> out;
            EXPECT_EQ(a.readAll(*m, out), Status::Extracted) << name;
            EXPECT_EQ(text(out), content);
        }
        EXPECT_EQ(unzip::unixToDosDateTime(0), 0x00210000u); // before 1980: the earliest DOS time
        EXPECT_EQ(find(a, "a.txt")->method, std::string(options) == "-0" ? 0 : 8);
        for (const char* folder : {"folder/", "folder/inner/"}) {
            ASSERT_NE(find(a, folder), nullptr);
            EXPECT_TRUE(find(a, folder)->isFolder());
        }
    }
}

TEST(ZipArchive, DecodesShrunkAndImplodedMembers)
{
    Archive a;
    ASSERT_EQ(a.open(TEST_DATA_DIR "/legacy.zip"), ArchiveError::None);
    std::vector<std::uint8_t> text, zeros;
    ASSERT_EQ(a.readAll(*find(a, "text.txt"), text), Status::Extracted);
    ASSERT_EQ(a.readAll(*find(a, "zeros.txt"), zeros), Status::Extracted);
    struct Case
    {
        const char* name;
        std::uint16_t method;
        const std::vector<std::uint8_t>* same; // the stored copy, when there is one
        std::uint64_t size;
    };
    const Case cases[] = {
        {"text.shrunk", 1, &text, 0},         // with width escapes and partial clears
        {"filler.shrunk", 1, nullptr, 32000}, // runs the table full, clears and goes on
        {"empty.shrunk", 1, nullptr, 0},
        {"text.imploded-8k-3", 6, &text, 0},   // literal tree, 8 KiB window
        {"text.imploded-4k-2", 6, &text, 0},   // raw literals, 4 KiB window
        {"zeros.imploded-8k-2", 6, &zeros, 0}, // matches reaching before the start, long lengths
        {"zeros.imploded-4k-3", 6, &zeros, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Member* m = find(a, c.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->method, c.method);
        std::vector<std::uint8_t> out;
        EXPECT_EQ(a.readAll(*m, out), Status::Extracted); // size and CRC as the directory says
        if (c.same)
            EXPECT_EQ(out, *c.same);
        else
            EXPECT_EQ(out.size(), c.size);
    }
}

TEST(ZipArchive, DamagedMembersGiveTheirError)
{
    std::string dir = scratch("damaged");
    writeFile(dir + "/src/text.txt", sampleText(20000));
    writeFile(dir + "/src/stored.txt", "stored bytes\n");
    zip(dir + "/src", "../good.zip text.txt");
    zip(dir + "/src", "-0 ../good.zip stored.txt");
    const std::string good = readFile(dir + "/good.zip");
    const std::size_t text = centralHeader(good, "text.txt");
    const std::size_t stored = centralHeader(good, "stored.txt");
    ASSERT_NE(text, std::string::npos);
    ASSERT_NE(stored, std::string::npos);
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(good[at]) | std::uint8_t(good[at + 1]) << 8 |
                             std::uint8_t(good[at + 2]) << 16 |
                             std::uint32_t(std::uint8_t(good[at + 3])) << 24);
    };
    struct Case
    {
        const char* what;
        std::size_t header;
        std::size_t field; // offset in the central header
        std::int64_t delta;
        Status expected;
    };
    const Case cases[] = {
        {"CRC off by one", text, 16, 1, Status::BadCrc},
        {"stored CRC off by one", stored, 16, 1, Status::BadCrc},
        {"deflate stream cut short", text, 20, -40, Status::BadData},
        {"compressed size past the end", text, 20, 1 << 20, Status::BadLocalHeader},
        {"stated size too small", text, 24, -1, Status::SizeMismatch},
        {"stated size too large", text, 24, 1, Status::SizeMismatch},
        {"stored sizes disagree", stored, 24, 1, Status::SizeMismatch},
        {"local header offset wrong", text, 42, 3, Status::BadLocalHeader},
        {"local header far away", text, 42, 1 << 30, Status::BadLocalHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        put32(bad, c.header + c.field, std::uint32_t(u32(c.header + c.field) + c.delta));
        Archive a;
        ASSERT_EQ(a.openBytes(bad.data(), bad.size()), ArchiveError::None);
        ASSERT_EQ(a.members().size(), 2u);
        std::vector<std::uint8_t> out;
        const Member& m = a.members()[c.header == text ? 0 : 1];
        EXPECT_EQ(a.readAll(m, out), c.expected);
        EXPECT_LE(out.size(), m.uncompressedSize);
        // The other member is untouched.
        EXPECT_EQ(a.readAll(a.members()[c.header == text ? 1 : 0], out), Status::Extracted);
    }
}

TEST(ZipArchive, TruncatedArchivesFailCleanly)
{
    std::string path = makeTree("truncated", "-9");
    const std::string whole = readFile(path);
    Archive full;
    ASSERT_EQ(full.openBytes(whole.data(), whole.size()), ArchiveError::None);
    // Every prefix either has no directory or, where it still reads, decodes nothing wrong.
    for (std::size_t len = 0; len < whole.size(); ++len) {
        std::vector<char> cut(whole.begin(),
                              whole.begin() + std::ptrdiff_t(len)); // exact-size buffer for ASan
        Archive a;
        ArchiveError e = a.openBytes(cut.data(), cut.size());
        if (e != ArchiveError::None) {
            EXPECT_TRUE(a.members().empty());
            continue;
        }
        for (const Member& m : a.members()) {
            std::vector<std::uint8_t> out, expected;
            if (a.readAll(m, out) == Status::Extracted) {
                ASSERT_EQ(full.readAll(full.members()[m.index], expected), Status::Extracted);
                EXPECT_EQ(out, expected) << "prefix " << len;
            }
        }
    }
    // A file cut inside its last record is not an archive.
    Archive a;
    EXPECT_EQ(a.openBytes(whole.data(), whole.size() - 1), ArchiveError::NotAnArchive);
}

TEST(ZipArchive, OpenErrors)
{
    std::string dir = scratch("openerrors");
    writeFile(dir + "/plain.txt", "not an archive at all, just some text that is long enough\n");
    Archive a;
    EXPECT_EQ(a.open(dir + "/missing.zip"), ArchiveError::CannotOpen);
    EXPECT_EQ(a.open(dir), ArchiveError::CannotOpen);
    ASSERT_EQ(mkfifo((dir + "/fifo.zip").c_str(), 0600), 0);
    EXPECT_EQ(a.open(dir + "/fifo.zip"), ArchiveError::CannotOpen); // returns at once, no writer needed
    EXPECT_EQ(a.open(dir + "/plain.txt"), ArchiveError::NotAnArchive);
    EXPECT_EQ(a.openBytes("", 0), ArchiveError::NotAnArchive);

    // An end record whose directory lies outside the file.
    std::string end("PK\x05\x06\0\0\0\0\x01\0\x01\0", 12);
    end += std::string("\x2e\0\0\0\x10\0\0\0\0\0", 10);
    EXPECT_EQ(a.openBytes(end.data(), end.size()), ArchiveError::BadDirectory);
    // An end record of a later disk of a split archive.
    std::string spanned("PK\x05\x06\x01\0\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    EXPECT_EQ(a.openBytes(spanned.data(), spanned.size()), ArchiveError::Spanned);
}

TEST(ZipArchive, EncryptedMembersAreListedButNotDecoded)
{
    std::string dir = scratch("encrypted");
    writeFile(dir + "/src/secret.txt", "secret\n");
    writeFile(dir + "/src/open.txt", "open\n");
    zip(dir + "/src", "-P pass ../enc.zip secret.txt");
    zip(dir + "/src", "../enc.zip open.txt");
    Archive a;
    ASSERT_EQ(a.open(dir + "/enc.zip"), ArchiveError::None);
    const Member* secret = find(a, "secret.txt");
    ASSERT_NE(secret, nullptr);
    EXPECT_TRUE(secret->isEncrypted());
    EXPECT_EQ(secret->uncompressedSize, 7u);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(a.readAll(*secret, out), Status::Encrypted);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(a.readAll(*find(a, "open.txt"), out), Status::Extracted);
}

TEST(ZipArchive, Zip64StreamedAndPrefixedArchives)
{
    std::string dir = scratch("zip64");
    // Sizes and offset in a ZIP64 extra field, with ZIP64 end records.
    Archive a;
    ASSERT_EQ(a.open(TEST_DATA_DIR "/zip64.zip"), ArchiveError::None);
    ASSERT_EQ(a.members().size(), 2u);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(a.readAll(a.members()[1], out), Status::Extracted);
    EXPECT_EQ(a.members()[1].uncompressedSize, out.size());
    EXPECT_EQ(a.readAll(a.members()[0], out), Status::Extracted);
    EXPECT_EQ(text(out), "first\n");

    // zip reading standard input writes ZIP64 records and a data descriptor.
    std::string cmd = "printf 'from a pipe\\n' | (cd '" + dir + "' && zip -q streamed.zip -)";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_EQ(a.open(dir + "/streamed.zip"), ArchiveError::None);
    ASSERT_EQ(a.members().size(), 1u);
    EXPECT_EQ(a.readAll(a.members()[0], out), Status::Extracted);
    EXPECT_EQ(text(out), "from a pipe\n");

    // An archive behind a stub (as a self-extractor is): every offset is shifted.
    std::string archive = readFile(makeTree("prefixed", "-9"));
    std::string shifted = std::string(777, 'S') + archive;
    ASSERT_EQ(a.openBytes(shifted.data(), shifted.size()), ArchiveError::None);
    const Member* m = find(a, "folder/inner/b.txt");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(a.readAll(*m, out), Status::Extracted);
    EXPECT_EQ(text(out), "deep\n");
}

TEST(ZipArchive, LimitStopsBeforeDecoding)
{
    std::string path = makeTree("limit", "-9");
    Archive a;
    ASSERT_EQ(a.open(path), ArchiveError::None);
    const Member* m = find(a, "a.txt");
    std::vector<std::uint8_t> out;
    EXPECT_EQ(a.readAll(*m, out, 2999), Status::SizeCapExceeded);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(a.readAll(*m, out, 3000), Status::Extracted);
    // A sink that refuses the bytes stops the decoding.
    EXPECT_EQ(a.read(*m, [](const std::uint8_t*, std::size_t) { return false; }), Status::WriteFailed);
}
