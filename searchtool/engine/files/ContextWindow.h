#pragma once
// ContextWindow: a window of whole lines of a file, read for View Context and written back after an edit.
//
// Reading counts LF bytes from a known line start, so a window anywhere in a file of any size costs one
// scan to its place, and paging costs the lines paged over (backwards too). Offsets are 64-bit. Each line
// keeps its own ending: CR LF, LF, or none for a last line without one.
//
// Writing back changes exactly the window's bytes: lines the user left alone keep their bytes and endings
// (also where their bytes are not valid text and would not survive an editor), a changed line keeps the
// ending of the line it replaces, an added line takes the ending of the window's first line, and the
// window's last line keeps the window's last ending, so the line after the window never runs into it.
// The rest of the file is copied byte for byte, and the new file replaces the old one through
// WriteFileAtomically (permission bits, owner and extended attributes kept; never half written).
// A file changed on disk since the window was read (another size or time, or another file renamed over
// it, whatever its size and time) is not written over (FileChangedError) unless the caller insists; even
// then the window's old bytes must still stand at its place (WindowMovedError).
//
//   searchtool::ContextWindow w;
//   searchtool::ReadContextWindow("/data/a.txt", 7, 11, w);          // lines 7..17
//   std::vector<std::string> shown = w.lines, edited = shown;
//   edited[2] = "a changed line";
//   searchtool::SaveContextWindow("/data/a.txt", w, searchtool::EditedWindowBytes(w, shown, edited));
#include "searchtool/engine/files/WorkFiles.h"
#include "searchtool/engine/output/OutputFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace searchtool {

struct ContextWindow
{
    int64_t firstLine = 1;            // the number of the first line (lines count from 1)
    int64_t startOffset = 0;          // its first byte
    int64_t endOffset = 0;            // one past the window's last byte (the last line's ending included)
    bool atEnd = false;               // nothing follows the window in the file
    bool truncated = false;           // a line longer than the byte limit was cut: the window cannot be saved
    std::vector<std::string> lines;   // the lines without their endings
    std::vector<std::string> endings; // "\r\n", "\n" or ""
    // The file when the window was read (from the descriptor read): its size, time and identity.
    ExpectedStatus file;

    int64_t lastLine() const { return firstLine + static_cast<int64_t>(lines.size()) - 1; }
    // The window's bytes as they stand in the file.
    std::string Bytes() const;
};

// The most a window holds; a longer line is cut there (and the window marked truncated).
inline constexpr uint64_t kContextWindowByteLimit = 16u << 20;

// Reads `count` lines from line `firstLine` on. The scan starts at `fromOffset`, which must be the start
// of line `fromLine` (0 and 1: the file's start). A window that starts past the file's last line is
// empty and at the end. False, with errno set, when the file cannot be opened or read.
bool ReadContextWindow(const std::string& path, int64_t firstLine, int64_t count, ContextWindow& out,
                       int64_t fromOffset = 0, int64_t fromLine = 1,
                       uint64_t byteLimit = kContextWindowByteLimit);

// The start of the line `back` lines above the line that starts at `offset`, and how many lines above it
// is (fewer when the file's start comes first). False, with errno set, on a read error.
bool FindLineStartBefore(const std::string& path, int64_t offset, int64_t back, int64_t& start,
                         int64_t& linesBack);

// The new bytes of the window after an edit (see the file comment). `shown` holds each of the window's
// lines as the editor showed it, in the editor's encoding, so a line left alone compares equal to it;
// `edited` holds the editor's lines now (at least one).
std::string EditedWindowBytes(const ContextWindow& window, const std::vector<std::string>& shown,
                              const std::vector<std::string>& edited);

// Raised by SaveContextWindow when the window's old bytes are no longer at their place in the file.
class WindowMovedError : public CFileException
{
public:
    explicit WindowMovedError(const std::string& name)
        : CFileException(0, name, "The lines shown are no longer at their place in " + name)
    {
    }
};

// Writes `bytes` in place of the window's bytes in `path`. Unless `overwriteChanged`, a file that is not
// the one the window was read from (ExpectedStatus::Matches) raises FileChangedError (WorkFiles.h) and
// nothing is written. Any failure throws CFileException and leaves the file as it was.
void SaveContextWindow(const std::string& path, const ContextWindow& window, const std::string& bytes,
                       bool overwriteChanged = false);

} // namespace searchtool
