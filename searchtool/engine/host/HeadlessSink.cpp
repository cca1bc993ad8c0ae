/*
 * Keeps in memory what a run sends to its results list and host, so the caller can inspect it
 * afterwards.
 */
#include "searchtool/engine/host/HeadlessSink.h"

#include <fstream>
#include <sstream>

namespace searchtool {

int64_t RecordingSink::AddString(const std::string& line)
{
    // With capacity 2 the third line gets -1 and is not stored; ResetContent makes room again.
    if (static_cast<int64_t>(lines.size()) >= capacity)
        return -1;
    lines.push_back(line);
    return static_cast<int64_t>(lines.size()) - 1;
}

void RecordingSink::SetHitData(int64_t index, int64_t column, int64_t length)
{
    hits.push_back({index, column, length});
}

void RecordingSink::ResetContent()
{
    lines.clear();
    hits.clear();
    filePaths.clear();
    ++resets;
}

bool HeadlessHost::pump()
{
    ++pumps;
    if (onPump)
        onPump(pumps);
    // Read after onPump, so a hook that sets ending takes effect in this same pump.
    return !ending;
}

void HeadlessHost::setProgressText(const std::string& text)
{
    ++progressTexts;
    lastProgress = text;
    if (keepProgress)
        progress.push_back(text);
}

void HeadlessHost::printOnDefaultPrinter(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Copies the content now, so later changes to the file don't matter; one that cannot be opened
    // adds an empty string.
    printed.push_back(text.str());
}

} // namespace searchtool
