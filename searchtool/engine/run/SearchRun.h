#pragma once
// SearchRun: one Search (or, once its commit is in, Replace) command from its start to its totals.
//
// The run prepares the items, builds the file list (or reuses the file-list cache) and, in search runs with
// ZIP searching, the list of archives; writes the run header and opens the output file through the results
// writer; then passes every file through every item block by block (CBufferSearch), reports each hit as a
// result line behind the file's header, and ends with the totals line, the end of the output and the
// restored state. Script items are searched one after the other over each file, with their own counters,
// an optional file-selection expression ("E1 AND E2") and "Display File Stats" lines at the end.
//
// The main dialog owns one SearchRun next to its RunState and calls RunSearchReplace() from its command;
// the call returns when the run has ended. While it runs RunState::m_bIdle is 0; the host's pump() runs
// before every block read (and in the walk and the extraction), and a command handled there may set
// m_bIdle to 1: the run then stops after its current block, reports "Execution interrupted by the user!"
// and clears the file-list cache. Per-file problems (a file that cannot be opened or read, one that vanished
// during the walk) become result lines and the run goes on.
//
// Guarantees beyond the lines: the output file is never one of the files searched (compared by device and
// inode, so no other name of it is searched into itself); hits are neither lost, cut nor counted twice at
// the 102,400-byte block borders; offsets and sizes are 64-bit, so files beyond 4 GiB are searched whole.
//
//   searchtool::RunState state;
//   searchtool::RecordingSink sink;                 // or the results list
//   searchtool::ResultsWriter writer(&sink);
//   searchtool::HeadlessHost host;                  // or the main dialog
//   searchtool::CFileListCache cache;
//   searchtool::SearchRun run(state, writer, host, cache);
//   searchtool::SearchRunRequest req;
//   req.selection.path = "/data"; req.selection.mask = "*.txt";
//   run.RunSearchReplace(item, options, req);
//   run.Totals().hits;
#include "searchtool/engine/files/WorkFiles.h"
#include "searchtool/engine/host/RunPrompter.h"
#include "searchtool/engine/host/RunState.h"
#include "searchtool/engine/pattern/PatternCompiler.h"
#include "searchtool/engine/records/FileSelectExpr.h"
#include "searchtool/engine/records/SearchItem.h"
#include "searchtool/engine/records/SearchOptions.h"
#include "searchtool/engine/run/BufferSearch.h"
#include "searchtool/engine/run/ListingRun.h"
#include "searchtool/engine/walk/FileInfo.h"
#include "searchtool/engine/walk/FileList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace searchtool {

class CDownLoadFile;
class CFileListCache;
class CSrchFile;
class ResultsWriter;
class RunHost;

inline constexpr int32_t kSearchCommandId = 40004;
// The last line of a run that something other than the user stopped: a signal (its name follows) or an
// error that ends the run (its result line follows).
inline constexpr const char* kInterruptedBySignal = "Execution interrupted by a signal: ";
inline constexpr const char* kStoppedByError = "Execution stopped by an error: ";
inline constexpr int32_t kReplaceCommandId = 40005;

// What the main dialog hands a run besides its current item and options record.
struct SearchRunRequest
{
    bool replace = false;
    FileSelection selection; // path and mask texts, or the script's path/mask list; sort; close after run
    bool quietMode = false;  // "Quiet Mode" (setting or command line)
    bool searchZips = false; // "Search Zips"
    std::string zipMask = "*.zip";
    std::string zipFileMask; // masks of the members ("" = the mask text)
    // The script in use, when it supplies the items: its items (prepared, counted and freed by the run),
    // its expression, its own options record (copied over the options for the run) and whether it
    // converts characters.
    std::vector<CSearchItem>* scriptItems = nullptr;
    std::string scriptExpression;
    const CSearchOptions* scriptOptions = nullptr;
    // Collect mode (Ctrl+Alt): the files already listed in the results, instead of a walk.
    const std::vector<std::string>* collectedFiles = nullptr;
    // The run header's time (0: now).
    files::FileTime clock = 0;
    // The window caption to put back at the end ("" gives "QV32").
    std::string caption;
};

class SearchRun
{
public:
    SearchRun(RunState& state, ResultsWriter& results, RunHost& host, CFileListCache& cache);
    virtual ~SearchRun();
    SearchRun(const SearchRun&) = delete;
    SearchRun& operator=(const SearchRun&) = delete;

    // The boxes and questions of the run (not owned); null: the unattended answers.
    RunPrompter* prompter = nullptr;

    // The whole run. `item` is the main dialog's current item; the run works on a prepared copy of it and
    // leaves it as it was. `options` is the main options record (restored when a script's options replaced
    // it for the run).
    void RunSearchReplace(const CSearchItem& item, CSearchOptions& options, const SearchRunRequest& request);

    // A per-file error: the line "<message> <name without folder>" (": " and the system's text for a
    // non-zero errno), and a box unless Quiet Mode.
    void ReportFileError(const std::string& path, const std::string& message, int error = 0);
    FileErrorReporter ErrorReporter();

    // Of the last run.
    const RunTotals& Totals() const { return m_rs.totals; }
    bool WasStopped() const { return m_bStopped; }
    // The run could not start: no block buffer, no work files (or no folder for the undo files), or an
    // item that did not compile; it said why and searched nothing.
    bool StartFailed() const { return m_bStartFailed; }
    bool HadOutputFile() const { return m_bHadOutput; }
    // The pattern error that ended the last run ("" when none).
    const std::string& ParseError() const { return m_pattern.PatternParseError; }

protected:
    // The item passes over the current file (m_rs.m_strCurFile). False when the run must end (stop).
    bool PassFile();
    // Sets up pass l: l = 0 opens the file (m_pSourceFile = m_pInFile); later search passes rewind it.
    // Replace runs add the work files here. False (reported) when the file is done.
    virtual bool OpenPassFiles(int l);
    // Replace runs: the work files, and the commit of a file with replacements. The search side has none.
    virtual bool OpenWorkFiles();
    virtual void CloseWorkFiles();
    virtual void CommitFile();
    // The special operations of a replace pass (prepend, reformat, conversion) at its first read, and the
    // append at its end. Search runs have none; true goes on with the pass.
    virtual bool SpecialOperationAtStart(int64_t& n);
    virtual void SpecialOperationAtEnd();
    // After a completed pass over the file list (no archives): true starts a further pass over the same
    // files (a looping replace script). The search side never repeats.
    virtual bool AnotherPass() { return false; }
    // Completes the commits still waiting to be grouped (a replace run's): before a question, before the
    // totals.
    virtual void FinishCommits() {}
    // Whether the replace passes translate characters by a character-conversion script (a special
    // operation at the first read, like prepend and reformat).
    virtual bool ConvertsCharacters() const { return false; }
    // The current file could not be read (`error`: the errno): says so in the results and marks the file
    // failed. A read that would block is a skipped file, said so.
    void ReportReadError(int error = 0);

    RunState& m_rs;
    ResultsWriter& m_results;
    RunHost& m_host;
    CFileListCache& m_cache;

    // One run's state.
    const SearchRunRequest* m_pRequest = nullptr;
    CSearchOptions* m_pOptions = nullptr;
    bool m_bReplace = false;
    bool m_bStopped = false;
    bool m_bStartFailed = false;
    bool m_bHadOutput = false;
    PatternState m_pattern;
    CSearchItem m_item;      // the current item of the pass
    CSearchItem m_savedItem; // the prepared item (no script items)
    CSearchPattern* m_pCurPattern = nullptr;
    int m_nItems = 1;
    std::vector<char> m_buffer;
    std::unique_ptr<CDownLoadFile> m_pOutput; // the run's output file, or none
    std::string m_strPrintFile;               // the output's temporary file when it goes to the printer
    std::unique_ptr<PassFiles> m_pFiles;      // the source file and the work files of the passes
    CSrchFile* InFile() const { return m_pFiles ? m_pFiles->m_pInFile : nullptr; }
    CSrchFile* OutFile() const { return m_pFiles ? m_pFiles->m_pOutFile : nullptr; }
    CSrchFile* SourceFile() const { return m_pFiles ? m_pFiles->m_pSourceFile.get() : nullptr; }
    std::unique_ptr<CExprNode> m_pExpr;
    std::vector<int32_t> m_exprCounters; // E<n> of the expression, one per script item
    CFileInfo m_passInfo;                // the file's status before the last pass
    int32_t m_nFileHits = 0;
    int32_t m_nFileReplacements = 0;
    bool m_bFileFailed = false;
    std::string m_strPendingName; // the pending-file name of the current file (a member's name in archives)
    UnattendedRunPrompter m_unattended;

private:
    RunPrompter& Prompter();
    bool PrepareItem(CSearchItem& item);
    void ItemPass(int l, bool& fileDone);
    int64_t OverlapFor(const CSearchItem& item, const CSearchPattern* pattern) const;
    void WriteStatusLine(CSrchFile* file, const std::string& text);
    void EndRun(const CSearchOptions* savedOptions, bool haveZips);
};

} // namespace searchtool
