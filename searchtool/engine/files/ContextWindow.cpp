/*
 * Pages through the lines of a file by scanning for LF bytes, then turns an edited page back into
 * bytes and splices them into the file. ReadContextWindow records the byte range of the page and
 * the file's status. EditedWindowBytes lines up the lines shown with the lines edited, to decide
 * which original bytes and line endings survive. SaveContextWindow checks that status, then builds
 * a new file from the bytes before the range, the new bytes and the bytes after it. So the window
 * passed to the later steps must be the one that was read, with its offsets unaltered.
 */
#include "searchtool/engine/files/ContextWindow.h"

#include "platform/files/TempNames.h"
#include "searchtool/engine/base/BlockSize.h"
#include "searchtool/engine/files/WorkFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace searchtool {

namespace {

constexpr std::size_t kBlock = static_cast<std::size_t>(kBlockSize);

// Reads a file through pread in blocks, for the scans below.
class BlockReader
{
public:
    explicit BlockReader(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~BlockReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The destructor closes the descriptor, so a copy would close the same one twice.
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Reads up to `count` bytes at `offset` into `buffer`; the count read (0 at the end), -1 on error.
    int64_t read(int64_t offset, char* buffer, std::size_t count) const
    {
        std::size_t done = 0;
        while (done < count) {
            // pread may return less than asked, so the loop goes on from `done`. A result below
            // `count` therefore means the end of the file, and callers compare lengths to notice
            // it.
            const ssize_t n = ::pread(m_fd, buffer + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return static_cast<int64_t>(done);
    }

    // The offset of the first LF at or after `from` (-1 when none before the end; -2 on a read error).
    int64_t findLF(int64_t from) const
    {
        std::vector<char> buf(kBlock);
        for (int64_t at = from;;) {
            const int64_t n = read(at, buf.data(), buf.size());
            if (n < 0)
                return -2;
            if (n == 0)
                return -1;
            // The result is an offset in the file, not in the buffer: scanning from 100 with the
            // LF at buffer index 5 gives 105.
            if (const void* lf = std::memchr(buf.data(), '\n', static_cast<std::size_t>(n)))
                return at + (static_cast<const char*>(lf) - buf.data());
            at += n;
        }
    }

private:
    int m_fd;
};

std::string piece(const std::string& bytes, const std::string& ending)
{
    return bytes + ending;
}

} // namespace

std::string ContextWindow::Bytes() const
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += lines[i] + endings[i];
    return out;
}

bool ReadContextWindow(const std::string& path, int64_t firstLine, int64_t count, ContextWindow& out,
                       int64_t fromOffset, int64_t fromLine, uint64_t byteLimit)
{
    out = ContextWindow();
    out.firstLine = std::max<int64_t>(firstLine, 1);
    BlockReader file(path);
    if (!file.ok())
        return false;
    const std::optional<ExpectedStatus> status = ExpectedStatus::OfDescriptor(file.fd());
    if (!status)
        return false;
    out.file = *status;
    const int64_t size = static_cast<int64_t>(status->size);

    int64_t pos = std::clamp<int64_t>(fromOffset, 0, size);
    // At the file's start the line is 1 whatever `fromLine` says. For any other offset the pair is
    // taken on trust, so a wrong `fromLine` shifts every line number that follows.
    int64_t line = fromOffset <= 0 ? 1 : fromLine;
    // The scan only runs forwards, so a hint beyond the wanted line is dropped and counting starts
    // again at the top.
    if (line > out.firstLine) {
        pos = 0;
        line = 1;
    }
    while (line < out.firstLine) {
        const int64_t lf = file.findLF(pos);
        if (lf == -2)
            return false;
        if (lf < 0) {
            pos = size;
            break;
        }
        pos = lf + 1;
        ++line;
    }
    out.startOffset = pos;
    if (line < out.firstLine || pos >= size) {
        out.endOffset = pos;
        out.atEnd = true;
        return true;
    }

    uint64_t taken = 0;
    for (int64_t k = 0; k < count && pos < size; ++k) {
        const int64_t lf = file.findLF(pos);
        if (lf == -2)
            return false;
        const int64_t end = lf < 0 ? size : lf + 1;
        int64_t length = end - pos;
        // Endings count towards the limit. With a limit of 10 and lines of 6 and 5 bytes, the
        // second would make 11, so the window holds one line and ends at offset 6. Only a first
        // line that is too long by itself is cut.
        if (taken + static_cast<uint64_t>(length) > byteLimit) {
            if (k > 0)
                break; // the next page starts with the long line
            length = static_cast<int64_t>(byteLimit);
            out.truncated = true;
        }
        std::string bytes(static_cast<std::size_t>(length), '\0');
        // The length was worked out from an earlier scan, so a shorter read means the file shrank
        // in between, and the window is given up.
        if (file.read(pos, bytes.data(), bytes.size()) != length)
            return false;
        std::string ending;
        // A cut line has not reached its LF, so nothing is stripped from it and its ending stays
        // empty. For a whole line, only a CR directly before the LF moves into the ending; any
        // other CR remains part of the text.
        if (!out.truncated && lf >= 0) {
            bytes.pop_back();
            ending = "\n";
            if (!bytes.empty() && bytes.back() == '\r') {
                bytes.pop_back();
                ending = "\r\n";
            }
        }
        out.lines.push_back(std::move(bytes));
        out.endings.push_back(std::move(ending));
        taken += static_cast<uint64_t>(length);
        pos += length;
        if (out.truncated)
            break;
    }
    out.endOffset = pos;
    out.atEnd = pos >= size;
    return true;
}

// Scans backwards in blocks, counting LFs. In "a\nbb\nc" with offset 5 and `back` 1, the search
// begins below the LF at 4, finds the one at 1 and gives start 2. With `back` 9 it runs out at the
// file's start and gives start 0 and 2 lines.
bool FindLineStartBefore(const std::string& path, int64_t offset, int64_t back, int64_t& start,
                         int64_t& linesBack)
{
    start = 0;
    linesBack = 0;
    if (offset <= 0 || back <= 0) {
        start = std::max<int64_t>(offset, 0);
        return true;
    }
    BlockReader file(path);
    if (!file.ok())
        return false;
    std::vector<char> buf(kBlock);
    // offset - 1 is the LF that ends the line above; the LFs before it start the lines further up.
    int64_t end = offset - 1;
    while (end > 0) {
        const int64_t from = std::max<int64_t>(end - static_cast<int64_t>(buf.size()), 0);
        const int64_t n = file.read(from, buf.data(), static_cast<std::size_t>(end - from));
        if (n != end - from)
            return false;
        for (int64_t i = n - 1; i >= 0; --i) {
            if (buf[static_cast<std::size_t>(i)] == '\n') {
                ++linesBack;
                if (linesBack == back) {
                    start = from + i + 1;
                    return true;
                }
            }
        }
        end = from;
    }
    // The file's start is the first line.
    ++linesBack;
    start = 0;
    return true;
}

std::string EditedWindowBytes(const ContextWindow& window, const std::vector<std::string>& shown,
                              const std::vector<std::string>& edited)
{
    const std::size_t n = std::min(shown.size(), window.lines.size());
    const std::size_t m = edited.size();
    // An editor showing an empty window still holds one empty line, which must not count as added
    // text.
    if (n == 0 && (m == 0 || (m == 1 && edited[0].empty())))
        return {};
    std::string firstEnding = n ? window.endings[0] : std::string("\n");
    if (firstEnding.empty())
        firstEnding = "\n";
    const std::string lastEnding = n ? window.endings[n - 1] : std::string();

    struct Piece
    {
        std::string bytes;
        std::string ending;
    };
    std::vector<Piece> pieces;
    // Takes the window's own bytes rather than the shown text, which may have been converted for
    // the editor.
    auto kept = [&](std::size_t i) { pieces.push_back({window.lines[i], window.endings[i]}); };
    auto changed = [&](std::size_t k, const std::string& ending) { pieces.push_back({edited[k], ending}); };

    std::size_t p = 0;
    while (p < n && p < m && shown[p] == edited[p])
        ++p;
    std::size_t s = 0;
    // The bounds stop the common tail from overlapping the common head. With shown {x} and edited
    // {x, x}, the head takes the only original, so the tail is 0 and one line counts as added.
    while (s < n - p && s < m - p && shown[n - 1 - s] == edited[m - 1 - s])
        ++s;
    for (std::size_t i = 0; i < p; ++i)
        kept(i);

    const std::size_t a = n - s - p; // originals in the middle
    const std::size_t b = m - s - p; // edited lines in the middle
    if (a == b) {
        // With equal counts, lines pair up by position, so each changed line inherits the ending
        // of the line it replaces.
        for (std::size_t k = 0; k < a; ++k) {
            if (shown[p + k] == edited[p + k])
                kept(p + k);
            else
                changed(p + k, window.endings[p + k]);
        }
    } else if (a > 0 && b > 0 && a * b <= 4000000) {
        // Longest common run of lines, so lines left alone between edits keep their bytes.
        std::vector<uint32_t> len((a + 1) * (b + 1), 0);
        // at(i, j) is the longest match between the originals from i and the edited lines from j.
        // The extra row and column stay zero as the base, which is why the table is filled from
        // the end.
        auto at = [&](std::size_t i, std::size_t j) -> uint32_t& { return len[i * (b + 1) + j]; };
        for (std::size_t i = a; i-- > 0;)
            for (std::size_t j = b; j-- > 0;)
                at(i, j) = shown[p + i] == edited[p + j] ? at(i + 1, j + 1) + 1
                                                         : std::max(at(i + 1, j), at(i, j + 1));
        std::size_t i = 0, j = 0;
        std::vector<std::size_t> gapOriginals; // unmatched originals since the last kept line
        std::vector<std::size_t> gapEdited;
        // Pairs the lines between two matches in order. With shown A, K, B and edited X, Y, K, C,
        // X takes A's ending, Y has no partner and takes the first ending, and C takes B's.
        auto flushGap = [&] {
            for (std::size_t g = 0; g < gapEdited.size(); ++g)
                changed(gapEdited[g],
                        g < gapOriginals.size() ? window.endings[gapOriginals[g]] : firstEnding);
            gapOriginals.clear();
            gapEdited.clear();
        };
        while (i < a || j < b) {
            if (i < a && j < b && shown[p + i] == edited[p + j]) {
                flushGap();
                kept(p + i);
                ++i;
                ++j;
            } else if (j < b && (i == a || at(i, j + 1) >= at(i + 1, j))) {
                gapEdited.push_back(p + j);
                ++j;
            } else {
                gapOriginals.push_back(p + i);
                ++i;
            }
        }
        flushGap();
    } else {
        // Reached when lines were only added or only removed, or when the table would be too
        // large. Endings are then paired by position alone.
        for (std::size_t k = 0; k < b; ++k)
            changed(p + k, k < a ? window.endings[p + k] : firstEnding);
    }
    for (std::size_t j = 0; j < s; ++j)
        kept(n - s + j);

    // Every line but the last ends with a line break; the last ends as the window did.
    std::string out;
    // Endings are settled last because a line's position may have changed. With endings "\n" and
    // "" and a line c added below a and b, b gains "\n" and c loses its own, giving "a\nb\nc".
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        std::string& ending = pieces[k].ending;
        if (k + 1 < pieces.size()) {
            if (ending.empty())
                ending = firstEnding;
        } else if (lastEnding.empty()) {
            ending.clear();
        } else if (ending.empty()) {
            ending = lastEnding;
        }
        out += piece(pieces[k].bytes, ending);
    }
    return out;
}

void SaveContextWindow(const std::string& path, const ContextWindow& window, const std::string& bytes,
                       bool overwriteChanged)
{
    if (window.truncated)
        throw CFileException(0, path, "The lines shown are not whole and cannot be saved: " + path);
    // The rest of the file is copied from this descriptor, so its file is the one the rename may replace.
    BlockReader file(path);
    if (!file.ok())
        throw CFileException(errno, path, "Cannot open " + path + ": " + std::strerror(errno));
    const std::optional<ExpectedStatus> now = ExpectedStatus::OfDescriptor(file.fd());
    if (!now)
        throw CFileException(errno, path, "Cannot read " + path + ": " + std::strerror(errno));
    // Status is compared first; the window's bytes are read again only when it differs and the
    // caller insists.
    const bool changed = !window.file.Matches(*now);
    if (changed && !overwriteChanged)
        throw FileChangedError(path);
    if (changed) {
        const std::string old = window.Bytes();
        std::string there(old.size(), '\0');
        if (file.read(window.startOffset, there.data(), there.size()) != static_cast<int64_t>(old.size()) ||
            there != old)
            throw WindowMovedError(path);
    }

    // The new content goes into a private temporary file first, then over the file in one rename.
    const std::string tempName = files::makeTempFile("QV");
    if (tempName.empty())
        throw CFileException(errno, path, "Cannot create a temporary file for " + path);
    // Declared before `temp`, so it is destroyed after it: the name is removed on every way out,
    // exceptions included, once `temp` is gone.
    struct Remove
    {
        const std::string& name;
        ~Remove() { ::unlink(name.c_str()); }
    } remove{tempName};
    CDownLoadFile temp;
    CFileException error(0, tempName, "");
    if (!temp.Open(tempName,
                   CDownLoadFile::modeCreate | CDownLoadFile::modeReadWrite | CDownLoadFile::typeBinary,
                   &error))
        throw error;
    std::vector<char> buf(kBlock);
    // A negative `to` means up to the end of the file as it is now, so bytes appended since the
    // window was read are carried over too.
    auto copyRange = [&](int64_t from, int64_t to) {
        while (to < 0 || from < to) {
            const std::size_t want =
                to < 0 ? buf.size() : static_cast<std::size_t>(std::min<int64_t>(to - from, buf.size()));
            const int64_t n = file.read(from, buf.data(), want);
            if (n < 0)
                throw CFileException(errno, path, "Cannot read " + path + ": " + std::strerror(errno));
            if (n == 0)
                break;
            temp.Write(buf.data(), static_cast<std::size_t>(n));
            from += n;
        }
    };
    copyRange(0, window.startOffset);
    temp.Write(bytes);
    copyRange(window.endOffset, -1);
    temp.Flush();
    // Passes the status taken at this open, not the window's: a change the caller chose to accept
    // does not block the save, while a later one can still be noticed.
    WriteFileAtomically(temp, path, *now);
    temp.Abort();
}

} // namespace searchtool
