#pragma once
// CFileList: the files of a run, found by walking folders (optionally into subfolders) with include and
// exclude masks and the date, size and attribute filters of the options record.
//
// What a walk guarantees:
// - Regular files only, symbolic links to regular files included. A link to a folder is never entered,
//   FIFOs, sockets and devices are never taken (reading a FIFO would hang a run), folders whose names
//   begin with "." are not entered, and a folder already open further up the walk (a bind mount looping
//   back) is not entered again. The program's own run-tagged temporaries (platform/files/TempNames.h) are
//   never taken or entered, and those of a run that is gone are removed as the walk meets them.
// - Files of a folder come before the files of its subfolders; inside a folder the order is the file
//   system's, so only a sorted list has a fixed order.
// - The host's pump runs before every entry and the stop flag is read after it, so the window stays
//   responsive and a stop ends the walk at the next entry; the files found by then stay in the list.
// - A folder that exists but cannot be read adds nothing; the unreadable-folder handler hears of it.
// - Folders are opened through the descriptors of the folders above them, so no path length limits a walk
//   (a path in the list may be longer than the system's path limit; the run's file layer opens such paths
//   too). Each level of the walk holds one descriptor while its subfolders are walked.
//
// Masks: a ";"-separated list; "~" makes an exclude mask; "htm" means "*.htm" and ".txt" "*.txt". The masks
// are tried in order and the last one that matches decides, so "*.htm;~index.htm" takes every .htm file but
// index.htm, while "~*.bak;*.*" takes the .bak files too. Masks ignore case and match the full path; folder
// parts ("*/lib/*.c") match below the root being walked (MaskPattern.h).
//
// The list is its pool of full paths (StringPool.h), read from the start with Pool().Next(). Records
// (attributes, last-write time, size, place in the pool) exist only while a sort key is set; sorting
// rebuilds the pool in the sorted order.
//
//   searchtool::CFileList list;
//   int32_t stop = 0;
//   list.SetStopFlag(&stop);
//   list.m_nSortKey = searchtool::SortName;
//   searchtool::FileFilter filter = searchtool::FileFilter::FromOptions(options);
//   int64_t n = list.Build("/data", "*.htm;~index.htm", true, &filter);
//   std::string path;
//   while (list.Pool().Next(path)) ...
#include "platform/files/FileTimes.h"
#include "searchtool/engine/pattern/MaskPattern.h"
#include "searchtool/engine/walk/StringPool.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace searchtool {

class CSearchOptions;

// The options' date, size and attribute limits; every limit is inclusive and 0 means none.
struct FileFilter
{
    files::FileTime minDate = 0; // local file times, as the options record keeps them
    files::FileTime maxDate = 0;
    int64_t minSize = 0;
    int64_t maxSize = 0;
    int32_t skipMask = 0; // attribute bits of files to leave out (SearchOptions.h, Skip...)

    static FileFilter FromOptions(const CSearchOptions& options);
    bool IsEmpty() const { return !minDate && !maxDate && !minSize && !maxSize && !skipMask; }
};

enum SortKey : int32_t {
    SortNone = 0,
    SortName = 1,
    SortExtension = 2,
    SortTime = 3,
    SortSize = 4,
    SortPath = 5,
};

// One taken file, kept while a sort key is set.
struct FileRecord
{
    uint32_t attributes = 0;       // read-only, hidden, directory; the stored bits when the filter read them
    files::FileTime lastWrite = 0; // universal, as the file system keeps it
    uint64_t size = 0;
    uint32_t reserved = 0;
    std::size_t offset = 0; // of the path in the pool
};

// Receives "Found %ld files in %ld directories" as files are taken (the results label during a walk).
using WalkStatus = std::function<void(const std::string& format, int64_t files, int64_t folders)>;

class CFileList
{
public:
    int32_t m_nSortKey = SortNone;
    int32_t m_bAscending = 1;

    CFileList() = default;
    CFileList(const CFileList&) = delete;
    CFileList& operator=(const CFileList&) = delete;

    // The caller's stop flag (non-zero = stop), read before every entry and every subfolder; may be null.
    void SetStopFlag(const int32_t* flag) { m_pStop = flag; }
    const int32_t* StopFlag() const { return m_pStop; }
    // Runs before every entry; returning false (the application is ending) stops the walk.
    void SetPump(std::function<bool()> pump) { m_pump = std::move(pump); }
    // Hears of every folder that exists but cannot be read (the folder path, ending with "/", and the
    // errno that said why).
    void SetUnreadableFolderHandler(std::function<void(const std::string& folder, int error)> handler)
    {
        m_unreadable = std::move(handler);
    }
    // A file (device and inode as files::FileStatus gives them) to look out for: WatchedFileTaken() tells
    // whether the last build took it under any name. Used to keep the output file out of its own run.
    void SetWatchedFile(uint64_t device, uint64_t inode);
    // The same for the file at `path`, when there is one (false: nothing to look out for). A plain file with
    // a single name is known by its folder and name, so the walk needs no status of the files it takes;
    // otherwise (hard links, a symbolic link) every taken file's device and inode are compared.
    bool WatchPath(const std::string& path);
    void ClearWatchedFile() { m_bWatch = m_bWatchByName = false; }
    bool WatchedFileTaken() const { return m_bWatchedTaken; }

    // The next build also fills `companion` with the files `masks` take, exactly as its own Build() over
    // the same folders with no filter would (same list, same order, its own sort settings), in the same
    // walk: the run's list of ZIP archives costs no second walk. The build clears the companion first;
    // the setting holds for one build.
    void SetCompanion(CFileList* companion, std::string_view masks);

    // Replaces the compiled masks with those of a ";"-separated mask list.
    void SetMasks(std::string_view masks);
    // Whether the masks take `path` when walking from `root`.
    bool MasksTake(std::string_view path, std::string_view root) const;

    // Each build clears the list, walks, rewinds the pool, sorts and returns the number of files.
    // `folders` is one folder or several separated by ";" (SplitPathList).
    int64_t Build(const std::string& folders, std::string_view masks, bool subfolders,
                  const FileFilter* filter, const WalkStatus& status = {});
    // `pairs` alternates path and mask entries; every path is walked with the one mask list. After each
    // pair the count of files so far goes into `pairEnds` (one slot per pair) when given.
    int64_t BuildFromPaths(const std::vector<std::string>& pairs, std::string_view masks, bool subfolders,
                           const FileFilter* filter, const WalkStatus& status = {},
                           std::vector<int64_t>* pairEnds = nullptr);
    // Every pair's path is walked with that pair's own mask.
    int64_t BuildFromPathMasks(const std::vector<std::string>& pairs, bool subfolders,
                               const FileFilter* filter, const WalkStatus& status = {},
                               std::vector<int64_t>* pairEnds = nullptr);
    // The one folder is walked once for each pair's mask.
    int64_t BuildFromMasks(const std::string& folder, const std::vector<std::string>& pairs, bool subfolders,
                           const FileFilter* filter, const WalkStatus& status = {},
                           std::vector<int64_t>* pairEnds = nullptr);

    // Sorts by m_nSortKey and m_bAscending and rebuilds the pool (read position 0). Key 0 keeps walk order.
    // A build that fills pair ends sorts each pair's files among themselves, so the ends stay true.
    void Sort();
    // Frees the masks, the records and the pool.
    void Clear();
    // Takes the sort settings, folder count, stop flag, masks and pool of `other`, which keeps none of
    // them; records are not taken.
    void TakeOver(CFileList& other);
    // The same, copying instead (the cache hands out copies and keeps its own). False when the pool
    // cannot be copied.
    bool CopyFrom(const CFileList& other);

    CStringPool& Pool() { return m_pool; }
    const CStringPool& Pool() const { return m_pool; }
    int64_t Count() const { return m_pool.Count(); }
    // Folders entered by the last build: every root and subfolder walked once, however many masks or
    // pairs walked it.
    int64_t FolderCount() const { return m_nFolders; }
    const std::vector<FileRecord>& Records() const { return m_records; }
    // True when the last build ended early (stop flag or pump).
    bool Stopped() const { return m_bStopped; }
    // OR and AND of the attributes of every listed file (files::Attr...), read when first asked for after
    // a build; 0 and 0 for an empty list.
    uint32_t AttributesOr() const;
    uint32_t AttributesAnd() const;

private:
    struct Mask
    {
        CMaskPattern pattern;
        bool include;
    };
    void StartBuild();
    void FinishBuild(const std::vector<int64_t>* pairEnds);
    void SortRanges(const std::vector<int64_t>* ends);
    void WalkRoot(const std::string& root, bool subfolders, const FileFilter* filter,
                  const WalkStatus& status);
    bool StopNow();
    void ComputeAttributes() const;

    std::vector<Mask> m_masks;
    std::vector<FileRecord> m_records;
    CStringPool m_pool;
    int64_t m_nFolders = 0;
    const int32_t* m_pStop = nullptr;
    std::function<bool()> m_pump;
    std::function<void(const std::string&, int)> m_unreadable;
    std::vector<std::string> m_walkedRoots; // of the current build, so repeated walks count folders once
    bool m_bStopped = false;
    bool m_bWatch = false;
    bool m_bWatchedTaken = false;
    uint64_t m_watchDevice = 0;
    uint64_t m_watchInode = 0;
    bool m_bWatchByName = false; // the watched file is m_strWatchName in the folder below
    uint64_t m_watchFolderDevice = 0, m_watchFolderInode = 0;
    std::string m_strWatchName;
    CFileList* m_pCompanion = nullptr;
    mutable bool m_bAttributesKnown = false;
    mutable uint32_t m_nAttributesOr = 0;
    mutable uint32_t m_nAttributesAnd = 0;
};

// Splits a ";"-separated folder list into pairs (folder ending with "/", "*.*"). False, with `pairs`
// empty, for a single folder (no ";", or one folder between the separators) and for a text that begins
// with ";"; true otherwise: for several folders, and for a text with no folder at all (then `pairs` is
// empty and nothing is walked).
bool SplitPathList(std::string_view text, std::vector<std::string>& pairs);

// Index of the first pair (from `start` on, in steps of 2) whose path holds `path`: the pair's path is a
// leading part of it ending at a "/". -1 when none.
int64_t FindPathInList(std::string_view path, const std::vector<std::string>& pairs, int64_t start = 0);

} // namespace searchtool
