#pragma once
// The on-screen report ("OnScreen"): a result report shown as a grid inside the main window instead
// of pages. The grid has seven columns (Page URL, Page Title, Ref Type, Ref in Page, Expanded
// Reference, Result Code, Message); a click on a column heading sorts by that column (and the columns
// after it that the sort table names) by running the report's query again with the new ORDER BY, so
// the database orders the rows with its own text comparison. Only one on-screen report exists at a
// time; the program-wide flag program().onScreenReportOpen is true while it does.
//
// Guarantees:
//   - Every query goes through the program's own database connection: the test database is opened
//     when it is closed and closed again afterwards, so the exclusive open is never broken and the
//     program's connection is left as it was.
//   - Re-sorting keeps the base SELECT and its bound values: the rows stay the same, only their order
//     changes.
//   - The grid is read-only, its cells plain text, and the passwords of URLs are masked.
//
//   // the caller has built the on-screen SELECT texts and the selection clause:
//   std::string base = problemSelect + clause + " union " + linkSelect + clause;
//   if (!linktest::ConfirmReplaceOnScreenReport()) return;   // the user kept the open one
//   linktest::ShowOnScreenReport(base, clauseValues);
#include "platform/dao/Value.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QMdiArea;
class QPushButton;
class QTableView;

namespace linktest {

class OnScreenRows;

class OnScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumns = 7;
    // The sort of the first view, before any heading is clicked.
    static constexpr int kFirstSortColumn = 0;

    explicit OnScreen(QWidget* parent = nullptr);
    ~OnScreen() override;

    // Keeps the base SELECT (no ORDER BY) and the values bound to its '?' for every later sort.
    void PrepareForDB(const std::string& rsBasicSelect, const std::vector<dao::Value>& params = {});
    // Sorts by `column` (0-6): sets the ORDER BY and the grid caption and reads the rows again. False
    // after the report's error box; the grid then keeps what it showed.
    bool sortByColumn(int column);
    // The widths of the seven columns: 3250, 3250, 1000, 3250, 3250, 1000, 2750 twips.
    void SetOnScreenColumnWidths();

    // The query the grid shows: the base SELECT and the current ORDER BY clause.
    std::string recordSource() const;
    const std::string& orderBy() const { return m_orderBy; }

    QTableView* grid() const { return m_grid; }
    QLabel* gridCaption() const { return m_caption; }
    int rowCount() const;
    QString cell(int row, int column) const;

private:
    bool readRows();

    QTableView* m_grid = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_instruct = nullptr;
    QPushButton* m_exit = nullptr;
    OnScreenRows* m_rows = nullptr;
    std::string m_baseSelect;
    std::vector<dao::Value> m_params;
    std::string m_orderBy;
};

// The main window's MDI area the report opens in (installed by the main window; without one the report
// is a window of its own).
void setOnScreenHost(QMdiArea* area);

// Shows the on-screen report of `baseSelect`: caption "Report for " + the test title, sorted by page
// URL and expanded reference, shown without waiting; sets the open flag. An open one is closed first.
// False after the report's error box (no window is left then).
bool ShowOnScreenReport(const std::string& baseSelect, const std::vector<dao::Value>& params = {});
// Before a new on-screen report: true when none is open, or when the user agreed to replace it (the old
// window is gone then); false when the user chose to keep it.
bool ConfirmReplaceOnScreenReport();
// Closes the on-screen report if one is open (the control screen closing does this).
void CloseOnScreenReport();
// The open on-screen report, or nullptr.
OnScreen* onScreenReport();

} // namespace linktest
