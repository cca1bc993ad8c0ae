#pragma once
// ResultsWriter: the engine half of the results list. Every line a run reports (file headers, hit lines,
// status lines, error lines, totals) goes through AddLine, which holds it in the spool while the current
// file is not yet accepted, or puts it into the list (through ResultsSink) and writes it to the run's
// output file as plain text or HTML.
//
// - Plain text: a file or totals line loses its FileLineMarker, a hit line shows the options' Before Hit
//   and After Hit texts around the hit (so a status line ends with both, "<>" by default).
// - HTML (an output file whose name ends in ".htm" or ".html"): HtmlResults.h; every text is escaped.
// - The pending file header: the run names the file it starts (and the archive for a member); the header
//   line is made once, before that file's first reported line.
// - A file line that shows its path otherwise (ShownName: control bytes as "?") reaches the list with the
//   real path beside it (ResultsSink::SetFilePath), also when it passed through the spool, so the list's
//   commands open the file itself and never a file that merely has the shown name.
// - A spool write that runs out of memory flushes the spool first and writes the line again; an output
//   file that fails loses the line for the file and nothing else; a list that is full stops being given
//   lines (they still reach the output file).
//
//   searchtool::ResultsWriter w(&sink);
//   w.ApplyOptions(options);
//   w.BeginHtmlOutput(&out);                  // head of the output, plain or HTML by the name
//   w.m_strPendingFile = "/data/a.txt";
//   std::string header;
//   if (w.TakeFileHeader(header)) w.AddLine(&out, header);
//   w.FinishOutput(&out);
#include "searchtool/engine/output/ResultSpool.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace searchtool {

class CDownLoadFile;
class CSearchOptions;
class ResultsSink;

class ResultsWriter
{
public:
    explicit ResultsWriter(ResultsSink* sink = nullptr) : m_pSink(sink) {}

    std::string m_strBeforeHit;
    std::string m_strAfterHit;
    std::string m_strPendingArchive; // "" for a plain file
    std::string m_strPendingFile;    // "" when no header is pending; the member's name for an archive member
    std::string m_strRunHeader;      // written at the head of every output
    int32_t m_bAddToList = 1;
    int32_t m_bHtml = 0;

    void SetSink(ResultsSink* sink) { m_pSink = sink; }
    ResultsSink* Sink() const { return m_pSink; }
    // Before Hit and After Hit of the options.
    void ApplyOptions(const CSearchOptions& options);

    // Reports one line (see the file comment). Unless it was spooled, `line` holds its output-file form
    // afterwards. Returns the list index of the line, or -1 when it was spooled or not listed.
    int64_t AddLine(CDownLoadFile* output, std::string& line);
    // The same for a hit line written straight into the list: the list also gets its column and length.
    int64_t AddHitLine(CDownLoadFile* output, std::string& line, int64_t column, int64_t length);

    // False when no header is pending; otherwise the file line ("Processing file : " + marker + the path,
    // or the archive + " | " + the member name) and the pending file is cleared.
    bool TakeFileHeader(std::string& line);
    // The file line of `path` (FileLine); a path that the line shows with "?" for odd bytes is noted, so
    // that RealPath can give it back, and the next AddLine of this very line gives the list the real path.
    std::string FileLineFor(const std::string& path);
    // The real path of a path as a file line of this writer showed it (the same text for most paths).
    std::string RealPath(const std::string& shownPath) const;

    // A new empty spool (the old one dropped). `limit` bounds its memory (tests).
    void ResetSpool(std::size_t limit = SIZE_MAX);
    // Empties the spool: the current file's lines are dropped.
    void ClearSpool();
    // Moves every spooled line into the list and the output file, then empties the spool.
    void FlushSpool(CDownLoadFile* output);
    // Flushes the spool, writes the HTML end in HTML mode and drops the spool.
    void FinishOutput(CDownLoadFile* output);
    // Decides plain text or HTML from the output file's name and writes the head of the output.
    void BeginHtmlOutput(CDownLoadFile* output);
    // Adds every spooled line to `other`'s list when it takes lines; the spool keeps its content. The
    // number of lines read.
    int64_t CopySpoolTo(ResultsWriter& other);
    bool HasSpool() const { return m_pSpool != nullptr; }
    const ResultSpool* Spool() const { return m_pSpool.get(); }

    // The plain-text form of a line, in place.
    void PlainText(std::string& line) const;

private:
    // `realPath`: the real path of a file line that shows it otherwise ("" for every other line).
    int64_t ListAndWrite(CDownLoadFile* output, std::string& line, bool dropEmptyPair,
                         const std::string& realPath);
    void WriteOut(CDownLoadFile* output, const std::string& line);
    void WriteToSpool(const std::string& line, const std::string& realPath);
    // Reads the spool from its start: each line with its real path ("" for most).
    void ReadSpool(const std::function<void(std::string& line, const std::string& realPath)>& each);
    void ForgetSpooled();

    ResultsSink* m_pSink;
    std::unique_ptr<ResultSpool> m_pSpool;
    std::map<std::string, std::string> m_realPaths; // shown -> real, for the paths shown otherwise
    // The last file line FileLineFor made, while it shows its path otherwise, and that real path.
    std::string m_strOddFileLine, m_strOddRealPath;
    std::string
        m_writeScratch; // a line and its end, written in one piece; kept so a line costs no allocation
    // The real paths of the spooled file lines that show them otherwise, by record number.
    std::vector<std::pair<std::size_t, std::string>> m_spooledPaths;
    std::size_t m_nSpooled = 0; // records in the spool
};

} // namespace searchtool
