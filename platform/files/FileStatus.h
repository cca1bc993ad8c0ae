#pragma once
// The status of a file in the classic attribute terms, mapped onto what a Linux file system has.
//
// - read-only  is the owner's write permission: set when the owner may not write; setting it takes every
//              write permission away, clearing it gives the owner write permission back;
// - hidden     is a name beginning with "." or the hidden bit kept in the extended attribute below;
// - system, archive and an explicit hidden bit live in the extended attribute "user.dos.attrib" (text such
//              as "0x22") where the file system has extended attributes; without the attribute a regular
//              file reads as archive and a folder as nothing;
// - directory  is a folder; normal (0x80) is reported when no other bit is set.
// Times are universal file times (FileTimes.h). The creation time is the birth time where the file system
// records one (statx), else 0; it cannot be set. Links are followed.
//
//   files::FileStatus st;
//   if (files::readStatus("/data/a.txt", st) && (st.attributes & files::AttrReadOnly)) ...
//   files::writeAttributes("/data/a.txt", files::AttrArchive | files::AttrHidden);
//   files::setFileTimes("/data/a.txt", st.lastWriteTime, 0);   // 0 leaves the access time alone
#include "platform/files/FileTimes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace files {

enum : uint32_t {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
    AttrNormal = 0x80,
};

struct FileStatus
{
    uint32_t attributes = 0;
    FileTime creationTime = 0; // universal; 0 when the file system keeps none
    FileTime lastAccessTime = 0;
    FileTime lastWriteTime = 0;
    uint64_t size = 0;
    uint64_t device = 0; // deviceNumber()'s encoding
    uint64_t inode = 0;
    bool isDirectory = false;
    bool isRegular = false;
};

// A stat device number as FileStatus::device holds it (the major number above the minor), so that what a
// walk's own stat saw compares with what readStatus read.
uint64_t deviceNumber(dev_t device);

// False (errno set) when the path has no status.
bool readStatus(const std::string& path, FileStatus& out);
std::optional<uint32_t> readAttributes(const std::string& path);

// Writes read-only, hidden, system and archive; the directory and normal bits are ignored. False (errno
// set) when a bit cannot be kept, e.g. hidden or system where the file system has no extended attributes.
bool writeAttributes(const std::string& path, uint32_t attributes);

// Sets the last-write and last-access times (universal); a time of 0 leaves that time unchanged.
bool setFileTimes(const std::string& path, FileTime lastWrite, FileTime lastAccess);

// A name that reaches `path` whatever its length: `path` itself when it fits the system's path limit, else
// a name below /proc/self/fd for a descriptor of the path's folder, which this object holds open (the
// folders are opened one at a time, following links as a lookup of the whole path would). Every
// path-based call of this layer goes through it, so no length limits what the search tool can reach.
//
//   files::ReachablePath p(veryLongPath);
//   if (p.valid()) ::open(p.c_str(), O_RDONLY);
class ReachablePath
{
public:
    explicit ReachablePath(const std::string& path);
    ~ReachablePath();
    ReachablePath(const ReachablePath&) = delete;
    ReachablePath& operator=(const ReachablePath&) = delete;

    // False (errno set) when a folder on the way could not be opened.
    bool valid() const { return m_valid; }
    const char* c_str() const { return m_name.c_str(); }
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    int m_fd = -1;
    bool m_valid = true;
};

// open(2) of a path of any length (ReachablePath).
int openPath(const std::string& path, int flags, unsigned mode = 0);

// The name of the extended attribute, for tests and tools.
inline constexpr const char* kDosAttributeName = "user.dos.attrib";

} // namespace files
