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
#include "searchtool/engine/walk/FileInfo.h"

#include <cstdint>
#include <set>
#include <string>

namespace searchtool {

class CDownLoadFile;
class CSearchPattern;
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
};

CommitResult CommitFile(CommitContext& ctx, RunState& rs, const FileToCommit& file);

// The size-mismatch text, as shown.
std::string SizeMismatchText(int64_t expected, int64_t actual, const std::string& path);

} // namespace searchtool
