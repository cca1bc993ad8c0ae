#pragma once
// The report commands of the main window and the report host the reports run against: View in
// Browser, Report Manager and Reports (through the report selection dialogs, ReportDialogs.h, and the
// analysis report dialog, AnalysisReportDialog.h), the end-of-run reports of the engine, and the host
// (ReportHost.h) that gives the reports the main window's status panel, its event loop, the busy
// pointer, the clock, the desktop's browser and the folder picker.
//
// One ReportCommands lives beside the main window (TestCommands owns it) and installs itself as the
// report host for its lifetime.
//
//   linktest::ReportCommands reports(mainWindow, &clock);
//   engineHooks.autoReports = [&reports] { reports.AutoReports(); };
#include "linktest/engine/Clock.h"
#include "linktest/reports/ReportHost.h"

#include <functional>
#include <string>

class QDialog;

namespace linktest {

class MasterMDI;

class ReportCommands : public ReportHost
{
public:
    explicit ReportCommands(MasterMDI& main, const Clock* clock = nullptr);
    ~ReportCommands() override;
    ReportCommands(const ReportCommands&) = delete;
    ReportCommands& operator=(const ReportCommands&) = delete;

    // The commands.
    void BrowserCommand();
    void RptMgrCommand();
    // The report type selector, then the dialog of the chosen kind preset from the test's report
    // settings: the result report dialog, whose "Do Reports" makes the report, or the analysis report
    // dialog, whose "Do Report" makes one analysis report.
    void ReportsCommand();
    // The end of a completed run: the reports the test settings ask for.
    void AutoReports();

    // The seams to the windows a person answers; tests replace them.
    struct Dialogs
    {
        std::function<std::string(const FolderRequest& request)> chooseFolder;
        std::function<void(const std::string& path)> openDocument;
        // Shows a report dialog modally (ReptSel, Report, OReport).
        std::function<void(QDialog& dialog)> showModal;
    };
    Dialogs& dialogs() { return m_dialogs; }

    // ReportHost
    void setActive(const std::string& text) override;
    std::string active() const override;
    void processPendingEvents() override;
    void setBusyPointer(bool busy) override;
    std::chrono::system_clock::time_point now() const override;
    void openDocument(const std::string& path) override;
    std::string chooseFolder(const FolderRequest& request) override;
    QWidget* parentWindow() const override;

private:
    MasterMDI& m_main;
    const Clock* m_clock;
    Dialogs m_dialogs;
    ReportHost* m_previousHost = nullptr;
    int m_busy = 0;
};

} // namespace linktest
