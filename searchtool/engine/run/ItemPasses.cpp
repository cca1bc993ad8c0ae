// The item passes over one file: each item reads the file (search runs) block by block, every block goes
// to the block search, and the file's counters, expression and status lines follow the last pass.
#include "searchtool/engine/base/BlockSize.h"
#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/files/RunFiles.h"
#include "searchtool/engine/host/RunHost.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/pattern/SearchPattern.h"
#include "searchtool/engine/run/ItemPrep.h"
#include "searchtool/engine/run/SearchRun.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace searchtool {
namespace {

constexpr int kNeighbours = 4; // bytes kept on either side of a block for the whole-word test

// Whether one of the n bytes is below 9 (TAB), which makes a file binary. Eight bytes at a time: this runs
// for every file, and a byte loop over a kilobyte costs more than searching a small file.
bool HasControlByte(const char* p, int64_t n)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, 8);
        if ((x - 9 * ones) & ~x & highs)
            break; // a byte below 9 here, or a false alarm the bytes decide
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) < 9)
            return true;
    return false;
}

} // namespace

int64_t SearchRun::OverlapFor(const CSearchItem& item, const CSearchPattern* pattern) const
{
    if (item.m_bRegExpr && pattern)
        return std::max<int64_t>(1, pattern->LongestMatch());
    const int64_t L = static_cast<int64_t>(item.m_strSearch.size());
    return std::max<int64_t>(0, item.m_bWholeWord ? L : L - 1);
}

void SearchRun::ReportReadError(int error)
{
    std::string line;
    if (error == EAGAIN || error == EWOULDBLOCK)
        line = std::string(kSkippedWouldBlock) + " " + ShownName(FileNamePart(m_rs.m_strCurFile));
    else
        line = engineText(2038, kErrorReading) + " " + ShownName(m_rs.m_strCurFile);
    m_results.AddLine(m_pOutput.get(), line);
    m_bFileFailed = true;
}

void SearchRun::WriteStatusLine(CSrchFile* file, const std::string& text)
{
    if (file)
        file->WriteHit(StatusLine(text));
}

bool SearchRun::OpenPassFiles(int l)
{
    return m_pFiles && m_pFiles->OpenPassFiles(l, m_rs.m_strCurFile, m_bReplace, m_pOutput.get(), m_rs);
}

bool SearchRun::SpecialOperationAtStart(int64_t&)
{
    return true;
}

void SearchRun::SpecialOperationAtEnd() {}

void SearchRun::ItemPass(int l, bool& fileDone)
{
    std::vector<CSearchItem>* script = m_pRequest->scriptItems;
    const bool scriptItems = script && !script->empty();
    if (scriptItems) {
        m_item = (*script)[static_cast<std::size_t>(l)];
        m_pCurPattern = (*script)[static_cast<std::size_t>(l)].m_pPattern.get();
    } else {
        m_item = m_savedItem;
        m_pCurPattern = m_savedItem.m_pPattern.get();
    }
    m_item.m_nFileHits = 0;
    m_item.m_nFileReplacements = 0;
    m_pattern.caseSensitive = m_item.m_bCaseSensitive != 0;

    // File macros belong to the replacement's own text: a literal item's replace text here, a pattern's
    // literal replacement pieces per hit. The search text is searched as typed.
    if (!m_item.m_bRegExpr)
        ExpandFileMacros(m_item.m_strReplace, m_rs.m_strCurFile);

    if (!OpenPassFiles(l)) {
        m_bFileFailed = true;
        fileDone = true;
        return;
    }
    if (m_bReplace)
        m_passInfo.Get(m_rs.m_strCurFile); // for the commit's checks; a search has no use for it

    CBufferSearch bs(m_rs, *m_pOptions, m_item);
    bs.results = &m_results;
    bs.output = m_pOutput.get();
    bs.workOut = m_bReplace ? OutFile() : nullptr;
    bs.pattern = m_pCurPattern;
    bs.confirmReplace = [this](const std::string& prompt, const std::string&) {
        FinishCommits();
        return ApplyHitAnswer(Prompter().confirmHit(prompt, m_results), m_rs, m_rs.m_strCurFile);
    };
    bs.reportFileError = [this](const std::string& message, const std::string& file, int error) {
        ReportFileError(file, message, error);
    };
    bs.SetItem();

    const int64_t K = OverlapFor(m_item, m_pCurPattern);
    // A hit may be as long as K: the block must hold two of them so that each block makes progress.
    const int64_t blockSize = std::max<int64_t>(kBlockSize, 2 * K);
    const std::size_t need = static_cast<std::size_t>(blockSize + 2 * kNeighbours);
    if (m_buffer.size() < need)
        m_buffer.resize(need);

    const int32_t savedSkip = m_rs.m_bSkipRestOfFile;
    const bool special =
        m_bReplace && (m_item.m_bPrepend || m_item.m_nReformatColumns || ConvertsCharacters());
    int64_t filePos = 0; // the pass files start at their beginning
    bool atEnd = false;  // the last read reached the end of the input
    for (;;) {
        if (!m_host.pump())
            m_rs.m_bIdle = 1; // the application is ending

        int64_t n = 0;
        const int lookBehind = static_cast<int>(std::min<int64_t>(kNeighbours, m_rs.m_nBytesRead));
        try {
            const int64_t start = m_rs.m_nBytesRead - lookBehind;
            if (start != filePos)
                InFile()->Seek(start, CDownLoadFile::begin);
            const int64_t want = lookBehind + blockSize + kNeighbours;
            const int64_t got =
                static_cast<int64_t>(InFile()->Read(m_buffer.data(), static_cast<std::size_t>(want)));
            filePos = start + got;
            atEnd = got < want;
            n = std::clamp<int64_t>(got - lookBehind, 0, blockSize);
            m_rs.m_nLookBehind = lookBehind;
            m_rs.m_nLookAhead = static_cast<int>(std::max<int64_t>(0, got - lookBehind - n));
        } catch (const CFileException& e) {
            ReportReadError(e.m_lOsError);
            fileDone = true;
            return;
        }

        if (m_bReplace && m_rs.m_nBytesRead == 0 && special && !SpecialOperationAtStart(n)) {
            fileDone = true;
            break;
        }
        if (n <= 0) {
            SpecialOperationAtEnd();
            break;
        }
        if (m_rs.m_bIdle)
            break;
        const char* block = m_buffer.data() + lookBehind;
        if (m_rs.m_nBytesRead == 0 && HasControlByte(block, std::min<int64_t>(n, 1024)))
            m_rs.m_bBinaryFile = 1;
        m_rs.m_bLastBlock = n < blockSize;
        m_rs.m_nOverlap = n == blockSize ? -K : 0;
        int replacements = 0;
        const int hits = bs.SearchBuffer(n, block, &replacements);
        m_rs.m_nBytesRead += n;
        m_item.m_nFileHits += hits;
        m_nFileHits += hits;
        m_rs.totals.hits += hits;
        m_item.m_nFileReplacements += replacements;
        m_nFileReplacements += replacements;
        if (!m_bReplace && m_pOptions->m_bOneHit && m_nFileHits != 0)
            break;
        if (m_rs.m_bIdle)
            break;
        if (n == blockSize) {
            m_rs.m_nBytesRead += m_rs.m_nOverlap;
        } else if (atEnd) {
            // The next read would find the end at once: the end of the input is here.
            SpecialOperationAtEnd();
            break;
        }
    }

    if (special)
        m_rs.m_bSkipRestOfFile = savedSkip;
    if (scriptItems) {
        CSearchItem& s = (*script)[static_cast<std::size_t>(l)];
        s.m_nFileHits = m_item.m_nFileHits;
        s.m_nFileReplacements = m_item.m_nFileReplacements;
        s.m_nRunHits += m_item.m_nFileHits;
        s.m_nRunReplacements += m_item.m_nFileReplacements;
        if (m_item.m_nFileHits != 0)
            ++s.m_nFilesWithHits;
        if (static_cast<std::size_t>(l) < m_exprCounters.size())
            m_exprCounters[static_cast<std::size_t>(l)] = m_bReplace ? s.m_nFileReplacements : s.m_nFileHits;
    }
    if (m_rs.m_bSkipRestOfFile)
        fileDone = true;
}

bool SearchRun::PassFile()
{
    m_nFileHits = 0;
    m_nFileReplacements = 0;
    m_bFileFailed = false;
    std::fill(m_exprCounters.begin(), m_exprCounters.end(), 0);

    bool fileDone = false;
    for (int l = 0; l < m_nItems && !fileDone; ++l) {
        ItemPass(l, fileDone);
    }
    if (m_bFileFailed)
        return m_rs.m_bIdle == 0;

    if (m_pExpr && m_pExpr->Evaluate() == 0) {
        m_nFileReplacements = 0;
        m_rs.totals.hits -= m_nFileHits;
        m_nFileHits = 0;
        m_results.ClearSpool();
        m_results.m_strPendingFile = m_strPendingName;
    }
    if (m_nFileHits != 0) {
        if (m_pOptions->m_bDisplayFileStats)
            WriteStatusLine(InFile(), FormatCounts("Found %ld occurrences.", {m_nFileHits}));
        ++m_rs.totals.filesWithHits;
    }
    if (m_rs.m_bIdle)
        return false;
    if (m_nFileHits == 0 && m_pOptions->m_bShowFilesWithoutHits)
        WriteStatusLine(SourceFile(), "No occurrences found!");
    if (m_nFileReplacements != 0)
        CommitFile();
    return true;
}

} // namespace searchtool
