#pragma once
// CBufferSearch: finds the hits of one prepared search/replace item in one block of a file, writes a hit
// line per hit to the results, and (in replace runs) copies the block to the pass's work file with the
// accepted replacements in place.
//
// The item is either a literal (case-blind by the one folding rule unless case sensitive, optionally a
// whole word) or carries a compiled CSearchPattern. Hits never overlap, and none is lost, cut or counted
// twice at a block border: in a block that is not the file's last (RunState::m_bLastBlock false), a hit
// that starts in the block's last K bytes (K = -RunState::m_nOverlap, the longest possible hit) is left to
// the next block, which the item pass starts at max(w, n - K) where w is the end of the last hit taken.
// Whole words are tested against the real neighbouring bytes: the buffer holds m_nLookBehind bytes before
// the block and m_nLookAhead after it.
//
// Hit lines: "Line %3ld - " (text files) or "Offset 0x%-6lx - " (binary files), then the hit's context in
// its line (at most Max Display Chars bytes either side, within the block), the hit between HitStartMarker
// and HitEndMarker. Line numbers count LF bytes lazily; a hit that begins with a line break is shown under
// the line that follows it.
//
//   searchtool::CBufferSearch bs(state, options, item);
//   bs.results = &writer; bs.output = &outFile;     // where hit lines go
//   bs.SetItem();                                    // after the item's texts are final for this file
//   int repl = 0;
//   int hits = bs.SearchBuffer(n, buffer + lookBehind, &repl);
#include "searchtool/engine/host/RunState.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace searchtool {

class CDownLoadFile;
class CSearchItem;
class CSearchOptions;
class CSearchPattern;
class ResultsWriter;

// Whether `b` is a word byte in a single-byte text: a letter or digit of the locale, or "_".
bool IsWordByte(unsigned char b);
// Whether the character at text[i] (before: the one that ends there) is a word character; in UTF-8 the
// whole sequence is decoded and asked whether it is a letter or digit. Indices outside the text are none.
bool IsWordCharAt(const unsigned char* text, int64_t i, int64_t n, bool before, bool utf8);

class CBufferSearch
{
public:
    CBufferSearch(RunState& state, const CSearchOptions& options, CSearchItem& item);

    // Where lines and bytes go. results/output: the results writer and the run's output file (either may
    // be null). workOut: the pass's output work file in replace runs (null in search runs).
    ResultsWriter* results = nullptr;
    CDownLoadFile* output = nullptr;
    CDownLoadFile* workOut = nullptr;
    // The compiled pattern of a pattern item when the item copy does not own it (script items keep
    // theirs); null: the item's own.
    CSearchPattern* pattern = nullptr;
    // The per-hit replace question (replace runs with Prompt_flag 0): receives the prompt text, may set
    // the run flags, returns whether to replace. Without one, no hit is replaced when a question is due.
    std::function<bool(const std::string& prompt, const std::string& hitLine)> confirmReplace;
    // Per-file errors ("Error writing to temp file" and the file, with the errno that said why). Such an
    // error stops the run: RunState::m_strStopReason then holds the error's text.
    std::function<void(const std::string& message, const std::string& file, int error)> reportFileError;
    // Text encoding for display and word tests: UTF-8 sequences are kept whole (default: the locale's).
    bool utf8 = false;

    // Reads the item's texts and flags again; call whenever they change (each file, after file macros).
    void SetItem();

    // Searches n bytes at `block`; returns the hits found and adds the replacements made to *replacements.
    int SearchBuffer(int64_t n, const char* block, int* replacements);

    // The hit line of the hit at block[m] of length L (block length n).
    std::string BuildHitLine(const char* block, int64_t m, int64_t n, int64_t L) const;
    // `prompt` + the hit line's context with the hit replaced by `replaceText`.
    std::string BuildPromptText(std::string prompt, const std::string& hitLine,
                                const std::string& replaceText) const;
    // Whether byte i of the block is shown unchanged in result lines.
    bool IsDisplayChar(const unsigned char* block, int64_t i, int64_t n) const;
    static bool IsDisplayByte(unsigned char c);

    // Column of a hit at block[h]: bytes since the nearest CR or LF before it in the block.
    static int64_t HitColumn(const char* block, int64_t h);

private:
    int64_t FindLiteral(const unsigned char* b, int64_t from, int64_t n);
    int64_t FindRaw(const unsigned char* b, int64_t from, int64_t to);
    int64_t FilterFind(const unsigned char* b, int64_t from, int64_t to);
    bool WordAt(const unsigned char* b, int64_t i, int64_t n, bool before) const;
    // Line counting: every LF of the block before m_counted is in RunState::m_nLineCount.
    void CountLinesTo(const unsigned char* b, int64_t index);
    void AddLines(int64_t lines, int64_t index);
    bool Write(const char* data, int64_t count, const char* message);
    void WriteLine(std::string line);
    void WriteHitLine(std::string line, int64_t column, int64_t length);

    RunState& m_rs;
    const CSearchOptions& m_opt;
    CSearchItem& m_item;

    int64_t m_counted = 0;

    // Literal search state.
    std::string m_search; // folded when case-blind
    bool m_caseBlind = false;
    bool m_plain = true; // memmem finds it (case sensitive, or no byte of it has another case)
    std::vector<int64_t> m_shift;
    // Two-byte candidate filter: (byte | mask) == value for the first and the last byte.
    bool m_filter = false;
    unsigned char m_first = 0, m_last = 0, m_firstMask = 0, m_lastMask = 0;
};

} // namespace searchtool
