#include "linktest/reports/AnalysisReportDialog.h"

#include "linktest/reports/AnalysisReport.h"
#include "linktest/reports/CrossReferenceReport.h"
#include "linktest/reports/PageSizeReport.h"
#include "linktest/reports/ReportHost.h"
#include "linktest/reports/ReportWindows.h"
#include "linktest/reports/SiteMapReport.h"
#include "linktest/reports/WhatsNewReport.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/TestSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

namespace linktest {

namespace {

template <typename W> W* made(QWidget* parent, const char* name, const char* caption)
{
    auto* w = new W(QString::fromUtf8(caption), parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

int OReport::twipsX(int twips) const
{
    return reportui::pixelsX(this, twips);
}

int OReport::twipsY(int twips) const
{
    return reportui::pixelsY(this, twips);
}

OReport::OReport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OReport"));
    setWindowTitle(QStringLiteral("Tessaron Link Test Analysis Report Selector"));
    setModal(true);
    setFixedSize(twipsX(7590), twipsY(5565));
    auto place = [this](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(twipsX(left), twipsY(top), twipsX(width), twipsY(height));
    };

    m_chooseReport = made<QGroupBox>(this, "fraChooseReport", "Choose Report");
    place(m_chooseReport, 120, 120, 7350, 3420);
    optSiteFileStructure = made<QRadioButton>(m_chooseReport, "optSiteFileStructure", "Site File Structure");
    place(optSiteFileStructure, 240, 330, 3000, 285);
    optSiteMap = made<QRadioButton>(m_chooseReport, "optSiteMap", "Site Map");
    place(optSiteMap, 240, 660, 3000, 285);
    optPageSizeAnalysis = made<QRadioButton>(m_chooseReport, "optPageSizeAnalysis", "Page Size Analysis");
    place(optPageSizeAnalysis, 240, 990, 3000, 285);

    auto* xref = made<QGroupBox>(m_chooseReport, "fraXRef", "Cross Reference Reports");
    place(xref, 120, 1380, 3240, 1920);
    optXRefPage = made<QRadioButton>(xref, "optXRefPage", "By page showing links");
    place(optXRefPage, 180, 300, 2940, 285);
    optXRefLink = made<QRadioButton>(xref, "optXRefLink", "By links showing pages");
    place(optXRefLink, 180, 600, 2940, 285);
    chkHTMLOnly = made<QCheckBox>(xref, "chkHTMLOnly", "HTML links only");
    place(chkHTMLOnly, 420, 960, 2700, 285);
    chkNoResultMsg = made<QCheckBox>(xref, "chkNoResultMsg", "Suppress Result Messages");
    place(chkNoResultMsg, 420, 1260, 2700, 285);
    chkHREFOnly = made<QCheckBox>(xref, "chkHREFOnly", "HREF links only");
    place(chkHREFOnly, 420, 1560, 2700, 285);

    auto* newOld = made<QGroupBox>(m_chooseReport, "fraNewOld", "What's New, What's Old Reports");
    place(newOld, 3480, 180, 3750, 3180);
    optNewOldPage = made<QRadioButton>(newOld, "optNewOldPage", "By page showing items");
    place(optNewOldPage, 180, 300, 3400, 255);
    optNewOldLinks = made<QRadioButton>(newOld, "optNewOldLinks", "By items showing pages");
    place(optNewOldLinks, 180, 570, 3400, 255);
    auto* classes = made<QGroupBox>(newOld, "fraNewOldKind", "select New, Old, or Unknown");
    place(classes, 180, 870, 3390, 1110);
    optNewItems = made<QRadioButton>(classes, "optNewItems", "New or Changed items");
    place(optNewItems, 180, 270, 3100, 255);
    optOldItems = made<QRadioButton>(classes, "optOldItems", "Old or Unchanged items");
    place(optOldItems, 180, 540, 3100, 255);
    optUnknown = made<QRadioButton>(classes, "optUnknown", "Unknown Status items");
    place(optUnknown, 180, 810, 3100, 255);
    chkHTMLItems = made<QCheckBox>(newOld, "chkHTMLItems", "HTML items only");
    place(chkHTMLItems, 300, 2040, 3300, 255);
    chkHREFItems = made<QCheckBox>(newOld, "chkHREFItems", "HREF items only");
    place(chkHREFItems, 300, 2310, 3300, 255);
    chkOnlyHome = made<QCheckBox>(newOld, "chkOnlyHome", "'Home' site only");
    place(chkOnlyHome, 300, 2580, 3300, 255);
    chkOnlyNonHome = made<QCheckBox>(newOld, "chkOnlyNonHome", "'Non-home' site only");
    place(chkOnlyNonHome, 300, 2850, 3300, 255);

    auto* format = made<QGroupBox>(this, "fraFormat", "Choose Format");
    place(format, 120, 3660, 1800, 1080);
    optHTML = made<QRadioButton>(format, "optHTML", "HTML");
    place(optHTML, 240, 330, 1400, 285);
    optPrinted = made<QRadioButton>(format, "optPrinted", "Printed");
    place(optPrinted, 240, 660, 1400, 285);

    m_folderFrame = made<QGroupBox>(this, "fraRptDir", "Select the HTML Report Directory");
    place(m_folderFrame, 2040, 3660, 5430, 1080);
    txtRptDir = new QLineEdit(m_folderFrame);
    txtRptDir->setObjectName(QStringLiteral("txtRptDir"));
    // The folder changes only through Select.
    txtRptDir->setReadOnly(true);
    place(txtRptDir, 180, 300, 4080, 315);
    cmdRptDir = made<QPushButton>(m_folderFrame, "cmdRptDir", "Select");
    place(cmdRptDir, 4380, 300, 900, 315);
    chkMultiReports =
        made<QCheckBox>(m_folderFrame, "chkMultiReports", "Allow multiple report sets in directory");
    place(chkMultiReports, 180, 690, 5000, 285);

    cmdCancel = made<QPushButton>(this, "cmdCancel", "Cancel");
    place(cmdCancel, 2040, 4920, 1215, 375);
    cmdOK = made<QPushButton>(this, "cmdOK", "Do Report");
    place(cmdOK, 4335, 4920, 1215, 375);
    cmdOK->setDefault(true);

    // The seven reports lie in three frames and still exclude one another.
    m_reportTypes = new QButtonGroup(this);
    for (QRadioButton* b : {optSiteFileStructure, optSiteMap, optPageSizeAnalysis, optXRefPage, optXRefLink,
                            optNewOldPage, optNewOldLinks})
        m_reportTypes->addButton(b);
    m_itemClasses = new QButtonGroup(this);
    for (QRadioButton* b : {optNewItems, optOldItems, optUnknown})
        m_itemClasses->addButton(b);
    connect(optSiteFileStructure, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_itemClasses->setExclusive(false);
        optUnknown->setChecked(false);
        m_itemClasses->setExclusive(true);
    });
    connect(optHTML, &QRadioButton::toggled, this, [this](bool html) {
        m_folderFrame->setEnabled(html);
        cmdRptDir->setEnabled(html);
        chkMultiReports->setEnabled(html);
    });
    // A report needs an output; HTML is the one a new dialog offers.
    optHTML->setChecked(true);

    connect(cmdRptDir, &QPushButton::clicked, this, &OReport::cmdRptDir_Click);
    connect(cmdOK, &QPushButton::clicked, this, &OReport::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        reportHost().setActive("");
        reject();
    });
}

void OReport::cmdRptDir_Click()
{
    FolderRequest request;
    const QPoint topLeft = frameGeometry().topLeft();
    request.topTwips = reportui::twipsY(this, topLeft.y() + m_chooseReport->y());
    request.leftTwips = reportui::twipsX(this, topLeft.x() + m_folderFrame->x() + cmdRptDir->x()) + 50;
    const std::string folder = txtRptDir->text().toStdString();
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_directory(folder, ec))
        request.startFolder = folder;
    const std::string chosen = reportHost().chooseFolder(request);
    if (!chosen.empty())
        txtRptDir->setText(QString::fromStdString(chosen));
}

void OReport::cmdOK_Click()
{
    ReportHost& host = reportHost();
    host.setBusyPointer(true);
    AnalysisRequest& request = analysisRequest();
    request.html = optHTML->isChecked();
    request.printed = optPrinted->isChecked();
    request.reportFolder = txtRptDir->text().toStdString();
    request.multipleSets = chkMultiReports->isChecked();

    if (optSiteFileStructure->isChecked()) {
        SiteMapReport(false);
    } else if (optSiteMap->isChecked()) {
        SiteMapReport(true);
    } else if (optXRefPage->isChecked() || optXRefLink->isChecked()) {
        CrossReferenceReport({optXRefPage->isChecked(), chkHTMLOnly->isChecked(), chkNoResultMsg->isChecked(),
                              chkHREFOnly->isChecked()});
    } else if (optPageSizeAnalysis->isChecked()) {
        PageSizeAnalysisReport();
    } else if (optNewOldPage->isChecked() || optNewOldLinks->isChecked()) {
        if (chkOnlyHome->isChecked() && chkOnlyNonHome->isChecked()) {
            host.setBusyPointer(false);
            prompter().message(
                joinLines({"What's Old, What's New Reports",
                           "You cannot select both 'Home site only' and 'Non-home site only'!!",
                           "Select one or the other, or do not select either."}),
                MsgIcon::Information);
            return;
        }
        WhatsNewOptions o;
        o.byPage = optNewOldPage->isChecked();
        o.byItems = optNewOldLinks->isChecked();
        o.newItems = optNewItems->isChecked();
        o.oldItems = optOldItems->isChecked();
        o.unknown = optUnknown->isChecked();
        o.htmlItemsOnly = chkHTMLItems->isChecked();
        o.hrefItemsOnly = chkHREFItems->isChecked();
        o.homeOnly = chkOnlyHome->isChecked();
        o.nonHomeOnly = chkOnlyNonHome->isChecked();
        WhatsNewWhatsOldReport(o);
    }
    host.setBusyPointer(false);
    accept();
}

void ShowAnalysisReportDialog()
{
    OReport dialog(reportHost().parentWindow());
    const TestSettings& s = testSettings();
    dialog.chkMultiReports->setChecked(s.ReportMulti);
    dialog.txtRptDir->setText(QString::fromStdString(s.ReportDir));
    dialog.exec();
}

} // namespace linktest
