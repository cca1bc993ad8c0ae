#include "linktest/ui/ReportCommands.h"

#include "linktest/reports/AnalysisReportDialog.h"
#include "linktest/reports/ReportDialogs.h"
#include "linktest/reports/ReportManager.h"
#include "linktest/reports/ResultReportDriver.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/ui/MasterMDI.h"
#include "linktest/ui/OptionsDialog.h"
#include "linktest/ui/Twips.h"
#include "platform/shell/Open.h"

#include <QApplication>
#include <QLabel>

namespace linktest {

ReportCommands::ReportCommands(MasterMDI& main, const Clock* clock) : m_main(main), m_clock(clock)
{
    m_previousHost = setReportHost(this);
    MasterMDI::Hooks& h = main.hooks();
    h.browser = [this] { BrowserCommand(); };
    h.rptMgr = [this] { RptMgrCommand(); };
    h.reports = [this] { ReportsCommand(); };

    m_dialogs.openDocument = [](const std::string& path) { shell::openDocument(path); };
    m_dialogs.showModal = [](QDialog& dialog) { dialog.exec(); };
    m_dialogs.chooseFolder = [this](const FolderRequest& request) {
        DirList picker(&m_main);
        if (!request.caption.empty())
            picker.setWindowTitle(QString::fromStdString(request.caption));
        if (!request.notice.empty())
            picker.pnlWarn()->setText(QString::fromStdString(request.notice));
        if (request.hideNotice) {
            const int panel = picker.pnlWarn()->sizeHint().height();
            picker.pnlWarn()->hide();
            picker.resize(picker.width(), picker.height() - panel);
        }
        if (request.leftTwips >= 0 && request.topTwips >= 0)
            picker.move(twipsToPixelsX(request.leftTwips, &m_main),
                        twipsToPixelsY(request.topTwips, &m_main));
        if (!request.startFolder.empty())
            picker.setFolder(request.startFolder);
        picker.exec();
        return picker.EntryText;
    };
}

ReportCommands::~ReportCommands()
{
    setReportHost(m_previousHost);
    while (m_busy > 0)
        setBusyPointer(false);
}

void ReportCommands::BrowserCommand()
{
    ViewReportsInBrowser();
}

void ReportCommands::RptMgrCommand()
{
    RptMgr manager(&m_main);
    manager.exec();
}

void ReportCommands::ReportsCommand()
{
    ReptSel selector(&m_main);
    m_dialogs.showModal(selector);
    if (selector.cancelled)
        return;
    if (!selector.resultReports) {
        OReport dialog(&m_main);
        dialog.PresetFromSettings(testSettings());
        m_dialogs.showModal(dialog);
        return;
    }
    Report dialog(&m_main);
    dialog.PresetFromSettings(testSettings());
    m_dialogs.showModal(dialog);
}

void ReportCommands::AutoReports()
{
    RunAutomaticReports();
}

void ReportCommands::setActive(const std::string& text)
{
    m_main.pnlActive()->setText(QString::fromStdString(text));
}

std::string ReportCommands::active() const
{
    return m_main.pnlActive()->text().toStdString();
}

void ReportCommands::processPendingEvents()
{
    QCoreApplication::processEvents();
}

void ReportCommands::setBusyPointer(bool busy)
{
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_busy;
    } else if (m_busy > 0) {
        QApplication::restoreOverrideCursor();
        --m_busy;
    }
}

std::chrono::system_clock::time_point ReportCommands::now() const
{
    return m_clock ? m_clock->wallNow() : systemClock().wallNow();
}

void ReportCommands::openDocument(const std::string& path)
{
    if (m_dialogs.openDocument)
        m_dialogs.openDocument(path);
}

std::string ReportCommands::chooseFolder(const FolderRequest& request)
{
    return m_dialogs.chooseFolder ? m_dialogs.chooseFolder(request) : std::string();
}

QWidget* ReportCommands::parentWindow() const
{
    return &m_main;
}

} // namespace linktest
