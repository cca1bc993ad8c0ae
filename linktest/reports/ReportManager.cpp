/*
 * Runs a modal dialog that lists and deletes the report sets of one folder, and opens a folder's
 * index.htm in the browser. The grid mirrors the shared table behind reportSetTable(): grid row i
 * stands for table entry i, which is how a deletion finds its files. The path box is the source of
 * the folder: LoadReportSetGrid copies its text into m_folder, so the box must be set before the
 * grid is loaded. The Delete button and the keyboard both end in DeleteReportSets.
 */
#include "linktest/reports/ReportManager.h"

#include "linktest/reports/ReportHost.h"
#include "linktest/reports/ReportSet.h"
#include "linktest/reports/ReportWindows.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/TestSettings.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include <filesystem>

namespace linktest {

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

bool folderExists(const std::string& folder)
{
    // With the error_code form a path that cannot be examined counts as "not a folder" instead of
    // throwing.
    std::error_code ec;
    return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

} // namespace

int RptMgr::twipsX(int twips) const
{
    return reportui::pixelsX(this, twips);
}

int RptMgr::twipsY(int twips) const
{
    return reportui::pixelsY(this, twips);
}

RptMgr::RptMgr(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RptMgr"));
    setWindowTitle(QStringLiteral("Tessaron Link Test Report Manager"));
    // A fixed border without control box, minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(twipsX(9450), twipsY(5610));

    auto place = [this](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(twipsX(left), twipsY(top), twipsX(width), twipsY(height));
    };
    auto* label = new QLabel(QStringLiteral("Current Directory:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    place(label, 840, 240, 1275, 195);

    m_dir = new QLineEdit(this);
    m_dir->setObjectName(QStringLiteral("txtReportDir"));
    // The folder changes only through Select.
    m_dir->setReadOnly(true);
    place(m_dir, 2160, 180, 4575, 285);

    m_select = new QPushButton(QStringLiteral("Select"), this);
    m_select->setObjectName(QStringLiteral("cmdSelect"));
    place(m_select, 6900, 180, 900, 315);

    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("grdReports"));
    place(m_grid, 120, 660, 9195, 4335);
    m_grid->setColumnCount(3);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Prepared"), QStringLiteral("Test Title"),
                                       QStringLiteral("Grouping and Sort Options")});
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A selection is always of whole rows, one block of them.
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_grid->setColumnWidth(0, twipsX(1500));
    m_grid->setColumnWidth(1, twipsX(2500));
    // The last column takes what the first two leave: 9195 - 1500 - 2500 - 340 = 4855 twips, the
    // 340 being kept free for the scroll bar.
    m_grid->setColumnWidth(2, twipsX(9195 - 1500 - 2500 - 340));
    // The filter sees the grid's key presses before the table does; without it Delete and Ctrl+D
    // would go to the table's own key handling.
    m_grid->installEventFilter(this);

    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_delete->setObjectName(QStringLiteral("cmdDelete"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_close->setDefault(true);
    // The pair is centred with one button width between them.
    const int deleteLeft = (9450 - 3 * 900) / 2;
    // Left edge (9450 - 2700) / 2 = 3375: Delete covers 3375 to 4275 and Close 5175 to 6075, which
    // leaves 3375 on the right as well.
    place(m_delete, deleteLeft, 5160, 900, 315);
    place(m_close, deleteLeft + 2 * 900, 5160, 900, 315);

    connect(m_select, &QPushButton::clicked, this, &RptMgr::cmdSelect_Click);
    connect(m_delete, &QPushButton::clicked, this, &RptMgr::DeleteReportSets);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Must come before the load, which takes its folder from this box. The load can show the "no
    // report files" message while the constructor is still running.
    m_dir->setText(q(testSettings().ReportDir));
    LoadReportSetGrid();
}

void RptMgr::LoadReportSetGrid()
{
    m_folder = m_dir->text().toStdString();
    ListReportSets(m_folder);
    const std::vector<ReportSetEntry>& table = reportSetTable();
    // Removes the old cell texts but keeps the row count, so the empty case below does not show a
    // leftover first row.
    m_grid->clearContents();
    if (!table.empty()) {
        m_grid->setRowCount(static_cast<int>(table.size()));
        if (!ReadReportSetInfo(m_folder))
            return;
        // Room for the scroll bar once the rows no longer fit.
        m_grid->setColumnWidth(2, twipsX(9195 - 1500 - 2500 - (table.size() > 16 ? 340 : 80)));
        for (std::size_t i = 0; i < table.size(); ++i) {
            const ReportSetEntry& e = table[i];
            const int row = static_cast<int>(i);
            m_grid->setItem(row, 0, new QTableWidgetItem(q(e.prepared)));
            m_grid->setItem(row, 1, new QTableWidgetItem(q(e.testTitle)));
            m_grid->setItem(row, 2, new QTableWidgetItem(q(e.info)));
        }
        m_delete->setEnabled(true);
    } else {
        prompter().message("There are no report files in the " + m_folder + " directory",
                           MsgIcon::Information);
        // One blank row remains so that the selection of row 0 below has a row to land on.
        m_grid->setRowCount(1);
        m_delete->setEnabled(false);
    }
    m_grid->setCurrentCell(0, 0);
    m_grid->selectRow(0);
}

// Deletes the files of the selected rows, then rebuilds the folder's index and the grid from what
// is left on disk.
void RptMgr::DeleteReportSets()
{
    // A copy, so that row numbers keep meaning the same entries whatever happens to the shared
    // table during the deletions.
    const std::vector<ReportSetEntry> table = reportSetTable();
    // The keyboard reaches this method even while the Delete button is disabled, so the empty
    // table is checked here too.
    if (table.empty())
        return;
    // -1 means no row seen yet. The loop widens the pair to the smallest top row and largest
    // bottom row; with nothing selected last stays -1 and no file is deleted.
    int first = -1, last = -1;
    for (const QTableWidgetSelectionRange& r : m_grid->selectedRanges()) {
        first = first < 0 ? r.topRow() : std::min(first, r.topRow());
        last = std::max(last, r.bottomRow());
    }
    // Rows 2 to 4 selected delete entries 2, 3 and 4. The size check keeps a row without an entry
    // from being looked up.
    for (int row = std::max(first, 0); row <= last && row < static_cast<int>(table.size()); ++row)
        DeleteReportSetFiles(m_folder, table[static_cast<std::size_t>(row)].indexFile);
    if (!LinkFirstSetToIndex(m_folder))
        return;
    // The shared table still dates from before the deletion, so it is listed and read again before
    // the master index is written from it.
    ListReportSets(m_folder);
    if (!ReadReportSetInfo(m_folder) || !WriteMasterIndex(m_folder))
        return;
    LoadReportSetGrid();
}

void RptMgr::cmdSelect_Click()
{
    FolderRequest request;
    const QPoint topLeft = frameGeometry().topLeft();
    const int boxLeft = reportui::twipsX(this, m_dir->x()), boxTop = reportui::twipsY(this, m_dir->y());
    // Places the picker just below the path box: 180 + 285 + 100 = 565 twips under the window's
    // top edge and, with the box at 2160, 2160 + 540 = 2700 from its left, give or take pixel
    // rounding.
    request.topTwips =
        reportui::twipsY(this, topLeft.y()) + boxTop + reportui::twipsY(this, m_dir->height()) + 100;
    request.leftTwips = reportui::twipsX(this, topLeft.x()) + boxLeft + boxLeft / 4;
    request.hideNotice = true;
    if (folderExists(m_dir->text().toStdString()))
        request.startFolder = m_dir->text().toStdString();
    const std::string chosen = reportHost().chooseFolder(request);
    if (chosen.empty())
        return;
    m_dir->setText(q(chosen));
    // Picking the folder already listed does not reload the grid.
    if (chosen != m_folder)
        LoadReportSetGrid();
}

bool RptMgr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out and the rest must equal Ctrl, so Ctrl+Shift+D does not
        // delete. The Delete key counts with whatever modifiers are held.
        const bool ctrlOnly = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        if (key->key() == Qt::Key_Delete || (key->key() == Qt::Key_D && ctrlOnly)) {
            DeleteReportSets();
            // True ends the handling here, so the grid never gets the key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Tries the configured folder first, then each folder the user picks, until an index.htm is found
// or the user gives up. A picked folder serves this call only; the setting is not written.
void ViewReportsInBrowser()
{
    ReportHost& host = reportHost();
    const std::string setting = testSettings().ReportDir;
    std::string folder = setting;
    for (;;) {
        // A slash is added only where the folder does not end in one, so "/a/b" and "/a/b/" both
        // give "/a/b/index.htm".
        const std::string page = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + "index.htm";
        std::error_code ec;
        if (std::filesystem::is_regular_file(page, ec)) {
            host.openDocument(page);
            return;
        }
        const MsgAnswer answer =
            prompter().ask(joinLines({"No master index to the report files was found in " + folder,
                                      "Do you wish to look for them yourself?"}),
                           MsgIcon::Question, MsgButtons::YesNo, {}, MsgAnswer::No);
        if (answer != MsgAnswer::Yes)
            return;
        FolderRequest request;
        request.notice = "Please locate the directory containing the reports you wish to view.";
        request.caption = "Select the Report Location";
        // Without a parent window the request keeps its default position.
        if (QWidget* owner = host.parentWindow()) {
            const QPoint at = owner->frameGeometry().topLeft();
            request.leftTwips = reportui::twipsX(owner, at.x()) + 500;
            request.topTwips = reportui::twipsY(owner, at.y()) + 500;
        }
        // Each picker starts at the configured folder, not at the one that has just failed.
        if (folderExists(setting))
            request.startFolder = setting;
        const std::string chosen = host.chooseFolder(request);
        if (chosen.empty())
            return;
        // The next pass checks this folder and asks again if it has no index either.
        folder = chosen;
    }
}

} // namespace linktest
