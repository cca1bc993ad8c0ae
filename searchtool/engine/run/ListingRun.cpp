/*
 * Lists the files of a selection in two steps: the walk fills a file list, then a loop writes one
 * line for each path and a closing total. Lines about unreadable folders arise during the walk,
 * before the output file is open, so they are kept and written ahead of the paths. Archive members
 * follow the paths through ZipListing, which gets the same output file, and count in the total.
 * RunState::m_bIdle links the steps: it must be 0 before the walk starts, and a nonzero value ends
 * the walk, the loop or both.
 */
#include "searchtool/engine/run/ListingRun.h"

#include "searchtool/engine/base/AsciiChars.h"
#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/files/RunFiles.h"
#include "searchtool/engine/host/ResultsSink.h"
#include "searchtool/engine/host/RunHost.h"
#include "searchtool/engine/host/RunState.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/records/SearchOptions.h"
#include "searchtool/engine/run/ZipListing.h"

#include <sys/stat.h>

#include <cstring>

namespace searchtool {

namespace {

constexpr int32_t kListingCommand = 40004; // the Search command, whose empty search text lists files

using ascii::endsWithNoCase;

} // namespace

// The filter is a local passed by address, so the list may use it only until its build call
// returns. Without script paths `pairEnds` is left exactly as it came in, neither cleared nor
// filled.
void BuildFileList(CFileList& list, const FileSelection& selection, const CSearchOptions& options,
                   const WalkStatus& status, std::vector<int64_t>* pairEnds)
{
    list.m_nSortKey = selection.sortKey;
    list.m_bAscending = selection.ascending;
    const FileFilter filter = FileFilter::FromOptions(options);
    const bool subdirs = options.m_bSearchSubdir != 0;
    if (!selection.scriptPaths) {
        list.Build(selection.path, selection.mask, subdirs, &filter, status);
        return;
    }
    std::vector<int64_t> ends;
    // The builders always get a vector for the pair ends; a local one stands in when the caller
    // passed none.
    std::vector<int64_t>* target = pairEnds ? pairEnds : &ends;
    if (selection.scriptMasks)
        list.BuildFromPathMasks(selection.scriptPathMasks, subdirs, &filter, status, target);
    else
        list.BuildFromPaths(selection.scriptPathMasks, selection.mask, subdirs, &filter, status, target);
}

std::string UnreadableFolderLine(const std::string& folder, int error)
{
    return "Cannot read folder " + ShownName(folder) + ": " + std::strerror(error);
}

void ListingRun::Run(const FileSelection& selection, const CSearchOptions& options,
                     std::vector<int64_t>* pairEnds)
{
    m_nListed = 0;
    m_nFolders = 0;
    m_bStopped = false;
    m_bHadOutput = false;

    if (m_state.m_bIdle == 0) {
        // A run is active: this command only stops it.
        m_state.m_bIdle = 1;
        m_state.StopRequested = 1;
        m_state.m_nRunningCommand = 0;
        if (selection.closeAfterRun)
            m_host.postClose();
        return;
    }

    m_state.m_nRunningCommand = kListingCommand;
    if (ResultsSink* sink = m_results.Sink())
        sink->ResetContent();
    // Must come before the walk, which holds this very flag as its stop flag: a nonzero value
    // after the walk is taken for a stop.
    m_state.m_bIdle = 0;
    m_host.setWaitCursor(true);

    // The output file, if it exists now, must not be listed into itself under any of its names.
    const std::string& outputName = options.m_strOutputFile;

    CFileList list;
    list.SetStopFlag(&m_state.m_bIdle);
    list.SetPump([this] { return m_host.pump(); });
    std::vector<std::string> unreadable;
    // Only collects the lines. If the walk is stopped they are dropped with the rest of the
    // listing.
    list.SetUnreadableFolderHandler([&](const std::string& folder, int error) {
        unreadable.push_back(UnreadableFolderLine(folder, error));
    });
    // Watching has to start before the walk. The result also decides below whether there is a file
    // to append to.
    const bool outputExists = !outputName.empty() && list.WatchPath(outputName);
    // The archives come from the same walk when it walks the same folders (not a script's paths).
    CFileList archives;
    const bool archivesFromWalk = selection.searchZips && !selection.scriptPaths;
    if (archivesFromWalk) {
        archives.m_nSortKey = selection.sortKey;
        archives.m_bAscending = selection.ascending;
        list.SetCompanion(&archives, selection.zipMask);
    }
    BuildFileList(
        list, selection, options,
        [this](const std::string& format, int64_t files, int64_t folders) {
            m_host.setProgressCounts(format, files, folders);
        },
        pairEnds);
    m_host.updateCommandUI();
    // Taken before the stop check, so FolderCount() has a value after a stopped walk too.
    m_nFolders = list.FolderCount();

    if (list.Stopped() || m_state.m_bIdle != 0) {
        m_bStopped = true;
    } else {
        const std::string progress = "%ld files to process (%ld%% done)";
        CDownLoadFile output;
        CDownLoadFile* out = nullptr;
        // `out` stays null when there is no name, when the file is itself listed or when it cannot
        // be opened; the lines then go to the results alone.
        if (!outputName.empty() && !list.WatchedFileTaken()) {
            bool opened = false;
            // Appending opens without modeCreate and moves to the end, which keeps the earlier
            // contents. An append to a file that does not exist takes the other branch and creates
            // it.
            if (options.m_bAppendToOutputFile && outputExists) {
                opened = output.Open(outputName, CDownLoadFile::modeWrite | CDownLoadFile::shareExclusive |
                                                     CDownLoadFile::typeBinary);
                if (opened) {
                    // If the end cannot be reached the file is given up, because writing from the
                    // start would overwrite what it holds.
                    try {
                        output.SeekToEnd();
                    } catch (const CFileException&) {
                        output.Abort();
                        opened = false;
                    }
                }
            } else {
                opened =
                    output.Open(outputName, CDownLoadFile::modeCreate | CDownLoadFile::modeWrite |
                                                CDownLoadFile::shareExclusive | CDownLoadFile::typeBinary);
            }
            if (opened) {
                out = &output;
                m_bHadOutput = true;
                // No head is written, but the lines take the form the file's name asks for.
                m_results.m_bHtml = endsWithNoCase(outputName, ".htm") || endsWithNoCase(outputName, ".html");
            }
        }

        for (std::string& line : unreadable)
            m_results.AddLine(out, line);

        const int64_t count = list.Count();
        list.Pool().Rewind();
        std::string path;
        for (int64_t i = 0; i < count; ++i) {
            if (!m_host.pump())
                m_state.m_bIdle = 1;
            if (m_state.m_bIdle != 0) {
                m_bStopped = true;
                break;
            }
            // Files left and percentage done: with 200 files and i = 50 this shows 150 and 25.
            // Multiplying before dividing keeps the integer result from staying 0, and count
            // cannot be 0 inside the loop.
            m_host.setProgressCounts(progress, count - i, i * 100 / count);
            if (!list.Pool().Next(path))
                break;
            m_state.m_strCurFile = path;
            std::string line = m_results.FileLineFor(path);
            m_results.AddLine(out, line);
        }
        m_nListed = count;
        if (!m_bStopped) {
            ZipListing zips(m_state, m_results, m_host);
            m_nListed += zips.Run(selection, options, out, archivesFromWalk ? &archives : nullptr);
            m_bStopped = zips.WasStopped();
        }

        std::string total = TotalsLine(
            FormatCounts(engineText(2114, "Found %ld files in %ld directories"), {m_nListed, m_nFolders}));
        m_results.AddLine(out, total);
        m_results.FlushSpool(out);
        if (out) {
            try {
                output.Close();
            } catch (const CFileException&) {
                // The listing reports no output-file errors.
            }
        }
    }

    // Without this the next Run() would take the listing for an active run and only stop it.
    m_state.m_bIdle = 1;
    m_host.setWaitCursor(false);
    m_host.resetResultsCaption();
    if (selection.closeAfterRun)
        m_host.postClose();
}

} // namespace searchtool
