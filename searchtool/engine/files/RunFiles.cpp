/*
 * Gives the run's file object its hit reporting, copying and self-deletion: lines go to the
 * results writer, content goes through WriteFileAtomically.
 */
#include "searchtool/engine/files/RunFiles.h"

#include "searchtool/engine/files/WorkFiles.h"
#include "searchtool/engine/output/ResultsWriter.h"

#include <unistd.h>

namespace searchtool {

CSrchFile::CSrchFile(const std::string& path, uint32_t flags, ResultsWriter* results, CDownLoadFile* output)
    : CDownLoadFile(path, flags), m_pResults(results), m_pOutput(output)
{
}

void CSrchFile::WriteHit(std::string line, const std::string* extra)
{
    if (!m_pResults)
        return;
    std::string header;
    if (m_pResults->TakeFileHeader(header))
        m_pResults->AddLine(m_pOutput, header);
    if (!line.empty())
        m_pResults->AddLine(m_pOutput, line);
    if (extra) {
        std::string more = *extra;
        m_pResults->AddLine(m_pOutput, more);
    }
}

void CSrchFile::CopyTo(const std::string& destination)
{
    // One atomic writer serves the replace commit and this copy.
    WriteFileAtomically(*this, destination);
}

void CSrchFile::CopyToAndDelete(const std::string& destination)
{
    // A failed copy leaves by its exception, so the deletion is reached only with a complete
    // destination.
    CopyTo(destination);
    Abort();
    DeleteTemp();
}

void CSrchFile::DeleteTemp()
{
    try {
        // A failed close is ignored because the content is about to be deleted anyway.
        Close();
    } catch (const CFileException&) {
    }
    if (!FileName().empty())
        ::unlink(FileName().c_str());
}

} // namespace searchtool
