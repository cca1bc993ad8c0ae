#pragma once
// The report manager window "RptMgr" and the View in Browser command.
//
// The manager lists the report sets of a folder (one row per set: when it was prepared, the test it
// belongs to, its grouping and sort options, all read back from the marker comments of the sets'
// index pages) and deletes the selected sets: the seven pages of each, and only pages the program
// made; the folder's index.htm is then rewritten as the master index of what is left. It is modal;
// Select picks another folder through the report host's folder picker (ReportHost.h).
//
// View in Browser opens the report folder's index.htm with the desktop's browser; without one it
// offers the folder picker, for this command only.
//
//   linktest::RptMgr manager(mainWindow);
//   manager.exec();
//   linktest::ViewReportsInBrowser();
#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace linktest {

class RptMgr : public QDialog
{
    Q_OBJECT
public:
    explicit RptMgr(QWidget* parent = nullptr);

    QLineEdit* txtReportDir() const { return m_dir; }
    QTableWidget* grdReports() const { return m_grid; }
    QPushButton* cmdDelete() const { return m_delete; }
    QPushButton* cmdSelect() const { return m_select; }
    QPushButton* cmdClose() const { return m_close; }
    // The folder whose sets the grid lists.
    const std::string& folderPath() const { return m_folder; }

    void LoadReportSetGrid();
    void DeleteReportSets();
    void cmdSelect_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int twipsX(int twips) const;
    int twipsY(int twips) const;

    QLineEdit* m_dir;
    QTableWidget* m_grid;
    QPushButton* m_select;
    QPushButton* m_delete;
    QPushButton* m_close;
    std::string m_folder;
};

void ViewReportsInBrowser();

} // namespace linktest
