#pragma once
// ZIP archives in a search: listing the members that pass the masks and filters, and extracting members
// into a folder of their own so the run can search them as files.
//
// Listing (ListZipMembers) fills a file list's pool with member names ("/" separators, no leading "/"),
// in directory order, unsorted. Folder entries are never listed. Masks are matched as the extraction's
// selection matches them: against "/" + the member's path, with no walk root, the last matching mask
// deciding. The date filter uses the member's extended time stamp (as local DOS time) when it has one,
// else its DOS date and time, as a local calendar value; sizes are the 64-bit uncompressed sizes; the
// attribute filter does not apply.
//
// Extraction (CZipExtract) never writes outside a fresh private folder (mode 0700) that it makes below
// the unzip folder for each archive, and the members go below <that folder>/<archive name>/:
// - member names that are absolute or climb out with ".." are refused, symbolic-link members are never
//   made, folders are made below the extraction folder's descriptor and files open without following
//   links (platform/unzip guarantees these);
// - encrypted members are skipped (no password is ever supplied);
// - a byte cap per archive stops zip bombs;
// - a member whose data or CRC are bad, or whose write fails or is stopped, leaves no file behind.
// DeleteExtractFolder() removes only the folder the extraction made (Folders.h's run-made rule).
//
//   searchtool::CZipExtract zip(options.m_strUnzipDir);
//   zip.SetPump([&] { return host.pump(); });
//   zip.SetStopFlag(&run.StopRequested);
//   unzip::ExtractResult r = zip.ExtractMatching("/data/logs.zip", fileList);
//   std::string folder;
//   zip.GetExtractFolder(folder);                  // ".../QVZxxxxxx/logs.zip/"
//   ... search the files below folder ...
//   zip.DeleteExtractFolder();
#include "platform/unzip/Extract.h"
#include "searchtool/engine/walk/FileList.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace searchtool {

// Fills `list`'s pool with the members of `archivePath` that `masks` and `filter` take (filter may be
// null). An archive that cannot be opened lists nothing and gives true; one whose directory cannot be
// read gives false (`error`, when given, says why). The list's masks become `masks`.
bool ListZipMembers(CFileList& list, const std::string& archivePath, std::string_view masks,
                    const FileFilter* filter, unzip::ArchiveError* error = nullptr);

// A member name as the search tool writes it: "\" read as "/".
std::string ZipMemberName(std::string_view storedName);

// The local file time the date filter compares for a member (0 when its DOS fields name no valid day).
files::FileTime ZipMemberTime(const unzip::Member& member);

// Which members an extraction takes: one name (without regard to case), the masks of a file list, those
// of any of several lists (a script's pairs, each with masks of its own), or (none) every member.
class ZipMemberSelection
{
public:
    ZipMemberSelection() = default;
    static ZipMemberSelection One(const std::string& name);
    static ZipMemberSelection Masks(const CFileList& list);
    // The lists are not owned and must outlive the selection.
    static ZipMemberSelection AnyOf(std::vector<const CFileList*> lists);

    // Whether the member of this (stored or "/"-separated) name is taken.
    bool Selects(std::string_view memberName) const;

private:
    const CFileList* m_pList = nullptr;
    std::vector<const CFileList*> m_lists;
    std::string m_strName;
    bool m_bOne = false;
};

class CZipExtract
{
public:
    // Default byte cap for one archive.
    static constexpr uint64_t kDefaultByteCap = uint64_t(2) << 30;

    // `unzipDir` is the options' "Unzip Dir"; empty means $TMPDIR (else /tmp).
    explicit CZipExtract(const std::string& unzipDir = std::string());
    // The folder of the last extraction goes with the object, whatever ended its use.
    ~CZipExtract() { DeleteExtractFolder(); }
    CZipExtract(const CZipExtract&) = delete;
    CZipExtract& operator=(const CZipExtract&) = delete;

    void SetUnzipDir(const std::string& unzipDir);
    const std::string& UnzipDir() const { return m_strUnzipDir; }
    // The window's message pump, run before each member and each written chunk; false (the program is
    // ending) stops the extraction.
    void SetPump(std::function<bool()> pump) { m_pump = std::move(pump); }
    // The program-wide cancel flag: cleared when an extraction starts, read before each member and each
    // chunk (non-zero stops), and set to 1 when it ends.
    void SetStopFlag(int32_t* flag) { m_pStop = flag; }
    void SetByteCap(uint64_t bytes) { m_nByteCap = bytes; }

    // The folder the current archive was extracted into (ends with "/"); false when there is none.
    bool GetExtractFolder(std::string& out) const;
    const std::string& ArchivePath() const { return m_strArchivePath; }

    // Extracts the one member of that name (without regard to case).
    unzip::ExtractResult ExtractNames(const std::string& archivePath, const std::string& memberName);
    // Extracts every member that the list's masks select.
    unzip::ExtractResult ExtractMatching(const std::string& archivePath, const CFileList& list);
    // Extracts with any selection (ZipMemberSelection() takes every member).
    unzip::ExtractResult Extract(const std::string& archivePath, const ZipMemberSelection& selection);

    // Deletes the folder made for the last extraction; 0 when it is gone (or there was none).
    int DeleteExtractFolder();

    // The reader's messages of the last extraction (kept, never shown).
    const std::string& ReaderLog() const { return m_strLog; }

    // The archive's file: the path itself when it is a file, else the path with ".zip" appended when
    // that is one; "" when neither exists.
    static std::string FindArchive(const std::string& archivePath);

private:
    std::string m_strUnzipDir; // ends with "/"
    std::string m_strArchivePath;
    std::string m_strRunFolder;     // the private folder made for the current archive
    std::string m_strExtractFolder; // m_strRunFolder + "/" + archive name + "/"
    std::function<bool()> m_pump;
    int32_t* m_pStop = nullptr;
    uint64_t m_nByteCap = kDefaultByteCap;
    std::string m_strLog;
};

// The result lines an extraction gives: one per member that was selected but not extracted ("Cannot
// extract <member> from <archive>: <why>"), or one for an archive that could not be read at all. Members
// passed over, folder entries and those not reached after a stop give none.
std::vector<std::string> ZipProblemLines(const std::string& archivePath, const unzip::ExtractResult& result);

} // namespace searchtool
