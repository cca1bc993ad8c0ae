/*
 * Runs a result query and shows its rows in a sortable grid window. ShowOnScreenReport gives a new
 * OnScreen widget its base SELECT, and each sort joins an ORDER BY to that text, runs the whole
 * query again and hands a complete set of rows to the table model. g_report marks the open report,
 * and the closing, replacing and lookup functions work through it. The base SELECT must be stored
 * before the first sort, and the widget is registered only after that sort succeeds, so a failed
 * query leaves no report behind.
 */
#include "linktest/reports/OnScreen.h"

#include "linktest/reports/ReportWindows.h"

#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlStore.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace linktest {
namespace {

// The position in this array is the column number used throughout: the base SELECT must return its
// fields in this order, because readRows takes them by index, and kUrlColumn, kColumnWidthTwips
// and kSortOrders are indexed the same way.
constexpr std::array<const char*, OnScreen::kColumns> kColumnNames = {
    "Page URL", "Page Title", "Ref Type", "Ref in Page", "Expanded Reference", "Result Code", "Message",
};
// The columns that hold URLs, whose passwords the grid never shows.
constexpr std::array<bool, OnScreen::kColumns> kUrlColumn = {true, false, false, true, true, false, false};
constexpr std::array<int, OnScreen::kColumns> kColumnWidthTwips = {3250, 3250, 1000, 3250, 3250, 1000, 2750};

// One sort of the grid: `columns` goes straight after "order by" in the query text, and `caption`
// is shown above the grid once that sort has succeeded.
struct SortOrder
{
    const char* columns;
    const char* caption;
};
// Indexed by the clicked column. The bracketed names must be column names the base SELECT yields,
// or the query fails. The later names break ties: column 3 sorts by the reference as it stands in
// the page, then by page URL.
constexpr std::array<SortOrder, OnScreen::kColumns> kSortOrders = {{
    {"[Page URL], [Expanded Reference]", "Sorted by Page URL, Expanded Reference"},
    {"[Page Title], [Page URL], [Expanded Reference]", "Sorted by Page Title, Page URL, Expanded Reference"},
    {"[Ref Type], [Page Title], [Page URL], [Expanded Reference]",
     "Sorted by Reference Type, Page Title, Page URL, Expanded Reference"},
    {"[Ref in Page], [Page URL]", "Sorted by Reference in Page, Page URL"},
    {"[Expanded Reference], [Page URL]", "Sorted by Expanded Reference, Page URL"},
    {"[Result Code], [Page URL], [Expanded Reference]",
     "Sorted by Result Code, Page URL, Expanded Reference"},
    {"[Message], [Page URL], [Expanded Reference]", "Sorted by Message, Page URL, Expanded Reference"},
}};

// The window's design size is below its least size, so it opens at the least size.
constexpr int kMinWidthTwips = 8100;
constexpr int kMinHeightTwips = 5115;

constexpr const char* kInstructions = "Sort on any column by clicking on the column heading,\n"
                                      "resize by dragging the divider in the column heading,\n"
                                      "resize rows by dragging the row divider.";

using reportui::pixelsX;
using reportui::pixelsY;

// The length is passed along, so text with a null character inside is not cut short there.
QString qs(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Qt clears a QPointer when its object is destroyed, so a report closed by the user, or a host
// area that is gone, reads as null here and never as a dangling pointer.
QPointer<OnScreen> g_report;
QPointer<QMdiArea> g_host;

// The MDI child that holds the report: never smaller than the report's least size, and a maximised
// one that would be is restored first.
class OnScreenWindow : public QMdiSubWindow
{
public:
    // Without this attribute closing the child would only hide it. Deleting it also destroys the
    // report inside, whose destructor clears the open flag.
    OnScreenWindow() { setAttribute(Qt::WA_DeleteOnClose); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        const QSize least(pixelsX(this, kMinWidthTwips), pixelsY(this, kMinHeightTwips));
        // A minimised child is naturally smaller than the least size and must be left alone.
        // expandedTo takes the larger value in each direction: with a least size of 540 by 341, a
        // window of 400 by 500 becomes 540 by 500. The resize event that follows then passes this
        // test, so the correction does not repeat.
        if (!isMinimized() &&
            (event->size().width() < least.width() || event->size().height() < least.height())) {
            if (isMaximized())
                showNormal();
            resize(event->size().expandedTo(least));
        }
        QMdiSubWindow::resizeEvent(event);
    }
};

} // namespace

// The rows of the grid: a snapshot of the query, read-only, as plain text.
class OnScreenRows : public QAbstractTableModel
{
public:
    using Row = std::array<QString, OnScreen::kColumns>;

    explicit OnScreenRows(QObject* parent) : QAbstractTableModel(parent) {}

    void setRows(std::vector<Row> rows)
    {
        // The reset calls must enclose the swap: they tell the view to drop its indexes and
        // selection, which would otherwise refer to rows that may no longer exist.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const std::vector<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent is a cell, and cells of a flat table have no children, so both counts are
        // 0 for it.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : OnScreen::kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The tooltip gives the same text as the cell, so a value cut off by a narrow column can
        // be read by pointing at it.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        return m_rows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Row headings fall through to the base class, which numbers the rows from 1.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < OnScreen::kColumns)
            return QString::fromLatin1(kColumnNames[static_cast<size_t>(section)]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    std::vector<Row> m_rows;
};

// Only builds the controls. The grid stays empty until sortByColumn has read rows for the first
// time.
OnScreen::OnScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OnScreen"));
    setWindowTitle(QStringLiteral("On Screen Report"));
    auto* layout = new QVBoxLayout(this);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("DBGridCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setTextFormat(Qt::PlainText);
    layout->addWidget(m_caption);

    m_rows = new OnScreenRows(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid"));
    m_grid->setModel(m_rows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's own sorting would ask the model to sort, which it cannot do. Heading clicks go to
    // sortByColumn instead, so clickable headings and the sort arrow are switched on separately
    // below.
    m_grid->setSortingEnabled(false);
    m_grid->setWordWrap(false);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // One line of text a row; the rows can still be made taller by dragging.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    layout->addWidget(m_grid, 1);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { sortByColumn(column); });

    auto* bottom = new QHBoxLayout;
    m_instruct = new QLabel(QString::fromLatin1(kInstructions), this);
    m_instruct->setObjectName(QStringLiteral("lblInstruct"));
    m_instruct->setAlignment(Qt::AlignCenter);
    m_instruct->setTextFormat(Qt::PlainText);
    bottom->addWidget(m_instruct, 1);
    m_exit = new QPushButton(QStringLiteral("Close"), this);
    m_exit->setObjectName(QStringLiteral("cmdExit"));
    m_exit->setDefault(true);
    m_exit->setAutoDefault(true);
    bottom->addWidget(m_exit);
    layout->addLayout(bottom);
    connect(m_exit, &QPushButton::clicked, this, [this] {
        // The window is the MDI child's content: closing the child unloads both.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });
}

OnScreen::~OnScreen()
{
    // A report whose first query failed is deleted before it becomes g_report, so it must not
    // touch the flag. The comparison still works here because Qt clears the pointer only in the
    // base class destructors, which run later.
    if (g_report == this)
        program().onScreenReportOpen = false;
}

// Runs no query; the new text takes effect at the next sortByColumn.
void OnScreen::PrepareForDB(const std::string& rsBasicSelect, const std::vector<dao::Value>& params)
{
    m_baseSelect = rsBasicSelect;
    m_params = params;
}

std::string OnScreen::recordSource() const
{
    return m_baseSelect + m_orderBy;
}

// readRows builds its query from m_orderBy, so the new clause is set first and put back on
// failure; recordSource then still describes the rows on show. Column 5 gives " order by [Result
// Code], [Page URL], [Expanded Reference]", and the leading blank is needed because the clause is
// joined directly to the base SELECT.
bool OnScreen::sortByColumn(int column)
{
    if (column < 0 || column >= kColumns)
        return false;
    const SortOrder& order = kSortOrders[static_cast<size_t>(column)];
    const std::string previous = m_orderBy;
    m_orderBy = std::string(" order by ") + order.columns;
    if (!readRows()) {
        m_orderBy = previous;
        return false;
    }
    m_caption->setText(QString::fromLatin1(order.caption));
    // There is no descending order: a second click on the same heading reads the rows again in
    // ascending order, and the arrow is set to agree.
    m_grid->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
    return true;
}

// Gathers the rows in a local vector and passes them to the model only when all are read, so an
// error halfway leaves the grid as it was.
bool OnScreen::readRows()
{
    // Remembers whether this call opened the database, as only then may it close it; a connection
    // already in use by other work stays open.
    const bool opened = !program().databaseOpen;
    if (opened && !OpenDataBase())
        return false;
    std::vector<OnScreenRows::Row> rows;
    try {
        dao::Recordset rs = database().openRecordset(recordSource(), dao::RecordsetType::Snapshot, m_params);
        for (; !rs.eof(); rs.moveNext()) {
            OnScreenRows::Row row;
            for (int c = 0; c < kColumns; ++c) {
                // URLs are masked before they reach the model, so tooltips and cell() give the
                // masked text too.
                const std::string text = rs.field(c).toText();
                row[static_cast<size_t>(c)] =
                    qs(kUrlColumn[static_cast<size_t>(c)] ? MaskURLCredentials(text) : text);
            }
            rows.push_back(std::move(row));
        }
        rs.close();
    } catch (const dao::DaoError& e) {
        // Closed before the message box, so the database is not held open while the user reads it.
        // The recordset has already been destroyed on leaving the try block.
        if (opened)
            CloseDataBase();
        prompter().message(joinLines({"An error has occurred preparing the On Screen report.",
                                      "Error: " + std::to_string(e.number) + " " + e.description,
                                      "Report preparation aborted!!"}),
                           MsgIcon::Critical);
        return false;
    }
    if (opened)
        CloseDataBase();
    m_rows->setRows(std::move(rows));
    return true;
}

void OnScreen::SetOnScreenColumnWidths()
{
    for (int c = 0; c < kColumns; ++c)
        m_grid->setColumnWidth(c, pixelsX(this, kColumnWidthTwips[static_cast<size_t>(c)]));
}

int OnScreen::rowCount() const
{
    return m_rows->rowCount();
}

// Both at() calls check their range and throw std::out_of_range; a negative index turns into a
// huge unsigned one and throws as well.
QString OnScreen::cell(int row, int column) const
{
    return m_rows->rows().at(static_cast<size_t>(row)).at(static_cast<size_t>(column));
}

void setOnScreenHost(QMdiArea* area)
{
    g_host = area;
}

OnScreen* onScreenReport()
{
    return g_report.data();
}

void CloseOnScreenReport()
{
    if (g_report.isNull())
        return;
    // Inside the MDI area the parent is the child window, and deleting it takes the report along.
    // A report without a parent is its own window.
    QWidget* window = g_report->parentWidget() ? g_report->parentWidget() : g_report.data();
    // Deleted at once, not later: the next report must not meet the old window.
    delete window;
    program().onScreenReportOpen = false;
}

bool ConfirmReplaceOnScreenReport()
{
    if (g_report.isNull())
        return true;
    const MsgAnswer answer = prompter().ask(joinLines({"You already have an 'On Screen' report open.",
                                                       "Continuing will replace it with this selection"}),
                                            MsgIcon::Question, MsgButtons::OkCancel, {}, MsgAnswer::Ok);
    if (answer != MsgAnswer::Ok)
        return false;
    CloseOnScreenReport();
    return true;
}

bool ShowOnScreenReport(const std::string& baseSelect, const std::vector<dao::Value>& params)
{
    CloseOnScreenReport();
    auto* report = new OnScreen;
    report->setWindowTitle(qs("Report for " + testSettings().TestName));
    report->PrepareForDB(baseSelect, params);
    // The first sort is also the first read. On failure nothing is registered or shown yet, so
    // deleting the widget is all the cleanup needed.
    if (!report->sortByColumn(OnScreen::kFirstSortColumn)) {
        delete report;
        return false;
    }
    report->SetOnScreenColumnWidths();
    g_report = report;
    if (g_host) {
        auto* sub = new OnScreenWindow;
        // setWidget makes the report a child of the MDI window, and addSubWindow hands that window
        // to the area, so neither is deleted separately.
        sub->setWidget(report);
        g_host->addSubWindow(sub);
        sub->resize(pixelsX(sub, kMinWidthTwips), pixelsY(sub, kMinHeightTwips));
        sub->show();
    } else {
        // Here the report is the window itself, so it needs the attribute; a merely hidden report
        // would keep g_report set and count as open.
        report->setAttribute(Qt::WA_DeleteOnClose);
        report->resize(pixelsX(report, kMinWidthTwips), pixelsY(report, kMinHeightTwips));
        report->show();
    }
    program().onScreenReportOpen = true;
    return true;
}

} // namespace linktest
