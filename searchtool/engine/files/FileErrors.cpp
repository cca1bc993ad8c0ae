/*
 * A failure is worded once and then goes to whichever sinks the reporter holds, the results writer
 * first and the message box second.
 */
#include "searchtool/engine/files/FileErrors.h"

#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/host/RunPrompter.h"
#include "searchtool/engine/output/ResultsWriter.h"

#include <cstring>

namespace searchtool {

std::string FileNamePart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "/data/a.txt" gives "a.txt"; a path that ends in "/" gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileErrorText(const std::string& message, const std::string& path, int error)
{
    std::string text = message + " " + ShownName(FileNamePart(path));
    if (error != 0)
        text += std::string(": ") + std::strerror(error);
    return text;
}

void ReportFileError(const FileErrorReporter& to, const std::string& path, CDownLoadFile* output,
                     const std::string& message, int error)
{
    const std::string text = FileErrorText(message, path, error);
    if (to.results) {
        // AddLine gets a copy, so the box below shows the text as composed.
        std::string line = text;
        to.results->AddLine(output, line);
    }
    if (!to.quietMode && to.prompter)
        to.prompter->message(text);
}

} // namespace searchtool
