/*
 * Adds replacing to SearchRun: RunReplace checks the backup settings and starts the run, and the
 * other methods prepare, carry out and commit the replacements file by file. OpenWorkFiles fills
 * m_commit with the settings that every commit uses, and CommitFile passes it on together with the
 * batch in which replaced files can wait. FinishCommits completes that batch before a question to
 * the user, before a waiting file is read again, before another pass and before closing. A
 * cancelled question ends the run through the flags in m_rs, while m_bFileFailed keeps a single
 * file from being committed.
 */
#include "searchtool/engine/run/ReplaceRun.h"

#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/base/Folders.h"
#include "searchtool/engine/files/Backups.h"
#include "searchtool/engine/host/ResultsSink.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/pattern/SearchPattern.h"
#include "searchtool/engine/records/ScriptFile.h"
#include "searchtool/engine/run/ReplacePasses.h"
#include "searchtool/engine/walk/FileList.h"

#include "platform/registry/Store.h"

namespace searchtool {

namespace {

constexpr const char* kNoBackupQuestion =
    "No backup directory was selected in Options\nDo you want to continue?";
constexpr const char* kWrittenToBackupNote =
    "Replaced files were written to the backup directory as specified in Options!\nTo replace in original "
    "files, uncheck Write Files to Backup Dir in Replace Options.";
constexpr const char* kOnePassNote =
    "Write to Backup Dir leaves the files unchanged: the script was run over them once only";

} // namespace

std::string BackupInsideSearchText(const std::string& backupFolder, const std::string& root)
{
    return "Please select a backup directory outside the one you want to process files in: " + backupFolder +
           " lies in " + root + ", so later runs would search and replace its backups.";
}

// Returns the first searched folder that conflicts with the backup folder, or an empty string when
// there is none. Clipboard mode never conflicts, since OpenWorkFiles sets up no backups for it.
std::string ReplaceRun::SearchedFolderHoldingBackups(const CSearchOptions& options,
                                                     const SearchRunRequest& request) const
{
    const std::string& backup = options.m_strBackupPath;
    if (backup.empty() || clipboardMode)
        return {};
    std::vector<std::string> roots;
    const FileSelection& selection = request.selection;
    if (selection.scriptPaths) {
        // Paths stand at the even places and masks at the odd ones: from "/a", "*.txt", "/b",
        // "*.h" the roots are "/a" and "/b".
        for (std::size_t i = 0; i < selection.scriptPathMasks.size(); i += 2)
            roots.push_back(selection.scriptPathMasks[i]);
    } else {
        std::vector<std::string> pairs;
        // A path text that does not split as a list is taken as one folder.
        if (SplitPathList(selection.path, pairs)) {
            for (std::size_t i = 0; i < pairs.size(); i += 2)
                roots.push_back(pairs[i]);
        } else if (!selection.path.empty()) {
            roots.push_back(selection.path);
        }
    }
    const bool subfolders = options.m_bSearchSubdir != 0;
    for (const std::string& root : roots) {
        // Without subfolders a backup folder below the root is never searched, so only the root
        // itself is refused: for the root "/data", the folder "/data/bak" conflicts only when
        // subfolders are searched. Both paths are resolved before they are compared for equality.
        if (subfolders ? FolderHolds(root, backup) : ResolvedPath(root) == ResolvedPath(backup))
            return root;
    }
    return {};
}

void ReplaceRun::RunReplace(const CSearchItem& item, CSearchOptions& options, const SearchRunRequest& request)
{
    if (!request.replace) {
        RunSearchReplace(item, options, request);
        return;
    }
    const bool scriptItems = request.scriptItems && !request.scriptItems->empty();
    // The checks here must look at the options the script brings, if it has items and options of
    // its own. RunSearchReplace below still gets the caller's options together with the request.
    const CSearchOptions& effective = scriptItems && request.scriptOptions ? *request.scriptOptions : options;
    RunPrompter& ask = prompter ? *prompter : static_cast<RunPrompter&>(m_unattended);
    // Tested before anything is opened, hence the null output file: the text goes to the results
    // only, and to the user as well unless the run is quiet. The outcome is a failed start, not a
    // stop.
    if (const std::string root = SearchedFolderHoldingBackups(effective, request); !root.empty()) {
        std::string text = BackupInsideSearchText(effective.m_strBackupPath, root);
        if (ResultsSink* sink = m_results.Sink())
            sink->ResetContent();
        m_results.AddLine(nullptr, text);
        if (!request.quietMode)
            ask.message(text);
        m_bStopped = false;
        m_bStartFailed = true;
        return;
    }
    // The order of the tests matters: the user is asked only when the run is not quiet, not in
    // clipboard mode and has no backup folder.
    if (!clipboardMode && !request.quietMode && effective.m_strBackupPath.empty() &&
        !ask.askYesNo(kNoBackupQuestion)) {
        // The user ended it before it began: a stopped run, not the last one's outcome.
        m_bStopped = true;
        m_bStartFailed = false;
        return;
    }
    m_bNotedOnePass = false;
    RunSearchReplace(item, options, request);
    // Tells the user why the originals look unchanged, so it is left out when no file was
    // replaced.
    if (m_rs.totals.filesReplaced != 0 && effective.m_bWriteToBackupDir && !request.quietMode)
        ask.message(kWrittenToBackupNote);
}

bool ReplaceRun::OpenWorkFiles()
{
    if (!m_bReplace)
        return SearchRun::OpenWorkFiles();
    const CSearchOptions& o = *m_pOptions;
    m_pFiles = std::make_unique<PassFiles>(&m_results, ErrorReporter());
    if (!m_pFiles->OpenWorkFiles(true, m_nItems > 1, m_pOutput.get()))
        return false;

    // Starts from a fresh context, so no backup root or undo pointer of an earlier run carries
    // over.
    m_commit = CommitContext();
    m_commit.batch = &m_batch;
    m_nPassStartReplaced = 0;
    m_commit.promptFlag = o.m_nPromptFlag;
    m_commit.quietMode = m_pRequest->quietMode;
    m_commit.writeToBackupDir = o.m_bWriteToBackupDir != 0;
    m_commit.keepFileTimeStamp = o.m_bKeepFileTimeStamp != 0;
    m_commit.results = &m_results;
    m_commit.output = m_pOutput.get();
    m_commit.prompter = prompter ? prompter : &m_unattended;
    m_commit.clipboardMode = clipboardMode;
    m_pUndo.reset();
    if (!o.m_strBackupPath.empty() && !clipboardMode) {
        // A script's path pair stands for the path text, which then names the script itself; with several
        // pairs each file's own pair takes over at its commit.
        const FileSelection& selection = m_pRequest->selection;
        const bool scriptPath = selection.scriptPaths && selection.scriptPathMasks.size() >= 2;
        m_commit.backups.SetRoot(o.m_strBackupPath,
                                 scriptPath ? selection.scriptPathMasks.front() : selection.path);
        std::string folder = workFolder;
        // A work folder set by the caller wins; the registry is asked only when there is none. A
        // failed lookup clears the text so that nothing half filled is used as a folder.
        if (folder.empty() && !GetWorkPath(folder, registry::currentUser()))
            folder.clear();
        if (folder.empty()) {
            // Without a work folder the run replaces nothing: an undo that cannot be written is a loss.
            ReportFileError("QVUNDO.BAT", kErrorUndoBatch);
            return false;
        }
        m_pUndo = std::make_unique<UndoBatch>(folder);
        // m_pUndo owns the batch and the context only points to it, so CloseWorkFiles clears this
        // pointer.
        m_commit.undo = m_pUndo.get();
    }
    return true;
}

// The order matters: the waiting commits still need the undo batch and the work files, and the
// batch path is taken while the batch is open. A batch that was never opened leaves m_strUndoBatch
// as it was.
void ReplaceRun::CloseWorkFiles()
{
    FinishCommits();
    if (m_pUndo) {
        if (m_pUndo->IsOpen())
            m_strUndoBatch = m_pUndo->BatchPath();
        m_pUndo->Close();
    }
    m_commit.undo = nullptr;
    SearchRun::CloseWorkFiles();
}

void ReplaceRun::CommitFile()
{
    // A file that failed is left out here, so its incomplete output does not replace anything.
    if (!m_bReplace || m_bFileFailed || !m_pFiles)
        return;
    const SearchRunRequest& request = *m_pRequest;
    const std::string& path = m_rs.m_strCurFile;
    // A script with several path pairs backs its files up below "<Backup Path>Path<n>/", each pair's path
    // standing for the path text.
    const std::vector<std::string>& pairs = request.selection.scriptPathMasks;
    // More than two entries means more than one pair; the root for a single pair was already set
    // in OpenWorkFiles.
    if (m_commit.backups.Enabled() && request.selection.scriptPaths && pairs.size() > 2) {
        const int64_t k = FindPathInList(path, pairs, 0);
        if (k >= 0) {
            std::string root = m_pOptions->m_strBackupPath;
            // back() needs a text that is not empty. That holds here because OpenWorkFiles sets a
            // backup root only for a backup path that is not empty.
            if (root.back() != '/')
                root.push_back('/');
            // Pairs are numbered from 1: k = 2 is the path of the second pair, so "/bak" becomes
            // "/bak/Path2/".
            root += "Path" + std::to_string(k / 2 + 1) + "/";
            const std::string& pairPath = pairs[static_cast<std::size_t>(k)];
            if (root != m_commit.backups.Root())
                m_commit.backups.SetRoot(root, pairPath);
        }
    }
    const bool regex = m_item.m_bRegExpr != 0;
    // The namespace is needed: inside the class the plain name would find this method, not the
    // free function.
    searchtool::CommitFile(m_commit, m_rs,
                           FileToCommit{path, *m_pFiles, m_passInfo, m_nFileReplacements,
                                        m_item.m_nReformatColumns > 0, regex ? m_pCurPattern : nullptr});
}

// Returns true when the operation may go ahead. Nothing is asked when the prompt flag is set or
// when an earlier answer covers the rest of the run or folder.
bool ReplaceRun::AskSpecial(const std::string& question)
{
    if (m_pOptions->m_nPromptFlag != 0 || m_rs.m_bReplaceRest || m_rs.m_bReplaceRestOfFolder)
        return true;
    FinishCommits();
    RunPrompter& ask = prompter ? *prompter : static_cast<RunPrompter&>(m_unattended);
    switch (ask.askQuestion(question)) {
    case QuestionAnswer::Yes:
        return true;
    case QuestionAnswer::YesToAll:
        m_rs.m_bReplaceRestOfFolder = 1;
        return true;
    // Cancel ends the whole run, whereas No only declines this one operation.
    case QuestionAnswer::Cancel:
        m_rs.m_bIdle = 1;
        m_rs.StopRequested = 1;
        return false;
    case QuestionAnswer::No:
        return false;
    }
    return false;
}

// A special operation counts as one hit and one replacement for the file, whatever its size, so
// the commit sees a file with something replaced.
void ReplaceRun::CountSpecial()
{
    ++m_nFileHits;
    ++m_rs.totals.hits;
    ++m_nFileReplacements;
    m_item.m_nFileHits = 1;
    m_item.m_nFileReplacements = 1;
}

// Handles the operations that act on a file as a whole before its text is searched. Nothing here
// tests for a prepend item: prepending is what remains when there is neither a conversion nor a
// column count, so the caller must know that the item is a special one. A declined question
// returns false and leaves the output unwritten.
bool ReplaceRun::SpecialOperationAtStart(int64_t& n)
{
    if (!m_bReplace || !OutFile() || !InFile())
        return true;
    const long columns = m_item.m_nReformatColumns;
    const bool convert = ConvertsCharacters();
    const std::string question = columns ? FormatCounts("Reformat to %ld columns in file?", {columns})
                                 : convert
                                     ? std::string("Do you want to convert the characters using the script?")
                                     : std::string("Prepend the replace string to file?");
    if (!AskSpecial(question))
        return false;
    if (convert) {
        CSrchFile* out = OutFile();
        // The callback turns a write exception into a false result, so no exception has to pass
        // through the converter.
        const bool ok = characterConversion->ConvertFileCharacters(m_rs.m_strCurFile,
                                                                   [out](const char* data, size_t len) {
                                                                       try {
                                                                           out->Write(data, len);
                                                                           return true;
                                                                       } catch (const CFileException&) {
                                                                           return false;
                                                                       }
                                                                   });
        if (!ok) {
            ReportReadError();
            return false;
        }
        m_rs.m_nSizeChange = 0;
        if (SourceFile())
            SourceFile()->WriteHit(StatusLine("File was converted!"));
        n = 0;
        CountSpecial();
        return false; // no further item runs for the file; its commit follows
    }
    if (columns) {
        if (!ReformatToColumns(*InFile(), *OutFile(), " \t", columns)) {
            ReportReadError();
            return false;
        }
        m_rs.m_nSizeChange = 0;
        if (SourceFile())
            SourceFile()->WriteHit(
                StatusLine(FormatCounts("File was reformatted to a maximum of %ld columns", {columns})));
        // Conversion and reformatting have written the whole text by now and set n to 0.
        // Prepending leaves n alone, because the file's own text still has to follow the string.
        n = 0;
    } else {
        try {
            OutFile()->Write(m_item.m_strReplace);
        } catch (const CFileException&) {
            ReportFileError(m_rs.m_strCurFile, kErrorWritingReplaceString);
            m_bFileFailed = true;
            return false;
        }
        // Growth counts as negative: prepending 12 characters takes the value from 0 to -12. The
        // cast comes first because size() is unsigned.
        m_rs.m_nSizeChange -= static_cast<int64_t>(m_item.m_strReplace.size());
        if (SourceFile())
            SourceFile()->WriteHit(StatusLine("Replace string prepended to beginning of the file"));
    }
    CountSpecial();
    m_rs.m_bSkipRestOfFile = 1; // the rest of the pass copies the file
    return true;
}

// Appending is skipped when m_bSkipRestOfFile is set, a state that reformatting and prepending
// also leave behind. If the write fails the file is marked as failed, which keeps CommitFile from
// using the partial output.
void ReplaceRun::SpecialOperationAtEnd()
{
    if (!m_bReplace || !m_item.m_bAppend || m_rs.m_bSkipRestOfFile || !OutFile())
        return;
    if (!AskSpecial("Append the replace string to file?"))
        return;
    try {
        OutFile()->Write(m_item.m_strReplace);
    } catch (const CFileException&) {
        ReportFileError(m_rs.m_strCurFile, kErrorWritingReplaceString);
        m_bFileFailed = true;
        return;
    }
    m_rs.m_nSizeChange -= static_cast<int64_t>(m_item.m_strReplace.size());
    CountSpecial();
    if (SourceFile())
        SourceFile()->WriteHit(StatusLine("Replace string appended to end of the file"));
}

bool ReplaceRun::ConvertsCharacters() const
{
    return m_bReplace && characterConversion && m_pRequest && m_pRequest->scriptItems &&
           !m_pRequest->scriptItems->empty();
}

void ReplaceRun::FinishCommits()
{
    m_batch.Finish(m_commit, m_rs);
}

bool ReplaceRun::OpenPassFiles(int l)
{
    // The file has to be opened first, since the check below needs its identity. If the batch
    // holds that file, the commits are finished and it is opened a second time to get the new
    // content.
    if (!SearchRun::OpenPassFiles(l))
        return false;
    // A file that waits in the batch under another name (a link) is read as it will be once replaced.
    if (!m_bReplace || l != 0 || !m_pFiles || !m_batch.Holds(m_pFiles->m_sourceIdentity))
        return true;
    FinishCommits();
    return SearchRun::OpenPassFiles(l);
}

// Decides whether the script runs over the files again. The waiting commits come first, because
// another pass has to read the replaced text.
bool ReplaceRun::AnotherPass()
{
    FinishCommits();
    const SearchRunRequest& request = *m_pRequest;
    if (!m_bReplace || !request.scriptItems || request.scriptItems->empty() || m_rs.m_bIdle)
        return false;
    const int32_t loop = m_pOptions->m_nScriptLoop;
    // -1 sets no limit, and the passes then end when one of them replaces nothing. With a value of
    // 3 no further pass starts once passNumber has reached 3.
    if (loop != -1 && m_rs.totals.passNumber >= loop)
        return false;
    // The total grows over all passes, so it is compared with its value at the start of this one:
    // 40 then and 40 now ends the run, while 45 now allows another pass and becomes the new mark.
    if (m_rs.totals.occurrencesReplaced == m_nPassStartReplaced)
        return false; // this pass replaced nothing
    // Placed after the other checks, so the note appears only when another pass would otherwise
    // have followed. That pass would meet the same unchanged files and replace the same text
    // again.
    if (m_commit.writeToBackupDir) {
        if (!m_bNotedOnePass) {
            std::string line = kOnePassNote;
            m_results.AddLine(m_pOutput.get(), line);
            m_bNotedOnePass = true;
        }
        return false;
    }
    m_nPassStartReplaced = m_rs.totals.occurrencesReplaced;
    // "Replaced" keeps counting over the passes; the hits are those of the last pass.
    m_rs.totals.filesWithHits = 0;
    m_rs.totals.hits = 0;
    for (CSearchItem& it : *request.scriptItems)
        if (it.m_pPattern)
            it.m_pPattern->ResetCounters(true);
    return true;
}

} // namespace searchtool
