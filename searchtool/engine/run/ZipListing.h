#pragma once
// ZipListing: the ZIP half of the file listing. After the listing has shown its files, it lists the
// members of every ZIP archive under the path text: one file line per member that passes the member
// masks and the filters, reading "<archive> | <member>", and counts every member it visits, so the
// listing's total covers them.
//
// Archives are the files under the selection's path that the ZIP mask takes (subfolders as the options
// say, no filters, the selection's sort order). Members are matched by the ZIP member mask, or by the mask
// text when that is empty, and filtered by the options' date and size limits (ZipMembers.h). A script
// that supplies the paths lists no archives. An archive whose directory cannot be read gives the line
// "Cannot read ZIP archive <path>: <why>" and the listing goes on with the next one.
//
// The host's pump runs before every member, and a stop (RunState::m_bIdle set) ends the members at once.
//
//   searchtool::ZipListing zips(state, writer, host);
//   int64_t counted = zips.Run(selection, options, outputFile);   // 0 without searchZips
#include "searchtool/engine/run/ListingRun.h"

#include <cstdint>

namespace searchtool {

class CDownLoadFile;

class ZipListing
{
public:
    ZipListing(RunState& state, ResultsWriter& results, RunHost& host)
        : m_state(state), m_results(results), m_host(host)
    {
    }

    // Lists the members (see the file comment) into the results and `output` (may be null). Returns the
    // number of members counted. `archives`, when given, is the list of archives the listing's own walk
    // already found (CFileList::SetCompanion); otherwise the archives are walked for here.
    int64_t Run(const FileSelection& selection, const CSearchOptions& options, CDownLoadFile* output,
                CFileList* archives = nullptr);

    // Of the last Run(): archives found, members counted, whether a stop ended it.
    int64_t ArchiveCount() const { return m_nArchives; }
    int64_t MemberCount() const { return m_nMembers; }
    bool WasStopped() const { return m_bStopped; }

private:
    RunState& m_state;
    ResultsWriter& m_results;
    RunHost& m_host;
    int64_t m_nArchives = 0;
    int64_t m_nMembers = 0;
    bool m_bStopped = false;
};

} // namespace searchtool
