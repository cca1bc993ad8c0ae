/*
 * Takes a list of ZIP archives, reads the members of one archive at a time into a reused list, and
 * passes a file header for selected members to the results writer. The archive list is the
 * caller's or comes from a walk made here. The run state's stop flag ties the parts together: the
 * walk watches it, a pump that returns false sets it, and the member loop ends on it.
 */
#include "searchtool/engine/run/ZipListing.h"

#include "searchtool/engine/host/RunHost.h"
#include "searchtool/engine/host/RunState.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/records/SearchOptions.h"
#include "searchtool/engine/walk/ZipMembers.h"

namespace searchtool {

int64_t ZipListing::Run(const FileSelection& selection, const CSearchOptions& options, CDownLoadFile* output,
                        CFileList* found)
{
    m_nArchives = 0;
    m_nMembers = 0;
    m_bStopped = false;
    if (!selection.searchZips || selection.scriptPaths || m_state.m_bIdle != 0)
        return 0;

    CFileList walked;
    CFileList& archives = found ? *found : walked;
    if (!found) {
        archives.m_nSortKey = selection.sortKey;
        archives.m_bAscending = selection.ascending;
        archives.SetStopFlag(&m_state.m_bIdle);
        archives.SetPump([this] { return m_host.pump(); });
        archives.Build(selection.path, selection.zipMask, options.m_bSearchSubdir != 0, nullptr);
    }
    if (archives.Stopped() || m_state.m_bIdle != 0) {
        m_bStopped = true;
        return 0;
    }
    m_nArchives = archives.Count();

    const std::string progress = "Processing ZIP files, %ld files left (%ld%% done)";
    const FileFilter filter = FileFilter::FromOptions(options);
    const std::string& memberMask = selection.zipFileMask.empty() ? selection.mask : selection.zipFileMask;
    CFileList members;
    const ZipMemberSelection take = ZipMemberSelection::Masks(members);

    archives.Pool().Rewind();
    std::string archive, member, line;
    // The break on a stop leaves only the member loop, so m_bStopped is tested here to end the
    // archives too.
    for (int64_t n = 1; n <= m_nArchives && !m_bStopped; ++n) {
        if (!archives.Pool().Next(archive) || archive.empty())
            break;
        m_results.m_strPendingArchive = archive;
        unzip::ArchiveError error = unzip::ArchiveError::None;
        if (!ListZipMembers(members, archive, memberMask, &filter, &error)) {
            line = "Cannot read ZIP archive " + archive + ": " + unzip::describe(error);
            m_results.AddLine(output, line);
            continue;
        }
        const int64_t count = members.Count();
        members.Pool().Rewind();
        for (int64_t t = 0; t < count; ++t) {
            // A refused pump and a stop set elsewhere share the test below. It comes before the
            // count, so the member reached at a stop is not counted.
            if (!m_host.pump())
                m_state.m_bIdle = 1;
            if (m_state.m_bIdle != 0) {
                m_bStopped = true;
                break;
            }
            ++m_nMembers;
            // The archive in hand counts as left, and each archive has an equal share of the
            // percentage whatever its size. For the second of 4 archives at t = 5 of 10 members: 3
            // left, 50 / 4 = 12 plus 100 / 4 = 25, so 37%.
            m_host.setProgressText(
                FormatCounts(progress, {m_nArchives - n + 1,
                                        t * 100 / count / m_nArchives + (n * 100 - 100) / m_nArchives}));
            if (!members.Pool().Next(member))
                break;
            m_state.m_strCurFile = member;
            if (!take.Selects(member))
                continue;
            m_results.m_strPendingFile = member;
            if (m_results.TakeFileHeader(line))
                m_results.AddLine(output, line);
        }
    }
    m_results.m_strPendingArchive.clear();
    m_results.m_strPendingFile.clear();
    return m_nMembers;
}

} // namespace searchtool
