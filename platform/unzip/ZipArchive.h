#pragma once
// Reading a ZIP archive: its member list and the bytes of each member.
//
// An Archive reads the central directory (the list at the end of the file) once, when opened, and
// keeps the members in directory order. Nothing in the file is trusted: every offset, length and
// count is checked against the bytes that are really there, so a damaged, truncated or hostile
// archive gives an error code, never a read outside the buffer, a crash or an endless loop.
// ZIP64 sizes and offsets are understood; spanned (multi-disk) archives are not.
//
// read() decodes one member and hands its bytes to a sink in chunks of at most 64 KiB. Stored
// (0), shrunk (1), imploded (6) and deflated (8) members are decoded; the output is checked
// against the size and CRC-32 the directory gives, and decoding never produces more than the
// stated size or more than the caller's limit. Encrypted members are never decoded.
//
//   unzip::Archive zip;
//   if (zip.open("/data/logs.zip") == unzip::ArchiveError::None)
//       for (const unzip::Member& m : zip.members()) {
//           std::vector<uint8_t> bytes;
//           if (zip.readAll(m, bytes) == unzip::Status::Extracted) ...
//       }
//
// The Archive is not thread-safe; one Archive per thread.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace unzip {

// Why an archive could not be opened.
enum class ArchiveError {
    None,
    CannotOpen,   // the file does not exist or cannot be opened for reading
    ReadFailed,   // an I/O error while reading the file
    NotAnArchive, // no end-of-directory record: not a ZIP archive, or cut off at its end
    BadDirectory, // the directory lies outside the file or one of its entries is malformed
    Spanned,      // an archive split over several disks
};

// What became of one member (reading or extracting it).
enum class Status {
    Extracted,         // decoded (and written) with the right size and CRC
    NotSelected,       // the selection hook passed it over
    FolderEntry,       // a name ending in "/" or "\": no file is made for it
    EmptyName,         // nothing left of the name to make a file of
    UnsafeName,        // absolute, a drive letter, climbs out with "..", or holds a NUL byte
    SymbolicLink,      // a symbolic-link member: never created
    Encrypted,         // encrypted: never decoded
    UnsupportedMethod, // a compression method this reader does not decode
    BadLocalHeader,    // the member's own header is missing or runs past the end of the file
    BadData,           // the compressed data are malformed or cut short
    SizeMismatch,      // the data decode to another size than the directory says
    BadCrc,            // the decoded data fail the CRC-32 check
    SizeCapExceeded,   // the member would take the output past the byte cap
    CannotCreate,      // its file or one of its folders cannot be made
    WriteFailed,       // the output took fewer bytes than given (a full disk), or the sink refused them
    Cancelled,         // the extraction was stopped before this member
};

// A short English text for a status or an error, for logs ("bad CRC").
const char* describe(Status status);
const char* describe(ArchiveError error);

// One member as the central directory lists it. Sizes and offset have ZIP64 values applied.
struct Member
{
    std::size_t index = 0; // position in the directory
    std::string name;      // the stored name's bytes, separators as stored (normally "/")
    std::uint16_t versionMadeBy = 0;
    std::uint16_t flags = 0; // general purpose bit flag
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0; // bits 0-4 seconds/2, 5-10 minutes, 11-15 hours
    std::uint16_t dosDate = 0; // bits 0-4 day, 5-8 month, 9-15 years since 1980
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0; // as stored; the reader adds any leading-data shift itself
    std::uint32_t externalAttributes = 0;
    std::string extra; // the central directory's extra field, raw
    std::string comment;
    std::optional<std::int64_t> unixTime; // modification time from an extended time stamp, if any

    // DOS date and time in one value: date in the high 16 bits, time in the low 16 bits.
    std::uint32_t dosDateTime() const { return (std::uint32_t(dosDate) << 16) | dosTime; }
    bool isFolder() const;       // name ends in "/" or "\"
    bool isEncrypted() const;    // flag bit 0 (also set by strong and AES encryption)
    bool isSymbolicLink() const; // Unix-made member whose mode says symbolic link
    // The member's modification time: its extended time stamp when it carries one, else its DOS
    // date and time read as local time.
    std::time_t modificationTime() const;
};

// DOS date and time (local time) as a calendar time.
std::time_t dosToUnixTime(std::uint16_t dosDate, std::uint16_t dosTime);
// A calendar time as a local DOS date and time (date in the high 16 bits, as Member::dosDateTime),
// clamped to the years 1980-2107 that the DOS fields can hold.
std::uint32_t unixToDosDateTime(std::time_t time);

// Where the bytes of an archive come from. Implementations answer reads at any offset.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly len bytes at offset; false when they are not all there or the read fails.
    virtual bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t len) const = 0;
};

// Receives decoded bytes; returns false to stop decoding (reported as WriteFailed).
using Sink = std::function<bool(const std::uint8_t* data, std::size_t len)>;

class Archive
{
public:
    Archive();
    ~Archive();
    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;

    // Opens a file and reads its directory. The file stays open until close() or destruction.
    ArchiveError open(const std::string& path);
    // Reads an archive held in memory. The bytes are not copied: they must outlive the Archive.
    ArchiveError openBytes(const void* data, std::size_t size);
    void close();

    // The members in directory order (empty after a failed open).
    const std::vector<Member>& members() const { return m_members; }
    const std::string& path() const { return m_path; }

    // Decodes one member into sink. limit caps the bytes produced: a member whose stated size is
    // above it is not decoded (SizeCapExceeded). Returns Extracted when size and CRC are right.
    Status read(const Member& member, const Sink& sink, std::uint64_t limit = UINT64_MAX) const;
    // The same into a vector (cleared first).
    Status readAll(const Member& member, std::vector<std::uint8_t>& out,
                   std::uint64_t limit = std::uint64_t(1) << 30) const;

    // True for the methods read() decodes: 0, 1, 6 and 8.
    static bool canDecode(std::uint16_t method);

private:
    ArchiveError readDirectory();

    std::unique_ptr<ByteSource> m_source;
    std::vector<Member> m_members;
    std::string m_path;
    std::uint64_t m_shift = 0; // bytes of leading data (a self-extractor stub) before the archive proper
};

} // namespace unzip
