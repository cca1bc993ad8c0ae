#pragma once
// The analysis report dialog "OReport": one of seven analysis reports (site file structure, site
// map, page size analysis, cross reference by page or by link, what's new and what's old by page or
// by item, with their filters), its output (HTML or printed) and, for HTML, the report folder and
// whether several report sets may stand in it. "Do Report" makes the chosen report and closes the
// dialog; with no report chosen it only closes. The seven report choices lie in three frames and
// exclude one another; the folder box takes no typing (the folder is chosen with Select, through the
// report host's folder picker). The choices serve the one report: the stored settings do not change.
// It opens centred over the main window.
//
//   linktest::OReport dialog(mainWindow);
//   dialog.PresetFromSettings(linktest::testSettings());
//   dialog.exec();          // "Do Report" makes the report and closes the dialog
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace linktest {

struct TestSettings;

class OReport : public QDialog
{
    Q_OBJECT
public:
    explicit OReport(QWidget* parent = nullptr);

    // The report folder and the multiple-sets box from the report settings (ReportDir, ReportMulti).
    void PresetFromSettings(const TestSettings& settings);

    // Folder "Select": the picker below the "Choose Report" frame's top, beside the Select button.
    void cmdRptDir_Click();
    // "Do Report".
    void cmdOK_Click();
    // "Cancel" (and the close box): clears the main window's status panel and closes.
    void cmdCancel_Click();

    QRadioButton *optSiteFileStructure, *optSiteMap, *optPageSizeAnalysis;
    QRadioButton *optXRefPage, *optXRefLink;
    QCheckBox *chkHTMLOnly, *chkNoResultMsg, *chkHREFOnly;
    QRadioButton *optNewOldPage, *optNewOldLinks;
    QRadioButton *optNewItems, *optOldItems, *optUnknown;
    QCheckBox *chkHTMLItems, *chkHREFItems, *chkOnlyHome, *chkOnlyNonHome;
    QRadioButton *optHTML, *optPrinted;
    QLineEdit* txtRptDir;
    QPushButton* cmdRptDir;
    QCheckBox* chkMultiReports;
    QPushButton *cmdCancel, *cmdOK;

protected:
    void reject() override;

private:
    QGroupBox* m_chooseReport = nullptr;
    QGroupBox* m_folderFrame = nullptr;
    QButtonGroup* m_reportTypes = nullptr;
    QButtonGroup* m_itemClasses = nullptr;
};

} // namespace linktest
