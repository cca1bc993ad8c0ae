#pragma once
// The report selection dialogs: the report type selector "ReptSel", the result report dialog "Report"
// and its custom selection "Custom". Together they turn the Reports command into one result report
// request: "Do Reports" hands the choices to the result report driver (InitStandardReports or
// InitCustomReports, then DoReportsForEachOutput; ResultReportDriver.h). All are modal and open
// centred over the main window.
//
// Report opens preset from the test's report settings (PresetFromSettings); what the user changes
// serves this one request only and never reaches the stored settings. Its choices:
//   - output: HTML, Printed (the printer set-up dialog comes first; Cancel there keeps the dialog
//     open and makes no report) or On Screen (shows the grid in the main window; with a grid already
//     open the user is asked first whether to replace it). On Screen always shows all kinds
//     together: it chooses "Show all types together" and disables the grouping and sort choices.
//   - the report folder, chosen with the folder picker only (the box takes no typing), and whether
//     several report sets may share it;
//   - the grouping (by page URL, referenced URL or result code) and the arrangement (all kinds
//     together, or one page per kind);
//   - standard filters (thirteen kinds of message left out) or a custom selection of the result codes
//     found in the test database ("Make Selection"); a custom report without a chosen code is refused
//     with a notice and the dialog stays open.
//
// Guarantees beyond the dialogs' layout:
//   - Every code in the custom list is listed once, with the type and message of its first row in
//     the order of code, type and message, so the same database always gives the same list.
//   - The test database is opened for "Make Selection" only when it was closed, and closed again
//     afterwards on every way out.
//   - The custom codes reach SQL only as bound values (ReportRunOptions.h).
//
//   linktest::ReptSel selector(mainWindow);
//   selector.exec();
//   if (!selector.cancelled && selector.resultReports) {
//       linktest::Report dialog(mainWindow);
//       dialog.PresetFromSettings(linktest::testSettings());
//       dialog.exec();          // "Do Reports" runs the request and closes the dialog
//   }
#include "linktest/reports/ReportRunOptions.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace linktest {

struct TestSettings;

// "Report Type Selector": Result Reports or Analysis Reports. Closing it without Select counts as
// Cancel.
class ReptSel : public QDialog
{
    Q_OBJECT
public:
    explicit ReptSel(QWidget* parent = nullptr);

    // After the dialog closed: the choice, and whether it was cancelled.
    bool resultReports = true;
    bool cancelled = true;

    QRadioButton* optResultReports() const { return m_result; }
    QRadioButton* optOtherReports() const { return m_other; }
    void cmdSelect_Click();
    void cmdCancel_Click();

private:
    QRadioButton* m_result;
    QRadioButton* m_other;
};

// "Tessaron Reports - Custom Selection": the result codes of the test; OK keeps the selection in the
// custom code table (customCodeTable(), entry i is row i), Cancel clears every selected flag.
class Custom : public QDialog
{
    Q_OBJECT
public:
    explicit Custom(QWidget* parent = nullptr);

    // One row per entry of the custom code table: code, kind and description (`messages[i]`, the
    // message of entry i's first row, but for the codes 301 and 302).
    void fillFromTable(const std::vector<std::string>& messages);
    QTreeWidget* lstSelects() const { return m_list; }
    QTreeWidget* lblHeading() const { return m_heading; }
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    QTreeWidget* m_heading;
    QTreeWidget* m_list;
};

// "Tessaron Link Test Result Report Selector".
class Report : public QDialog
{
    Q_OBJECT
public:
    explicit Report(QWidget* parent = nullptr);

    // Sets the controls from the report settings (output, grouping, arrangement, folder, multiple
    // sets, the thirteen filters); standard filters are chosen.
    void PresetFromSettings(const TestSettings& settings);

    // The buttons.
    void cmdOK_Click();     // "Do Reports"
    void cmdCancel_Click(); // clears the main window's status panel and closes
    void cmdRptDir_Click(); // the folder picker
    void cmdSelect_Click(); // "Make Selection": FillCustomSelection

    // What the request would be made of now.
    ReportChoices choices() const;
    ReportFilters filters() const;

    // Where the dialog reaches beyond itself; tests replace them. showCustom shows the custom
    // selection modally; runReports runs the request that "Do Reports" has set up.
    struct Seams
    {
        std::function<void(Custom& custom)> showCustom;
        std::function<void()> runReports;
    };
    Seams& seams() { return m_seams; }

    // The controls, by their names.
    QRadioButton* radio(const char* name) const;
    QCheckBox* check(const char* name) const;
    QLineEdit* txtRptDir() const { return m_folder; }

protected:
    void reject() override;

private:
    void outputChanged();
    void selectionChanged();

    Seams m_seams;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_folderButton = nullptr;
    QPushButton* m_makeSelection = nullptr;
    QGroupBox* m_formatFrame = nullptr;
    QGroupBox* m_folderFrame = nullptr;
    QLabel* m_cantLabel = nullptr;
    QLabel* m_warnLabel = nullptr;
};

// "Make Selection": fills the custom code table from the test database's result codes and shows
// Custom (through `show`; modally when that is empty). With no result at all it says so and shows
// nothing. False after a failure it reported while filling: the caller falls back to standard
// filters.
bool FillCustomSelection(QWidget* owner, const std::function<void(Custom& custom)>& show);

// The folder "Select" of the report dialogs: the folder picker placed at the top of the dialog's
// top-left frame, a little right of the Select button, starting in `current` when that folder
// exists. The chosen folder, or `current` when the picker was cancelled.
std::string ChooseReportFolder(const QWidget* dialog, const QWidget* topLeftFrame, const QWidget* folderFrame,
                               const QWidget* selectButton, const std::string& current);

} // namespace linktest
