#pragma once
// CResultsList: the results list of the main window ("Search Res&ults:"), and the results sink a run writes
// its lines into.
//
// The list keeps no widget item per line: the lines live in one compact store (all texts back to back plus
// one 64-bit offset per line), a one-column model exposes them to a table view with fixed row heights
// (whose layout costs nothing per row), and a delegate draws each line from its bytes when it is painted,
// so a million lines cost their text and a few bytes each, and scroll as fast as a dozen. Lines keep their
// markers (ResultLine.h): file lines show their path in the file colour, hit lines their hit in the hit
// colour (inside a box while m_nHitBox is 1), totals in the file colour; colours of the selection and the
// background come from the palette at paint time.
//
// Tree mode (m_bShowTree) adds a column with a box before each file line and connectors before its hit
// lines. With m_bTreeClosed new file lines start collapsed: their hit lines go into the file's sub-list
// instead of the list, and the box shows a plus. Tests read what is shown through the model:
// Qt::DisplayRole (the line without markers), LineKindRole, HitRangeRole, HasSubListRole, RawLineRole.
//
// Lines are added at once to the store (GetCount/GetText see them immediately); the view is told in
// batches from the event loop, which the run pumps: the first batch after a quiet spell at once, then at
// most four a second, so adding a line never waits on layout or painting.
//
//   searchtool::CResultsList list(parent);
//   list.AddString(searchtool::FileLine("/data/a.txt"));
//   list.AddString(searchtool::HitLine(searchtool::LinePrefix(3), "a ", "needle", " b"));
//   std::string text; list.GetText(1, text);
#include "searchtool/engine/host/ResultsSink.h"
#include "searchtool/engine/records/SearchOptions.h"
#include "searchtool/ui/FindListBox.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QPrinter;

namespace searchtool {

class CFileList;
class CZipExtract;

// How the results list starts programs and asks for them. The desktop's parts (DesktopLauncher) start
// argument vectors without a shell and ask xdg-mime; tests replace them.
struct ViewerLauncher
{
    // Starts the argument vector; false, with the errno in `code`, when it cannot be started.
    std::function<bool(const std::vector<std::string>& argv, int* code)> start;
    // The desktop's program for the file ("" for none).
    std::function<std::string(const std::string& path)> association;
    // Whether handing the file to the desktop's opener could run it (programs, scripts, launchers).
    std::function<bool(const std::string& path)> launchable;
    // Hands the file to the desktop's opener.
    std::function<bool(const std::string& path)> open;
    // "Select Viewer": the program chosen, "" when cancelled.
    std::function<std::string(QWidget* parent)> chooseViewer;
};
ViewerLauncher DesktopLauncher();

// The texts of the list in one buffer.
class ResultLineStore
{
public:
    int64_t size() const { return int64_t(m_start.size()) - 1; }
    std::string_view line(int64_t i) const
    {
        return std::string_view(m_text.data() + m_start[size_t(i)],
                                m_start[size_t(i) + 1] - m_start[size_t(i)]);
    }
    void append(std::string_view text);
    void insert(int64_t index, std::string_view text);
    void erase(int64_t index);
    // `count` lines from `index` on; the texts after them move once.
    void eraseRange(int64_t index, int64_t count);
    void insertRange(int64_t index, const std::vector<std::string>& texts);
    void clear();
    size_t bytesUsed() const { return m_text.capacity() + m_start.capacity() * sizeof(uint64_t); }

private:
    std::vector<char> m_text;
    std::vector<uint64_t> m_start{0};
};

class CResultsList;

class ResultsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        LineKindRole = Qt::UserRole + 1, // int: ResultLineKind
        HitRangeRole,                    // QPoint(start, length) in the display text; (-1, 0) when none
        HasSubListRole,                  // bool: a collapsed file line
        RawLineRole,                     // QByteArray: the line with its markers
    };
    explicit ResultsModel(CResultsList* list);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Tells the view of lines added since the last call.
    void flushPending();
    void resetAll();
    void insertedAt(int64_t row, int64_t count = 1);
    void removedAt(int64_t row, int64_t count = 1);
    void changedAt(int64_t row);

private:
    CResultsList* m_list;
    int64_t m_nShown = 0; // rows the view knows of
    bool m_bFlushPosted = false;
    QTimer m_flushTimer;        // the next batch, at most ten a second while lines pour in
    QElapsedTimer m_sinceFlush; // since the view was last told
    friend class CResultsList;
};

class ResultsDelegate : public QStyledItemDelegate
{
public:
    explicit ResultsDelegate(CResultsList* list) : QStyledItemDelegate(nullptr), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void emitSizeChanged(const QModelIndex& index) { emit sizeHintChanged(index); }

private:
    CResultsList* m_list;
};

class CResultsList : public CFindListBox, public ResultsSink
{
    Q_OBJECT
public:
    explicit CResultsList(QWidget* parent = nullptr);
    ~CResultsList() override;

    // ResultsSink.
    int64_t AddString(const std::string& line) override;
    void SetHitData(int64_t index, int64_t column, int64_t length) override;
    void SetFilePath(int64_t index, const std::string& path) override;
    void SetHitBox(int hitBox) override;
    void ResetContent() override;

    // List operations.
    int64_t InsertString(int64_t index, const std::string& line);
    void DeleteString(int64_t index);
    // "" for an index outside the list.
    void GetText(int64_t index, std::string& out) const override;
    int64_t GetCount() const override { return m_lines.size(); }
    // The hit column and length the run set for a line; false when none was set.
    bool GetHitData(int64_t index, int64_t& column, int64_t& length) const;
    // The hidden lines of a collapsed file line, or nullptr.
    const std::vector<std::string>* GetSubList(int64_t index) const;
    // Takes the sub-list of a line (the tree operations move its lines into the list); may be nullptr.
    std::unique_ptr<std::vector<std::string>> TakeSubList(int64_t index);
    void SetSubList(int64_t index, std::unique_ptr<std::vector<std::string>> sub);

    // Settings copied from the options and the main dialog; ApplySettings() repaints and re-measures.
    void ApplySettings();
    // Item height and tree column from the font, the hit box and the tree setting.
    void MeasureItems();

    int itemHeight() const { return m_nItemHeight; }
    int textIndent() const { return m_nTextIndent; }
    // The width of the one column: the widest line (plus the tree column), at least the list's width.
    int extent() const { return m_nExtent; }
    ResultsModel* resultsModel() const { return m_model; }
    // Memory the line store holds (the benchmark reports it).
    size_t storeBytes() const { return m_lines.bytesUsed(); }

    // The outputs (ResultsOutputs.cpp). Each starts with m_strRunHeader and renders the lines in their
    // plain-text (Before Hit / After Hit) or HTML form; nothing happens when the list is empty.
    // The clipboard text: the header, then the selected lines (all when none is selected), each ending CR LF.
    std::string ClipboardText() const;
    // Puts ClipboardText() on the clipboard; false when the list is empty.
    bool CopyToClipboard();
    // Prints the header and every line: on `printer` when given, else on the printer chosen in the print
    // dialog. False when nothing was printed.
    bool PrintResults(QPrinter* printer = nullptr);
    // Writes <workFolder>QvOut.htm (a temporary name renamed into place) and opens it with `open`
    // (platform/shell's openDocument when none is given). The path written, or "" after an error (shown).
    std::string ViewResultsAsHtml(const std::string& workFolder,
                                  const std::function<bool(const std::string&)>& open = {});
    std::string m_strRunHeader;

    // ---- Keys, opening and selection (ResultsKeys.cpp) ----
    //
    // A file line is "Processing file : " + FileLineMarker + path (an archive member: archive + " | " +
    // member); the file of any line is that of the nearest file line at or above it. A line that shows its
    // path otherwise (control bytes as "?") has the real path beside it (SetFilePath), and every command
    // acts on the file of that real path. A text hit line
    // begins with "Line <n> - ", a binary one with "Offset 0x<hex> - ". Programs start from argument
    // vectors: a viewer command is split into its arguments and %PATH%, %LINE%, %START%, %LENGTH% and
    // %END% are put in inside each argument (the path is always one argument of its own), so no file name
    // can run anything. Only files that are not programs, scripts or launchers go to the desktop's opener.
    enum HitKindValue { TextHit = 1, BinaryHit = 2, NoHit = 3 };
    // The caret line, -1 when none.
    int64_t CaretLine() const;
    // The path of the file a file line names: the real path the run gave for it, else the line's text.
    std::string FilePathOf(int64_t fileLine) const;
    // The file of a line (-1: the caret line): 0 with the path, 1 (path "") without a file line above it.
    // With `extract` an archive member is extracted and the path is its extracted copy.
    int GetHitFile(std::string& path, int64_t index = -1, bool extract = false);
    // Whether the file of a line is an archive member.
    bool IsInArchive(int64_t index) const;
    // The hit kind of a line and its number: line number, byte offset, or 1.
    int GetHitPosition(int64_t index, int64_t& number) const;
    int HitKind(int64_t& number) const { return GetHitPosition(CaretLine(), number); }
    // The nearest text hit line (with a hit marker) before or after `index`, -1 when none.
    int64_t PrevHitLine(int64_t index) const;
    int64_t NextHitLine(int64_t index) const;
    // Reads the hit at `index` (its file, extracting a member, its line, column and length) and moves
    // `index` to the previous or next text hit line (-1 when none). 0 when `index` was -1, else 1.
    int TakePrevHit(int64_t& index, std::string& path, int64_t& length, int64_t& column, int64_t& line);
    int TakeNextHit(int64_t& index, std::string& path, int64_t& length, int64_t& column, int64_t& line);
    // Enter and a double click: View Context for a hit, else (with `openFileLines`) the file line's file
    // with its associated program, falling back to `viewer`.
    void OpenSelected(const std::string& viewer, bool openFileLines);
    // View Context on a text hit, the binary editor on a binary hit (its command, or the default hex
    // viewer when empty); 1 when it handled the caret line.
    int ViewContext(const std::string& binaryEditor, bool editable);
    void OpenWithAssociatedViewer(const std::string& fallback);
    void OpenWithDefaultViewer(const std::string& viewer);
    void OpenWith();
    // The tree: a file line's hit lines into its sub-list and back; 1 when something changed.
    int Expand(int64_t index);
    int Collapse(int64_t index);
    void ExpandAll();
    void CollapseAll();
    // The file paths of the selected lines (in order, each file once in a row) or of all file lines, each
    // as FilePathOf gives it; members as archive + " | " + member. The count.
    int64_t CollectSelectedFileNames(std::vector<std::string>& out) const;
    int64_t CollectAllFileNames(std::vector<std::string>& out) const;
    // The same into a file list's pool (read position at its start); the list's count.
    int64_t CollectSelectedFiles(CFileList& list) const;
    int64_t CollectAllFiles(CFileList& list) const;
    // File Operations (0 copy, 1 move, 2 delete) over the selected lines' files, or all when none.
    void OnFileOperations(int operation);

    // What the commands above need of the window; the main dialog sets them.
    ViewerLauncher m_launcher;
    std::string m_strUnzipDir;     // "Unzip Dir", for members opened from the list
    std::string m_strBinaryEditor; // "Binary Editor": the command for binary hits ("" the hex viewer)
    int32_t m_nDetailLines = 5;    // "Num Detail Entries"
    LogFont m_contextFont;         // "Context Font"
    int64_t m_nSearchLength = 0;   // the hit length of lines that carry no hit data
    // The search folders for File Operations; without it the list starts no file operations.
    std::function<std::vector<std::string>()> m_fileOperationRoots;
    // The list's own commands act only while this answers true (no run active); null: always.
    std::function<bool()> m_canAct;

    uint32_t m_crHit = 255;       // COLORREF 0x00BBGGRR: red
    uint32_t m_crFile = 0xFF0000; // blue
    std::string m_strBeforeHit = "<";
    std::string m_strAfterHit = ">";
    int m_nHitBox = 0;
    int32_t m_bTreeClosed = 0;
    int32_t m_bAddToList = 1;
    int32_t m_bShowTree = 1;
    int64_t m_nTotalChars = 0;

signals:
    // A double click outside the tree column (the window opens the line).
    void openRequested();
    // A right click on a line, which is now the caret line.
    void contextMenuRequested(const QPoint& globalPos);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    friend class ResultsModel;
    friend class ResultsDelegate;
    void noteWidth(std::string_view line);
    // After the widest line went: measure the longest remaining line again.
    void remeasureWidest();
    void applyColumnWidth();
    void postFlush();

    ResultLineStore m_lines;
    std::vector<std::unique_ptr<std::vector<std::string>>> m_aSubLists; // one per line while tree mode is on
    std::vector<int64_t> m_hitColumn, m_hitLength;                      // made at the first SetHitData
    // The real paths of the file lines that show them otherwise, by line, in line order: few, so they are
    // kept apart from the lines and numbered again when lines come and go.
    std::vector<std::pair<int64_t, std::string>> m_filePaths;
    ResultsModel* m_model;
    ResultsDelegate* m_delegate;
    int m_nItemHeight = 16;
    size_t m_nWidestBytes = 0;
    bool m_bLastAddFolded = false; // the last AddString went into a sub-list
    int m_nExtent = 0;
    // Hit data of the lines in sub-lists, so that collapsing and expanding keeps it.
    std::map<const std::vector<std::string>*, std::vector<std::pair<int64_t, int64_t>>> m_subHits;
    std::vector<std::unique_ptr<CZipExtract>> m_extractions; // members extracted for viewers
    bool canAct() const { return !m_canAct || m_canAct(); }
    void selectOnly(int64_t line);
    // `count` lines were inserted at `index` (count < 0: -count lines deleted there): the real paths of the
    // lines after them move along, those of deleted lines go.
    void moveFilePaths(int64_t index, int64_t count);
    // Bulk forms of InsertString and DeleteString for the tree.
    void insertLines(int64_t index, const std::vector<std::string>& texts);
    void deleteLines(int64_t index, int64_t count);
    // The list's lines, sub-lists and hit data replaced at once (the tree operations on every file).
    void installRebuilt(ResultLineStore& lines, std::vector<std::unique_ptr<std::vector<std::string>>>& subs,
                        std::vector<int64_t>& columns, std::vector<int64_t>& lengths,
                        std::vector<std::pair<int64_t, std::string>>& filePaths);
    int takeHit(int64_t& index, std::string& path, int64_t& length, int64_t& column, int64_t& line,
                bool forward);
    bool startProgram(const std::vector<std::string>& argv, int* code);
};

// A COLORREF (0x00BBGGRR) as a colour.
QColor colorFromRef(uint32_t ref);

} // namespace searchtool
