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
#include "searchtool/ui/FindListBox.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QPrinter;

namespace searchtool {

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
    void insertedAt(int64_t row);
    void removedAt(int64_t row);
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

    uint32_t m_crHit = 255;       // COLORREF 0x00BBGGRR: red
    uint32_t m_crFile = 0xFF0000; // blue
    std::string m_strBeforeHit = "<";
    std::string m_strAfterHit = ">";
    int m_nHitBox = 0;
    int32_t m_bTreeClosed = 0;
    int32_t m_bAddToList = 1;
    int32_t m_bShowTree = 1;
    int64_t m_nTotalChars = 0;

protected:
    void resizeEvent(QResizeEvent* e) override;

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
    ResultsModel* m_model;
    ResultsDelegate* m_delegate;
    int m_nItemHeight = 16;
    size_t m_nWidestBytes = 0;
    bool m_bLastAddFolded = false; // the last AddString went into a sub-list
    int m_nExtent = 0;
};

// A COLORREF (0x00BBGGRR) as a colour.
QColor colorFromRef(uint32_t ref);

} // namespace searchtool
