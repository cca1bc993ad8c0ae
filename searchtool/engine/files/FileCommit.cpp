#include "searchtool/engine/files/FileCommit.h"

#include "searchtool/engine/files/FileErrors.h"
#include "searchtool/engine/files/UndoBatch.h"
#include "searchtool/engine/files/WorkFiles.h"
#include "searchtool/engine/host/Interrupts.h"
#include "searchtool/engine/host/RunPrompter.h"
#include "searchtool/engine/host/RunState.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/pattern/SearchPattern.h"

#include "platform/files/FileStatus.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace searchtool {

namespace {

// A backup link that could not be made: reported as a backup failure, not as a write failure.
struct BackupFailed : CFileException
{
    explicit BackupFailed(const CFileException& e) : CFileException(e) {}
};

constexpr uint32_t kLockBits = files::AttrReadOnly | files::AttrHidden | files::AttrSystem;

void addResultLine(CommitContext& ctx, const std::string& text)
{
    if (ctx.results) {
        std::string line = text;
        ctx.results->AddLine(ctx.output, line);
    }
}

FileErrorReporter reporter(const CommitContext& ctx)
{
    return FileErrorReporter{ctx.results, ctx.prompter, ctx.quietMode};
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa
    {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string parentFolder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Whether the two paths name one entry of one folder (the same name in the same folder, however reached),
// rather than two links of one file.
bool sameEntry(const std::string& a, const std::string& b)
{
    return FileNamePart(a) == FileNamePart(b) && sameFile(parentFolder(a), parentFolder(b)) && sameFile(a, b);
}

// The bits that clearing can take away: a dot name stays hidden whatever is written.
uint32_t clearableLockBits(const std::string& path, uint32_t attributes)
{
    uint32_t bits = attributes & (files::AttrReadOnly | files::AttrSystem);
    const std::string name = FileNamePart(path);
    if ((attributes & files::AttrHidden) && !(name.size() > 0 && name[0] == '.'))
        bits |= files::AttrHidden;
    return bits;
}

void countReplaced(CommitContext& ctx, RunState& rs, const FileToCommit& file)
{
    rs.totals.occurrencesReplaced += file.fileReplacements;
    if (ctx.countedFiles.insert(file.path).second)
        ++rs.totals.filesReplaced;
}

// The undo line that restores `file` could not be written: the commit it would have preceded is not made.
struct UndoLineFailed : CFileException
{
    UndoLineFailed(int err, const std::string& file)
        : CFileException(err, file, "Cannot write the undo line of " + file)
    {
    }
};

// Writes (and syncs) the undo line of `file`, once per file per run: the first line restores the
// original. Called before the new content is renamed into place, so no replaced file is ever missing from
// the undo files; throws UndoLineFailed when they cannot take the line.
// Returns whether a line was written (`synced` false: the caller syncs it).
bool writeUndoLine(CommitContext& ctx, const std::string& source, const std::string& target,
                   const std::string& file, bool synced = true)
{
    if (!ctx.undo || ctx.clipboardMode || !ctx.backups.Enabled())
        return false;
    if (ctx.undoLines.count(file))
        return false;
    switch (synced ? ctx.undo->Add(source, target) : ctx.undo->AddUnsynced(source, target)) {
    case UndoBatch::Written:
    case UndoBatch::ShellOnly:
        break;
    case UndoBatch::NotWritable:
        addResultLine(ctx, std::string(kUndoLineLeftOut) + " " + FileNamePart(file));
        break;
    case UndoBatch::Failed:
        throw UndoLineFailed(ctx.undo->LastError(), file);
    }
    ctx.undoLines.insert(file);
    return true;
}

// The run's first commit makes the undo files anew before it changes anything, so an earlier run's undo
// never stands for this run's changes. False (reported) when they cannot be made.
bool beginUndo(CommitContext& ctx, const std::string& path)
{
    if (!ctx.undo || ctx.clipboardMode || !ctx.backups.Enabled() || ctx.undo->IsOpen() || ctx.undo->Begin())
        return true;
    ReportFileError(reporter(ctx), path, ctx.output, kErrorUndoBatch, ctx.undo->LastError());
    return false;
}

void resetPattern(const FileToCommit& file)
{
    if (file.lastItemPattern)
        file.lastItemPattern->ResetCounters(false);
}

// Whether some process has the file open for writing: a read lease is refused then (EAGAIN). Where
// leases are not available (another owner without the capability, a network file system) nothing is
// known and the commit goes on; the change check before the rename still guards the content.
bool openForWritingElsewhere(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool busy = false;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    else
        busy = errno == EAGAIN;
    ::close(fd);
    return busy;
}

void putAttributesBack(const std::string& path, uint32_t attributes)
{
    files::writeAttributes(path, attributes);
}

} // namespace

std::string SizeMismatchText(int64_t expected, int64_t actual, const std::string& path)
{
    char head[200];
    std::snprintf(head, sizeof head,
                  "Mismatch between expected and actual size after replace:\n%" PRId64
                  " bytes expected, %" PRId64 " bytes actual in file:\n ",
                  expected, actual);
    return head + path;
}

CommitResult CommitFile(CommitContext& ctx, RunState& rs, const FileToCommit& file)
{
    const std::string& path = file.path;
    const CFileInfo& before = file.statusBeforeLastPass;
    PassFiles& pass = file.files;
    if (!pass.m_pOutFile || !pass.m_pSourceFile) {
        ReportFileError(reporter(ctx), path, ctx.output, kErrorWritingFile);
        return CommitResult::Failed;
    }

    // Grouped only when nothing is asked, unlocked or written elsewhere; anything else comes after all that
    // went before, so the batch is finished first.
    const bool asks = ctx.promptFlag != 2 && !rs.m_bReplaceRestOfFolder && !rs.m_bReplaceRest;
    const bool batched = ctx.batch && !asks && !ctx.writeToBackupDir && !(before.m_nAttributes & kLockBits);
    if (ctx.batch && !batched)
        ctx.batch->Finish(ctx, rs);

    // 1. The per-file question.
    if (asks) {
        char text[64];
        std::snprintf(text, sizeof text, "Replace %ld occurences in file ",
                      static_cast<long>(file.fileReplacements));
        const YesNoCancel answer =
            ctx.prompter ? ctx.prompter->askYesNoCancel(text + path + "?") : YesNoCancel::No;
        if (answer == YesNoCancel::Cancel) {
            rs.m_bIdle = 1;
            rs.StopRequested = 1;
            return CommitResult::Stopped;
        }
        if (answer != YesNoCancel::Yes)
            return CommitResult::Declined;
    }

    // 2. The backup, once per file per run, before the file is touched.
    CommitBatch::Entry entry;
    std::string backup;
    bool linkBackup = false;
    const bool backups = !ctx.clipboardMode && ctx.backups.Enabled();
    if (backups) {
        const bool already = ctx.backups.WasBackedUp(path, &backup);
        if (!already && !ctx.backups.BackupPathFor(path, backup)) {
            ReportFileError(reporter(ctx), path, ctx.output, kErrorBackup, errno);
            return CommitResult::Failed;
        }
        // A backup folder that leads back to the file itself would leave no original anywhere. (Another
        // link of the file at the backup path, which a commit stopped before its rename leaves, is only an
        // old backup: the new one takes its place.)
        if (sameEntry(backup, path)) {
            ReportFileError(reporter(ctx), path, ctx.output, kErrorBackup);
            return CommitResult::Failed;
        }
        if (!beginUndo(ctx, path))
            return CommitResult::Failed;
        if (const auto attrs = files::readAttributes(backup); attrs && (*attrs & kLockBits))
            files::writeAttributes(backup, 0);
        try {
            if (ctx.writeToBackupDir) {
                WriteFileAtomically(*pass.m_pOutFile, backup, std::nullopt,
                                    [&](const std::string&) { writeUndoLine(ctx, path, backup, path); });
                countReplaced(ctx, rs, file);
                CFileInfo stamp = before;
                if (!ctx.keepFileTimeStamp)
                    stamp.m_ftLastWrite = 0;
                stamp.Set(backup);
                ctx.backups.NoteBackedUp(path, backup);
                resetPattern(file);
                return CommitResult::WrittenToBackup;
            }
            // A file that the rename below will take out of its folder can itself become the backup, linked
            // at the last moment; any other gets a copy of its present content now.
            linkBackup = !already && CanLinkBackup(path, backup);
            if (batched && !already && !linkBackup) {
                entry.backupCopy = PrepareAtomicWrite(*pass.m_pSourceFile, backup);
            } else if (!already && !linkBackup) {
                WriteFileAtomically(*pass.m_pSourceFile, backup);
                CFileInfo stamp = before;
                stamp.Set(backup);
                ctx.backups.NoteBackedUp(path, backup);
            }
        } catch (const UndoLineFailed& e) {
            ReportFileError(reporter(ctx), path, ctx.output, kErrorUndoBatch, e.m_lOsError);
            return CommitResult::Failed;
        } catch (const CFileException& e) {
            ReportFileError(reporter(ctx), path, ctx.output, kErrorBackup, e.m_lOsError);
            return CommitResult::Failed;
        }
    }

    // 3. The replace. The file that was read stays open: the new content is renamed over it, never written
    // into it, and a backup that cannot be linked is copied from it.
    bool unlocked = false;
    if (before.m_nAttributes & kLockBits) {
        if (!ctx.readOnlySettled && ctx.promptFlag != 2) {
            const QuestionAnswer answer = ctx.prompter ? ctx.prompter->askQuestion("") : QuestionAnswer::No;
            if (answer == QuestionAnswer::Cancel) {
                rs.m_bIdle = 1;
                rs.StopRequested = 1;
                return CommitResult::Stopped;
            }
            if (answer == QuestionAnswer::No)
                return CommitResult::Declined;
            if (answer == QuestionAnswer::YesToAll)
                ctx.readOnlySettled = true;
        }
        const int unlockError = files::writeAttributes(path, 0) ? 0 : errno;
        unlocked = true;
        const auto now = files::readAttributes(path);
        if (!now || clearableLockBits(path, *now)) {
            putAttributesBack(path, before.m_nAttributes);
            ReportFileError(reporter(ctx), path, ctx.output, kErrorWritingFile, unlockError);
            return CommitResult::Failed;
        }
    }

    if (openForWritingElsewhere(path)) {
        if (unlocked)
            putAttributesBack(path, before.m_nAttributes);
        ReportFileError(reporter(ctx), path, ctx.output, kErrorWritingFile);
        return CommitResult::Failed;
    }
    try {
        const int64_t expected = static_cast<int64_t>(before.m_nSize) - rs.m_nSizeChange;
        const int64_t actual = static_cast<int64_t>(pass.m_pOutFile->GetLength());
        if (expected != actual && !file.lastItemReformats) {
            if (unlocked)
                putAttributesBack(path, before.m_nAttributes);
            const std::string text = SizeMismatchText(expected, actual, path);
            if (ctx.quietMode || !ctx.prompter)
                addResultLine(ctx, text);
            else
                ctx.prompter->message(text);
            return CommitResult::Failed;
        }
        if (batched) {
            entry.path = path;
            entry.before = before;
            entry.expected = ExpectedStatus{before.m_nSize, before.m_ftLastWrite, pass.m_sourceIdentity};
            entry.replacements = file.fileReplacements;
            entry.content = PrepareAtomicWrite(*pass.m_pOutFile, path);
            if (backups) {
                entry.backup = backup;
                entry.newBackup = !ctx.backups.WasBackedUp(path, nullptr);
            }
            if (linkBackup) {
                try {
                    entry.backupLink = LinkBackupTemp(entry.content.target, backup);
                } catch (const CFileException&) {
                    // Refused as below: a copy of what was read serves.
                    try {
                        entry.backupCopy = PrepareAtomicWrite(*pass.m_pSourceFile, backup);
                    } catch (const CFileException& e) {
                        throw BackupFailed(e);
                    }
                }
            }
            resetPattern(file);
            ctx.batch->Add(ctx, rs, std::move(entry));
            return CommitResult::Pending;
        }
        // Just before the rename: the backup linked (when the file becomes its own backup), then the undo
        // line, so that whatever moment a kill picks, a replaced file has both.
        bool linked = false;
        auto beforeRename = [&](const std::string& target) {
            if (linkBackup) {
                try {
                    LinkBackup(target, backup);
                    linked = true;
                } catch (const CFileException&) {
                    // Where the system protects hard links (a file of another user) the link is refused:
                    // a copy of what was read serves, as across file systems.
                    try {
                        WriteFileAtomically(*pass.m_pSourceFile, backup);
                    } catch (const CFileException& e) {
                        throw BackupFailed(e);
                    }
                }
            }
            if (backups)
                writeUndoLine(ctx, backup, path, path);
        };
        try {
            WriteFileAtomically(*pass.m_pOutFile, path,
                                ExpectedStatus{before.m_nSize, before.m_ftLastWrite, pass.m_sourceIdentity},
                                beforeRename);
        } catch (const UndoLineFailed&) {
            if (linked)
                ::unlink(backup.c_str()); // still the file itself: it must not share its content with it
            throw;
        }
        if (linkBackup) {
            ctx.backups.NoteBackedUp(path, backup);
            CFileInfo stamp = before; // a linked backup: the unlocking above touched the inode it holds
            if (linked)
                stamp.m_ftLastAccess = 0;
            stamp.Set(backup);
        }
    } catch (const BackupFailed& e) {
        if (unlocked)
            putAttributesBack(path, before.m_nAttributes);
        ReportFileError(reporter(ctx), path, ctx.output, kErrorBackup, e.m_lOsError);
        return CommitResult::Failed;
    } catch (const UndoLineFailed& e) {
        if (unlocked)
            putAttributesBack(path, before.m_nAttributes);
        ReportFileError(reporter(ctx), path, ctx.output, kErrorUndoBatch, e.m_lOsError);
        return CommitResult::Failed;
    } catch (const FileChangedError&) {
        if (unlocked)
            putAttributesBack(path, before.m_nAttributes);
        ReportFileError(reporter(ctx), path, ctx.output, kErrorChangedMeanwhile);
        return CommitResult::Failed;
    } catch (const CFileException& e) {
        if (unlocked)
            putAttributesBack(path, before.m_nAttributes);
        // The system's reason after the message: "another app may own it" is only one of them (a full disk,
        // a folder the user may not write, a name too long ...).
        ReportFileError(reporter(ctx), path, ctx.output, kErrorWritingFile, e.m_lOsError);
        return CommitResult::Failed;
    }
    countReplaced(ctx, rs, file);

    if (unlocked || ctx.keepFileTimeStamp) {
        CFileInfo stamp = before;
        if (!ctx.keepFileTimeStamp)
            stamp.m_ftLastWrite = 0;
        stamp.m_ftLastAccess = 0;
        stamp.Set(path);
    }
    resetPattern(file);
    return CommitResult::Replaced;
}

namespace {

// A batch finishes when this many files or bytes wait, or its first file has waited this long: enough to
// share the syncs, little enough that a file is replaced soon after its turn.
constexpr std::size_t kBatchFiles = 128;
constexpr uint64_t kBatchBytes = 32u << 20;
constexpr auto kBatchWait = std::chrono::milliseconds(500);

// Syncs waited for at once: the file system then commits their journal records together, where one after
// another each waits for a commit of its own. The threads mostly wait on the disk, so a few do even on one
// core.
constexpr std::size_t kSyncThreads = 8;

// work(i) for every i below n, from a few threads at once; an exception of work(i) is kept at i for the
// caller to report in the files' order.
std::vector<std::exception_ptr> allAtOnce(std::size_t n, const std::function<void(std::size_t)>& work)
{
    std::vector<std::exception_ptr> failed(n);
    std::atomic<std::size_t> next{0};
    auto drain = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < n;) {
            try {
                work(i);
            } catch (...) {
                failed[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    // The helpers take none of the signals that stop a run, so its handler keeps running on this thread.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int sig : InterruptGuard::kSignals)
        sigaddset(&stops, sig);
    const bool masked = n > 1 && ::pthread_sigmask(SIG_BLOCK, &stops, &before) == 0;
    try {
        while (helpers.size() + 1 < std::min(kSyncThreads, n))
            helpers.emplace_back(drain);
    } catch (const std::system_error&) {
        // No thread to be had: this one does all that is left.
    }
    if (masked)
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    drain();
    for (std::thread& t : helpers)
        t.join();
    return failed;
}

void syncFolders(const std::set<std::string>& folders)
{
    const std::vector<std::string> list(folders.begin(), folders.end());
    allAtOnce(list.size(), [&](std::size_t i) { SyncFolder(list[i]); });
}

} // namespace

bool CommitBatch::Holds(const FileIdentity& identity) const
{
    if (!identity.known)
        return false;
    for (const Entry& e : m_entries)
        if (e.expected.identity.known && e.expected.identity.device == identity.device &&
            e.expected.identity.inode == identity.inode)
            return true;
    return false;
}

void CommitBatch::Add(CommitContext& ctx, RunState& rs, Entry entry)
{
    if (m_entries.empty())
        m_first = std::chrono::steady_clock::now();
    m_nBytes += entry.before.m_nSize;
    m_entries.push_back(std::move(entry));
    if (m_entries.size() >= kBatchFiles || m_nBytes >= kBatchBytes ||
        std::chrono::steady_clock::now() - m_first >= kBatchWait)
        Finish(ctx, rs);
}

void CommitBatch::Finish(CommitContext& ctx, RunState& rs)
{
    if (m_entries.empty())
        return;
    std::vector<Entry> entries = std::move(m_entries);
    m_entries.clear();
    m_nBytes = 0;
    struct Outcome
    {
        const char* error = nullptr;
        int code = 0;
        bool backupPlaced = false;
        bool undoLine = false;
        UndoBatch::Mark undoFrom; // where its undo line starts
        bool renamed = false;
    };
    std::vector<Outcome> out(entries.size());
    auto fail = [&](std::size_t i, const char* error, int code) {
        out[i].error = error;
        out[i].code = code;
        entries[i].content.Discard();
        if (entries[i].backupCopy)
            entries[i].backupCopy->Discard();
        if (!entries[i].backupLink.empty() && !out[i].backupPlaced)
            ::unlink(entries[i].backupLink.c_str());
    };

    // The new contents and backup copies durable together: all their writing back started, then each
    // waited for.
    for (Entry& e : entries) {
        StartSyncing(e.content);
        if (e.backupCopy)
            StartSyncing(*e.backupCopy);
    }
    std::vector<PreparedWrite*> writes;
    for (Entry& e : entries) {
        writes.push_back(&e.content);
        if (e.backupCopy)
            writes.push_back(&*e.backupCopy);
    }
    const std::vector<std::exception_ptr> syncFailed =
        allAtOnce(writes.size(), [&](std::size_t w) { FinishSyncing(*writes[w]); });
    auto rethrow = [&](std::size_t w, const char* error, std::size_t i) {
        try {
            std::rethrow_exception(syncFailed[w]);
        } catch (const CFileException& x) {
            fail(i, error, x.m_lOsError);
        }
    };
    for (std::size_t i = 0, w = 0; i < entries.size(); ++i) {
        const std::size_t contentAt = w++;
        const std::size_t backupAt = entries[i].backupCopy ? w++ : writes.size();
        if (syncFailed[contentAt])
            rethrow(contentAt, kErrorWritingFile, i);
        else if (backupAt < writes.size() && syncFailed[backupAt])
            rethrow(backupAt, kErrorBackup, i);
    }

    // Each file still the one that was read, then its backup in place; the backup folders made durable.
    std::set<std::string> backupFolders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        if (out[i].error)
            continue;
        if (!e.expected.StillAt(e.content.target)) {
            fail(i, kErrorChangedMeanwhile, 0);
            continue;
        }
        try {
            if (!e.backupLink.empty()) {
                PlaceLinkedBackup(e.backupLink, e.backup);
                out[i].backupPlaced = true;
            } else if (e.backupCopy) {
                RenamePrepared(*e.backupCopy);
                out[i].backupPlaced = true;
            }
        } catch (const CFileException& x) {
            fail(i, kErrorBackup, x.m_lOsError);
            continue;
        }
        if (out[i].backupPlaced)
            backupFolders.insert(parentFolder(e.backup));
    }
    syncFolders(backupFolders);

    // The undo lines, in the files' order, synced once.
    bool undoWritten = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        if (out[i].error || e.backup.empty())
            continue;
        if (ctx.undo)
            out[i].undoFrom = ctx.undo->Position();
        try {
            out[i].undoLine = writeUndoLine(ctx, e.backup, e.path, e.path, false);
            undoWritten = undoWritten || out[i].undoLine;
        } catch (const UndoLineFailed& x) {
            if (!e.backupLink.empty())
                ::unlink(e.backup.c_str()); // still the file itself: it must not share its content with it
            out[i].backupPlaced = false;
            fail(i, kErrorUndoBatch, x.m_lOsError);
        }
    }
    if (undoWritten && !ctx.undo->Sync()) {
        const int err = ctx.undo->LastError();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (out[i].undoLine && !out[i].error) {
                ctx.undoLines.erase(entries[i].path);
                if (!entries[i].backupLink.empty())
                    ::unlink(entries[i].backup.c_str());
                out[i].backupPlaced = false;
                fail(i, kErrorUndoBatch, err);
            }
    }

    // The renames in order; a stop that comes meanwhile leaves the rest as they were.
    const bool stoppedBefore = rs.m_bIdle != 0;
    std::set<std::string> folders;
    std::size_t abandonFrom = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        if (out[i].error)
            continue;
        if (!stoppedBefore && rs.m_bIdle) {
            abandonFrom = i;
            break;
        }
        try {
            RenamePrepared(e.content);
            out[i].renamed = true;
            folders.insert(FolderOfTarget(e.content));
        } catch (const CFileException& x) {
            fail(i, kErrorWritingFile, x.m_lOsError);
        }
    }
    if (abandonFrom < entries.size()) {
        bool cut = false;
        UndoBatch::Mark mark{};
        for (std::size_t i = abandonFrom; i < entries.size(); ++i) {
            Entry& e = entries[i];
            if (out[i].error)
                continue;
            if (out[i].undoLine) {
                if (!cut)
                    mark = out[i].undoFrom;
                cut = true;
                ctx.undoLines.erase(e.path);
            }
            if (!e.backupLink.empty() && out[i].backupPlaced)
                ::unlink(e.backup.c_str());
            e.content.Discard();
            out[i].error = ""; // left as it was, unreported
        }
        if (cut)
            ctx.undo->TruncateTo(mark);
    }
    syncFolders(folders);

    // Only now, in order: what failed is reported, what was replaced is counted and its backup noted.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (out[i].backupPlaced && e.newBackup && (out[i].renamed || e.backupCopy)) {
            ctx.backups.NoteBackedUp(e.path, e.backup);
            CFileInfo stamp = e.before; // a linked backup has the file's own times but its access time
            if (!e.backupLink.empty())
                stamp.m_ftLastAccess = 0;
            stamp.Set(e.backup);
        }
        if (out[i].error && *out[i].error) {
            ReportFileError(reporter(ctx), e.path, ctx.output, out[i].error, out[i].code);
            continue;
        }
        if (!out[i].renamed)
            continue;
        rs.totals.occurrencesReplaced += e.replacements;
        if (ctx.countedFiles.insert(e.path).second)
            ++rs.totals.filesReplaced;
        if (ctx.keepFileTimeStamp) {
            CFileInfo stamp = e.before;
            stamp.m_ftLastAccess = 0;
            stamp.Set(e.path);
        }
    }
}

} // namespace searchtool
