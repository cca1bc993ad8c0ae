#pragma once
// ReplaceRun: the Replace command. It is the search run (SearchRun) with the replace side filled in: the
// backup question before anything happens, the work files of the item passes, prepend, append,
// reformat and character conversion with their questions, the commit of every file with replacements
// (FileCommit.h: backup copy or backup tree, undo line, read-only question, size and change checks, a file
// never half written), the undo files QVUNDO.BAT and QVUNDO.sh in the work folder, and a looping script's
// further passes.
//
// Totals: "Replaced %ld occurrences in %ld file(s)" counts every pass of a looping script (occurrences
// summed, each file once). A script that loops with "Write to Backup Dir" makes one pass only (the files
// do not change, so every further pass would find the same replacements) and says so in a result line.
//
//   searchtool::ReplaceRun run(state, writer, host, cache);
//   run.prompter = &dialogs;                    // the window's RunPrompter
//   run.workFolder = "/home/u/.local/share/QV32/";
//   searchtool::SearchRunRequest req;
//   req.replace = true; req.selection.path = "/data"; req.selection.mask = "*.htm";
//   run.RunReplace(item, options, req);
#include "searchtool/engine/files/FileCommit.h"
#include "searchtool/engine/files/UndoBatch.h"
#include "searchtool/engine/run/SearchRun.h"

#include <memory>
#include <string>

namespace searchtool {

class ScriptFile;

// Why a replace run with this backup folder was refused: the folder lies inside `root`, a folder the run
// searches with its subfolders (or is that folder), so later runs would search and replace its backups.
std::string BackupInsideSearchText(const std::string& backupFolder, const std::string& root);

class ReplaceRun : public SearchRun
{
public:
    using SearchRun::SearchRun;

    // The folder of QVUNDO.BAT and QVUNDO.sh; empty: GetWorkPath of the current user's settings.
    std::string workFolder;
    // The script in use when it is a character-conversion script (ScriptFile::IsCharacterConversion) and
    // supplies the items: each file is then translated through its table instead of replaced item by item.
    ScriptFile* characterConversion = nullptr;
    // The run works on the clipboard's text in a file of its own (Ctrl+Shift; the caller hands that one file
    // as the request's collected files and puts its text back afterwards): no backup question, no backup,
    // no undo line.
    bool clipboardMode = false;

    // The whole command: a replace run when `request.replace`, else a plain search run. A replace run
    // without "Backup Path" (unless "Quiet Mode") first asks "No backup directory was selected in
    // Options\nDo you want to continue?"; anything but Yes ends it with nothing written or shown. A backup
    // folder inside a searched folder (with subfolders; or the searched folder itself) ends it before it
    // starts, with BackupInsideSearchText in a box (unless "Quiet Mode") and as the run's one result line.
    void RunReplace(const CSearchItem& item, CSearchOptions& options, const SearchRunRequest& request);

    // The undo files' paths of the last run that wrote a line ("" before).
    const std::string& UndoBatchPath() const { return m_strUndoBatch; }

protected:
    bool OpenWorkFiles() override;
    void CloseWorkFiles() override;
    void CommitFile() override;
    bool SpecialOperationAtStart(int64_t& n) override;
    void SpecialOperationAtEnd() override;
    bool AnotherPass() override;
    bool OpenPassFiles(int l) override;
    void FinishCommits() override;
    bool ConvertsCharacters() const override;

private:
    // Yes without asking when "Prompt_flag" is not 0 or a replace-rest flag is set; Yes to All sets
    // replace-rest-of-folder; Cancel sets the stop flag. True for Yes.
    bool AskSpecial(const std::string& question);
    // The searched folder that holds the backup folder, or "" when none does.
    std::string SearchedFolderHoldingBackups(const CSearchOptions& options,
                                             const SearchRunRequest& request) const;
    void CountSpecial();

    CommitContext m_commit;
    CommitBatch m_batch;
    std::unique_ptr<UndoBatch> m_pUndo;
    std::string m_strUndoBatch;
    bool m_bNotedOnePass = false;
    int32_t m_nPassStartReplaced = 0;
};

} // namespace searchtool
