/*
 * Builds result lines as plain strings with embedded markers, and reads the markers back to
 * classify a line, take out its path or produce its plain text form. The marker's position carries
 * meaning: a file marker after some text makes a file line, one at the start a totals line.
 * Builders and readers must therefore agree on where the markers go.
 */
#include "searchtool/engine/output/ResultLine.h"

#include "searchtool/engine/base/EngineText.h"

#include <cstdio>
#include <vector>

namespace searchtool {

ResultLineKind ClassifyLine(std::string_view line)
{
    // Tested before the hit marker, so a line with both counts as a file or totals line.
    const std::size_t file = line.find(FileLineMarker);
    if (file != std::string_view::npos)
        return file > 0 ? ResultLineKind::File : ResultLineKind::Totals;
    if (line.find(HitStartMarker) != std::string_view::npos)
        return ResultLineKind::Hit;
    return ResultLineKind::Plain;
}

std::string FileLine(std::string_view path)
{
    return FileLineOfShown(ShownName(path));
}

std::string FileLineOfShown(std::string_view shown)
{
    std::string line = engineText(2100, "Processing file : ");
    line.append(FileLineMarker);
    line.append(shown);
    return line;
}

std::string TotalsLine(std::string_view text)
{
    std::string line(FileLineMarker);
    line.append(text);
    return line;
}

std::string StatusLine(std::string_view text)
{
    std::string line(text);
    // The empty marker pair makes ClassifyLine report a status line as a hit, although nothing in
    // it is highlighted.
    line.append(HitStartMarker);
    line.append(HitEndMarker);
    return line;
}

std::string HitLine(std::string_view prefix, std::string_view before, std::string_view hit,
                    std::string_view after)
{
    std::string line;
    line.reserve(prefix.size() + before.size() + hit.size() + after.size() + 4);
    line.append(prefix).append(before).append(HitStartMarker).append(hit).append(HitEndMarker).append(after);
    return line;
}

std::string LinePrefix(int64_t line)
{
    return FormatCounts("Line %3ld - ", {line});
}

std::string OffsetPrefix(uint64_t offset)
{
    // The number is padded on the right to six digits: 0x1a2b gives "Offset 0x1a2b", two spaces of
    // padding, then " - ".
    return FormatCounts("Offset 0x%-6lx - ", {static_cast<int64_t>(offset)});
}

// The result points into the caller's line and is valid only as long as that text is. Totals lines
// and lines without a file marker give an empty view.
std::string_view FileLinePath(std::string_view line)
{
    const std::size_t at = line.find(FileLineMarker);
    if (at == std::string_view::npos || at == 0)
        return {};
    return line.substr(at + FileLineMarker.size());
}

void PlainTextForm(std::string& line, std::string_view beforeHit, std::string_view afterHit)
{
    const std::size_t file = line.find(FileLineMarker);
    if (file != std::string::npos) {
        line.erase(file, FileLineMarker.size());
        return;
    }
    const std::size_t start = line.find(HitStartMarker);
    if (start == std::string::npos)
        return;
    line.replace(start, HitStartMarker.size(), beforeHit);
    // Searching behind the inserted text keeps anything in beforeHit from being taken for the end
    // marker.
    const std::size_t end = line.find(HitEndMarker, start + beforeHit.size());
    if (end != std::string::npos)
        line.replace(end, HitEndMarker.size(), afterHit);
}

} // namespace searchtool
