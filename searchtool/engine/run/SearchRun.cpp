#include "searchtool/engine/run/SearchRun.h"

#include "platform/files/FileStatus.h"
#include "platform/files/TempNames.h"
#include "searchtool/engine/base/AsciiChars.h"
#include "searchtool/engine/base/BlockSize.h"
#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/base/Folders.h"
#include "searchtool/engine/files/RunFiles.h"
#include "searchtool/engine/host/Interrupts.h"
#include "searchtool/engine/host/ResultsSink.h"
#include "searchtool/engine/host/RunHost.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/pattern/SearchPattern.h"
#include "searchtool/engine/run/ItemPrep.h"
#include "searchtool/engine/walk/FileListCache.h"
#include "searchtool/engine/walk/ZipMembers.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace searchtool {
namespace {

constexpr const char* kSearchedFormat = "Searched %ld file(s), found %ld occurrences in %ld file(s)";
constexpr const char* kReplacedFormat = "Replaced %ld occurrences in %ld file(s)";

bool isDefaultPrinter(const std::string& name)
{
    constexpr std::string_view kPrinter = "default printer";
    return name.size() == kPrinter.size() && ascii::endsWithNoCase(name, kPrinter);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool sameFile(const files::FileStatus& a, const std::string& path)
{
    // Device and inode are all it takes: no attributes (one system call less per file).
    struct stat b
    {
    };
    return ::stat(files::ReachablePath(path).c_str(), &b) == 0 && a.device == files::deviceNumber(b.st_dev) &&
           a.inode == b.st_ino;
}

} // namespace

SearchRun::SearchRun(RunState& state, ResultsWriter& results, RunHost& host, CFileListCache& cache)
    : m_rs(state), m_results(results), m_host(host), m_cache(cache)
{
}

SearchRun::~SearchRun() = default;

RunPrompter& SearchRun::Prompter()
{
    return prompter ? *prompter : m_unattended;
}

FileErrorReporter SearchRun::ErrorReporter()
{
    return FileErrorReporter{&m_results, &Prompter(), m_pRequest && m_pRequest->quietMode};
}

void SearchRun::ReportFileError(const std::string& path, const std::string& message, int error)
{
    searchtool::ReportFileError(ErrorReporter(), path, m_pOutput.get(), message, error);
}

bool SearchRun::OpenWorkFiles()
{
    m_pFiles = std::make_unique<PassFiles>(&m_results, ErrorReporter());
    // Replacing is ReplaceRun's: its work files, commit, backups and undo lines. A plain search run told
    // to replace refuses, so that it can never pass for a search that replaced nothing.
    assert(!m_bReplace && "a Replace command runs in ReplaceRun");
    if (m_bReplace)
        return false;
    return m_pFiles->OpenWorkFiles(false, m_nItems > 1, m_pOutput.get());
}

void SearchRun::CloseWorkFiles()
{
    if (m_pFiles)
        m_pFiles->CloseWorkFiles();
}

void SearchRun::CommitFile() {}

bool SearchRun::PrepareItem(CSearchItem& item)
{
    m_pattern.caseSensitive = item.m_bCaseSensitive != 0;
    PrepareContext ctx;
    ctx.state = &m_pattern;
    ctx.quietMode = m_pRequest->quietMode;
    ctx.setHitBox = [this](int box) {
        if (ResultsSink* sink = m_results.Sink())
            sink->SetHitBox(box);
    };
    ctx.clearFileListCache = [this] { m_cache.Clear(); };
    // The parse error box goes through this run's prompter.
    ctx.quietMode = true;
    const bool ok = PrepareSearchItem(item, ctx);
    if (!ok && !m_pRequest->quietMode) {
        std::string msg = "Error parsing: " + m_pattern.PatternParseError;
        if (msg.size() > 80)
            msg.resize(80);
        Prompter().message(msg);
    }
    return ok;
}

void SearchRun::RunSearchReplace(const CSearchItem& currentItem, CSearchOptions& options,
                                 const SearchRunRequest& request)
{
    m_pRequest = &request;
    m_pOptions = &options;
    m_bReplace = request.replace;
    m_bStopped = false;
    m_bStartFailed = false;
    m_bHadOutput = false;
    m_rs.totals = RunTotals();
    m_pattern = PatternState();

    const bool scriptItems = request.scriptItems && !request.scriptItems->empty();
    const bool collectMode = request.collectedFiles != nullptr;

    // Step 2-3: the running command; a script's own options for the run.
    m_rs.m_nRunningCommand = m_bReplace ? kReplaceCommandId : kSearchCommandId;
    // The syntax of the patterns is the program's setting; a script's own options do not choose it.
    m_pattern.unixRegExp = options.m_bUnixRegExp != 0;
    std::unique_ptr<CSearchOptions> savedOptions;
    if (scriptItems && request.scriptOptions) {
        savedOptions = std::make_unique<CSearchOptions>(options);
        options.Copy(*request.scriptOptions);
    }
    m_results.ApplyOptions(options);
    m_pattern.maxRegExpr = clampMaxRegExpr(options.m_nMaxRegExpr);

    // Step 5: an empty list; whether lines go to the list.
    if (ResultsSink* sink = m_results.Sink())
        sink->ResetContent();
    m_results.m_bAddToList = (!options.m_strOutputFile.empty() && request.selection.closeAfterRun) ? 0 : 1;

    // Step 6: the spool and the expression.
    const bool haveExpr = scriptItems && !request.scriptExpression.empty();
    if ((m_bReplace && options.m_nPromptFlag != 2) || haveExpr)
        m_results.ResetSpool();
    m_pExpr.reset();
    m_exprCounters.clear();
    if (haveExpr) {
        m_pExpr = std::make_unique<CExprNode>();
        if (m_pExpr->Parse(request.scriptExpression) == 0)
            m_pExpr.reset(); // the script reader keeps only expressions that parse
    }

    // Step 7-8.
    m_nItems = scriptItems ? static_cast<int>(request.scriptItems->size()) : 1;
    m_rs.m_bIdle = 0;
    m_rs.StopRequested = 0;
    m_rs.m_strStopReason.clear();
    // From here to the end of the clean-up, an interrupt stops the run rather than the process.
    InterruptGuard interrupts(m_rs);
    m_host.updateCommandUI();
    // What runs that are gone left in the temporary and extraction folders.
    files::removeStaleRunTemps(files::tempFolder());
    if (!options.m_strUnzipDir.empty())
        files::removeStaleRunTemps(options.m_strUnzipDir);

    const std::string savedPath = request.selection.path;
    const bool subdirs = options.m_bSearchSubdir != 0;
    CFileList list;
    CFileList zipList;
    std::vector<std::string> unreadableFolders; // the lines, written once the output file is open
    bool haveZips = false;
    bool early = false;

    // Step 9: the block buffer.
    try {
        m_buffer.assign(kBlockSize + 8, 0);
    } catch (const std::bad_alloc&) {
        if (!request.quietMode)
            Prompter().message("Allocation error");
        early = true;
        m_bStartFailed = true;
    }

    // The output file, if it exists now, must not be searched under any of its names.
    const std::string& outputName = options.m_strOutputFile;
    files::FileStatus outputStatus;
    const bool outputExists = !outputName.empty() && files::readStatus(outputName, outputStatus);
    bool outputWatched = false; // the walk looked out for it (else each file is compared below)

    // Step 10-12: the file list and the archives.
    if (!early) {
        m_host.setWaitCursor(true);
        list.SetStopFlag(&m_rs.m_bIdle);
        list.SetPump([this] { return m_host.pump(); });
        list.SetUnreadableFolderHandler([&](const std::string& folder, int error) {
            unreadableFolders.push_back(UnreadableFolderLine(folder, error));
        });
        const WalkStatus status = [this](const std::string& format, int64_t files, int64_t folders) {
            m_host.setProgressCounts(format, files, folders);
        };
        zipList.m_nSortKey = request.selection.sortKey;
        zipList.m_bAscending = request.selection.ascending;
        bool zipsWalked = false;
        if (collectMode) {
            for (const std::string& f : *request.collectedFiles)
                list.Pool().Add(f);
            list.Pool().Rewind();
        } else if (!(options.m_bCacheFileList &&
                     m_cache.CanReuse(list, request.selection.mask, savedPath, subdirs))) {
            list.SetStopFlag(&m_rs.m_bIdle);
            list.SetPump([this] { return m_host.pump(); });
            // The walk itself knows whether it takes the output file, and finds the archives when they
            // lie in the same folders (not a script's paths), so neither needs a look at every file again.
            if (outputExists)
                outputWatched = list.WatchPath(outputName);
            if (!m_bReplace && request.searchZips && !request.selection.scriptPaths) {
                list.SetCompanion(&zipList, request.zipMask);
                zipsWalked = true;
            }
            BuildFileList(list, request.selection, options, status);
        }
        if (!m_bReplace && request.searchZips && !zipsWalked) {
            zipList.SetStopFlag(&m_rs.m_bIdle);
            zipList.SetPump([this] { return m_host.pump(); });
            if (request.selection.scriptPaths)
                zipList.BuildFromPaths(request.selection.scriptPathMasks, request.zipMask, subdirs, nullptr);
            else
                zipList.Build(savedPath, request.zipMask, subdirs, nullptr);
        }
        if (!m_bReplace && request.searchZips) {
            zipList.Pool().Rewind();
            haveZips = zipList.Count() > 0;
        }
        if (m_rs.m_bIdle)
            early = true;
        m_host.setWaitCursor(false);
    }

    std::vector<std::string> files;
    if (!early) {
        files.reserve(static_cast<std::size_t>(list.Count()));
        list.Pool().Rewind();
        std::string path;
        while (list.Pool().Next(path))
            files.push_back(path);
        list.Pool().Rewind();
    }

    // Step 13: the run header.
    {
        std::string header;
        currentItem.FormatHeader(header, savedPath, request.selection.mask, subdirs, request.searchZips,
                                 request.clock);
        m_results.m_strRunHeader = header;
    }

    // Step 14: the output file, unless it is one of the files to search.
    m_pOutput.reset();
    if (!early && !outputName.empty()) {
        bool isInput = outputWatched && list.WatchedFileTaken();
        if (outputExists && !outputWatched)
            for (const std::string& f : files)
                if (sameFile(outputStatus, f)) {
                    isInput = true;
                    break;
                }
        // "Default Printer" writes into a temporary file that is printed at the end of the run.
        std::string openName = outputName;
        bool openExists = outputExists;
        if (!isInput && isDefaultPrinter(outputName) && m_host.hasDefaultPrinter() &&
            MakeTempFileName(m_strPrintFile)) {
            openName = m_strPrintFile;
            openExists = false;
        }
        if (!isInput) {
            auto out = std::make_unique<CDownLoadFile>();
            bool opened = false;
            CFileException why(0, openName, "");
            if (options.m_bAppendToOutputFile && openExists) {
                opened = out->Open(openName,
                                   CDownLoadFile::modeWrite | CDownLoadFile::shareExclusive |
                                       CDownLoadFile::typeBinary,
                                   &why);
                if (opened) {
                    try {
                        out->SeekToEnd();
                    } catch (const CFileException& e) {
                        why = e;
                        out->Abort();
                        opened = false;
                    }
                }
            } else {
                opened = out->Open(openName,
                                   CDownLoadFile::modeCreate | CDownLoadFile::modeWrite |
                                       CDownLoadFile::shareExclusive | CDownLoadFile::typeBinary,
                                   &why);
            }
            if (opened) {
                m_pOutput = std::move(out);
                m_bHadOutput = true;
                m_results.BeginHtmlOutput(m_pOutput.get());
            } else {
                ReportFileError(outputName, kErrorWritingOutputFile, why.m_lOsError);
            }
        }
    }

    // What the walk could not read: said before any file's lines.
    if (!early)
        for (std::string& line : unreadableFolders)
            m_results.AddLine(m_pOutput.get(), line);

    // Step 15-16: work files, the items.
    m_pattern.caseSensitive = currentItem.m_bCaseSensitive != 0;
    if (!early && !OpenWorkFiles()) {
        early = true;
        m_bStartFailed = true;
    }
    if (!early) {
        if (scriptItems) {
            int n = 1;
            for (CSearchItem& it : *request.scriptItems) {
                it.m_nRunHits = it.m_nRunReplacements = it.m_nFilesWithHits = 0;
                if (!PrepareItem(it)) {
                    early = true;
                    m_bStartFailed = true;
                    break;
                }
                ++n;
            }
            if (!early && m_pExpr) {
                m_exprCounters.assign(request.scriptItems->size(), 0);
                for (std::size_t i = 0; i < m_exprCounters.size(); ++i)
                    m_pExpr->BindVariable(static_cast<int>(i + 1), &m_exprCounters[i]);
            }
        } else {
            m_savedItem = currentItem;
            if (!PrepareItem(m_savedItem)) {
                early = true;
                m_bStartFailed = true;
            }
        }
    }

    // Step 17.
    m_rs.m_bSkipRestOfFolder = 0;
    m_rs.m_bReplaceRestOfFolder = 0;
    m_rs.m_strNotedFolder.clear();
    m_results.m_strPendingArchive.clear();
    m_results.m_strPendingFile.clear();
    m_rs.m_strCurFile.clear();

    // The file sequence: the plain files, then the members of each archive.
    if (!early) {
        const std::string progress = "%ld files to process (%ld%% done)";
        CZipExtract zip(options.m_strUnzipDir);
        zip.SetPump([this] { return m_host.pump(); });
        zip.SetStopFlag(&m_rs.StopRequested);
        bool zipPass = false;
        std::string memberRoot; // the current archive's extraction folder
        int64_t archives = zipList.Count();
        std::vector<std::string> current = std::move(files);
        std::string archive;
        // The members searched are those of the "ZIP File Mask", else of the script's own masks when it
        // supplies them (the mask field then only names the script), else of the mask field; the
        // extraction takes exactly those, so nothing is unpacked that is not searched and nothing searched
        // is left packed.
        const bool scriptMemberMasks =
            request.zipFileMask.empty() && request.selection.scriptPaths && request.selection.scriptMasks;
        const std::string& memberMask =
            request.zipFileMask.empty() ? request.selection.mask : request.zipFileMask;
        std::vector<std::unique_ptr<CFileList>> maskLists;
        if (scriptMemberMasks) {
            const std::vector<std::string>& pairs = request.selection.scriptPathMasks;
            for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
                maskLists.push_back(std::make_unique<CFileList>());
                maskLists.back()->SetMasks(pairs[i + 1]);
            }
        } else {
            maskLists.push_back(std::make_unique<CFileList>());
            maskLists.back()->SetMasks(memberMask);
        }
        std::vector<const CFileList*> maskPointers;
        for (const auto& l : maskLists)
            maskPointers.push_back(l.get());
        const ZipMemberSelection memberSelection = ZipMemberSelection::AnyOf(maskPointers);
        for (;;) {
            if (zipPass) {
                if (!memberRoot.empty()) {
                    zip.DeleteExtractFolder();
                    memberRoot.clear();
                }
                if (m_rs.m_bIdle || !zipList.Pool().Next(archive))
                    break;
                m_host.setProgressText("Processing ZIP file - extracting");
                m_results.m_strPendingArchive = archive;
                ++m_rs.totals.archiveNumber;
                m_host.setCaption("QV32 - " + archive);
                m_host.setWaitCursor(true);
                unzip::ExtractResult r = zip.Extract(archive, memberSelection);
                for (std::string& line : ZipProblemLines(archive, r))
                    m_results.AddLine(m_pOutput.get(), line);
                current.clear();
                if (zip.GetExtractFolder(memberRoot)) {
                    CFileList members;
                    members.m_nSortKey = request.selection.sortKey;
                    members.m_bAscending = request.selection.ascending;
                    members.SetStopFlag(&m_rs.m_bIdle);
                    members.SetPump([this] { return m_host.pump(); });
                    const FileFilter filter = FileFilter::FromOptions(options);
                    if (scriptMemberMasks)
                        members.BuildFromMasks(memberRoot, request.selection.scriptPathMasks, true, &filter);
                    else
                        members.Build(memberRoot, memberMask, true, &filter);
                    std::string path;
                    members.Pool().Rewind();
                    while (members.Pool().Next(path))
                        current.push_back(path);
                }
                m_host.setWaitCursor(false);
            }

            const int64_t count = static_cast<int64_t>(current.size());
            for (int64_t m = 0; m < count; ++m) {
                const std::string& path = current[static_cast<std::size_t>(m)];
                m_rs.m_strCurFile = path;
                m_strPendingName = zipPass ? path.substr(std::min(path.size(), memberRoot.size())) : path;
                m_results.m_strPendingFile = m_strPendingName;
                ++m_rs.totals.filesProcessed;
                if (!m_rs.m_strNotedFolder.empty()) {
                    if (m_rs.m_strNotedFolder != folderOf(path)) {
                        m_rs.m_strNotedFolder.clear();
                        m_rs.m_bReplaceRestOfFolder = 0;
                    } else if (m_rs.m_bSkipRestOfFolder) {
                        m_results.m_strPendingFile.clear();
                        continue;
                    } else {
                        m_rs.m_bReplaceRestOfFolder = 1;
                    }
                }
                if (!zipPass)
                    m_host.setProgressCounts(progress, count - m, m * 100 / count);
                else
                    m_host.setProgressText(FormatCounts(
                        "Processing ZIP files, %ld files left (%ld%% done)",
                        {archives - m_rs.totals.archiveNumber + 1,
                         m * 100 / count / archives + (m_rs.totals.archiveNumber * 100 - 100) / archives}));
                m_host.setCaption("QV32 - " + path);
                m_host.setWaitCursor(true);
                if (m_rs.m_bIdle)
                    break;
                const bool goOn = PassFile();
                m_results.FlushSpool(m_pOutput.get());
                m_pFiles->CloseSourceFile();
                m_results.m_strPendingFile.clear();
                m_host.setWaitCursor(false);
                if (!goOn)
                    break;
            }
            if (m_rs.m_bIdle)
                break;
            if (!zipPass) {
                ++m_rs.totals.passNumber;
                if (!haveZips && AnotherPass())
                    continue; // a further pass of a looping replace script over the same files
                if (!haveZips)
                    break;
                zipPass = true;
            }
        }
        if (!memberRoot.empty())
            zip.DeleteExtractFolder(); // a stopped run leaves none behind either
        m_results.m_strPendingArchive.clear();
    }

    // Step 24: totals.
    FinishCommits();
    if (!early && !m_rs.m_bIdle && options.m_bCacheFileList && !haveZips && !collectMode)
        m_cache.Remember(list, request.selection.mask, savedPath, subdirs);
    m_results.m_bAddToList = 1;
    // An early end (no buffer, stopped while the lists were built, no work files, an item that did not
    // prepare) goes on after this line.
    if (!early) {
        std::string line = TotalsLine(FormatCounts(
            kSearchedFormat, {m_rs.totals.filesProcessed, m_rs.totals.hits, m_rs.totals.filesWithHits}));
        m_results.AddLine(m_pOutput.get(), line);
    }
    // Step 25.
    if (m_bReplace) {
        std::string line = TotalsLine(
            FormatCounts(kReplacedFormat, {m_rs.totals.occurrencesReplaced, m_rs.totals.filesReplaced}));
        m_results.AddLine(m_pOutput.get(), line);
    }
    EndRun(savedOptions.get(), haveZips);
    if (savedOptions)
        options.Copy(*savedOptions);
}

void SearchRun::EndRun(const CSearchOptions* savedOptions, bool)
{
    const SearchRunRequest& request = *m_pRequest;
    const CSearchOptions& options = *m_pOptions;
    // Step 26.
    if (m_rs.totals.filesProcessed == 0 && !request.quietMode)
        Prompter().noFilesFound();
    // Step 27.
    m_results.FinishOutput(m_pOutput.get());
    // Step 28: the script items' own totals.
    if (request.scriptItems && !request.scriptItems->empty() && options.m_bDisplayFileStats) {
        for (const CSearchItem& it : *request.scriptItems) {
            std::string line = it.m_strSearch + " - " +
                               FormatCounts(kSearchedFormat,
                                            {m_rs.totals.filesProcessed, it.m_nRunHits, it.m_nFilesWithHits});
            m_results.AddLine(m_pOutput.get(), line);
        }
    }
    // Step 29.
    if (request.collectedFiles)
        m_cache.Clear();
    if (m_rs.m_bIdle) {
        m_bStopped = true;
        m_cache.Clear();
        // What ended it: a signal, an error that stops the run (a full temporary folder), or the user.
        const int signal = InterruptGuard::Received();
        std::string line = signal ? std::string(kInterruptedBySignal) + ::strsignal(signal)
                           : !m_rs.m_strStopReason.empty()
                               ? std::string(kStoppedByError) + m_rs.m_strStopReason
                               : std::string("Execution interrupted by the user!");
        m_results.AddLine(m_pOutput.get(), line);
    }
    m_rs.m_bIdle = 1;
    // Step 30-33.
    if (m_pOutput) {
        try {
            m_pOutput->Close();
        } catch (const CFileException&) {
            // Lines already written stay; the run has ended.
        }
        m_pOutput.reset();
        if (!m_strPrintFile.empty())
            m_host.printOnDefaultPrinter(m_strPrintFile);
    }
    if (!m_strPrintFile.empty()) {
        ::unlink(m_strPrintFile.c_str());
        m_strPrintFile.clear();
    }
    CloseWorkFiles();
    (void)savedOptions;
    m_pFiles.reset();
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_pExpr.reset();
    m_savedItem.m_pPattern.reset();
    m_item.m_pPattern.reset();
    if (request.scriptItems)
        for (CSearchItem& it : *request.scriptItems)
            it.m_pPattern.reset();
    m_rs.m_nRunningCommand = 0;
    m_host.setCaption(request.caption.empty() ? std::string("QV32") : request.caption);
    m_host.setWaitCursor(false);
    m_host.updateCommandUI();
}

} // namespace searchtool
