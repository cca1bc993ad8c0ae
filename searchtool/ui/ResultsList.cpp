/*
 * Stores result lines in one text buffer and shows them as a one-column table whose rows the
 * delegate paints straight from that buffer. AddString appends a line, or folds a hit into the
 * collapsed file at the end, and posts a flush; the model's timer then announces the new rows in
 * batches. Edits in the middle first flush what is pending, then change the store and the data
 * kept by row number (sub-lists, hit columns and lengths, real paths), and only then tell the
 * model. SetHitData for a folded line must come before the next change to the list, because only
 * the last added line can be recognised as folded.
 */
#include "searchtool/ui/ResultsList.h"

#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/walk/ZipMembers.h"

#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace searchtool {

// The lowest byte is red and the third one blue: 0xFF8000 gives red 0, green 128 and blue 255.
QColor colorFromRef(uint32_t ref)
{
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// ---- the store ----

void ResultLineStore::append(std::string_view text)
{
    // Line i is the bytes from m_start[i] up to m_start[i + 1], so m_start holds one entry more
    // than there are lines. Adding "abc" and "de" to an empty store gives 0, 3, 5.
    m_text.insert(m_text.end(), text.begin(), text.end());
    m_start.push_back(m_text.size());
}

void ResultLineStore::insert(int64_t index, std::string_view text)
{
    // An index out of range is moved to the nearest end. Inserting "X" at 1 into starts 0, 3, 5
    // adds the new end 4 and moves the last entry on by one, giving 0, 3, 4, 6.
    const size_t i = size_t(std::clamp<int64_t>(index, 0, size()));
    const uint64_t at = m_start[i];
    m_text.insert(m_text.begin() + long(at), text.begin(), text.end());
    m_start.insert(m_start.begin() + long(i) + 1, at + text.size());
    for (size_t k = i + 2; k < m_start.size(); ++k)
        m_start[k] += text.size();
}

void ResultLineStore::erase(int64_t index)
{
    if (index < 0 || index >= size())
        return;
    const size_t i = size_t(index);
    const uint64_t a = m_start[i], b = m_start[i + 1], n = b - a;
    m_text.erase(m_text.begin() + long(a), m_text.begin() + long(b));
    m_start.erase(m_start.begin() + long(i) + 1);
    for (size_t k = i + 1; k < m_start.size(); ++k)
        m_start[k] -= n;
}

void ResultLineStore::eraseRange(int64_t index, int64_t count)
{
    if (index < 0 || count <= 0 || index + count > size())
        return;
    // Does the same as erase, but moves the text and the starts behind the block once for the
    // whole block instead of once for each line. A block that does not fit entirely is left alone.
    const size_t i = size_t(index), j = size_t(index + count);
    const uint64_t a = m_start[i], b = m_start[j], n = b - a;
    m_text.erase(m_text.begin() + long(a), m_text.begin() + long(b));
    m_start.erase(m_start.begin() + long(i) + 1, m_start.begin() + long(j) + 1);
    for (size_t k = i + 1; k < m_start.size(); ++k)
        m_start[k] -= n;
}

void ResultLineStore::insertRange(int64_t index, const std::vector<std::string>& texts)
{
    const size_t i = size_t(std::clamp<int64_t>(index, 0, size()));
    const uint64_t at = m_start[i];
    std::string joined;
    std::vector<uint64_t> starts;
    for (const std::string& t : texts) {
        joined += t;
        starts.push_back(at + joined.size());
    }
    m_text.insert(m_text.begin() + long(at), joined.begin(), joined.end());
    // The old starts are moved on before the new ones go in, as the new ones are already final.
    // Inserting "X" and "YZ" at 1 into 0, 3, 5 first makes 0, 3, 8 and then 0, 3, 4, 6, 8.
    for (size_t k = i + 1; k < m_start.size(); ++k)
        m_start[k] += joined.size();
    m_start.insert(m_start.begin() + long(i) + 1, starts.begin(), starts.end());
}

void ResultLineStore::clear()
{
    // Swapping with an empty vector gives the memory back, which clear() would keep. The single 0
    // left in m_start is the state of an empty store that append builds on.
    std::vector<char>().swap(m_text);
    m_start.assign(1, 0);
    m_start.shrink_to_fit();
}

// ---- line parts ----

namespace {

// A line cut at its markers, with the markers left out. The parts are views into the line and are
// good only as long as its bytes stay in place.
struct LineParts
{
    ResultLineKind kind;
    std::string_view before, hit, after; // hit lines: before / hit / after; file lines: before / - / after
    bool hasEnd = true;
};

LineParts splitLine(std::string_view line)
{
    LineParts p{ClassifyLine(line), line, {}, {}};
    switch (p.kind) {
    case ResultLineKind::File:
    case ResultLineKind::Totals: {
        // Relies on ClassifyLine returning File or Totals only for lines that contain the marker,
        // as the position found is used as it is.
        size_t m = line.find(FileLineMarker);
        p.before = line.substr(0, m);
        p.after = line.substr(m + FileLineMarker.size());
        break;
    }
    case ResultLineKind::Hit: {
        size_t s = line.find(HitStartMarker);
        size_t e = line.find(HitEndMarker, s + HitStartMarker.size());
        p.before = line.substr(0, s);
        // A start marker without an end marker leaves hit empty and puts the rest of the line into
        // after. hasEnd tells this case from a hit of no length.
        if (e == std::string_view::npos) {
            p.hasEnd = false;
            p.after = line.substr(s + HitStartMarker.size());
        } else {
            p.hit = line.substr(s + HitStartMarker.size(), e - s - HitStartMarker.size());
            p.after = line.substr(e + HitEndMarker.size());
        }
        break;
    }
    case ResultLineKind::Plain:
        break;
    }
    return p;
}

QString q(std::string_view s)
{
    // The length is passed along because a view into the store has no terminating null; the next
    // line's bytes follow at once.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString displayText(std::string_view line)
{
    LineParts p = splitLine(line);
    if (p.kind == ResultLineKind::Plain)
        return q(line);
    return q(p.before) + q(p.hit) + q(p.after);
}

} // namespace

// ---- the model ----

ResultsModel::ResultsModel(CResultsList* list) : m_list(list)
{
    // Single shot, as postFlush starts the timer again for each batch.
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &ResultsModel::flushPending);
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    // Answers with the rows announced so far, not with the size of the store, which runs ahead
    // between flushes. Qt requires the count to change only between the begin and end calls.
    return parent.isValid() ? 0 : int(m_nShown);
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_list->m_lines.size())
        return {};
    std::string_view line = m_list->m_lines.line(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(line);
    case LineKindRole:
        return int(ClassifyLine(line));
    case HitRangeRole: {
        LineParts p = splitLine(line);
        if (p.kind != ResultLineKind::Hit || !p.hasEnd)
            return QPoint(-1, 0);
        // Start and length are packed into x and y and counted in characters of the QString, not
        // in bytes: a two-byte "é" before the hit moves the start by 1. A line without a complete
        // hit gives -1 and 0.
        return QPoint(int(q(p.before).size()), int(q(p.hit).size()));
    }
    case HasSubListRole:
        return m_list->GetSubList(index.row()) != nullptr;
    case RawLineRole:
        return QByteArray(line.data(), qsizetype(line.size()));
    default:
        return {};
    }
}

void ResultsModel::flushPending()
{
    // The flag is cleared and the timer stopped first, so a direct call also settles a flush still
    // waiting. m_sinceFlush then measures the pause that postFlush keeps.
    m_bFlushPosted = false;
    m_flushTimer.stop();
    m_sinceFlush.start();
    const int64_t total = m_list->m_lines.size();
    if (total > m_nShown) {
        // With 10 rows shown and 25 lines stored, rows 10 to 24 are announced in one go.
        beginInsertRows(QModelIndex(), int(m_nShown), int(total - 1));
        m_nShown = total;
        endInsertRows();
    } else {
        m_list->viewport()->update(); // a line went into a collapsed file: its box changed
    }
}

void ResultsModel::resetAll()
{
    beginResetModel();
    // A flush still waiting after this finds nothing new to announce and only repaints.
    m_nShown = m_list->m_lines.size();
    endResetModel();
}

void ResultsModel::insertedAt(int64_t row, int64_t count)
{
    // The store already holds the new lines here; the view goes by m_nShown, which changes between
    // the two calls. Lines not yet announced would be counted in without being named, so callers
    // flush first.
    beginInsertRows(QModelIndex(), int(row), int(row + count - 1));
    m_nShown = m_list->m_lines.size();
    endInsertRows();
}

void ResultsModel::removedAt(int64_t row, int64_t count)
{
    beginRemoveRows(QModelIndex(), int(row), int(row + count - 1));
    m_nShown = m_list->m_lines.size();
    endRemoveRows();
}

void ResultsModel::changedAt(int64_t row)
{
    // A row not announced yet needs no signal; it is read afresh when flushPending shows it.
    if (row < m_nShown)
        emit dataChanged(index(int(row)), index(int(row)));
}

// ---- drawing ----

QSize ResultsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(std::max(m_list->m_nExtent, 1), m_list->m_nItemHeight);
}

void ResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    const CResultsList* list = m_list;
    if (index.row() >= list->m_lines.size())
        return;
    std::string_view line = list->m_lines.line(index.row());
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    const QColor bg = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
    const QColor fg = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    painter->save();
    painter->setClipRect(r);
    painter->fillRect(r, bg);
    painter->setFont(option.font);
    const QFontMetrics fm(option.font);
    const int W = list->m_nTextIndent;
    int x = r.left() + W + 2;
    const int baseline = r.top() + 1 + list->m_nHitBox + fm.ascent();
    // Draws one part and moves x on by its width, so the parts of a line must be drawn from left
    // to right.
    auto draw = [&](std::string_view part, const QColor& c) {
        if (part.empty())
            return;
        QString t = q(part);
        painter->setPen(c);
        painter->drawText(x, baseline, t);
        x += fm.horizontalAdvance(t);
    };
    const QColor fileColor = colorFromRef(list->m_crFile);
    const QColor hitColor = colorFromRef(list->m_crHit);
    LineParts p = splitLine(line);
    switch (p.kind) {
    case ResultLineKind::Plain:
        draw(line, fg);
        break;
    case ResultLineKind::File:
    case ResultLineKind::Totals:
        draw(p.before, fg);
        draw(p.after, fileColor);
        break;
    case ResultLineKind::Hit:
        draw(p.before, fg);
        if (!p.hasEnd) {
            draw(p.after, fileColor);
            break;
        }
        // One pixel is left free on each side of the hit even without a box, so switching the box
        // on does not shift the text sideways.
        x += 1;
        if (list->m_nHitBox == 1) {
            const int w = fm.horizontalAdvance(q(p.hit));
            painter->setPen(QPen(hitColor, 1));
            painter->setBrush(bg);
            // A one pixel pen covers one pixel more than the given width, so the frame runs from x
            // - 1 to x + w and encloses the hit without touching it.
            painter->drawRect(x - 1, r.top() + 1, w + 1, fm.height() + 1);
            painter->setBrush(Qt::NoBrush);
        }
        draw(p.hit, hitColor);
        x += 1;
        draw(p.after, fg);
        break;
    }
    if (W != 0) {
        painter->setPen(QPen(fg, 1));
        const int left = r.left();
        const int mid = left + W / 2;
        const int midY = r.top() + r.height() / 2;
        if (p.kind == ResultLineKind::File) {
            // An indent of 18 gives a = 4 and b = 13, an odd side of 9, so b becomes 14 and the
            // side 10.
            int a = W / 4, b = (3 * W) / 4;
            if ((b - a) % 2 == 1)
                ++b; // an odd side, so the bars meet in the middle pixel
            const QRect box(left + a, r.top() + a, b - a, b - a);
            painter->drawRect(box);
            const int cy = box.top() + box.height() / 2, cx = box.left() + box.width() / 2;
            painter->drawLine(box.left() + 2, cy, box.right() - 2, cy);
            // The upright bar turns the minus into a plus for a collapsed file. An expanded one
            // gets a line down to the row's lower edge, which meets the line drawn by the first
            // hit below.
            if (list->GetSubList(index.row()))
                painter->drawLine(cx, box.top() + 2, cx, box.bottom() - 2);
            else
                painter->drawLine(cx, box.bottom(), cx, r.bottom());
        } else if (p.kind == ResultLineKind::Hit) {
            const int64_t next = index.row() + 1;
            // The connecting line stops halfway down at the last hit of a file, that is, when a
            // file line, a totals line or the end of the list follows.
            bool endsHere = next >= list->m_lines.size();
            if (!endsHere) {
                ResultLineKind k = ClassifyLine(list->m_lines.line(next));
                endsHere = k == ResultLineKind::File || k == ResultLineKind::Totals;
            }
            painter->drawLine(mid, r.top(), mid, endsHere ? midY : r.bottom());
            painter->drawLine(mid, midY, left + W, midY);
        }
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(fg, 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // drawRect paints one pixel beyond the given size, so the rectangle is made smaller by one
        // to stay inside the clip.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

// ---- the list ----

CResultsList::CResultsList(QWidget* parent) : CFindListBox(parent)
{
    setObjectName("1002");
    m_model = new ResultsModel(this);
    m_delegate = new ResultsDelegate(this);
    // Views do not take ownership of a model or delegate set on them, so it is the parent that
    // gets these two deleted with the list.
    m_delegate->setParent(this);
    m_model->setParent(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Fixed headers take their sizes only from the code: heights from MeasureItems and the width
    // from applyColumnWidth.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_launcher = DesktopLauncher();
    MeasureItems();
}

CResultsList::~CResultsList()
{
    // Extracted members are kept until here because a viewer started earlier may still be reading
    // them.
    for (auto& zip : m_extractions)
        zip->DeleteExtractFolder();
}

void CResultsList::postFlush()
{
    if (m_model->m_bFlushPosted)
        return;
    m_model->m_bFlushPosted = true;
    constexpr qint64 kBatchMs = 250;
    // Flushes are kept at least 250 ms apart. If the last one was 100 ms ago, the timer waits 150;
    // after a longer pause, or before the first flush, it waits 0 and fires on the next turn of
    // the event loop.
    const qint64 since = m_model->m_sinceFlush.isValid() ? m_model->m_sinceFlush.elapsed() : kBatchMs;
    m_model->m_flushTimer.start(int(since >= kBatchMs ? 0 : kBatchMs - since));
}

void CResultsList::noteWidth(std::string_view line)
{
    // Only a line longer in bytes than every line before it can widen the list; measuring just those keeps
    // adding a line cheap.
    if (line.size() <= m_nWidestBytes)
        return;
    m_nWidestBytes = line.size();
    const int w = fontMetrics().horizontalAdvance(displayText(line)) + m_nTextIndent + 8;
    if (w > m_nExtent) {
        m_nExtent = w;
        applyColumnWidth();
    }
}

void CResultsList::applyColumnWidth()
{
    // The one column is as wide as the widest line, and at least as wide as the list, so a selected line
    // is marked from edge to edge.
    const int w = std::max(m_nExtent, viewport()->width());
    if (horizontalHeader()->count() > 0 && horizontalHeader()->sectionSize(0) != w)
        horizontalHeader()->resizeSection(0, w);
    // The default size also covers a column the header creates later, when there was no section to
    // resize above.
    horizontalHeader()->setDefaultSectionSize(w);
}

void CResultsList::resizeEvent(QResizeEvent* e)
{
    CFindListBox::resizeEvent(e);
    applyColumnWidth();
}

int64_t CResultsList::AddString(const std::string& line)
{
    // Returns the row of the line, or for a folded hit the row of its file. With the tree closed,
    // F1, h, h, F2 return 0, 0, 0 and 1, and only two rows exist.
    m_bLastAddFolded = false;
    m_nTotalChars += int64_t(line.size());
    std::unique_ptr<std::vector<std::string>> sub;
    if (m_bShowTree) {
        // With the tree closed a file line starts out with an empty sub-list, which marks it as
        // collapsed and lets the hits that follow go under it.
        if (m_bTreeClosed && line.find(FileLineMarker) != std::string::npos) {
            sub = std::make_unique<std::vector<std::string>>();
        } else if (m_bTreeClosed && line.find(HitStartMarker) != std::string::npos && !m_aSubLists.empty() &&
                   m_aSubLists.back()) {
            m_aSubLists.back()->push_back(line);
            m_bLastAddFolded = true;
            postFlush();
            return m_lines.size() - 1;
        }
        // A hit line after a plain line in a collapsed tree has no file to go under: it stays visible.
        m_aSubLists.push_back(std::move(sub));
    }
    try {
        m_lines.append(line);
    } catch (const std::bad_alloc&) {
        // The sub-list entry was added before the line, so it is taken back to keep both in step.
        // m_bAddToList stays 0 until ResetContent, and -1 tells the caller that the line was not
        // stored.
        if (m_bShowTree)
            m_aSubLists.pop_back();
        m_bAddToList = 0;
        return -1;
    }
    noteWidth(line);
    postFlush();
    return m_lines.size() - 1;
}

int64_t CResultsList::InsertString(int64_t index, const std::string& line)
{
    m_bLastAddFolded = false;
    m_model->flushPending();
    // An index out of range, such as -1, appends the line.
    if (index < 0 || index > m_lines.size())
        index = m_lines.size();
    m_nTotalChars += int64_t(line.size());
    m_lines.insert(index, line);
    if (m_bShowTree)
        m_aSubLists.insert(m_aSubLists.begin() + long(std::min<int64_t>(index, int64_t(m_aSubLists.size()))),
                           nullptr);
    if (!m_hitColumn.empty()) {
        m_hitColumn.insert(m_hitColumn.begin() + long(index), -1);
        m_hitLength.insert(m_hitLength.begin() + long(index), 0);
    }
    moveFilePaths(index, 1);
    noteWidth(line);
    m_model->insertedAt(index);
    forgetMatch();
    return index;
}

void CResultsList::DeleteString(int64_t index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    m_bLastAddFolded = false;
    m_model->flushPending();
    const size_t length = m_lines.line(index).size();
    m_nTotalChars -= int64_t(length);
    m_lines.erase(index);
    if (size_t(index) < m_aSubLists.size()) {
        // The hits go before the sub-list, while its address, which is their key, can still be
        // read.
        m_subHits.erase(m_aSubLists[size_t(index)].get());
        m_aSubLists.erase(m_aSubLists.begin() + long(index));
    }
    if (size_t(index) < m_hitColumn.size()) {
        m_hitColumn.erase(m_hitColumn.begin() + long(index));
        m_hitLength.erase(m_hitLength.begin() + long(index));
    }
    moveFilePaths(index, -1);
    m_model->removedAt(index);
    forgetMatch();
    // Only a line as long as the longest one can have set the width, so for shorter ones the pass
    // over the whole list is spared.
    if (length >= m_nWidestBytes)
        remeasureWidest();
}

void CResultsList::insertLines(int64_t index, const std::vector<std::string>& texts)
{
    if (texts.empty())
        return;
    m_bLastAddFolded = false; // the last line is no longer the one the last AddString folded
    m_model->flushPending();
    index = std::clamp<int64_t>(index, 0, m_lines.size());
    m_lines.insertRange(index, texts);
    const int64_t n = int64_t(texts.size());
    if (m_bShowTree) {
        const long at = long(std::min<int64_t>(index, int64_t(m_aSubLists.size())));
        // unique_ptr cannot be copied, so inserting n copies of null is not possible; a vector of
        // empty pointers is moved in instead.
        std::vector<std::unique_ptr<std::vector<std::string>>> none;
        none.resize(size_t(n));
        m_aSubLists.insert(m_aSubLists.begin() + at, std::make_move_iterator(none.begin()),
                           std::make_move_iterator(none.end()));
    }
    if (!m_hitColumn.empty()) {
        m_hitColumn.insert(m_hitColumn.begin() + long(index), size_t(n), -1);
        m_hitLength.insert(m_hitLength.begin() + long(index), size_t(n), 0);
    }
    moveFilePaths(index, n);
    for (const std::string& t : texts) {
        m_nTotalChars += int64_t(t.size());
        noteWidth(t);
    }
    m_model->insertedAt(index, n);
    forgetMatch();
}

void CResultsList::deleteLines(int64_t index, int64_t count)
{
    if (index < 0 || count <= 0 || index + count > m_lines.size())
        return;
    m_bLastAddFolded = false;
    m_model->flushPending();
    bool widest = false;
    for (int64_t i = index; i < index + count; ++i) {
        // Lengths are read before eraseRange, after which these rows hold other lines or none.
        const size_t length = m_lines.line(i).size();
        m_nTotalChars -= int64_t(length);
        widest = widest || length >= m_nWidestBytes;
    }
    m_lines.eraseRange(index, count);
    if (size_t(index) < m_aSubLists.size()) {
        const auto from = m_aSubLists.begin() + long(index);
        const auto to =
            m_aSubLists.begin() + long(std::min<int64_t>(index + count, int64_t(m_aSubLists.size())));
        for (auto it = from; it != to; ++it)
            m_subHits.erase(it->get());
        m_aSubLists.erase(from, to);
    }
    if (size_t(index) < m_hitColumn.size()) {
        const long end = long(std::min<int64_t>(index + count, int64_t(m_hitColumn.size())));
        m_hitColumn.erase(m_hitColumn.begin() + long(index), m_hitColumn.begin() + end);
        m_hitLength.erase(m_hitLength.begin() + long(index), m_hitLength.begin() + end);
    }
    moveFilePaths(index, -count);
    m_model->removedAt(index, count);
    forgetMatch();
    if (widest)
        remeasureWidest();
}

void CResultsList::remeasureWidest()
{
    int64_t longest = -1;
    size_t bytes = 0;
    for (int64_t i = 0; i < m_lines.size(); ++i) {
        // The test for longest < 0 accepts the first line even when it is empty, so a list with
        // lines always yields one.
        if (m_lines.line(i).size() > bytes || longest < 0) {
            bytes = m_lines.line(i).size();
            longest = i;
        }
    }
    // Both are set to 0 so that noteWidth measures the line found instead of turning it down as no
    // longer than before.
    m_nWidestBytes = 0;
    m_nExtent = 0;
    if (longest >= 0)
        noteWidth(m_lines.line(longest));
    applyColumnWidth();
    horizontalScrollBar()->setValue(0);
}

void CResultsList::ResetContent()
{
    m_bLastAddFolded = false;
    m_nTotalChars = 0;
    m_lines.clear();
    m_aSubLists.clear();
    m_aSubLists.shrink_to_fit();
    m_subHits.clear();
    std::vector<int64_t>().swap(m_hitColumn);
    std::vector<int64_t>().swap(m_hitLength);
    m_filePaths.clear();
    m_nWidestBytes = 0;
    m_nExtent = 0;
    // Adding is allowed again, in case a failed AddString had turned it off.
    m_bAddToList = 1;
    m_model->resetAll();
    forgetMatch();
    applyColumnWidth();
    horizontalScrollBar()->setValue(0);
}

void CResultsList::GetText(int64_t index, std::string& out) const
{
    if (index < 0 || index >= m_lines.size()) {
        out.clear();
        return;
    }
    out.assign(m_lines.line(index));
}

void CResultsList::SetHitData(int64_t index, int64_t column, int64_t length)
{
    if (index < 0 || index >= m_lines.size())
        return;
    // A hit folded into a collapsed file is not the line at that index: it is the last line of that
    // file's sub-list, which keeps its hit until the file is expanded.
    if (m_bLastAddFolded && index == m_lines.size() - 1) {
        if (!m_aSubLists.empty() && m_aSubLists.back()) {
            const std::vector<std::string>* sub = m_aSubLists.back().get();
            auto& hits = m_subHits[sub];
            // Lines folded earlier without hit data are filled up with -1. If only the third line
            // of a sub-list gets a hit, the entries are -1, -1 and its column.
            hits.resize(sub->size(), {-1, 0});
            hits.back() = {column, length};
        }
        return;
    }
    // Columns and lengths grow only when a hit is set, so a list without hits spends no memory on
    // them. New entries start at -1, which GetHitData reads as no hit.
    if (m_hitColumn.size() < size_t(m_lines.size())) {
        m_hitColumn.resize(size_t(m_lines.size()), -1);
        m_hitLength.resize(size_t(m_lines.size()), 0);
    }
    m_hitColumn[size_t(index)] = column;
    m_hitLength[size_t(index)] = length;
}

namespace {

// The first real path of a line at or after `line`.
template <class FilePaths> auto filePathFrom(FilePaths& paths, int64_t line)
{
    // Needs the paths sorted by line number; SetFilePath, moveFilePaths and the rebuilding
    // commands keep them so.
    return std::lower_bound(paths.begin(), paths.end(), line,
                            [](const auto& entry, int64_t l) { return entry.first < l; });
}

} // namespace

void CResultsList::SetFilePath(int64_t index, const std::string& path)
{
    if (index < 0 || index >= m_lines.size())
        return;
    // The position found is also where a new entry has to go to keep the order, and an entry for
    // the same line is overwritten, so a line has at most one path.
    const auto it = filePathFrom(m_filePaths, index);
    if (it != m_filePaths.end() && it->first == index)
        it->second = path;
    else
        m_filePaths.emplace(it, index, path);
}

std::string CResultsList::FilePathOf(int64_t fileLine) const
{
    // Lines without a path of their own fall back to the one written in the line. The index must
    // be a valid row.
    const auto it = filePathFrom(m_filePaths, fileLine);
    if (it != m_filePaths.end() && it->first == fileLine)
        return it->second;
    return std::string(FileLinePath(m_lines.line(fileLine)));
}

void CResultsList::moveFilePaths(int64_t index, int64_t count)
{
    if (m_filePaths.empty() || count == 0)
        return;
    // A negative count removes rows. With paths at 2, 5 and 9, deleting 3 rows from row 4 drops
    // the 5 and turns 9 into 6; inserting 2 rows at row 5 would make them 2, 7 and 11.
    const int64_t gone = count < 0 ? -count : 0;
    std::erase_if(m_filePaths,
                  [&](const auto& entry) { return entry.first >= index && entry.first < index + gone; });
    for (auto& entry : m_filePaths)
        if (entry.first >= index)
            entry.first += count;
}

bool CResultsList::GetHitData(int64_t index, int64_t& column, int64_t& length) const
{
    // On false, column and length are left as they were, so a caller must have set its own
    // defaults.
    if (index < 0 || size_t(index) >= m_hitColumn.size() || m_hitColumn[size_t(index)] < 0)
        return false;
    column = m_hitColumn[size_t(index)];
    length = m_hitLength[size_t(index)];
    return true;
}

const std::vector<std::string>* CResultsList::GetSubList(int64_t index) const
{
    if (index < 0 || size_t(index) >= m_aSubLists.size())
        return nullptr;
    // Non-null means the row is collapsed, even if the sub-list is empty; callers use this as the
    // state of the tree.
    return m_aSubLists[size_t(index)].get();
}

std::unique_ptr<std::vector<std::string>> CResultsList::TakeSubList(int64_t index)
{
    if (index < 0 || size_t(index) >= m_aSubLists.size())
        return nullptr;
    auto sub = std::move(m_aSubLists[size_t(index)]);
    // The hits of the sub-list are lost here, so a caller that wants them must copy them first, as
    // Expand does.
    m_subHits.erase(sub.get());
    m_model->changedAt(index);
    return sub;
}

void CResultsList::SetSubList(int64_t index, std::unique_ptr<std::vector<std::string>> sub)
{
    if (index < 0 || size_t(index) >= m_aSubLists.size())
        return;
    m_subHits.erase(m_aSubLists[size_t(index)].get());
    m_aSubLists[size_t(index)] = std::move(sub);
    m_model->changedAt(index);
}

void CResultsList::SetHitBox(int hitBox)
{
    // Kept to 0 or 1 because the value is also added as pixels in the row height and the text
    // baseline.
    m_nHitBox = hitBox ? 1 : 0;
    MeasureItems();
}

void CResultsList::MeasureItems()
{
    const QFontMetrics fm = fontMetrics();
    // A font height of 16 without leading gives a row of 20 with the hit box and 18 without, and a
    // tree indent of 18.
    m_nItemHeight = fm.height() + 2 * m_nHitBox + fm.leading() + 2;
    m_nTextIndent = m_bShowTree ? fm.height() + fm.leading() + 2 : 0;
    // The header's own minimum could otherwise force rows taller than m_nItemHeight when the font
    // is small.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(m_nItemHeight);
    viewport()->update();
}

void CResultsList::ApplySettings()
{
    // AddString keeps sub-list entries only while the tree is on. When it is switched on later,
    // the missing ones are filled in as null, so those rows count as expanded.
    if (!m_bShowTree) {
        m_aSubLists.clear();
        m_subHits.clear();
    } else if (m_aSubLists.size() < size_t(m_lines.size()))
        m_aSubLists.resize(size_t(m_lines.size()));
    MeasureItems();
}

} // namespace searchtool
