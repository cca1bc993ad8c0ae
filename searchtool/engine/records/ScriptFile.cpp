/*
 * Loads, saves and copies scripts, converts a file's characters by a script's item pairs, and
 * writes scripts that just list paths. LoadScript() reads the whole file and picks a reader: the
 * binary form by its magic number, else the sectioned text form, then plain search/replace lines
 * when that yields neither items nor paths. FormatScript() writes the sections in the order
 * ReadScript() expects, so the two must change together. m_paths holds folder and mask in turn,
 * and the settings point at the item list of their own ScriptFile, which copying has to restore.
 */
#include "searchtool/engine/records/ScriptFile.h"

#include "platform/files/FileWrite.h"
#include "searchtool/engine/base/AsciiChars.h"
#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/base/Folders.h"
#include "searchtool/engine/base/TextEscapes.h"
#include "searchtool/engine/records/FileSelectExpr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace searchtool {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr size_t kConversionBlock = 32000;
// Longest string the binary form may hold; a 16-bit length with its top bit set is refused by
// readCounted().
constexpr uint16_t kMaxCountedLength = 32767;

using ascii::upperAscii;

// Whether `text` at `pos` begins with `word`, without regard to case.
bool startsWithNoCase(std::string_view text, size_t pos, std::string_view word)
{
    if (pos > text.size() || text.size() - pos < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (upperAscii(text[pos + i]) != upperAscii(word[i]))
            return false;
    return true;
}

// Takes the error number as a parameter, so callers can save errno before a close() or another
// call changes it.
std::string systemErrorText(const std::string& what, const std::string& name, int err)
{
    return what + " " + name + ": " + std::strerror(err);
}

// Whole file into `out`; false with errno set when it cannot be opened or read.
bool readWholeFile(const std::string& name, std::string& out)
{
    // O_NONBLOCK keeps the open itself from waiting for a writer when the name is a FIFO; the type
    // is checked on the open descriptor, so it belongs to the very file that is read.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder, a FIFO or a device is no script (and reading a FIFO could hang).
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // close() may change errno, and the caller is promised the error of the read.
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        if (n == 0)
            break;
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

// Folders count as existing too, and a relative name is looked up from the current folder.
bool pathExists(const std::string& name)
{
    struct stat st
    {
    };
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

enum class Section { None, Search, Replace, Path, Options, Expression, End };

// The kind of header that begins at text[pos] (a "[").
Section headerAt(std::string_view text, size_t pos)
{
    if (pos >= text.size() || text[pos] != '[')
        return Section::None;
    const size_t p = pos + 1;
    if (startsWithNoCase(text, p, "Search")) {
        // "Search" needs a blank or "]" after it, so a text line such as "[Searching" does not
        // start a section.
        const size_t after = p + 6;
        if (after < text.size() && (text[after] == ' ' || text[after] == ']'))
            return Section::Search;
        return Section::None;
    }
    // "[Replace" and "[Path" are matched as beginnings, which leaves room for flags and a comment;
    // a body line that starts with "[Path" therefore ends the section before it.
    if (startsWithNoCase(text, p, "Replace"))
        return Section::Replace;
    if (startsWithNoCase(text, p, "Path"))
        return Section::Path;
    if (startsWithNoCase(text, p, "Options]"))
        return Section::Options;
    if (startsWithNoCase(text, p, "Expression]"))
        return Section::Expression;
    if (startsWithNoCase(text, p, "End of Tolvane Script]"))
        return Section::End;
    return Section::None;
}

// Reads the sections of a text-form script. A header counts only at the start of a line (or at the
// first position after the script's header line).
class SectionScanner
{
public:
    // Keeps a view, so the text must outlive the scanner. `firstLine` counts as a line start even
    // without a "\n" before it, which lets a header follow the script's first "]" directly.
    SectionScanner(std::string_view text, size_t firstLine) : m_text(text), m_first(firstLine) {}

    // The position of the first header at a line start at or after `from`, or npos.
    size_t nextHeader(size_t from) const
    {
        // When `from` lies inside a line, that line is passed over; after that the search moves
        // from one line start to the next.
        size_t pos = from;
        while (pos < m_text.size()) {
            if ((pos == m_first || (pos > 0 && m_text[pos - 1] == '\n')) &&
                headerAt(m_text, pos) != Section::None)
                return pos;
            const void* nl = std::memchr(m_text.data() + pos, '\n', m_text.size() - pos);
            if (!nl)
                return std::string_view::npos;
            pos = size_t(static_cast<const char*>(nl) - m_text.data()) + 1;
        }
        return std::string_view::npos;
    }

    // Just after the line end of the line that holds `pos` (the text's end when there is none).
    size_t lineAfter(size_t pos) const
    {
        const size_t nl = m_text.find('\n', pos);
        return nl == std::string_view::npos ? m_text.size() : nl + 1;
    }

    // The header line at `pos` without its line end.
    std::string_view headerLine(size_t pos) const
    {
        size_t end = m_text.find('\n', pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        if (end > pos && m_text[end - 1] == '\r')
            --end;
        return m_text.substr(pos, end - pos);
    }

    // From `start` up to the line end before the header at `next` (that line end not included).
    std::string_view textBetween(size_t start, size_t next) const
    {
        if (next <= start)
            return {};
        // Takes off exactly one line end, the one FormatScript() adds after each body. A body of
        // "abc\r\n" is stored as "abc\r\n\r\n" and comes back with its own line end intact. The
        // tests against `start` keep an empty body from reaching into the header line.
        size_t end = next;
        if (m_text[end - 1] == '\n') {
            --end;
            if (end > start && m_text[end - 1] == '\r')
                --end;
        }
        return m_text.substr(start, end - start);
    }

    std::string_view text() const { return m_text; }

private:
    std::string_view m_text;
    size_t m_first;
};

// Flag letters and trailing comment of one "[Search ...]" or "[Replace ...]" line.
struct HeaderFlags
{
    bool binary = false, ignoreWhitespace = false, noCase = false, html = false, wholeWord = false,
         regExpr = false;
    std::string comment;
};

// Reads a line such as "[Search /bi]my note" into binary, noCase and the comment "my note".
// Letters count in either case, and unknown ones are skipped. Without a "]" there are neither
// flags nor a comment.
HeaderFlags parseSectionHeader(std::string_view line)
{
    HeaderFlags flags;
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return flags;
    // Starting at the slash keeps the letters of the word "Search" itself from being taken as
    // flags. Without a slash the search stops at "]", so `start` equals `close` and the loop does
    // not run.
    const size_t start = line.find_first_of("/]");
    for (size_t i = start; i < close; ++i) {
        switch (upperAscii(line[i])) {
        case 'B':
            flags.binary = true;
            break;
        case 'H':
            flags.ignoreWhitespace = true;
            break;
        case 'I':
            flags.noCase = true;
            break;
        case 'T':
            flags.html = true;
            break;
        case 'W':
            flags.wholeWord = true;
            break;
        case 'X':
            flags.regExpr = true;
            break;
        default:
            break;
        }
    }
    flags.comment.assign(line.substr(close + 1));
    return flags;
}

// Changes the fields whose letter is present and leaves the others alone. A Replace header can
// therefore add to what the Search header set, but not take it back. The binary flag is left to
// the caller, which has to choose the target string.
void applyFlags(CSearchItem& item, const HeaderFlags& flags)
{
    if (flags.noCase)
        item.m_bCaseSensitive = 0;
    if (flags.regExpr)
        item.m_bRegExpr = 1;
    if (flags.wholeWord)
        item.m_bWholeWord = 1;
    if (flags.ignoreWhitespace)
        item.m_bIgnoreWhitespace = 1;
    if (flags.html)
        item.m_bHtmlMode = 1;
}

// A counted string of the binary form: 16-bit length, then the bytes. False when it is invalid.
bool readCounted(std::string_view bytes, size_t& pos, std::string& out)
{
    // The readers keep `pos` at or below the size, so this subtraction cannot wrap. The same holds
    // for readInt32().
    if (bytes.size() - pos < 2)
        return false;
    // Low byte first, whatever the machine's own byte order: the bytes 5, 1 mean 5 + 1 * 256 =
    // 261.
    const uint16_t len = uint16_t(uint8_t(bytes[pos]) | (uint16_t(uint8_t(bytes[pos + 1])) << 8));
    pos += 2;
    if (len > kMaxCountedLength || bytes.size() - pos < len)
        return false;
    out.assign(bytes.substr(pos, len));
    pos += len;
    return true;
}

bool readInt32(std::string_view bytes, size_t& pos, int32_t& out)
{
    if (bytes.size() - pos < 4)
        return false;
    uint32_t v = 0;
    // Goes from the last byte to the first, as the low byte is stored first: 2, 1, 0, 0 becomes 1
    // * 256 + 2 = 258.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(bytes[pos + size_t(i)]);
    out = int32_t(v);
    pos += 4;
    return true;
}

// Decodes in place, so the caller's string changes. An empty text stands for byte 0.
unsigned char firstByteDecoded(std::string& text, bool decode)
{
    if (decode)
        DecodeEscapes(text);
    return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// CScriptSettings

CScriptSettings::CScriptSettings(const CScriptSettings& other)
{
    *this = other;
}

// Copies the own options deeply, as each settings object owns its set, while the program options
// stay a shared pointer that is not owned here.
CScriptSettings& CScriptSettings::operator=(const CScriptSettings& other)
{
    if (this == &other)
        return *this;
    m_strDescription = other.m_strDescription;
    m_strExpression = other.m_strExpression;
    m_bUseProgramOptions = other.m_bUseProgramOptions;
    m_nSearchSubdirs = other.m_nSearchSubdirs;
    m_bSubfolderOnly = other.m_bSubfolderOnly;
    m_pProgramOptions = other.m_pProgramOptions;
    m_pOwnOptions = other.m_pOwnOptions ? std::make_unique<CSearchOptions>(*other.m_pOwnOptions) : nullptr;
    // m_pItems stays: it refers to the owner's own item list.
    return *this;
}

// Creates the own options on first use, starting from the program options. Returns null while the
// program options are in use, so callers have to test the result.
CSearchOptions* CScriptSettings::GetOptions()
{
    if (!m_pOwnOptions && !m_bUseProgramOptions)
        m_pOwnOptions = std::make_unique<CSearchOptions>(m_pProgramOptions);
    // The value 2 means no choice of its own. Otherwise m_nSearchSubdirs wins at each call and
    // overwrites the flag in the own options.
    if (m_pOwnOptions && m_nSearchSubdirs != 2)
        m_pOwnOptions->m_bSearchSubdir = m_nSearchSubdirs;
    return m_pOwnOptions.get();
}

// The three fields change together: own options left behind would still be returned by
// GetOptions(), whatever the flag says.
void CScriptSettings::UseProgramOptions()
{
    m_pOwnOptions.reset();
    m_bUseProgramOptions = 1;
    m_nSearchSubdirs = 2;
}

// ---------------------------------------------------------------------------------------------------
// ScriptFile

ScriptFile::ScriptFile(const CSearchOptions* programOptions)
{
    m_settings.m_pProgramOptions = programOptions;
    BindSettings();
}

// The copied settings do not carry the item list pointer over, so BindSettings() has to point it
// at this object's m_items.
ScriptFile::ScriptFile(const ScriptFile& other)
    : m_strFileName(other.m_strFileName), m_items(other.m_items), m_paths(other.m_paths),
      m_chainedScripts(other.m_chainedScripts), m_settings(other.m_settings),
      m_onCaptionChange(other.m_onCaptionChange)
{
    BindSettings();
}

ScriptFile& ScriptFile::operator=(const ScriptFile& other)
{
    if (this != &other) {
        m_strFileName = other.m_strFileName;
        m_items = other.m_items;
        m_paths = other.m_paths;
        m_chainedScripts = other.m_chainedScripts;
        m_settings = other.m_settings;
        m_onCaptionChange = other.m_onCaptionChange;
        BindSettings();
    }
    return *this;
}

void ScriptFile::BindSettings()
{
    m_settings.m_pItems = &m_items;
}

// Leaves the settings and the chained scripts alone; the loading paths reset those themselves
// where they need to.
void ScriptFile::ClearScript()
{
    m_strFileName.clear();
    m_items.clear();
    m_paths.clear();
}

void ScriptFile::UpdateCaption()
{
    if (m_onCaptionChange)
        m_onCaptionChange(*this);
}

// Replaces what follows the first " - ": "Search - /a/x" with the file "/b/y" becomes "Search -
// /b/y". A name without a slash leaves the caption as it is.
std::string ScriptFile::CaptionFor(const std::string& caption, const std::string& fileName)
{
    if (fileName.find('/') == std::string::npos)
        return caption;
    std::string out = caption;
    const size_t dash = out.find(" - ");
    if (dash != std::string::npos)
        out.erase(dash);
    out += " - ";
    out += fileName;
    return out;
}

bool ScriptFile::LoadScript(const CSearchItem* defaultItem, const std::string& fileNameIn)
{
    // A copy: the caller may pass this script's own name, which the clearing below empties.
    const std::string fileName = fileNameIn;
    m_settings.UseProgramOptions();
    m_settings.m_strDescription.clear();
    // An empty name resets the options and the description but keeps the items and paths.
    if (fileName.empty())
        return true;

    std::string bytes;
    if (!readWholeFile(fileName, bytes)) {
        showEngineMessage(engineText(IDS_CANNOT_READ_SCRIPT, "Cannot read script file\n") + fileName);
        ClearScript();
        return false;
    }
    // Too short to hold the magic number: this counts as an empty script under that name, not as
    // an error.
    if (bytes.size() < 4) {
        ClearScript();
        m_strFileName = fileName;
        UpdateCaption();
        return true;
    }
    int32_t first = 0;
    size_t pos = 0;
    readInt32(bytes, pos, first);
    if (first == kBinaryScriptMagic) {
        ClearScript();
        m_settings.m_strExpression.clear();
        m_chainedScripts.clear();
        if (!ReadBinary(bytes)) {
            showEngineMessage(engineText(IDS_CANNOT_READ_SCRIPT, "Cannot read script file\n") + fileName);
            ClearScript();
            UpdateCaption();
            return false;
        }
        m_strFileName = fileName;
        UpdateCaption();
        return true;
    }

    ClearScript();
    m_strFileName = fileName;
    // The first four bytes were already compared with the magic number and are left out here.
    // ReadPlainLines() gets all the bytes instead, since a plain list has no header and its first
    // line is already data.
    ReadScript(std::string_view(bytes).substr(4));
    if (m_items.empty() && m_paths.empty())
        ReadPlainLines(bytes, defaultItem);
    return true;
}

// Parses into local lists and moves them into the script at the end, so a failure halfway leaves
// the members untouched. Bytes after the last path are ignored.
bool ScriptFile::ReadBinary(std::string_view bytes)
{
    std::vector<CSearchItem> items;
    std::vector<std::string> paths;
    size_t pos = 0;
    int32_t magic = 0, count = 0;
    if (!readInt32(bytes, pos, magic) || magic != kBinaryScriptMagic || !readInt32(bytes, pos, count) ||
        count < 0)
        return false;
    // `count` comes from the file and is not used to reserve memory. An item takes at least 20
    // bytes (four lengths of 2 and three numbers of 4), so a count too high for the data fails at
    // the first missing byte.
    for (int32_t i = 0; i < count; ++i) {
        CSearchItem item;
        int32_t regExpr = 0, caseSensitive = 0, wholeWord = 0;
        if (!readCounted(bytes, pos, item.m_strSearch) || !readCounted(bytes, pos, item.m_strReplace) ||
            !readCounted(bytes, pos, item.m_strBinarySearch) ||
            !readCounted(bytes, pos, item.m_strBinaryReplace) || !readInt32(bytes, pos, regExpr) ||
            !readInt32(bytes, pos, caseSensitive) || !readInt32(bytes, pos, wholeWord))
            return false;
        item.m_bRegExpr = regExpr;
        item.m_bCaseSensitive = caseSensitive;
        item.m_bWholeWord = wholeWord;
        items.push_back(std::move(item));
    }
    int32_t pathCount = 0;
    if (!readInt32(bytes, pos, pathCount) || pathCount < 0)
        return false;
    // `pathCount` counts strings, not pairs, and an odd last one is not read: 5 gives two pairs.
    for (int32_t i = 0; i + 1 < pathCount; i += 2) {
        std::string folder, mask;
        if (!readCounted(bytes, pos, folder) || !readCounted(bytes, pos, mask))
            return false;
        paths.push_back(std::move(folder));
        paths.push_back(std::move(mask));
    }
    m_items = std::move(items);
    m_paths = std::move(paths);
    BindSettings();
    return true;
}

// Goes through the text in a fixed order: header line, description, then optionally the
// expression, then optionally the options, and after these the sections in a loop. It finishes by
// checking the expression against the number of items read.
void ScriptFile::ReadScript(std::string_view text)
{
    m_settings.m_strExpression.clear();
    m_settings.UseProgramOptions();

    // The header line ends at the first "]"; nothing before it is examined.
    const size_t close = text.find(']');
    // Without a "]" this is no sectioned script; nothing is added, and LoadScript() goes on to the
    // plain lines.
    if (close == std::string_view::npos) {
        UpdateCaption();
        return;
    }
    size_t start = close + 1;
    if (start < text.size() && text[start] == '\r')
        ++start;
    if (start < text.size() && text[start] == '\n')
        ++start;
    const SectionScanner scan(text, start);

    size_t header = scan.nextHeader(start);
    if (header != std::string_view::npos) {
        const std::string_view description = scan.textBetween(start, header);
        // A description of a single character is not taken.
        if (description.size() > 1)
            m_settings.m_strDescription.assign(description);
        if (headerAt(text, header) == Section::Expression) {
            const size_t body = scan.lineAfter(header);
            const size_t next = scan.nextHeader(body);
            // Like the options below, the expression is taken when another header follows.
            // `header` then moves on, so that the loop further down does not meet this section
            // again.
            if (next != std::string_view::npos) {
                m_settings.m_strExpression.assign(scan.textBetween(body, next));
                header = next;
            }
        }
        if (header != std::string_view::npos && headerAt(text, header) == Section::Options) {
            const size_t body = scan.lineAfter(header);
            const size_t next = scan.nextHeader(body);
            if (next != std::string_view::npos) {
                const std::string_view lines = scan.textBetween(body, next);
                m_settings.m_pOwnOptions = std::make_unique<CSearchOptions>(m_settings.m_pProgramOptions);
                m_settings.m_bUseProgramOptions = 0;
                size_t cursor = 0;
                // When Load() refuses the lines, the half-filled options are dropped and the
                // program options apply again.
                if (!m_settings.m_pOwnOptions->Load(lines, cursor)) {
                    m_settings.m_pOwnOptions.reset();
                    m_settings.m_bUseProgramOptions = 1;
                } else {
                    // Keeps both places in agreement, as GetOptions() writes m_nSearchSubdirs back
                    // into the own options.
                    m_settings.m_nSearchSubdirs = m_settings.m_pOwnOptions->m_bSearchSubdir;
                }
                header = next;
            }
        }
    }

    m_chainedScripts.clear();
    // The search item that still waits for its Replace section. Another Search, a Path or the end
    // line adds it without a replacement; a Replace section with nothing pending is skipped.
    std::optional<CSearchItem> pending;
    // Declared outside the loop so that SplitPathMask() is handed the mask of the previous path
    // each time.
    std::string lastMask;
    auto addPending = [&] {
        if (pending) {
            m_items.push_back(std::move(*pending));
            pending.reset();
        }
    };

    while (header != std::string_view::npos) {
        const Section kind = headerAt(text, header);
        const size_t body = scan.lineAfter(header);
        if (kind == Section::End) {
            addPending();
            // The lines after the end line name chained scripts. Names that do not exist at load
            // time are dropped, so a later FormatScript() does not write them either.
            size_t pos = body;
            while (pos < text.size()) {
                size_t end = text.find('\n', pos);
                if (end == std::string_view::npos)
                    end = text.size();
                std::string line(text.substr(pos, end - pos));
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (pathExists(line))
                    m_chainedScripts.push_back(line);
                pos = end + 1;
            }
            break;
        }
        const size_t next = scan.nextHeader(body);
        if (next == std::string_view::npos) {
            // A last section without a following header is not taken, nor is a pending item. A line that
            // opened a section the reader does not know (a misspelt end line) takes the paths with it.
            pending.reset();
            for (size_t pos = body; pos < text.size();) {
                if (text[pos] == '[') {
                    m_paths.clear();
                    break;
                }
                const size_t nl = text.find('\n', pos);
                if (nl == std::string_view::npos)
                    break;
                pos = nl + 1;
            }
            break;
        }
        const std::string_view body_text = scan.textBetween(body, next);
        switch (kind) {
        case Section::Search: {
            addPending();
            const HeaderFlags flags = parseSectionHeader(scan.headerLine(header));
            CSearchItem item;
            applyFlags(item, flags);
            item.m_strSearchComment = flags.comment;
            if (flags.binary) {
                // The marker in m_strSearch says that the real text is in m_strBinarySearch;
                // FormatScript() compares with the same marker to write the "b" flag back.
                item.m_strSearch = BinaryModeMarker();
                item.m_strBinarySearch.assign(body_text);
            } else {
                item.m_strSearch.assign(body_text);
            }
            pending = std::move(item);
            break;
        }
        case Section::Replace:
            if (pending) {
                const HeaderFlags flags = parseSectionHeader(scan.headerLine(header));
                applyFlags(*pending, flags);
                pending->m_strReplaceComment = flags.comment;
                if (flags.binary) {
                    pending->m_strReplace = BinaryModeMarker();
                    pending->m_strBinaryReplace.assign(body_text);
                } else {
                    pending->m_strReplace.assign(body_text);
                }
                addPending();
            }
            break;
        case Section::Path: {
            addPending();
            std::string folder(body_text);
            SplitPathMask(folder, lastMask);
            m_paths.push_back(folder);
            m_paths.push_back(lastMask);
            break;
        }
        default:
            // "[Options]" or "[Expression]" out of their place: not read.
            break;
        }
        header = next;
    }

    // An expression equal to the default one is kept as empty, so FormatScript() leaves its
    // section out.
    std::string defaultExpression;
    BuildDefaultExpression(defaultExpression, long(m_items.size()));
    if (!m_settings.m_strExpression.empty() && m_settings.m_strExpression == defaultExpression)
        m_settings.m_strExpression.clear();
    if (!m_settings.m_strExpression.empty()) {
        CExprNode root;
        const int top = root.Parse(m_settings.m_strExpression);
        // 0 means a failed parse, while -1, an expression without variables, passes both tests.
        // With two items, "E1 AND E3" gives 3, which is above 2, so the expression is reported and
        // dropped.
        if (top == 0) {
            showEngineMessage(root.ErrorText());
            m_settings.m_strExpression.clear();
        } else if (top > long(m_items.size())) {
            showEngineMessage(CExprNode::VariableErrorText(top));
            m_settings.m_strExpression.clear();
        }
    }
    UpdateCaption();
}

// Takes the lines in pairs, search text and then replacement. Empty lines are skipped while a
// search text is awaited, but after one they mean an empty replacement: "cat", "dog", "", "red",
// "" gives cat to dog and red to nothing.
void ScriptFile::ReadPlainLines(std::string_view bytes, const CSearchItem* defaultItem)
{
    std::optional<CSearchItem> pending;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        const bool lastLine = end == std::string_view::npos;
        if (lastLine)
            end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos = lastLine ? bytes.size() : end + 1;
        if (!pending) {
            if (line.empty())
                continue;
            CSearchItem item;
            // Just the mode flags come from the default item; its texts and comments do not.
            if (defaultItem) {
                item.m_bRegExpr = defaultItem->m_bRegExpr;
                item.m_bCaseSensitive = defaultItem->m_bCaseSensitive;
                item.m_bWholeWord = defaultItem->m_bWholeWord;
                item.m_bIgnoreWhitespace = defaultItem->m_bIgnoreWhitespace;
                item.m_bHtmlMode = defaultItem->m_bHtmlMode;
            }
            item.m_strSearch.assign(line);
            pending = std::move(item);
        } else {
            pending->m_strReplace.assign(line);
            m_items.push_back(std::move(*pending));
            pending.reset();
        }
    }
    // A last search text without a partner line still becomes an item.
    if (pending)
        m_items.push_back(std::move(*pending));
    UpdateCaption();
}

// Not const, because GetOptions() may create the own options or update their subfolder flag. The
// expression has to stand before the options, as ReadScript() accepts the two in that order alone.
std::string ScriptFile::FormatScript()
{
    std::string out;
    out += kScriptHeader;
    out += kCrLf;
    if (!m_settings.m_strDescription.empty()) {
        out += m_settings.m_strDescription;
        out += kCrLf;
    }
    if (!m_settings.m_strExpression.empty()) {
        out += "[Expression]\r\n";
        out += m_settings.m_strExpression;
        out += kCrLf;
    }
    CSearchOptions* own = m_settings.GetOptions();
    if (own || m_settings.m_bSubfolderOnly) {
        out += "[Options]\r\n";
        // In this mode a single line is written in place of the full options. The value comes from
        // the own options, then from the script's own choice, then from the program options, and
        // is 0 without any of them.
        if (m_settings.m_bSubfolderOnly) {
            int32_t subdir = 0;
            if (own)
                subdir = own->m_bSearchSubdir;
            else if (m_settings.m_nSearchSubdirs != 2)
                subdir = m_settings.m_nSearchSubdirs;
            else if (m_settings.m_pProgramOptions)
                subdir = m_settings.m_pProgramOptions->m_bSearchSubdir;
            out += "Search_subdir=" + std::to_string(subdir) + "\r\n";
        } else {
            // `own` cannot be null here: the outer test let us in, and m_bSubfolderOnly is not
            // set.
            own->Save(out);
        }
    }
    const std::string marker = BinaryModeMarker();
    for (const CSearchItem& item : m_items) {
        const bool binarySearch = item.m_strSearch == marker;
        std::string letters;
        if (binarySearch)
            letters += 'b';
        // The letter stands for ignoring case, so it is written when the field is off.
        if (!item.m_bCaseSensitive)
            letters += 'i';
        if (item.m_bRegExpr)
            letters += 'x';
        if (item.m_bWholeWord)
            letters += 'w';
        if (item.m_bIgnoreWhitespace)
            letters += 'h';
        if (item.m_bHtmlMode)
            letters += 't';
        out += "[Search";
        if (!letters.empty())
            out += " /" + letters;
        out += "]";
        out += item.m_strSearchComment;
        out += kCrLf;
        out += binarySearch ? item.m_strBinarySearch : item.m_strSearch;
        out += kCrLf;

        const bool binaryReplace = item.m_strReplace == marker;
        // Just the binary flag is written here; the others belong to the whole item and already
        // stand in its Search header.
        out += binaryReplace ? "[Replace /b]" : "[Replace]";
        out += item.m_strReplaceComment;
        out += kCrLf;
        out += binaryReplace ? item.m_strBinaryReplace : item.m_strReplace;
        out += kCrLf;
    }
    for (size_t i = 0; i + 1 < m_paths.size(); i += 2) {
        const std::string& folder = m_paths[i];
        const std::string& mask = m_paths[i + 1];
        // Tries out whether SplitPathMask() finds the same mask in the joined text. If it does
        // not, a ";" marks the border between folder and mask.
        std::string joined = folder + mask, splitMask;
        SplitPathMask(joined, splitMask);
        out += "[Path]\r\n";
        out += folder;
        if (splitMask != mask)
            out += ';';
        out += mask;
        out += kCrLf;
    }
    out += kScriptEndLine;
    out += kCrLf;
    for (const std::string& name : m_chainedScripts) {
        out += name;
        out += kCrLf;
    }
    return out;
}

bool ScriptFile::SaveScript(const std::string& fileName)
{
    // Below two entries m_paths holds no complete pair, so nothing would be written between the
    // header and the end line.
    if (m_items.empty() && m_paths.size() < 2) {
        showEngineMessage(engineText(IDS_CANNOT_SAVE_EMPTY_SCRIPT, "Cannot save empty script file."));
        return false;
    }
    // The new name is kept even when writing fails, and the caption is updated on each path from
    // here on.
    m_strFileName = fileName;
    const std::string text = FormatScript();
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        showEngineMessage(systemErrorText("Cannot create", fileName, errno));
        UpdateCaption();
        return false;
    }
    bool ok = files::writeAll(fd, text);
    int err = ok ? 0 : errno;
    // A write error may show up as late as close(), so its result counts too; after a failed write
    // the first error is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        showEngineMessage(systemErrorText("Cannot write", fileName, err));
    UpdateCaption();
    return ok;
}

// The description marks such a script: it must begin with "Character conversion", in either case,
// and there must be at least one item.
bool ScriptFile::IsCharacterConversion() const
{
    return !m_items.empty() && startsWithNoCase(m_settings.m_strDescription, 0, "Character conversion");
}

// Starts with each byte mapped to itself and then enters one pair per item; for a repeated source
// the later item wins. Each byte is looked up once, so a to b and b to a swap cleanly: table[97] =
// 98 and table[98] = 97.
void ScriptFile::BuildConversionTable(unsigned char table[256])
{
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    for (CSearchItem& item : m_items) {
        // A binary text goes first, as m_strSearch then holds just the marker. Binary texts have
        // their escapes decoded in each case, ordinary ones when the item is a regular expression.
        const unsigned char source = !item.m_strBinarySearch.empty()
                                         ? firstByteDecoded(item.m_strBinarySearch, true)
                                         : firstByteDecoded(item.m_strSearch, item.m_bRegExpr != 0);
        const unsigned char target = !item.m_strBinaryReplace.empty()
                                         ? firstByteDecoded(item.m_strBinaryReplace, true)
                                         : firstByteDecoded(item.m_strReplace, item.m_bRegExpr != 0);
        table[source] = target;
    }
}

// Passes the converted bytes to `write` block by block, and stops when it returns false. 70000
// bytes arrive as 32000, 32000 and 6000; an empty file causes no call. Without a `write` function
// the file is just read through.
bool ScriptFile::ConvertFileCharacters(const std::string& inputFile,
                                       const std::function<bool(const char* data, size_t len)>& write)
{
    unsigned char table[256];
    BuildConversionTable(table);
    const int fd = ::open(inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        showEngineMessage(systemErrorText("Cannot open", inputFile, errno));
        return false;
    }
    std::vector<char> block(kConversionBlock);
    for (;;) {
        size_t got = 0;
        // read() may return less than asked for before the end of the file. Filling the block
        // first makes a block that is not full a sure sign of the end, which the test at the
        // bottom of the loop relies on.
        while (got < block.size()) {
            const ssize_t n = ::read(fd, block.data() + got, block.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int err = errno;
                ::close(fd);
                showEngineMessage(systemErrorText("Cannot read", inputFile, err));
                return false;
            }
            if (n == 0)
                break;
            got += size_t(n);
        }
        // The cast to unsigned char is needed for the index: where char is signed, bytes from 128
        // up would give negative ones.
        for (size_t i = 0; i < got; ++i)
            block[i] = static_cast<char>(table[static_cast<unsigned char>(block[i])]);
        if (got > 0 && write && !write(block.data(), got)) {
            ::close(fd);
            // The callback may fail without setting errno; EIO then stands in, so that the message
            // does not name a success.
            showEngineMessage(
                systemErrorText("Cannot write the converted text of", inputFile, errno ? errno : EIO));
            return false;
        }
        if (got < block.size())
            break;
    }
    ::close(fd);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Path scripts

std::string WritePathScript(const std::string& workFolder, const std::vector<std::string>& items,
                            std::string* error)
{
    std::string text;
    text += kScriptHeader;
    text += kCrLf;
    for (const std::string& item : items) {
        // A path takes one line of the script, so a name with a line break in it could not be read
        // back as one path.
        if (item.find_first_of("\r\n") != std::string::npos)
            continue;
        struct stat st
        {
        };
        // Items that are empty or cannot be found are left out silently; if none remains, a script
        // without paths is still written.
        if (item.empty() || ::stat(item.c_str(), &st) != 0)
            continue;
        text += "[Path]\r\n";
        if (S_ISDIR(st.st_mode)) {
            text += item;
            if (item.back() != '/')
                text += '/';
            text += "*.*";
        } else {
            text += item;
        }
        text += kCrLf;
    }
    text += kScriptEndLine;
    text += kCrLf;

    // An empty work folder stays empty, so the script then goes into the current folder and not
    // into "/".
    std::string folder = workFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string target = folder + kExplorerScriptName;
    files::ReplaceOptions replace;
    // The temporary file is placed in the target's own folder, beside the file it is to replace.
    replace.tempPrefix = folder + ".EXPLORER.QVS.";
    const files::ReplaceResult r = files::replaceFile(target, text, replace);
    if (r != files::Replaced) {
        // The empty result alone signals the failure; `error` may be null, and nothing is shown to
        // the user here.
        if (error)
            *error =
                systemErrorText(r == files::CannotCreate ? "Cannot create" : "Cannot write", target, errno);
        return {};
    }
    return target;
}

} // namespace searchtool
