#pragma once
// ResultLine: the text form of a result line, shared by the run, the results list, the spool, the output
// file and the HTML writer.
//
// Three two-byte markers tell the parts of a line apart:
//   file line     "Processing file : " FileLineMarker path          (a file header)
//   totals line   FileLineMarker "Found 3 files in 1 directories"   (marker first)
//   hit line      "Line   7 - " context HitStartMarker hit HitEndMarker context
//   status line   "No occurrences found!" HitStartMarker HitEndMarker (an empty hit; counts as a hit line)
//   plain line    no marker (error lines, the interruption line)
// Kinds are told apart in that order: a FileLineMarker after some text, a FileLineMarker first, a
// HitStartMarker, nothing.
//
//   std::string line = searchtool::FileLine("/data/a.txt");
//   searchtool::ClassifyLine(line);            // ResultLineKind::File
//   searchtool::PlainTextForm(line, "<", ">"); // "Processing file : /data/a.txt"
#include "searchtool/engine/base/EngineText.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace searchtool {

inline constexpr std::string_view FileLineMarker{"\x01\x01", 2};
inline constexpr std::string_view HitStartMarker{"\x01\x02", 2};
inline constexpr std::string_view HitEndMarker{"\x01\x03", 2};

enum class ResultLineKind { File, Totals, Hit, Plain };

ResultLineKind ClassifyLine(std::string_view line);

// "Processing file : " (string 2100) + FileLineMarker + the path as ShownName shows it.
std::string FileLine(std::string_view path);
// The same line for a path ShownName has already made shown.
std::string FileLineOfShown(std::string_view shown);
// FileLineMarker + text.
std::string TotalsLine(std::string_view text);
// text + HitStartMarker + HitEndMarker.
std::string StatusLine(std::string_view text);
// prefix + before + HitStartMarker + hit + HitEndMarker + after.
std::string HitLine(std::string_view prefix, std::string_view before, std::string_view hit,
                    std::string_view after);
// "Line %3ld - " and "Offset 0x%-6lx - " with 64-bit values.
std::string LinePrefix(int64_t line);
std::string OffsetPrefix(uint64_t offset);

// The path of a file line (the text after its marker), or "" when the line is no file line.
std::string_view FileLinePath(std::string_view line);

// The plain-text form, in place: a line with FileLineMarker loses its first one; otherwise the first
// HitStartMarker becomes `beforeHit` and then the first HitEndMarker `afterHit`.
void PlainTextForm(std::string& line, std::string_view beforeHit, std::string_view afterHit);

} // namespace searchtool
