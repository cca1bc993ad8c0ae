// The results list towards the user: its keys and mouse, opening the file of a line in a viewer, View
// Context and the hex viewer, the tree, and the files of lines collected for the other commands.
#include "searchtool/ui/ResultsList.h"

#include "platform/shell/Associations.h"
#include "platform/shell/CommandLine.h"
#include "platform/shell/Open.h"
#include "searchtool/engine/base/TextEscapes.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/walk/FileList.h"
#include "searchtool/engine/walk/ZipMembers.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/DialogSupport.h"
#include "searchtool/ui/FileOpsDlg.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/ViewContextDlg.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace searchtool {

namespace {

// Stands between the archive path and the member name in a file line, as in "a.zip | doc/x.txt".
constexpr std::string_view kMemberSeparator = " | ";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns 0 to 15 for a hex digit in either case and -1 for another character, which parsePrefix
// takes as the end of the number.
int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "<word><number>" then blanks and "- " at the start of a line: the hit-line prefixes "Line %3ld - " and
// "Offset 0x%-6lx - ". Only the start counts, so a line that merely mentions "Line" is no hit.
bool parsePrefix(std::string_view line, std::string_view word, int base, int64_t& number)
{
    if (line.substr(0, word.size()) != word)
        return false;
    size_t i = word.size();
    while (i < line.size() && line[i] == ' ')
        ++i;
    const size_t digits = i;
    uint64_t n = 0;
    // Digits are read up to the first character that is no digit in this base. For "Offset 0x1f
    // - " n becomes 1, then 1 * 16 + 15 = 31, and the blank stops the loop.
    for (; i < line.size(); ++i) {
        const int v = base == 10 ? (isDigit(line[i]) ? line[i] - '0' : -1) : hexValue(line[i]);
        if (v < 0)
            break;
        // Up to UINT64_MAX >> 4, n times 16 plus 15 still fits in 64 bits, so the next step cannot
        // wrap in either base. A longer number makes the line no hit.
        if (n > (UINT64_MAX >> 4))
            return false;
        n = n * uint64_t(base) + uint64_t(v);
    }
    if (i == digits || i >= line.size() || line[i] != ' ')
        return false;
    while (i < line.size() && line[i] == ' ')
        ++i;
    if (line.substr(i, 2) != "- ")
        return false;
    // The result is written only here, so the caller's variable keeps its value when the line does
    // not match.
    number = int64_t(n);
    return true;
}

bool isTextHit(std::string_view line, int64_t& number)
{
    return parsePrefix(line, "Line ", 10, number);
}

bool isBinaryHit(std::string_view line, int64_t& number)
{
    return parsePrefix(line, "Offset 0x", 16, number);
}

// Looks for the text by removing it from a copy and comparing the sizes, so it finds a placeholder
// by the same case rules as the ReplaceAllNoCase calls that fill it in.
bool containsNoCase(const std::string& text, std::string_view what)
{
    std::string probe = text;
    ReplaceAllNoCase(probe, what, "");
    return probe.size() != text.size();
}

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through unaltered.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// The real paths of a list's file lines, carried over to the list rebuilt from it; the old lines come in
// order.
class FilePathCarrier
{
public:
    // Keeps a reference to the caller's list, which must outlive this object and is used up, as
    // carry moves the strings out of it.
    explicit FilePathCarrier(std::vector<std::pair<int64_t, std::string>>& from) : m_from(from) {}
    // Old line `from` is line `to` of the new list.
    void carry(int64_t from, int64_t to)
    {
        while (m_next < m_from.size() && m_from[m_next].first < from)
            ++m_next;
        if (m_next < m_from.size() && m_from[m_next].first == from)
            carried.emplace_back(to, std::move(m_from[m_next++].second));
    }
    // Sorted by new line number as long as `to` rises too. filePathFrom needs that order for its
    // binary search once installRebuilt has taken this vector over.
    std::vector<std::pair<int64_t, std::string>> carried;

private:
    std::vector<std::pair<int64_t, std::string>>& m_from;
    size_t m_next = 0;
};

// "Error %d shelling\n %s" with the code and the command tried.
std::string shellingError(int code, const std::vector<std::string>& argv)
{
    std::string text = strings().text(2045);
    // The code goes in before the command, so a "%d" inside the command line cannot be mistaken
    // for the place of the number. A placeholder missing from the text is skipped.
    const size_t d = text.find("%d");
    if (d != std::string::npos)
        text.replace(d, 2, std::to_string(code));
    const size_t s = text.find("%s");
    if (s != std::string::npos)
        text.replace(s, 2, shell::joinCommandLine(argv));
    return text;
}

} // namespace

ViewerLauncher DesktopLauncher()
{
    // These callbacks are how the list starts programs and asks the desktop about files. The list
    // tests a callback before calling it, so one left empty counts as a step that failed or is not
    // available.
    ViewerLauncher l;
    l.start = [](const std::vector<std::string>& argv, int* code) {
        return shell::startProgram(argv, nullptr, code);
    };
    l.association = [](const std::string& path) {
        return shell::defaultApplicationFor(shell::mimeTypeOf(path));
    };
    l.launchable = [](const std::string& path) { return shell::isLaunchable(path, shell::mimeTypeOf(path)); };
    l.open = [](const std::string& path) { return shell::openDocument(path); };
    l.chooseViewer = [](QWidget* parent) {
        // Programs have no name ending here: every file shows, starting where the programs are.
        const QString chosen = QFileDialog::getOpenFileName(
            parent, loadString(2140), QStringLiteral("/usr/bin"), QStringLiteral("All Files (*)"));
        // A cancelled dialog gives an empty string, which OpenWith takes as no choice.
        return chosen.toLocal8Bit().toStdString();
    };
    return l;
}

bool CResultsList::startProgram(const std::vector<std::string>& argv, int* code)
{
    *code = 0;
    // Without a start callback the call fails with code 0, as *code has been set before this test.
    if (!m_launcher.start)
        return false;
    return m_launcher.start(argv, code);
}

int64_t CResultsList::CaretLine() const
{
    // The row is checked against the store as well, because the store loses its lines before the
    // model is told, as in deleteLines. -1 stands for no caret line.
    const QModelIndex ix = currentIndex();
    return ix.isValid() && ix.row() < m_lines.size() ? ix.row() : -1;
}

int CResultsList::GetHitFile(std::string& path, int64_t index, bool extract)
{
    // Returns 0 with the path, or 1 with an empty path. An index of -1 means the caret line. Other
    // lines are resolved by walking up to the nearest file line, so rows 4 to 6 below a file line
    // at row 3 give the path of row 3.
    path.clear();
    if (index == -1)
        index = CaretLine();
    if (index < 0 || index >= m_lines.size())
        return 1;
    for (int64_t i = index; i >= 0; --i) {
        const std::string_view line = m_lines.line(i);
        if (ClassifyLine(line) != ResultLineKind::File)
            continue;
        const std::string file = FilePathOf(i);
        const size_t bar = file.find(kMemberSeparator);
        // Without `extract` an archive member comes back as the whole text, separator included,
        // and nothing is unpacked.
        if (!extract || bar == std::string::npos) {
            path = file;
            return 0;
        }
        // The member is extracted into a private folder of its own, kept while the list lives, so the
        // viewer still finds it after the command.
        const std::string archive = file.substr(0, bar);
        const std::string member = ZipMemberName(file.substr(bar + kMemberSeparator.size()));
        auto zip = std::make_unique<CZipExtract>(m_strUnzipDir);
        zip->ExtractNames(archive, member);
        std::string folder;
        // On this way out path is still empty, and zip is freed on return instead of joining
        // m_extractions.
        if (!zip->GetExtractFolder(folder))
            return 1;
        path = folder + member;
        // Ownership passes to the list, whose destructor deletes the folder. A call never looks
        // for an earlier extraction, so two calls on the same line add two entries.
        m_extractions.push_back(std::move(zip));
        return 0;
    }
    return 1;
}

bool CResultsList::IsInArchive(int64_t index) const
{
    // The nearest file line at or above the row decides. An index past the end starts at the last
    // line; -1 or an empty list gives false.
    for (int64_t i = std::min(index, m_lines.size() - 1); i >= 0; --i) {
        const std::string_view line = m_lines.line(i);
        if (ClassifyLine(line) == ResultLineKind::File)
            return FileLinePath(line).find(kMemberSeparator) != std::string_view::npos;
    }
    return false;
}

int CResultsList::GetHitPosition(int64_t index, int64_t& number) const
{
    number = 1;
    if (index < 0 || index >= m_lines.size())
        return NoHit;
    const std::string_view line = m_lines.line(index);
    int64_t n = 0;
    if (isTextHit(line, n)) {
        number = n;
        return TextHit;
    }
    if (isBinaryHit(line, n)) {
        number = n;
        return BinaryHit;
    }
    return NoHit;
}

int64_t CResultsList::PrevHitLine(int64_t index) const
{
    int64_t n = 0;
    // The index is clamped before stepping up, so one past the end begins at the last line. With 0
    // or -1 the loop does not run.
    for (int64_t i = std::min(index, m_lines.size()) - 1; i >= 0; --i) {
        const std::string_view line = m_lines.line(i);
        // A line needs both the "Line" prefix and a hit marker to count; binary hits and numbered
        // lines without a marker are passed over.
        if (isTextHit(line, n) && line.find(HitStartMarker) != std::string_view::npos)
            return i;
    }
    return -1;
}

int64_t CResultsList::NextHitLine(int64_t index) const
{
    int64_t n = 0;
    for (int64_t i = std::max<int64_t>(index + 1, 0); i < m_lines.size(); ++i) {
        const std::string_view line = m_lines.line(i);
        if (isTextHit(line, n) && line.find(HitStartMarker) != std::string_view::npos)
            return i;
    }
    return -1;
}

int CResultsList::TakePrevHit(int64_t& index, std::string& path, int64_t& length, int64_t& column,
                              int64_t& line)
{
    return takeHit(index, path, length, column, line, false);
}

int CResultsList::TakeNextHit(int64_t& index, std::string& path, int64_t& length, int64_t& column,
                              int64_t& line)
{
    return takeHit(index, path, length, column, line, true);
}

int CResultsList::takeHit(int64_t& index, std::string& path, int64_t& length, int64_t& column, int64_t& line,
                          bool forward)
{
    // Fills the outputs from the line at index and then moves index on to the neighbouring hit.
    // Repeated calls thus deliver the starting line first. On the last hit index becomes -1, and
    // only the call after that returns 0.
    if (index == -1)
        return 0;
    GetHitFile(path, index, true);
    GetHitPosition(index, line);
    if (!GetHitData(index, column, length)) {
        column = 0;
        length = m_nSearchLength;
    }
    index = forward ? NextHitLine(index) : PrevHitLine(index);
    return 1;
}

void CResultsList::OpenSelected(const std::string& viewer, bool openFileLines)
{
    const int64_t caret = CaretLine();
    if (caret < 0)
        return;
    // ViewContext returns 1 once it has dealt with a hit line, even if the program did not start.
    // Only a 0 from it leads on to the file line test.
    if (ViewContext(m_strBinaryEditor, openFileLines))
        return;
    if (openFileLines && ClassifyLine(m_lines.line(caret)) == ResultLineKind::File)
        OpenWithAssociatedViewer(viewer);
}

int CResultsList::ViewContext(const std::string& binaryEditor, bool editable)
{
    const int64_t caret = CaretLine();
    if (caret < 0)
        return 0;
    int64_t number = 0;
    const int kind = GetHitPosition(caret, number);
    if (kind == NoHit)
        return 0;
    int64_t column = 0, length = m_nSearchLength;
    if (!GetHitData(caret, column, length)) {
        column = 0;
        length = m_nSearchLength;
    }
    std::string path;
    // GetHitFile unpacks an archive member here, so it is called only after the line has proved to
    // be a hit.
    if (GetHitFile(path, caret, true) != 0 || path.empty())
        return 0;
    if (kind == BinaryHit) {
        // `end` is the offset just past the hit: 4 bytes at 0x100 give start 256 and end 260,
        // which the default command passes as -S256 and -E260.
        const int64_t start = number, end = number + length;
        std::vector<std::string> argv;
        if (!binaryEditor.empty()) {
            // The command is split before the placeholders are filled in, so a path with blanks
            // stays one argument.
            argv = shell::splitCommandLine(binaryEditor);
            for (std::string& a : argv) {
                ReplaceAllNoCase(a, "%PATH%", path);
                ReplaceAllNoCase(a, "%START%", std::to_string(start));
                ReplaceAllNoCase(a, "%LENGTH%", std::to_string(length));
                ReplaceAllNoCase(a, "%END%", std::to_string(end));
            }
        } else {
            argv = {"NIBBLET", path, "-S" + std::to_string(start), "-E" + std::to_string(end)};
        }
        int code = 0;
        if (!startProgram(argv, &code))
            prompter().message(binaryEditor.empty() ? strings().text(2162) : shellingError(code, argv));
        return 1;
    }
    CViewContextDlg dlg(path, number, column, window(), editable, length, m_nDetailLines, &m_contextFont);
    dlg.SetHit(caret, this);
    RunModal(dlg);
    return 1;
}

void CResultsList::OpenWithAssociatedViewer(const std::string& fallback)
{
    std::string path;
    if (GetHitFile(path, -1, true) != 0 || path.empty())
        return;
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot counts only after the last slash: "/a.d/readme" has no extension, while "/a.d/x.txt"
    // gives "TXT".
    const std::string ext = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                                ? upper(path.substr(dot + 1))
                                : "";
    // Programs, scripts and launchers are never "opened" (that would run them): they count as files
    // without an association, which the text viewer shows.
    bool associated = false;
    if (!ext.empty() && ext != "EXE" && ext != "COM" && ext != "BAT" && ext != "PIF" &&
        !(m_launcher.launchable && m_launcher.launchable(path)))
        associated = m_launcher.association && !m_launcher.association(path).empty();

    if (associated) {
        if (m_launcher.open && m_launcher.open(path))
            return;
        // The open callback tells only success or failure, so a fixed code 2 and the xdg-open
        // command fill in the message.
        prompter().message(shellingError(2, {"xdg-open", path}));
        return;
    }
    if (fallback.empty()) {
        prompter().message(strings().text(2044));
        return;
    }
    // The fallback keeps its own program and leading arguments; its file arguments give way to the path.
    std::vector<std::string> argv = shell::splitCommandLine(fallback);
    const auto cut = std::find_if(argv.begin(), argv.end(), [](const std::string& a) {
        return containsNoCase(a, "%PATH%") || containsNoCase(a, "%LINE%");
    });
    // Arguments from the first placeholder on are dropped and the path follows what is left: "view
    // -r %PATH% -x" becomes "view -r /tmp/a.txt". Without a placeholder nothing is dropped.
    argv.erase(cut, argv.end());
    argv.push_back(path);
    int code = 0;
    if (!startProgram(argv, &code))
        prompter().message(shellingError(code, argv));
}

void CResultsList::OpenWithDefaultViewer(const std::string& viewer)
{
    std::string path;
    if (GetHitFile(path, -1, true) != 0 || path.empty())
        return;
    int64_t number = 1;
    GetHitPosition(CaretLine(), number);
    std::vector<std::string> argv = shell::splitCommandLine(viewer);
    bool named = false;
    for (std::string& a : argv) {
        ReplaceAllNoCase(a, "%LINE%", std::to_string(number));
        if (containsNoCase(a, "%PATH%")) {
            ReplaceAllNoCase(a, "%PATH%", path);
            named = true;
        }
    }
    // A viewer command without %PATH% gets the file as its last argument.
    if (!named)
        argv.push_back(path);
    int code = 0;
    if (!startProgram(argv, &code))
        prompter().message(shellingError(code, argv));
}

void CResultsList::OpenWith()
{
    std::string path;
    if (GetHitFile(path, -1, true) != 0 || path.empty() || !m_launcher.chooseViewer)
        return;
    const std::string program = m_launcher.chooseViewer(window());
    if (program.empty())
        return;
    // The chosen program is one argument and is not split, so blanks in its path do no harm.
    const std::vector<std::string> argv = {program, path};
    int code = 0;
    if (!startProgram(argv, &code))
        prompter().message(shellingError(code, argv));
}

// ---- the tree ----

int CResultsList::Collapse(int64_t index)
{
    // Folds the hit lines directly below a file line into a sub-list owned by that row. Returns 0
    // when the tree is off, the row is already collapsed or the line has no FileLineMarker.
    if (!m_bShowTree || index < 0 || index >= m_lines.size() || GetSubList(index) ||
        m_lines.line(index).find(FileLineMarker) == std::string_view::npos)
        return 0;
    m_model->flushPending();
    auto sub = std::make_unique<std::vector<std::string>>();
    std::vector<std::pair<int64_t, int64_t>> hits;
    int64_t end = index + 1;
    // The run ends at the first line without a hit marker, and hits after such a line stay
    // visible. For a file at row 3 with hits at rows 4 to 6, end becomes 7 and deleteLines(4, 3)
    // follows.
    for (; end < m_lines.size() && m_lines.line(end).find(HitStartMarker) != std::string_view::npos; ++end) {
        sub->emplace_back(m_lines.line(end));
        int64_t c = -1, l = 0;
        // A column of -1 marks a line without hit data, so hits keeps one entry for each line of
        // sub and Expand can pair them by position.
        if (!GetHitData(end, c, l))
            c = -1;
        hits.emplace_back(c, l);
    }
    setUpdatesEnabled(false);
    // Texts and hit data must have been copied by now, as deleteLines removes both from the list.
    deleteLines(index + 1, end - index - 1);
    // The vector's address is its key in m_subHits; it stays the same when the unique_ptr moves
    // into m_aSubLists.
    const std::vector<std::string>* key = sub.get();
    // An empty sub-list is stored as well, since a non-null pointer is what marks the row as
    // collapsed.
    SetSubList(index, std::move(sub));
    m_subHits[key] = std::move(hits);
    setUpdatesEnabled(true);
    return 1;
}

int CResultsList::Expand(int64_t index)
{
    if (!m_bShowTree || index < 0 || index >= m_lines.size() || !GetSubList(index))
        return 0;
    m_model->flushPending();
    std::vector<std::pair<int64_t, int64_t>> hits;
    // The hits are copied first because TakeSubList erases their m_subHits entry.
    if (auto it = m_subHits.find(GetSubList(index)); it != m_subHits.end())
        hits = it->second;
    std::unique_ptr<std::vector<std::string>> sub = TakeSubList(index);
    setUpdatesEnabled(false);
    insertLines(index + 1, *sub);
    // Folded line k returns to row index + 1 + k. insertLines has cleared m_bLastAddFolded,
    // without which SetHitData would take the last row for a folded line.
    for (size_t k = 0; k < hits.size() && k < sub->size(); ++k)
        if (hits[k].first >= 0)
            SetHitData(index + 1 + int64_t(k), hits[k].first, hits[k].second);
    setUpdatesEnabled(true);
    return 1;
}

void CResultsList::installRebuilt(ResultLineStore& lines,
                                  std::vector<std::unique_ptr<std::vector<std::string>>>& subs,
                                  std::vector<int64_t>& columns, std::vector<int64_t>& lengths,
                                  std::vector<std::pair<int64_t, std::string>>& filePaths)
{
    // Takes over the rows and the data kept beside them in one step, then resets the model, whose
    // row count still belongs to the old list. m_subHits is not passed in: the callers bring it up
    // to date themselves.
    m_lines = std::move(lines);
    m_aSubLists = std::move(subs);
    m_hitColumn = std::move(columns);
    m_hitLength = std::move(lengths);
    m_filePaths = std::move(filePaths);
    m_nTotalChars = 0;
    for (int64_t i = 0; i < m_lines.size(); ++i)
        m_nTotalChars += int64_t(m_lines.line(i).size());
    m_model->resetAll();
    forgetMatch();
    remeasureWidest();
}

void CResultsList::CollapseAll()
{
    if (!m_bShowTree || m_lines.size() == 0)
        return;
    // One pass over the whole list, so that a list of many files collapses at once.
    m_bLastAddFolded = false;
    m_model->flushPending();
    ResultLineStore lines;
    std::vector<std::unique_ptr<std::vector<std::string>>> subs;
    std::vector<int64_t> columns, lengths;
    const bool withHits = !m_hitColumn.empty();
    auto hitOf = [&](int64_t i) {
        int64_t c = -1, l = 0;
        if (!GetHitData(i, c, l))
            c = -1;
        return std::pair<int64_t, int64_t>(c, l);
    };
    FilePathCarrier paths(m_filePaths);
    for (int64_t i = 0; i < m_lines.size();) {
        // A row that is already collapsed hands its sub-list over as it is, and the m_subHits
        // entry still fits because the address does not change.
        std::unique_ptr<std::vector<std::string>> sub =
            size_t(i) < m_aSubLists.size() ? std::move(m_aSubLists[size_t(i)]) : nullptr;
        const std::string_view line = m_lines.line(i);
        const std::pair<int64_t, int64_t> own = hitOf(i);
        // lines.size() is the new row number only until the append below. Rows F1, h, h, F2, h
        // become F1 and F2, so the paths move from row 0 to 0 and from row 3 to 1.
        paths.carry(i, lines.size());
        lines.append(line);
        ++i;
        if (!sub && line.find(FileLineMarker) != std::string_view::npos) {
            sub = std::make_unique<std::vector<std::string>>();
            std::vector<std::pair<int64_t, int64_t>> hits;
            for (; i < m_lines.size() && m_lines.line(i).find(HitStartMarker) != std::string_view::npos;
                 ++i) {
                sub->emplace_back(m_lines.line(i));
                hits.push_back(hitOf(i));
            }
            m_subHits[sub.get()] = std::move(hits);
        }
        // One entry, null or not, goes in for each appended line, which keeps m_aSubLists in step
        // with the rows.
        subs.push_back(std::move(sub));
        if (withHits) {
            columns.push_back(own.first);
            lengths.push_back(own.second);
        }
    }
    installRebuilt(lines, subs, columns, lengths, paths.carried);
}

void CResultsList::ExpandAll()
{
    if (!m_bShowTree || m_lines.size() == 0)
        return;
    m_bLastAddFolded = false;
    m_model->flushPending();
    ResultLineStore lines;
    std::vector<std::unique_ptr<std::vector<std::string>>> subs;
    std::vector<int64_t> columns, lengths;
    // Lines folded as they were added have their hits in m_subHits alone, so m_hitColumn may be
    // empty although there are hits to restore.
    bool withHits = !m_hitColumn.empty() || !m_subHits.empty();
    FilePathCarrier paths(m_filePaths);
    for (int64_t i = 0; i < m_lines.size(); ++i) {
        int64_t c = -1, l = 0;
        if (!GetHitData(i, c, l))
            c = -1;
        paths.carry(i, lines.size());
        lines.append(m_lines.line(i));
        subs.push_back(nullptr);
        if (withHits) {
            columns.push_back(c);
            lengths.push_back(l);
        }
        std::unique_ptr<std::vector<std::string>> sub =
            size_t(i) < m_aSubLists.size() ? std::move(m_aSubLists[size_t(i)]) : nullptr;
        if (!sub)
            continue;
        // The sub-list was moved, not copied, so its address still finds its hits. Lines without
        // an entry there get -1, meaning no hit data.
        const auto it = m_subHits.find(sub.get());
        for (size_t k = 0; k < sub->size(); ++k) {
            lines.append((*sub)[k]);
            subs.push_back(nullptr);
            if (withHits) {
                const bool known = it != m_subHits.end() && k < it->second.size();
                columns.push_back(known ? it->second[k].first : -1);
                lengths.push_back(known ? it->second[k].second : 0);
            }
        }
    }
    // The sub-lists were freed in the loop, so their addresses must not stay behind as keys: a
    // later sub-list could be allocated at the same address and pick up old hits.
    m_subHits.clear();
    installRebuilt(lines, subs, columns, lengths, paths.carried);
}

// ---- collecting files ----

int64_t CResultsList::CollectSelectedFileNames(std::vector<std::string>& out) const
{
    out.clear();
    std::vector<std::pair<int64_t, int64_t>> ranges;
    if (selectionModel())
        for (const QItemSelectionRange& r : selectionModel()->selection())
            ranges.emplace_back(r.top(), r.bottom());
    if (ranges.empty())
        return 0;
    // Sorting lets the walk below go through rows and ranges side by side, whatever order the view
    // keeps its selection in.
    std::sort(ranges.begin(), ranges.end());
    auto isFile = [&](int64_t i) { return ClassifyLine(m_lines.line(i)) == ResultLineKind::File; };
    const int64_t first = ranges.front().first;
    int64_t fileLine = -1;
    // The first selected line may be a hit, so its file is looked up above it. If there is none,
    // fileLine stays -1 and lines add nothing until a file line turns up.
    for (int64_t i = std::min(first, m_lines.size() - 1); i >= 0; --i)
        if (isFile(i)) {
            fileLine = i;
            break;
        }
    // One walk from the first selected line on: unselected lines still tell which file a later
    // selected line belongs to.
    size_t r = 0;
    int64_t previous = -1;
    for (int64_t i = first; i < m_lines.size(); ++i) {
        if (isFile(i))
            fileLine = i;
        while (r < ranges.size() && ranges[r].second < i)
            ++r;
        if (r == ranges.size())
            break;
        // A file is added once however many of its lines are selected: with files at rows 0 and 5
        // and rows 2, 3 and 6 selected, the result is the paths of 0 and 5. The check compares
        // rows, so a path with two file lines can come out twice.
        if (i >= ranges[r].first && fileLine >= 0 && fileLine != previous) {
            out.push_back(FilePathOf(fileLine));
            previous = fileLine;
        }
    }
    return int64_t(out.size());
}

int64_t CResultsList::CollectAllFileNames(std::vector<std::string>& out) const
{
    out.clear();
    // File lines remain rows when their hits are folded, so collapsing the tree does not change
    // the result.
    for (int64_t i = 0; i < m_lines.size(); ++i)
        if (ClassifyLine(m_lines.line(i)) == ResultLineKind::File)
            out.push_back(FilePathOf(i));
    return int64_t(out.size());
}

int64_t CResultsList::CollectSelectedFiles(CFileList& list) const
{
    std::vector<std::string> names;
    CollectSelectedFileNames(names);
    // An empty selection leaves the list empty; the switch to all files is made only in
    // OnFileOperations.
    list.Clear();
    for (const std::string& n : names)
        list.Pool().Add(n);
    list.Pool().Rewind();
    return list.Count();
}

int64_t CResultsList::CollectAllFiles(CFileList& list) const
{
    std::vector<std::string> names;
    CollectAllFileNames(names);
    list.Clear();
    for (const std::string& n : names)
        list.Pool().Add(n);
    list.Pool().Rewind();
    return list.Count();
}

void CResultsList::OnFileOperations(int operation)
{
    if (!canAct() || !m_fileOperationRoots)
        return;
    std::vector<std::string> files;
    // With no file selected, the operation applies to all files of the list.
    if (CollectSelectedFileNames(files) == 0)
        CollectAllFileNames(files);
    if (files.empty())
        return;
    const std::vector<std::string> roots = m_fileOperationRoots();
    // The dialog receives pointers to files and roots, so both are declared before it and outlive
    // it.
    CFileOpsDlg dlg(&files, &roots, window());
    dlg.m_nOperation = operation;
    dlg.m_strUnzipDir = m_strUnzipDir;
    RunModal(dlg);
}

// ---- keys and mouse ----

void CResultsList::selectOnly(int64_t line)
{
    if (line < 0 || line >= m_lines.size())
        return;
    // Lines added since the last flush lie beyond rowCount, so the model must announce them before
    // it can give an index for one.
    m_model->flushPending();
    const QModelIndex ix = m_model->index(int(line), 0);
    selectionModel()->setCurrentIndex(ix, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(ix);
}

void CResultsList::keyPressEvent(QKeyEvent* e)
{
    // Keys that return are finished here; those that break, Space included, go on to CFindListBox
    // as well.
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    const int64_t caret = CaretLine();
    auto isFile = [this](int64_t i) { return ClassifyLine(m_lines.line(i)) == ResultLineKind::File; };
    switch (e->key()) {
    case Qt::Key_Space:
        if (m_bShowTree && caret >= 0) {
            const int changed = GetSubList(caret) ? Expand(caret) : Collapse(caret);
            if (changed)
                viewport()->update();
        }
        break;
    case Qt::Key_Plus:
        if (keypad) {
            if (ctrl)
                ExpandAll();
            else
                Expand(caret);
            return; // no jump to a line starting with "+"
        }
        break;
    case Qt::Key_Minus:
        if (keypad) {
            if (ctrl)
                CollapseAll();
            else
                Collapse(caret);
            return;
        }
        break;
    case Qt::Key_C:
        if (ctrl) {
            CopyToClipboard();
            return; // the view's own copy would put only the caret line there
        }
        break;
    case Qt::Key_Delete:
        OnFileOperations(2);
        return;
    case Qt::Key_F7:
        OnFileOperations(1);
        return;
    case Qt::Key_F8:
        OnFileOperations(0);
        return;
    case Qt::Key_F4:
        // Without a caret line this starts at row 0. If no file line follows, the caret stays and
        // the key is still used up.
        for (int64_t i = caret + 1; i < m_lines.size(); ++i)
            if (isFile(i)) {
                selectOnly(i);
                break;
            }
        return;
    case Qt::Key_F5:
        // From a hit line this goes to the file it belongs to, from a file line to the file before
        // it.
        for (int64_t i = std::min(caret, m_lines.size()) - 1; i >= 0; --i)
            if (isFile(i)) {
                selectOnly(i);
                break;
            }
        return;
    default:
        break;
    }
    CFindListBox::keyPressEvent(e);
}

void CResultsList::mousePressEvent(QMouseEvent* e)
{
    // The base class handles the click first, while the rows are still where the user saw them;
    // folding moves the rows below.
    CFindListBox::mousePressEvent(e);
    // A click into the tree column opens or closes that file.
    const QPoint p = e->position().toPoint();
    // Adding the scroll offset turns the view position into one within the row. With an indent of
    // 18 and the view scrolled by 30, a click at x = 5 counts as 35 and misses the tree column.
    if (e->button() != Qt::LeftButton || !m_bShowTree || p.x() + horizontalOffset() >= m_nTextIndent)
        return;
    const QModelIndex ix = indexAt(p);
    if (!ix.isValid())
        return;
    const int changed = GetSubList(ix.row()) ? Expand(ix.row()) : Collapse(ix.row());
    if (changed)
        viewport()->update();
}

void CResultsList::mouseDoubleClickEvent(QMouseEvent* e)
{
    CFindListBox::mouseDoubleClickEvent(e);
    const QPoint p = e->position().toPoint();
    // This is the reverse of the test in mousePressEvent, so a double click in the tree column
    // does not open the file too.
    if (e->button() == Qt::LeftButton && indexAt(p).isValid() && p.x() + horizontalOffset() >= m_nTextIndent)
        emit openRequested();
}

void CResultsList::contextMenuEvent(QContextMenuEvent* e)
{
    if (m_lines.size() == 0)
        return;
    const QModelIndex ix = indexAt(e->pos());
    if (!ix.isValid())
        return; // below the last line
    // The line under the pointer becomes the caret line; the selection stays.
    selectionModel()->setCurrentIndex(ix, QItemSelectionModel::NoUpdate);
    emit contextMenuRequested(e->globalPos());
}

} // namespace searchtool
