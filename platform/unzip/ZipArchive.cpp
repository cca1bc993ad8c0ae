#include "platform/unzip/ZipArchive.h"

#include "platform/unzip/Codecs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace unzip {

namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kLocatorSize = 20;

std::uint16_t le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(le16(p)) | std::uint32_t(le16(p + 2)) << 16;
}
std::uint64_t le64(const std::uint8_t* p)
{
    return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
}

class MemorySource : public ByteSource
{
public:
    MemorySource(const void* data, std::size_t size)
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(size)
    {
    }
    std::uint64_t size() const override { return m_size; }
    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t len) const override
    {
        if (offset > m_size || len > m_size - offset)
            return false;
        if (len)
            std::memcpy(buffer, m_data + offset, len);
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

class FileSource : public ByteSource
{
public:
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }
    std::uint64_t size() const override { return m_size; }
    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t len) const override
    {
        if (offset > m_size || len > m_size - offset)
            return false;
        while (len > 0) {
            ssize_t got = ::pread(m_fd, buffer, len, off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            buffer += got;
            len -= std::size_t(got);
            offset += std::uint64_t(got);
        }
        return true;
    }

private:
    int m_fd;
    std::uint64_t m_size;
};

// Walks the records of an extra field; a record that runs past the end ends the walk.
template <class Fn> void forEachExtra(const std::string& extra, Fn fn)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(extra.data());
    std::size_t left = extra.size();
    while (left >= 4) {
        std::uint16_t id = le16(p);
        std::size_t size = le16(p + 2);
        if (size > left - 4)
            return;
        fn(id, p + 4, size);
        p += 4 + size;
        left -= 4 + size;
    }
}

} // namespace

const char* describe(Status status)
{
    switch (status) {
    case Status::Extracted:
        return "extracted";
    case Status::NotSelected:
        return "not selected";
    case Status::FolderEntry:
        return "folder entry";
    case Status::EmptyName:
        return "empty name";
    case Status::UnsafeName:
        return "unsafe name";
    case Status::SymbolicLink:
        return "symbolic link";
    case Status::Encrypted:
        return "encrypted";
    case Status::UnsupportedMethod:
        return "unsupported compression method";
    case Status::BadLocalHeader:
        return "bad local header";
    case Status::BadData:
        return "bad compressed data";
    case Status::SizeMismatch:
        return "wrong size";
    case Status::BadCrc:
        return "bad CRC";
    case Status::SizeCapExceeded:
        return "over the size cap";
    case Status::CannotCreate:
        return "cannot create";
    case Status::WriteFailed:
        return "write failed";
    case Status::Cancelled:
        return "cancelled";
    }
    return "unknown";
}

const char* describe(ArchiveError error)
{
    switch (error) {
    case ArchiveError::None:
        return "no error";
    case ArchiveError::CannotOpen:
        return "cannot open the archive";
    case ArchiveError::ReadFailed:
        return "read error";
    case ArchiveError::NotAnArchive:
        return "not a ZIP archive (no end of directory)";
    case ArchiveError::BadDirectory:
        return "damaged archive directory";
    case ArchiveError::Spanned:
        return "multi-disk archives are not supported";
    }
    return "unknown";
}

bool Member::isFolder() const
{
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

bool Member::isEncrypted() const
{
    return (flags & 1) != 0;
}

bool Member::isSymbolicLink() const
{
    // Host system 3 is Unix; its mode sits in the high half of the external attributes.
    return (versionMadeBy >> 8) == 3 && ((externalAttributes >> 16) & S_IFMT) == S_IFLNK;
}

std::time_t dosToUnixTime(std::uint16_t dosDate, std::uint16_t dosTime)
{
    std::tm tm{};
    tm.tm_sec = (dosTime & 0x1f) * 2;
    tm.tm_min = (dosTime >> 5) & 0x3f;
    tm.tm_hour = dosTime >> 11;
    tm.tm_mday = dosDate & 0x1f;
    tm.tm_mon = ((dosDate >> 5) & 0x0f) - 1;
    tm.tm_year = (dosDate >> 9) + 80;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::uint32_t unixToDosDateTime(std::time_t time)
{
    std::tm tm{};
    if (!localtime_r(&time, &tm) || tm.tm_year < 80)
        return (0u << 25) | (1u << 21) | (1u << 16); // 1980-01-01 00:00:00, the earliest DOS time
    if (tm.tm_year > 80 + 127)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    return std::uint32_t(tm.tm_year - 80) << 25 | std::uint32_t(tm.tm_mon + 1) << 21 |
           std::uint32_t(tm.tm_mday) << 16 | std::uint32_t(tm.tm_hour) << 11 | std::uint32_t(tm.tm_min) << 5 |
           std::uint32_t(tm.tm_sec / 2);
}

std::time_t Member::modificationTime() const
{
    if (unixTime)
        return std::time_t(*unixTime);
    return dosToUnixTime(dosDate, dosTime);
}

Archive::Archive() = default;
Archive::~Archive() = default;
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;

void Archive::close()
{
    m_source.reset();
    m_members.clear();
    m_path.clear();
    m_shift = 0;
}

ArchiveError Archive::open(const std::string& path)
{
    close();
    // O_NONBLOCK so that a FIFO given as the archive cannot hang the open; regular files ignore it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return ArchiveError::CannotOpen;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ArchiveError::CannotOpen;
    }
    m_source = std::make_unique<FileSource>(fd, std::uint64_t(st.st_size));
    m_path = path;
    ArchiveError error = readDirectory();
    if (error != ArchiveError::None)
        m_members.clear();
    return error;
}

ArchiveError Archive::openBytes(const void* data, std::size_t size)
{
    close();
    m_source = std::make_unique<MemorySource>(data, size);
    ArchiveError error = readDirectory();
    if (error != ArchiveError::None)
        m_members.clear();
    return error;
}

ArchiveError Archive::readDirectory()
{
    const ByteSource& src = *m_source;
    const std::uint64_t fileSize = src.size();
    if (fileSize < kEndSize)
        return ArchiveError::NotAnArchive;

    // The end record sits in the last 22 + 65,535 bytes (its comment is at most that long).
    std::size_t tailLen = std::size_t(std::min<std::uint64_t>(fileSize, kEndSize + 0xFFFF));
    std::uint64_t tailStart = fileSize - tailLen;
    std::vector<std::uint8_t> tail(tailLen);
    if (!src.readAt(tailStart, tail.data(), tailLen))
        return ArchiveError::ReadFailed;
    std::size_t endPos = std::string::npos;
    for (std::size_t i = tailLen - kEndSize + 1; i-- > 0;) {
        if (le32(&tail[i]) != kEndSig)
            continue;
        // The comment must fit in the file; a record whose comment runs past the end is a stray match.
        if (le16(&tail[i + 20]) <= tailLen - i - kEndSize) {
            endPos = i;
            break;
        }
    }
    if (endPos == std::string::npos)
        return ArchiveError::NotAnArchive;
    const std::uint8_t* end = &tail[endPos];
    const std::uint64_t endOffset = tailStart + endPos;

    std::uint32_t disk = le16(end + 4), cdDisk = le16(end + 6);
    std::uint64_t entries = le16(end + 10);
    std::uint64_t cdSize = le32(end + 12);
    std::uint64_t cdOffset = le32(end + 16);
    std::uint64_t cdEnd = endOffset; // where the directory must end

    // A ZIP64 locator right before the end record points at the ZIP64 end record, whose fields win.
    if (endOffset >= kLocatorSize) {
        std::uint8_t loc[kLocatorSize];
        if (!src.readAt(endOffset - kLocatorSize, loc, kLocatorSize))
            return ArchiveError::ReadFailed;
        if (le32(loc) == kZip64LocatorSig) {
            std::uint64_t recOffset = le64(loc + 8);
            std::uint8_t rec[kZip64EndSize];
            // The record may be shifted by leading data just as the directory may.
            std::uint64_t expected = endOffset - kLocatorSize >= kZip64EndSize
                                         ? endOffset - kLocatorSize - kZip64EndSize
                                         : UINT64_MAX;
            bool found = false;
            for (std::uint64_t at : {recOffset, expected}) {
                if (at == UINT64_MAX || at > fileSize || fileSize - at < kZip64EndSize)
                    continue;
                if (!src.readAt(at, rec, kZip64EndSize))
                    return ArchiveError::ReadFailed;
                if (le32(rec) == kZip64EndSig) {
                    found = true;
                    cdEnd = at;
                    break;
                }
            }
            if (!found)
                return ArchiveError::BadDirectory;
            disk = le32(rec + 16);
            cdDisk = le32(rec + 20);
            entries = le64(rec + 32);
            cdSize = le64(rec + 40);
            cdOffset = le64(rec + 48);
        }
    }
    if (disk != 0 || cdDisk != 0)
        return ArchiveError::Spanned;
    if (cdSize > cdEnd)
        return ArchiveError::BadDirectory;

    // Leading data (a self-extractor stub, or an archive appended to another file) shifts every
    // offset; the directory's true place is right before its end record.
    std::uint64_t cdStart = cdEnd - cdSize;
    if (cdOffset > cdStart)
        return ArchiveError::BadDirectory;
    m_shift = cdStart - cdOffset;

    std::vector<std::uint8_t> cd;
    if (cdSize > (std::uint64_t(1) << 32))
        return ArchiveError::BadDirectory;
    try {
        cd.resize(std::size_t(cdSize));
    } catch (const std::bad_alloc&) {
        return ArchiveError::BadDirectory;
    }
    if (!src.readAt(cdStart, cd.data(), cd.size()))
        return ArchiveError::ReadFailed;

    // No more entries than fit in the directory, whatever the count says.
    m_members.reserve(std::size_t(std::min<std::uint64_t>(entries, cd.size() / kCentralSize)));
    std::size_t pos = 0;
    while (pos < cd.size()) {
        if (cd.size() - pos < kCentralSize || le32(&cd[pos]) != kCentralSig)
            return ArchiveError::BadDirectory;
        const std::uint8_t* h = &cd[pos];
        Member m;
        m.index = m_members.size();
        m.versionMadeBy = le16(h + 4);
        m.flags = le16(h + 8);
        m.method = le16(h + 10);
        m.dosTime = le16(h + 12);
        m.dosDate = le16(h + 14);
        m.crc32 = le32(h + 16);
        m.compressedSize = le32(h + 20);
        m.uncompressedSize = le32(h + 24);
        std::size_t nameLen = le16(h + 28), extraLen = le16(h + 30), commentLen = le16(h + 32);
        std::uint32_t diskStart = le16(h + 34);
        m.externalAttributes = le32(h + 38);
        m.localHeaderOffset = le32(h + 42);
        std::size_t varLen = nameLen + extraLen + commentLen;
        if (varLen > cd.size() - pos - kCentralSize)
            return ArchiveError::BadDirectory;
        const char* var = reinterpret_cast<const char*>(h + kCentralSize);
        m.name.assign(var, nameLen);
        m.extra.assign(var + nameLen, extraLen);
        m.comment.assign(var + nameLen + extraLen, commentLen);

        forEachExtra(m.extra, [&](std::uint16_t id, const std::uint8_t* d, std::size_t len) {
            if (id == 0x0001) {
                // ZIP64: 64-bit values for exactly the fields saturated in the fixed header, in order.
                std::size_t at = 0;
                auto take = [&](std::uint64_t& field) {
                    if (at + 8 <= len) {
                        field = le64(d + at);
                        at += 8;
                    }
                };
                if (m.uncompressedSize == 0xFFFFFFFFu)
                    take(m.uncompressedSize);
                if (m.compressedSize == 0xFFFFFFFFu)
                    take(m.compressedSize);
                if (m.localHeaderOffset == 0xFFFFFFFFu)
                    take(m.localHeaderOffset);
                if (diskStart == 0xFFFF && at + 4 <= len)
                    diskStart = le32(d + at);
            } else if (id == 0x5455 && len >= 5 && (d[0] & 1)) {
                m.unixTime = std::int32_t(le32(d + 1)); // extended time stamp: modification time first
            } else if (id == 0x5855 && len >= 8 && !m.unixTime) {
                m.unixTime = std::int32_t(le32(d + 4)); // older Unix field: access, then modification
            } else if (id == 0x7075 && len >= 5 && d[0] == 1) {
                // Unicode path: replaces the name when it was made from this very name.
                std::uint32_t crc = std::uint32_t(
                    ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(var), uInt(nameLen)));
                if (crc == le32(d + 1))
                    m.name.assign(reinterpret_cast<const char*>(d + 5), len - 5);
            }
        });
        if (diskStart != 0)
            return ArchiveError::Spanned;
        m_members.push_back(std::move(m));
        pos += kCentralSize + varLen;
    }
    return ArchiveError::None;
}

bool Archive::canDecode(std::uint16_t method)
{
    return method == 0 || method == 1 || method == 6 || method == 8;
}

Status Archive::read(const Member& member, const Sink& sink, std::uint64_t limit) const
{
    if (!m_source)
        return Status::BadLocalHeader;
    if (member.isEncrypted())
        return Status::Encrypted;
    if (!canDecode(member.method))
        return Status::UnsupportedMethod;
    if (member.uncompressedSize > limit)
        return Status::SizeCapExceeded;

    const ByteSource& src = *m_source;
    const std::uint64_t fileSize = src.size();
    // An empty member needs no decoder (some writers store empty files under any method).
    if (member.compressedSize == 0 && member.uncompressedSize == 0)
        return member.crc32 == 0 ? Status::Extracted : Status::BadCrc;
    std::uint64_t local = member.localHeaderOffset;
    if (local > fileSize || m_shift > fileSize - local)
        return Status::BadLocalHeader;
    local += m_shift;
    std::uint8_t h[kLocalSize];
    if (fileSize - local < kLocalSize || !src.readAt(local, h, kLocalSize) || le32(h) != kLocalSig)
        return Status::BadLocalHeader;
    // The local header's own name and extra lengths place the data; they may differ from the directory's.
    std::uint64_t dataStart = local + kLocalSize + le16(h + 26) + le16(h + 28);
    if (dataStart > fileSize || member.compressedSize > fileSize - dataStart)
        return Status::BadLocalHeader;

    detail::InputRange in(src, dataStart, member.compressedSize);
    detail::Output out(sink, member.uncompressedSize);
    Status status = Status::BadData;
    switch (member.method) {
    case 0:
        status = member.compressedSize == member.uncompressedSize ? detail::copyStored(in, out)
                                                                  : Status::SizeMismatch;
        break;
    case 1:
        status = detail::unshrink(in, out);
        break;
    case 6:
        status = detail::explode(in, out, (member.flags & 2) != 0, (member.flags & 4) != 0);
        break;
    case 8:
        status = detail::inflateRaw(in, out);
        break;
    default:
        return Status::UnsupportedMethod;
    }
    if (status != Status::Extracted)
        return status;
    return out.crc() == member.crc32 ? Status::Extracted : Status::BadCrc;
}

Status Archive::readAll(const Member& member, std::vector<std::uint8_t>& out, std::uint64_t limit) const
{
    out.clear();
    return read(
        member,
        [&out](const std::uint8_t* data, std::size_t len) {
            out.insert(out.end(), data, data + len);
            return true;
        },
        limit);
}

} // namespace unzip
