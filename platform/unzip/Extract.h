#pragma once
// Extracting a ZIP archive's members into a folder, driven by the caller's hooks.
//
// extract() visits the members in directory order. For each it calls, in this order: the pump
// hook (keep the program's windows alive; false stops the run), the selection hook (true to
// extract), and for an encrypted member the password hook. A selected member is decoded, and
// every decoded chunk goes through the write hook to its file; the size and CRC-32 are checked,
// and a member that fails anything is removed again, so a file is either complete and right or
// absent. The reader's messages (one line per member not extracted) go to the message hook in
// pieces of at most 8,192 bytes.
//
// What it guarantees, whatever the archive holds:
// - Nothing is written outside the extraction folder. A name that is absolute ("/x", "\x",
//   "C:x"), climbs out with ".." or holds a NUL byte is refused (UnsafeName). Folders are made
//   one by one below the extraction folder's descriptor and never followed through a symbolic
//   link; files are created with O_EXCL | O_NOFOLLOW (an existing file is first removed when
//   Options::overwrite is set).
// - Symbolic-link members are never created. Encrypted members are never decoded: the reader has
//   no decryption, so they are skipped whatever the password hook answers.
// - The bytes written for one archive never exceed Options::maxTotalBytes (a member whose stated
//   size would pass it is skipped), and no member decodes to more than its stated size.
//
//   unzip::Hooks hooks;
//   hooks.select = [](const unzip::Member& m) { return m.name.ends_with(".txt"); };
//   unzip::ExtractResult r = unzip::extract("/data/logs.zip", "/tmp/run-1/logs.zip", hooks);
//   for (const unzip::MemberResult& m : r.members) ...   // m.status, m.path
#include "platform/unzip/ZipArchive.h"

#include <string_view>

namespace unzip {

// The file a member is being written to, as the write hook sees it.
class OutputFile
{
public:
    OutputFile(const Member& member, std::string path, int fd)
        : m_member(member), m_path(std::move(path)), m_fd(fd)
    {
    }
    const Member& member() const { return m_member; }
    // The file's full path (extraction folder + the member's cleaned relative path).
    const std::string& path() const { return m_path; }
    // Writes the bytes to the file; returns how many were taken (fewer on a full disk).
    std::size_t write(const std::uint8_t* data, std::size_t len);

private:
    const Member& m_member;
    std::string m_path;
    int m_fd;
};

struct Hooks
{
    // Before each member. Return false to end the extraction: the rest are reported Cancelled.
    std::function<bool()> pump;
    // Whether to extract this member; every member when empty.
    std::function<bool(const Member&)> select;
    // Asked for each selected encrypted member. The member is skipped (Encrypted) whatever the
    // answer; a caller that has no password returns std::nullopt.
    std::function<std::optional<std::string>(const Member&)> password;
    // Each decoded chunk of a member's data. Returns the number of bytes taken; fewer than len makes
    // the member WriteFailed. When empty, the chunk is written with file.write().
    std::function<std::size_t(OutputFile& file, const std::uint8_t* data, std::size_t len)> write;
    // The reader's messages, as text in pieces of at most 8,192 bytes.
    std::function<void(std::string_view text)> message;
};

struct Options
{
    // Byte cap for one archive: the sum of the stated sizes of the members written.
    std::uint64_t maxTotalBytes = std::uint64_t(4) << 30;
    // Replace a file of the same name (an existing folder or link of that name is never replaced).
    bool overwrite = true;
    // Make an empty folder for a folder entry; when false such entries make nothing.
    bool createFolderEntries = false;
    // Give each file its member's modification time.
    bool setTimes = true;
    unsigned fileMode = 0600;
    unsigned folderMode = 0700;
};

struct MemberResult
{
    std::size_t index = 0; // position in the directory
    std::string name;      // the stored name
    Status status = Status::NotSelected;
    std::string path; // the file written (Extracted only)
    int error = 0;    // the system's errno where a file or folder could not be made or written
};

struct ExtractResult
{
    ArchiveError error = ArchiveError::None; // the archive could not be read at all
    bool folderError = false;                // the extraction folder could not be made or opened
    std::vector<MemberResult> members;       // one per member, in directory order
    std::uint64_t bytesWritten = 0;
    std::size_t count(Status status) const;
};

// Extracts from an archive file into folder (made, mode folderMode, when missing).
ExtractResult extract(const std::string& archivePath, const std::string& folder, const Hooks& hooks = {},
                      const Options& options = {});
// The same from an archive already open.
ExtractResult extract(const Archive& archive, const std::string& folder, const Hooks& hooks = {},
                      const Options& options = {});

// The relative path a member name is extracted to: "/" and "\" both separate, "." and empty
// parts are dropped. std::nullopt for an unsafe name (absolute, drive letter, "..", NUL byte);
// an empty string when nothing is left.
std::optional<std::string> safeRelativePath(std::string_view memberName);

} // namespace unzip
