#pragma once
// The file listing: what the Search and Replace commands do when the search text is empty. It lists the
// files a run would work on, one "Processing file : " line each, then the total "Found %ld files in %ld
// directories", into the results and the output file, without reading any file.
//
// The main dialog owns one ListingRun and calls Run() from its command; Run() returns when the listing
// has ended. While it runs, RunState::m_bIdle is 0 and is the stop flag: the host's pump may set it to 1
// (a stop command), which ends the walk at its next entry (no line, no total) or the listing at its next
// file (the total still counts the whole list). Called while another run is active, Run() only stops it.
//
// Guarantees beyond the lines: a folder that exists but cannot be read gets a plain line "Cannot read
// folder " + the folder; the output file is opened only when it is not one of the listed files (compared
// by device and inode, so no other name of it is listed into itself); a failed open leaves the listing
// without output file. The output's form (plain or HTML) follows the output file's name; the listing
// writes no head.
//
//   searchtool::ListingRun listing(state, writer, host);
//   searchtool::FileSelection sel;
//   sel.path = "/data"; sel.mask = "*.txt";
//   listing.Run(sel, options);
//   listing.ListedCount();        // files listed
#include "searchtool/engine/walk/FileList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace searchtool {

class CSearchOptions;
class ResultsWriter;
class RunHost;
struct RunState;

// The main dialog's choice of files: its path and mask texts, or the script's path/mask list.
struct FileSelection
{
    std::string path; // m_strPath
    std::string mask; // m_strMask
    bool scriptPaths = false;
    bool scriptMasks = false;
    std::vector<std::string> scriptPathMasks; // alternating path and mask entries
    int32_t sortKey = SortNone;               // m_nSortFileNames
    int32_t ascending = 1;                    // m_bSortAscending
    bool closeAfterRun = false;               // m_bCloseAfterRun
    // ZIP archives (ZipListing.h): whether to list their members, the mask that names archives, and the
    // member mask (empty: the mask text).
    bool searchZips = false; // m_bSearchZips
    std::string zipMask;     // m_strZipMask
    std::string zipFileMask; // m_strZipFileMask
};

// Fills `list` from the selection with the options' subfolder setting and filters; `status` receives the
// walk's progress. With script paths, `pairEnds` gets the count of files after each pair.
void BuildFileList(CFileList& list, const FileSelection& selection, const CSearchOptions& options,
                   const WalkStatus& status = {}, std::vector<int64_t>* pairEnds = nullptr);

// The result line of a folder that the walk could not read: "Cannot read folder " + the folder (as
// ShownName shows it) + ": " + the system's reason.
std::string UnreadableFolderLine(const std::string& folder, int error);

class ListingRun
{
public:
    ListingRun(RunState& state, ResultsWriter& results, RunHost& host)
        : m_state(state), m_results(results), m_host(host)
    {
    }

    void Run(const FileSelection& selection, const CSearchOptions& options,
             std::vector<int64_t>* pairEnds = nullptr);

    // Of the last Run(): files listed, folders of the walk, whether it was stopped, whether it had an
    // output file.
    int64_t ListedCount() const { return m_nListed; }
    int64_t FolderCount() const { return m_nFolders; }
    bool WasStopped() const { return m_bStopped; }
    bool HadOutputFile() const { return m_bHadOutput; }

private:
    RunState& m_state;
    ResultsWriter& m_results;
    RunHost& m_host;
    int64_t m_nListed = 0;
    int64_t m_nFolders = 0;
    bool m_bStopped = false;
    bool m_bHadOutput = false;
};

} // namespace searchtool
