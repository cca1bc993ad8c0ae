#pragma once
// The file objects of a run.
//
// The output file and the error the file objects throw are in OutputFile.h.
//
// CSrchFile: the file object of every file a run reads or writes (the input file and the work files). It
// is bound to the results writer and the output file, so a hit line written through it reaches the results
// behind the file's pending header. It copies itself to another path and deletes itself.
//
// Copying never works in place: CopyTo writes a temporary file beside the destination and renames it over
// the destination only when every byte is written and synced, so a failed copy leaves the destination as
// it was. The destination keeps its permission bits; a destination that is a symbolic link is replaced
// where the link points (a link that leads nowhere is an error). CopyTo is WriteFileAtomically
// (WorkFiles.h) with no status check.
//
//   searchtool::CSrchFile in("/data/a.txt", 0x8040, &writer, &out);   // throws CFileException
//   in.WriteHit(line);
//   work.CopyToAndDelete("/data/a.txt");                               // throws CFileException
#include "searchtool/engine/base/BlockSize.h"
#include "searchtool/engine/output/OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace searchtool {

class ResultsWriter;

class CSrchFile : public CDownLoadFile
{
public:
    // Opens `path` (a failure throws CFileException) and binds the results and the output file (either
    // may be null).
    CSrchFile(const std::string& path, uint32_t flags, ResultsWriter* results, CDownLoadFile* output);

    // Reports a hit line of this file: the pending file header first when there is one, then `line` when
    // it is not empty, then `extra` as a line of its own when given. Nothing without a results writer.
    void WriteHit(std::string line, const std::string* extra = nullptr);
    // Writes the whole content of this file to `destination` (see the file comment); throws
    // CFileException on any failure, including a destination that cannot be made.
    void CopyTo(const std::string& destination);
    // CopyTo, then closes and deletes this file. When the copy fails nothing is deleted.
    void CopyToAndDelete(const std::string& destination);
    // Closes this file when open and deletes the file of the kept name; never throws.
    void DeleteTemp();

    static constexpr std::size_t kCopyBlock = static_cast<std::size_t>(kBlockSize);

private:
    ResultsWriter* m_pResults;
    CDownLoadFile* m_pOutput;
};

} // namespace searchtool
