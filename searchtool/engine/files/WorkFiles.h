#pragma once
// The file objects of a run's item passes, and the one safe way a run writes a file's new content.
//
// PassFiles owns the source file and the two work files of a run. Each item pass over a file reads one
// object and, in a replace run, writes the other: item 0 reads the file and writes work file 1, item 1
// reads work file 1 and writes work file 2, item 2 reads work file 2 and writes work file 1, and so on, so
// the output of the last item holds the file's new content and the file itself is never written while it
// is read. Work files are private temporary files ("QV", mode 0600, in $TMPDIR), reused for every file
// (each pass cuts its output to length 0) and deleted by CloseWorkFiles.
//
// WriteFileAtomically never leaves a half-written file: the content goes into a temporary file in the
// destination's folder, which takes the destination's permission bits, owner (where allowed) and extended
// attributes, is synced, and is renamed over the destination only when every byte is written. A
// destination that is a symbolic link is replaced where it points; other hard links keep the old content.
// Killed at any moment, the destination is either the old file or the new one; at worst a hidden
// run-tagged ".QV~<run>~xxxxxx" file (platform/files/TempNames.h) is left beside it, which no walk lists and
// the next walk or backup of that folder removes. Work files are run-tagged "QV~<run>~" files in $TMPDIR,
// removed at a run's start when their run is gone.
//
//   searchtool::PassFiles files(&writer, errors);
//   if (!files.OpenWorkFiles(true, itemCount > 1, &out)) return;       // "Error opening temp file"
//   for (int l = 0; l < itemCount; ++l)
//       if (!files.OpenPassFiles(l, path, true, &out, runState)) break; // reported
//   ...   // each pass reads files.m_pInFile and writes files.m_pOutFile
//   searchtool::WriteFileAtomically(*files.m_pOutFile, path);           // throws CFileException
#include "platform/files/FileTimes.h"
#include "searchtool/engine/files/FileErrors.h"
#include "searchtool/engine/files/RunFiles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct stat;

namespace searchtool {

struct RunState;

// Which file an open descriptor reads: its device and inode as fstat gives them.
struct FileIdentity
{
    bool known = false;
    uint64_t device = 0;
    uint64_t inode = 0;

    // The identity of the file `file` has open; not known when it is not open.
    static FileIdentity Of(const CDownLoadFile& file);
};

class PassFiles
{
public:
    PassFiles(ResultsWriter* results, FileErrorReporter errors) : m_pResults(results), m_errors(errors) {}
    ~PassFiles() { CloseWorkFiles(); }
    PassFiles(const PassFiles&) = delete;
    PassFiles& operator=(const PassFiles&) = delete;

    // Replace runs: makes work file 1, and work file 2 when `twoWorkFiles` (a script of more than one
    // item). A failure reports the result line "Error opening temp file" (no box) and returns false.
    // Search runs need no work files: true.
    bool OpenWorkFiles(bool replace, bool twoWorkFiles, CDownLoadFile* output);

    // Sets up the pass of item `l` over `path`. Item 0 opens the file (read, binary) as the source and
    // input and clears the file's flags in `rs` (binary, replace-rest, skip-rest-of-file, size change);
    // every pass restarts the offsets and line counters (RunState::StartPass); later search passes read
    // the source again from its start, later replace passes read the previous pass's output. The output is
    // cut to length 0. False after reporting "Error opening " or "Error seeking in file".
    bool OpenPassFiles(int l, const std::string& path, bool replace, CDownLoadFile* output, RunState& rs);

    // The end of a file: the source file is closed and destroyed, the pass pointers forgotten.
    void CloseSourceFile();
    // The end of a run: the work files are closed and deleted, the source file destroyed.
    void CloseWorkFiles();

    std::unique_ptr<CSrchFile> m_pSourceFile;
    FileIdentity m_sourceIdentity; // of the file m_pSourceFile opened (taken when it was opened)
    std::unique_ptr<CSrchFile> m_pWorkFile1;
    std::unique_ptr<CSrchFile> m_pWorkFile2;
    CSrchFile* m_pInFile = nullptr;  // input of the current pass
    CSrchFile* m_pOutFile = nullptr; // output of the current pass (replace runs)

private:
    ResultsWriter* m_pResults;
    FileErrorReporter m_errors;
};

// The status a destination must still have for WriteFileAtomically to replace it: its size and
// last-write time when it was read (CFileInfo::Get), and, when known, the identity of the file that was
// read, so that a file renamed over it meanwhile (an editor's save, another run's commit) is told apart
// even when its size and time are the same.
struct ExpectedStatus
{
    uint64_t size = 0;
    files::FileTime lastWriteTime = 0; // local, as CFileInfo holds it
    FileIdentity identity{};           // not known: size and time only

    // The status of the file at `path` (a link followed) or of the file `fd` has open, identity included;
    // nothing when the system cannot tell (errno set).
    static std::optional<ExpectedStatus> OfPath(const std::string& path);
    static std::optional<ExpectedStatus> OfDescriptor(int fd);
    // The same from a stat(2) result.
    static ExpectedStatus OfStat(const struct ::stat& st);
    // Whether `actual` (OfPath, OfDescriptor) is the file this status expects: the same size and time,
    // and the same file when this identity is known.
    bool Matches(const ExpectedStatus& actual) const;
    // Whether the file at `path` still matches: the check WriteFileAtomically makes before its rename.
    bool StillAt(const std::string& path) const;
};

// Raised by WriteFileAtomically when the destination no longer has the expected status; nothing written.
class FileChangedError : public CFileException
{
public:
    explicit FileChangedError(const std::string& name)
        : CFileException(0, name, "The file changed before it could be replaced: " + name)
    {
    }
};

// Writes the whole content of `content` (from its start) to `destination` as described in the file
// comment. With `expected`, the destination is checked again just before the rename and left alone
// (FileChangedError) when its size or last-write time differ, or when it is no longer the file the
// expected identity names. Any other failure throws CFileException and
// leaves the destination as it was. A destination that does not exist is made (mode 0666 less the umask).
// `beforeRename`, when given, runs after the check with the file that is about to be replaced (the link's
// target for a link); an exception from it leaves the destination as it was and propagates.
void WriteFileAtomically(CDownLoadFile& content, const std::string& destination,
                         const std::optional<ExpectedStatus>& expected = std::nullopt,
                         const std::function<void(const std::string& target)>& beforeRename = {});

// WriteFileAtomically in its steps, so that a run can write the new content of many files, make it
// durable together and rename each in turn (CommitBatch, FileCommit.h): PrepareAtomicWrite writes the
// content into the temporary beside the destination (permissions, owner, extended attributes) and leaves
// it open; StartSyncing starts its writing back, FinishSyncing waits for it to be durable (fsync) and
// closes it; StillAsExpected is the check before the rename; RenamePrepared renames it over the
// destination (the commit point hooks around it). A PreparedWrite that is not renamed removes its
// temporary when it goes. The folder's sync (SyncFolder) makes the renames durable. Each step throws
// CFileException as WriteFileAtomically does, leaving the destination as it was.
struct PreparedWrite
{
    std::string destination; // as given
    std::string target;      // the file the rename replaces (a link's target)
    std::string temp;        // "" once renamed or discarded
    int fd = -1;             // open until synced

    PreparedWrite() = default;
    PreparedWrite(PreparedWrite&& other) noexcept;
    PreparedWrite& operator=(PreparedWrite&& other) noexcept;
    PreparedWrite(const PreparedWrite&) = delete;
    PreparedWrite& operator=(const PreparedWrite&) = delete;
    ~PreparedWrite();
    // Closes and removes the temporary (nothing when renamed).
    void Discard();
};
PreparedWrite PrepareAtomicWrite(CDownLoadFile& content, const std::string& destination);
void StartSyncing(PreparedWrite& write);
void FinishSyncing(PreparedWrite& write);
bool StillAsExpected(const PreparedWrite& write, const ExpectedStatus& expected);
void RenamePrepared(PreparedWrite& write);
void SyncFolder(const std::string& folder);
// The folder the prepared write renames into.
std::string FolderOfTarget(const PreparedWrite& write);

// Test seam: called before every write of WriteFileAtomically with the destination, the offset and the
// count; returning a non-zero errno makes that write fail with it (ENOSPC for a full disk). An empty
// function (the default) lets every write through.
using WriteFaultHook = std::function<int(const std::string& destination, uint64_t offset, std::size_t count)>;
void SetWriteFaultHookForTesting(WriteFaultHook hook);
// The hook's answer for one write (0 without a hook); the backup link asks it too.
int WriteFaultFor(const std::string& destination, uint64_t offset, std::size_t count);

// Test seam: called by WriteFileAtomically just before it renames the new content over the destination
// (everything that must precede the rename is done) and just after (the destination holds the new
// content), so a test can stop or kill a commit at those moments.
enum class CommitPoint { BeforeRename, AfterRename };
using CommitPointHook = std::function<void(CommitPoint point, const std::string& destination)>;
void SetCommitPointHookForTesting(CommitPointHook hook);

} // namespace searchtool
