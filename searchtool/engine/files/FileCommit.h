#pragma once
// The commit of one file at the end of its item passes in a replace run: the file's new content (the
// output of its last pass) replaces the file, with a backup copy and an undo line, or, with "Write to
// Backup Dir", goes to the backup folder and leaves the file alone.
//
// What the commit guarantees:
// - The file is never half written: the new content is written beside it and renamed over it
//   (WriteFileAtomically), and only when its length is what the replacements predict (the file's size
//   before its last pass minus the size change; a reformat is exempt) and the file still has the size and
//   last-write time it had before its last pass and is still the file that was read (the same device and
//   inode as the open descriptor the passes read), so a version that another program or another run
//   renamed into place meanwhile is never written over. Otherwise the file stays as it was and the
//   reason is reported.
// - The backup is made once per file per run, from the original content, before the file is replaced;
//   when it cannot be made the file stays as it was. A file with no other links on the backup folder's
//   file system becomes its own backup (linked there at the moment the new content is renamed over it,
//   or, where the system refuses the link, e.g. protected hard links to another user's file, copied then
//   from the descriptor the passes read); any other file is copied. A later commit of the same file in the
//   same run (Script Loop) neither rewrites the backup nor adds an undo line.
// - The undo files are made anew by the run's first commit, before it changes anything, and a file's
//   undo line is written and synced before its new content is renamed into place (after its backup is in
//   place), so a run killed at any moment leaves undo files that name every file it replaced, and none
//   of an earlier run. When the line cannot be written the file stays as it was.
// - Every copy failure is reported (ReportFileError); nothing is counted that did not happen. "Files
//   replaced" counts each file once per run; "occurrences replaced" sums every commit.
// - A file that another program holds open for writing is left alone ("Error writing (another app may
//   own it) file"), where the system can tell.
// - Read-only, hidden and system files are asked about (unless "Prompt_flag" 2 or an earlier Yes to All),
//   unlocked for the commit and locked again afterwards.
//
//   searchtool::CommitContext ctx;                  // once per run
//   ctx.prompter = &prompter; ctx.results = &writer; ctx.backups.SetRoot(options.m_strBackupPath, pathText);
//   ctx.undo = &undo;
//   ...
//   searchtool::FileToCommit f{path, passFiles, statusBeforeLastPass, fileReplacements};
//   switch (searchtool::CommitFile(ctx, runState, f)) { ... }
#include "searchtool/engine/files/Backups.h"
#include "searchtool/engine/files/WorkFiles.h"
#include "searchtool/engine/walk/FileInfo.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace searchtool {

class CDownLoadFile;
class CSearchPattern;
class CommitBatch;
class PassFiles;
class ResultsWriter;
class RunPrompter;
class UndoBatch;
struct RunState;

// What the commits of one run share.
struct CommitContext
{
    // Options of the run.
    int32_t promptFlag = 0; // "Prompt_flag": 2 asks nothing
    bool quietMode = false; // "Quiet Mode": error boxes and the mismatch box become result lines only
    bool writeToBackupDir = false;
    bool keepFileTimeStamp = false;
    bool clipboardMode = false; // the clipboard's file: no backup, no undo line

    ResultsWriter* results = nullptr;
    CDownLoadFile* output = nullptr;
    RunPrompter* prompter = nullptr; // null: every question is answered No

    // Run-local state.
    BackupPlan backups;           // no root: no backups
    UndoBatch* undo = nullptr;    // set when "Backup Path" is set
    bool readOnlySettled = false; // Yes to All given to the read-only question ("Prompt_flag" 2 asks none)
    std::set<std::string> countedFiles;
    std::set<std::string> undoLines;
    // When set, commits that can be grouped go into it (see CommitBatch); the caller finishes it before it
    // reads a file it holds, before a question of its own and at the end of every pass.
    CommitBatch* batch = nullptr;
};

struct FileToCommit
{
    const std::string& path;
    PassFiles& files; // m_pSourceFile: the file; m_pOutFile: its new content
    const CFileInfo& statusBeforeLastPass;
    int32_t fileReplacements = 0;
    bool lastItemReformats = false;            // the size check does not apply
    CSearchPattern* lastItemPattern = nullptr; // its counters restart after the commit
};

enum class CommitResult {
    Replaced,        // the file holds its new content
    WrittenToBackup, // "Write to Backup Dir": the backup folder holds it, the file is unchanged
    Declined,        // the user said No; unchanged
    Failed,          // reported; unchanged
    Stopped,         // Cancel: the stop flag is set; unchanged
    Pending,         // in the context's batch: its Finish replaces the file or reports why not
};

CommitResult CommitFile(CommitContext& ctx, RunState& rs, const FileToCommit& file);

// Commits grouped for their syncs, as a database groups the commits of many transactions. A commit that
// asks nothing, unlocks nothing and replaces the file itself is decided and prepared at its turn (the
// backup path, the checks, the new content and any backup copy written beside their destinations, a
// linked backup made under a hidden name); Finish then does the rest for all of them at once: makes the
// new contents and backup copies durable together (their writing back started for all, then each
// synced), checks again that every file is still the one that was read, puts the backups in place and
// makes their folders durable, writes the undo lines and syncs them once, renames each new content over
// its file in order, makes each folder durable once, and only then reports, counts and notes them.
//
// What this keeps of the single commit: no file is renamed into place before its new content, its backup
// and its undo line are durable; the undo lines keep the order of the files; a folder's renames are
// durable before Finish returns, and so before the run counts or reports them. Every question, and every
// commit made the single way, finishes the batch first, so what the user is asked about comes after all
// that went before. A stop that arrives during the renames (a signal) lets the file being renamed finish
// and leaves the rest as they were: their temporaries, undo lines and linked backups go again.
class CommitBatch
{
public:
    CommitBatch() = default;
    CommitBatch(const CommitBatch&) = delete;
    CommitBatch& operator=(const CommitBatch&) = delete;

    bool Empty() const { return m_entries.empty(); }
    // Whether a file of this identity waits in the batch: it must be finished before the file is read.
    bool Holds(const FileIdentity& identity) const;
    void Finish(CommitContext& ctx, RunState& rs);

    struct Entry
    {
        std::string path;
        CFileInfo before;
        ExpectedStatus expected;
        int32_t replacements = 0;
        PreparedWrite content;
        std::string backup;                      // the backup the undo line restores from ("" without)
        bool newBackup = false;                  // made by this commit (not an earlier one of the run)
        std::optional<PreparedWrite> backupCopy; // a copy of what was read, to be renamed to `backup`
        std::string backupLink;                  // or the file itself, linked under this hidden name
    };
    // Takes the entry; finishes the batch when it has grown large or old.
    void Add(CommitContext& ctx, RunState& rs, Entry entry);

private:
    std::vector<Entry> m_entries;
    uint64_t m_nBytes = 0;
    std::chrono::steady_clock::time_point m_first;
};

// The size-mismatch text, as shown.
std::string SizeMismatchText(int64_t expected, int64_t actual, const std::string& path);

} // namespace searchtool
