#include "searchtool/engine/output/ResultsWriter.h"

#include "searchtool/engine/base/AsciiChars.h"
#include "searchtool/engine/host/ResultsSink.h"
#include "searchtool/engine/output/HtmlResults.h"
#include "searchtool/engine/output/OutputFile.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <new>

namespace searchtool {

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
        std::string bytes;
        bytes.reserve(line.size() + 2);
        bytes.append(line).append("\r\n");
        output->Write(bytes);
    } catch (const CFileException&) {
        // The line is lost for the file; the run goes on.
    }
}

int64_t ResultsWriter::ListAndWrite(CDownLoadFile* output, std::string& line, bool dropEmptyPair)
{
    int64_t index = -1;
    if (m_bAddToList && m_pSink) {
        index = m_pSink->AddString(line);
        if (index < 0)
            m_bAddToList = 0;
    }
    if (!m_bHtml)
        PlainText(line);
    if (output) {
        if (m_bHtml) {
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
    if (m_pSpool) {
        try {
            m_pSpool->Write(line);
            return -1;
        } catch (const std::bad_alloc&) {
            FlushSpool(output);
            try {
                m_pSpool->Write(line);
                return -1;
            } catch (const std::bad_alloc&) {
                // Too long even for the empty spool: it goes straight through rather than being lost.
            }
        }
    }
    return ListAndWrite(output, line, true);
}

int64_t ResultsWriter::AddHitLine(CDownLoadFile* output, std::string& line, int64_t column, int64_t length)
{
    const int64_t index = AddLine(output, line);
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
    m_strPendingFile.clear();
    return true;
}

std::string ResultsWriter::FileLineFor(const std::string& path)
{
    std::string shown = ShownName(path);
    if (shown != path)
        m_realPaths[shown] = path;
    return FileLine(path);
}

std::string ResultsWriter::RealPath(const std::string& shownPath) const
{
    const auto it = m_realPaths.find(shownPath);
    return it == m_realPaths.end() ? shownPath : it->second;
}

void ResultsWriter::ResetSpool(std::size_t limit)
{
    m_pSpool = std::make_unique<ResultSpool>(limit);
}

void ResultsWriter::ClearSpool()
{
    if (m_pSpool)
        m_pSpool->Clear();
}

void ResultsWriter::FlushSpool(CDownLoadFile* output)
{
    if (!m_pSpool || m_pSpool->IsEmpty())
        return;
    m_pSpool->SeekToBegin();
    std::string line;
    while (m_pSpool->Read(line))
        ListAndWrite(output, line, false);
    m_pSpool->Clear();
}

void ResultsWriter::FinishOutput(CDownLoadFile* output)
{
    FlushSpool(output);
    if (m_bHtml && output && output->IsOpen()) {
        try {
            output->Write(kHtmlEnd);
        } catch (const CFileException&) {
        }
    }
    m_pSpool.reset();
}

void ResultsWriter::BeginHtmlOutput(CDownLoadFile* output)
{
    if (!output)
        return;
    const std::string& name = output->FileName();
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
    m_pSpool->SeekToBegin();
    int64_t count = 0;
    std::string line;
    while (m_pSpool->Read(line)) {
        ++count;
        if (other.m_bAddToList && other.m_pSink && other.m_pSink->AddString(line) < 0)
            other.m_bAddToList = 0;
    }
    m_pSpool->SeekToBegin();
    return count;
}

} // namespace searchtool
