/*
 * Carries reported lines to the results list and the output file, at once or by way of the spool.
 * AddLine picks the way, and ListAndWrite does the work for direct and flushed lines alike. A path
 * whose shown form differs travels beside its line: FileLineFor notes it, AddLine picks it up, and
 * m_spooledPaths keeps it by record number while the line waits. BeginHtmlOutput has to run before
 * the first line, since it sets the mode that ListAndWrite goes by.
 */
#include "searchtool/engine/output/ResultsWriter.h"

#include "searchtool/engine/base/AsciiChars.h"
#include "searchtool/engine/host/ResultsSink.h"
#include "searchtool/engine/output/HtmlResults.h"
#include "searchtool/engine/output/OutputFile.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <new>

namespace searchtool {

namespace {

// Adds a line to a list that still takes lines, with the real path of a file line that shows its path
// otherwise; the line's index, or -1 (and the list takes no more) when it is full.
int64_t listLine(ResultsSink* sink, int32_t& addToList, const std::string& line, const std::string& realPath)
{
    if (!addToList || !sink)
        return -1;
    const int64_t index = sink->AddString(line);
    if (index < 0)
        addToList = 0;
    else if (!realPath.empty())
        sink->SetFilePath(index, realPath);
    return index;
}

} // namespace

void ResultsWriter::ApplyOptions(const CSearchOptions& options)
{
    m_strBeforeHit = options.m_strBeforeHit;
    m_strAfterHit = options.m_strAfterHit;
}

void ResultsWriter::PlainText(std::string& line) const
{
    PlainTextForm(line, m_strBeforeHit, m_strAfterHit);
}

void ResultsWriter::WriteOut(CDownLoadFile* output, const std::string& line)
{
    if (!output || !output->IsOpen())
        return;
    try {
        m_writeScratch.assign(line).append("\r\n");
        output->Write(m_writeScratch);
    } catch (const CFileException&) {
        // The line is lost for the file; the run goes on.
    }
}

int64_t ResultsWriter::ListAndWrite(CDownLoadFile* output, std::string& line, bool dropEmptyPair,
                                    const std::string& realPath)
{
    // The list takes the line with its markers still in; the steps below rewrite `line` in place
    // for the output file, so this comes first.
    const int64_t index = listLine(m_pSink, m_bAddToList, line, realPath);
    if (!m_bHtml)
        PlainText(line);
    if (output) {
        if (m_bHtml) {
            // A status line ends in a start and an end marker with nothing between them; that pair
            // is cut before the HTML is made. AddLine asks for this, FlushSpool does not.
            if (dropEmptyPair) {
                std::string pair(HitStartMarker);
                pair.append(HitEndMarker);
                const std::size_t at = line.find(pair);
                if (at != std::string::npos)
                    line.erase(at, pair.size());
            }
            HtmlFormatLine(line);
        }
        WriteOut(output, line);
    }
    return index;
}

int64_t ResultsWriter::AddLine(CDownLoadFile* output, std::string& line)
{
    // The file line FileLineFor just made for an odd name takes its real path along.
    std::string realPath;
    // The noted path goes to the one line it was made for and is used up here, so a later line
    // with the same text goes without it.
    if (!m_strOddRealPath.empty() && line == m_strOddFileLine) {
        realPath = std::move(m_strOddRealPath);
        m_strOddRealPath.clear();
        m_strOddFileLine.clear();
    }
    if (m_pSpool) {
        try {
            WriteToSpool(line, realPath);
            return -1;
        } catch (const std::bad_alloc&) {
            // Flushing first keeps the lines in order: the earlier ones reach the list and the
            // file before this one, whether the second try succeeds or the line goes straight
            // through.
            FlushSpool(output);
            try {
                WriteToSpool(line, realPath);
                return -1;
            } catch (const std::bad_alloc&) {
                // Too long even for the empty spool: it goes straight through rather than being lost.
            }
        }
    }
    return ListAndWrite(output, line, true, realPath);
}

void ResultsWriter::WriteToSpool(const std::string& line, const std::string& realPath)
{
    // Write may throw, so it runs before the path is noted and the count moves; a refused line
    // then leaves the record numbers in step with the spool.
    m_pSpool->Write(line);
    if (!realPath.empty())
        m_spooledPaths.emplace_back(m_nSpooled, realPath);
    ++m_nSpooled;
}

void ResultsWriter::ReadSpool(const std::function<void(std::string& line, const std::string& realPath)>& each)
{
    static const std::string none;
    m_pSpool->SeekToBegin();
    std::string line;
    std::size_t record = 0, next = 0;
    for (; m_pSpool->Read(line); ++record) {
        // The paths were appended in record order, so one cursor is enough: with entries for
        // records 0 and 5, record 0 takes the first, records 1 to 4 get the empty string, and
        // record 5 takes the second.
        const bool odd = next < m_spooledPaths.size() && m_spooledPaths[next].first == record;
        each(line, odd ? m_spooledPaths[next].second : none);
        if (odd)
            ++next;
    }
}

void ResultsWriter::ForgetSpooled()
{
    m_spooledPaths.clear();
    m_nSpooled = 0;
}

int64_t ResultsWriter::AddHitLine(CDownLoadFile* output, std::string& line, int64_t column, int64_t length)
{
    const int64_t index = AddLine(output, line);
    // A spooled line or one the list refused has index -1, so there is no entry to attach the
    // position to.
    if (index >= 0 && m_pSink)
        m_pSink->SetHitData(index, column, length);
    return index;
}

bool ResultsWriter::TakeFileHeader(std::string& line)
{
    if (m_strPendingFile.empty())
        return false;
    if (m_strPendingArchive.empty()) {
        line = FileLineFor(m_strPendingFile);
    } else {
        std::string text = m_strPendingArchive;
        text += " | ";
        text += m_strPendingFile;
        line = FileLineFor(text);
    }
    // The archive name stays set, so the next member needs just a new m_strPendingFile; for a
    // plain file the caller has to empty it.
    m_strPendingFile.clear();
    return true;
}

std::string ResultsWriter::FileLineFor(const std::string& path)
{
    std::string shown = ShownName(path);
    std::string line = FileLineOfShown(shown);
    // A pair left from an earlier file line that was not added must not stick to a later one, so
    // it goes even when this path is shown unchanged.
    m_strOddFileLine.clear();
    m_strOddRealPath.clear();
    if (shown != path) {
        m_realPaths[shown] = path;
        m_strOddFileLine = line;
        m_strOddRealPath = path;
    }
    return line;
}

std::string ResultsWriter::RealPath(const std::string& shownPath) const
{
    const auto it = m_realPaths.find(shownPath);
    return it == m_realPaths.end() ? shownPath : it->second;
}

void ResultsWriter::ResetSpool(std::size_t limit)
{
    m_pSpool = std::make_unique<ResultSpool>(limit);
    // Record numbers restart with the new spool; old entries would tie a path to the wrong line.
    ForgetSpooled();
}

void ResultsWriter::ClearSpool()
{
    if (m_pSpool)
        m_pSpool->Clear();
    ForgetSpooled();
}

void ResultsWriter::FlushSpool(CDownLoadFile* output)
{
    if (!m_pSpool || m_pSpool->IsEmpty())
        return;
    // Calls ListAndWrite rather than AddLine, which would put the lines back into the spool being
    // read.
    ReadSpool(
        [&](std::string& line, const std::string& realPath) { ListAndWrite(output, line, false, realPath); });
    m_pSpool->Clear();
    ForgetSpooled();
}

void ResultsWriter::FinishOutput(CDownLoadFile* output)
{
    // The held lines must be out before the closing HTML is written. The spool is dropped
    // afterwards, so a later AddLine writes straight through.
    FlushSpool(output);
    if (m_bHtml && output && output->IsOpen()) {
        try {
            output->Write(kHtmlEnd);
        } catch (const CFileException&) {
        }
    }
    m_pSpool.reset();
    ForgetSpooled();
}

void ResultsWriter::BeginHtmlOutput(CDownLoadFile* output)
{
    if (!output)
        return;
    const std::string& name = output->FileName();
    // The mode is settled before the open check, so a file that is not open still decides how
    // lines are formed; without an output the earlier mode stays.
    m_bHtml = ascii::endsWithNoCase(name, ".htm") || ascii::endsWithNoCase(name, ".html");
    if (!output->IsOpen())
        return;
    try {
        if (m_bHtml) {
            output->Write(HtmlHead());
            if (!m_strRunHeader.empty())
                output->Write(HtmlRunHeader(m_strRunHeader, CurrentHtmlCharset()));
        } else {
            output->Write(m_strRunHeader);
        }
    } catch (const CFileException&) {
    }
}

int64_t ResultsWriter::CopySpoolTo(ResultsWriter& other)
{
    if (!m_pSpool)
        return 0;
    int64_t count = 0;
    ReadSpool([&](std::string& line, const std::string& realPath) {
        // Counts lines read, not lines listed: the number is the same when the other list is full
        // or has no sink.
        ++count;
        listLine(other.m_pSink, other.m_bAddToList, line, realPath);
    });
    m_pSpool->SeekToBegin();
    return count;
}

} // namespace searchtool
