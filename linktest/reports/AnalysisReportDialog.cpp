/*
 * Builds the report selector and starts the chosen report. The constructor creates the controls,
 * groups the radio buttons and connects the signals; PresetFromSettings then fills in the folder
 * and the multiple-sets box before the dialog is shown. On "Do Report" the output choices go into
 * the shared analysisRequest, which the report run reads for itself, while the filters of the
 * cross-reference and what's-new reports travel as arguments. The request must therefore be filled
 * before a report routine is called. The report runs inside the click handler, and the dialog
 * closes after it.
 */
#include "linktest/reports/AnalysisReportDialog.h"

#include "linktest/reports/AnalysisReport.h"
#include "linktest/reports/CrossReferenceReport.h"
#include "linktest/reports/FormWidgets.h"
#include "linktest/reports/PageSizeReport.h"
#include "linktest/reports/ReportDialogs.h"
#include "linktest/reports/ReportHost.h"
#include "linktest/reports/ReportWindows.h"
#include "linktest/reports/SiteMapReport.h"
#include "linktest/reports/WhatsNewReport.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/TestSettings.h"

#include <QButtonGroup>
#include <QLineEdit>

namespace linktest {

OReport::OReport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OReport"));
    setWindowTitle(QStringLiteral("Tessaron Link Test Analysis Report Selector"));
    setModal(true);
    // Positions and sizes are in layout units that reportui turns into pixels, separately for each
    // axis. They count from the parent's corner, not the dialog's: fraXRef at left 120, inside a
    // frame that is itself at 120, stands 240 units from the dialog's edge. A control moved to
    // another frame needs new numbers.
    auto place = [this](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(reportui::pixelsX(this, left), reportui::pixelsY(this, top),
                       reportui::pixelsX(this, width), reportui::pixelsY(this, height));
    };

    // Kept as a member, like the folder frame below, because cmdRptDir_Click hands both to the
    // folder picker.
    m_chooseReport = forms::named(forms::frame(this, "Choose Report"), "fraChooseReport");
    place(m_chooseReport, 120, 120, 7350, 3420);
    optSiteFileStructure = forms::radio(m_chooseReport, "optSiteFileStructure", "Site File Structure");
    place(optSiteFileStructure, 240, 330, 3000, 285);
    optSiteMap = forms::radio(m_chooseReport, "optSiteMap", "Site Map");
    place(optSiteMap, 240, 660, 3000, 285);
    optPageSizeAnalysis = forms::radio(m_chooseReport, "optPageSizeAnalysis", "Page Size Analysis");
    place(optPageSizeAnalysis, 240, 990, 3000, 285);

    auto* xref = forms::named(forms::frame(m_chooseReport, "Cross Reference Reports"), "fraXRef");
    place(xref, 120, 1380, 3240, 1920);
    optXRefPage = forms::radio(xref, "optXRefPage", "By page showing links");
    place(optXRefPage, 180, 300, 2940, 285);
    optXRefLink = forms::radio(xref, "optXRefLink", "By links showing pages");
    place(optXRefLink, 180, 600, 2940, 285);
    chkHTMLOnly = forms::check(xref, "chkHTMLOnly", "HTML links only");
    place(chkHTMLOnly, 420, 960, 2700, 285);
    chkNoResultMsg = forms::check(xref, "chkNoResultMsg", "Suppress Result Messages");
    place(chkNoResultMsg, 420, 1260, 2700, 285);
    chkHREFOnly = forms::check(xref, "chkHREFOnly", "HREF links only");
    place(chkHREFOnly, 420, 1560, 2700, 285);

    auto* newOld = forms::named(forms::frame(m_chooseReport, "What's New, What's Old Reports"), "fraNewOld");
    place(newOld, 3480, 180, 3750, 3180);
    optNewOldPage = forms::radio(newOld, "optNewOldPage", "By page showing items");
    place(optNewOldPage, 180, 300, 3400, 255);
    optNewOldLinks = forms::radio(newOld, "optNewOldLinks", "By items showing pages");
    place(optNewOldLinks, 180, 570, 3400, 255);
    // A frame inside a frame: the three item classes are a second choice, made in addition to the
    // report itself.
    auto* classes = forms::named(forms::frame(newOld, "select New, Old, or Unknown"), "fraNewOldKind");
    place(classes, 180, 870, 3390, 1110);
    optNewItems = forms::radio(classes, "optNewItems", "New or Changed items");
    place(optNewItems, 180, 270, 3100, 255);
    optOldItems = forms::radio(classes, "optOldItems", "Old or Unchanged items");
    place(optOldItems, 180, 540, 3100, 255);
    optUnknown = forms::radio(classes, "optUnknown", "Unknown Status items");
    place(optUnknown, 180, 810, 3100, 255);
    chkHTMLItems = forms::check(newOld, "chkHTMLItems", "HTML items only");
    place(chkHTMLItems, 300, 2040, 3300, 255);
    chkHREFItems = forms::check(newOld, "chkHREFItems", "HREF items only");
    place(chkHREFItems, 300, 2310, 3300, 255);
    chkOnlyHome = forms::check(newOld, "chkOnlyHome", "'Home' site only");
    place(chkOnlyHome, 300, 2580, 3300, 255);
    chkOnlyNonHome = forms::check(newOld, "chkOnlyNonHome", "'Non-home' site only");
    place(chkOnlyNonHome, 300, 2850, 3300, 255);

    auto* format = forms::named(forms::frame(this, "Choose Format"), "fraFormat");
    place(format, 120, 3660, 1800, 1080);
    optHTML = forms::radio(format, "optHTML", "HTML");
    place(optHTML, 240, 330, 1400, 285);
    optPrinted = forms::radio(format, "optPrinted", "Printed");
    place(optPrinted, 240, 660, 1400, 285);

    m_folderFrame = forms::named(forms::frame(this, "Select the HTML Report Directory"), "fraRptDir");
    place(m_folderFrame, 2040, 3660, 5430, 1080);
    txtRptDir = new QLineEdit(m_folderFrame);
    txtRptDir->setObjectName(QStringLiteral("txtRptDir"));
    // The folder changes only through Select.
    txtRptDir->setReadOnly(true);
    place(txtRptDir, 180, 300, 4080, 315);
    cmdRptDir = forms::button(m_folderFrame, "cmdRptDir", "Select");
    place(cmdRptDir, 4380, 300, 900, 315);
    chkMultiReports =
        forms::check(m_folderFrame, "chkMultiReports", "Allow multiple report sets in directory");
    place(chkMultiReports, 180, 690, 5000, 285);

    cmdCancel = forms::button(this, "cmdCancel", "Cancel");
    place(cmdCancel, 2040, 4920, 1215, 375);
    cmdOK = forms::button(this, "cmdOK", "Do Report");
    place(cmdOK, 4335, 4920, 1215, 375);
    // Enter therefore starts the report.
    cmdOK->setDefault(true);

    // The seven reports lie in three frames and still exclude one another.
    m_reportTypes = new QButtonGroup(this);
    // Qt makes radio buttons exclude each other by themselves only when they share a parent. The
    // button group, exclusive by default, does it across the frames; a new report button must be
    // added to this list, or it could stay checked beside another.
    for (QRadioButton* b : {optSiteFileStructure, optSiteMap, optPageSizeAnalysis, optXRefPage, optXRefLink,
                            optNewOldPage, optNewOldLinks})
        m_reportTypes->addButton(b);
    // A group apart from the report types, so picking an item class does not clear the chosen
    // report. It also gives the handler below an exclusive flag it can switch.
    m_itemClasses = new QButtonGroup(this);
    for (QRadioButton* b : {optNewItems, optOldItems, optUnknown})
        m_itemClasses->addButton(b);
    connect(optSiteFileStructure, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        // Qt refuses to uncheck the checked button of an exclusive group, so setChecked(false)
        // alone would have no effect. The rule is lifted for that one call and restored at once,
        // or several item classes could be checked together.
        m_itemClasses->setExclusive(false);
        optUnknown->setChecked(false);
        m_itemClasses->setExclusive(true);
    });
    // Runs when HTML is switched on and also when choosing Printed switches it off, so one
    // connection covers both directions. The folder settings matter only to an HTML report.
    connect(optHTML, &QRadioButton::toggled, this, [this](bool html) {
        m_folderFrame->setEnabled(html);
        cmdRptDir->setEnabled(html);
        chkMultiReports->setEnabled(html);
    });
    // A report needs an output; HTML is the one a new dialog offers.
    optHTML->setChecked(true);

    connect(cmdRptDir, &QPushButton::clicked, this, &OReport::cmdRptDir_Click);
    connect(cmdOK, &QPushButton::clicked, this, &OReport::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &OReport::cmdCancel_Click);

    // The width matches the layout: the upper frame ends at 120 + 7350 = 7470 units, and 120 more
    // repeat the left margin. Frames that grow need a larger size here.
    reportui::fixDialogSize(this, 7590, 5565);
    reportui::centreOverMainWindow(this);
}

// To be called before the dialog is shown; without it the folder box is empty, and since the box
// is read-only the user would have to pick a folder with Select.
void OReport::PresetFromSettings(const TestSettings& settings)
{
    chkMultiReports->setChecked(settings.ReportMulti);
    txtRptDir->setText(QString::fromStdString(settings.ReportDir));
}

void OReport::cmdCancel_Click()
{
    reportHost().setActive("");
    // Calls the base class by name. A plain reject() would reach the override below, which calls
    // this method again, without end.
    QDialog::reject();
}

// Qt calls this for Escape and for the close box, so those ways out clear the status text just as
// the button does.
void OReport::reject()
{
    cmdCancel_Click();
}

void OReport::cmdRptDir_Click()
{
    // The result replaces the folder without a test, so the picker has to return a usable path in
    // every case. The current folder is passed in as its starting value.
    txtRptDir->setText(QString::fromStdString(
        ChooseReportFolder(this, m_chooseReport, m_folderFrame, cmdRptDir, txtRptDir->text().toStdString())));
}

// Takes the first checked report in the chain below. No outcome of a report is tested, so the
// dialog also closes after one that failed or whose printer choice was cancelled; the one case
// that keeps it open is the conflict of the two site filters.
void OReport::cmdOK_Click()
{
    ReportHost& host = reportHost();
    host.setBusyPointer(true);
    // Filled in anew on each click, before any report starts, because AnalysisRun::begin reads it
    // from there.
    AnalysisRequest& request = analysisRequest();
    request.html = optHTML->isChecked();
    request.printed = optPrinted->isChecked();
    request.reportFolder = txtRptDir->text().toStdString();
    request.multipleSets = chkMultiReports->isChecked();

    if (optSiteFileStructure->isChecked()) {
        // Both site reports come from one routine, and the flag tells them apart: false for the
        // file structure, true for the site map.
        SiteMapReport(false);
    } else if (optSiteMap->isChecked()) {
        SiteMapReport(true);
    } else if (optXRefPage->isChecked() || optXRefLink->isChecked()) {
        // The braces fill the options by position, so their order must follow the field order of
        // the struct. "By links" has no value of its own: it is the first one being false.
        CrossReferenceReport({optXRefPage->isChecked(), chkHTMLOnly->isChecked(), chkNoResultMsg->isChecked(),
                              chkHREFOnly->isChecked()});
    } else if (optPageSizeAnalysis->isChecked()) {
        PageSizeAnalysisReport();
    } else if (optNewOldPage->isChecked() || optNewOldLinks->isChecked()) {
        // Each filter excludes what the other keeps. The return skips accept(), so the dialog
        // stays open with its choices for correction, and the pointer is reset before the box
        // because the reset at the end is skipped too.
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
    // Needed even though AnalysisRun resets the pointer: a run that stops before it has begun, as
    // after a cancelled printer choice, leaves the busy pointer set above.
    host.setBusyPointer(false);
    accept();
}

} // namespace linktest
