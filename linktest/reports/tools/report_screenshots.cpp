// Pictures of report pages as a browser shows them, for looking at by eye: the summary and a detail
// page of a small separated report set and the page of each analysis report, made from a generated
// test and shot with headless Chromium; and the analysis report dialog, drawn offscreen.
//
//   report_screenshots OUTPUT_FOLDER     (writes report_summary.png, report_detail.png,
//                                         report_site_map.png, report_file_structure.png,
//                                         report_page_size.png, report_whats_new.png,
//                                         report_cross_reference.png, report_analysis_dialog.png)
//
// Without chromium on PATH (or in CHROMIUM) it says so and makes no page picture.
#include "linktest/reports/AnalysisReport.h"
#include "linktest/reports/AnalysisReportDialog.h"
#include "linktest/reports/CrossReferenceReport.h"
#include "linktest/reports/PageSizeReport.h"
#include "linktest/reports/ReportHost.h"
#include "linktest/reports/ReportRunOptions.h"
#include "linktest/reports/ReportSet.h"
#include "linktest/reports/ResultReportDriver.h"
#include "linktest/reports/SiteMapReport.h"
#include "linktest/reports/WhatsNewReport.h"
#include "linktest/reports/tests/ReportTestDb.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/TestSettings.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace linktest;

namespace {

void makeSite(reporttest::ReportTestDb& db)
{
    TestSettings& s = testSettings();
    s.TestName = "www.example.test";
    s.RunStarted = "12/20/2026 9:00:00 AM";
    s.RunFinished = "12/20/2026 9:12:40 AM";
    s.Minutes = 12;
    s.URLTest = {"http://www.example.test/,,"};
    s.URLSkip = {"http://www.example.test/drafts/"};
    db.create();
    const std::string home = "http://www.example.test/";
    const char* dated = "Mon, 14 Dec 2026 08:30:00 GMT";
    db.answer(5210, dated).result(home, "200", 2, "OK", true, "text/html");
    db.link(" ", "This is a starting URL", "start", home, home);
    const char* pages[] = {"about.htm", "products.htm", "contact.htm", "news/2026.htm"};
    const double sizes[] = {3120, 8450, 2210, 4470};
    for (int i = 0; i < 4; ++i) {
        // Two pages unchanged since the last check, one without a date.
        const std::string code = i == 0 || i == 2 ? "304" : "200";
        db.answer(sizes[i], i == 3 ? "" : dated)
            .result(home + pages[i], code, 2, code == "304" ? "Not Modified" : "OK", true, "text/html");
        db.link(home, "Example home page", "<A HREF", pages[i], home + pages[i]);
    }
    db.answer(18234, dated).result(home + "img/banner.gif", "304", 2, "Not Modified", true, "image/gif");
    db.link(home, "Example home page", "<IMG SRC", "img/banner.gif", home + "img/banner.gif");
    db.link(home + "products.htm", "Our products", "<IMG SRC", "../img/banner.gif", home + "img/banner.gif");
    db.answer(120456).result(home + "catalogue.pdf", "200", 2, "OK", true, "application/pdf");
    db.link(home + "products.htm", "Our products", "<A HREF", "catalogue.pdf", home + "catalogue.pdf");
    db.result(home + "old/prices.htm", "404", 4, "Not Found", true);
    db.link(home, "Example home page", "<A HREF", "old/prices.htm", home + "old/prices.htm", 2);
    db.link(home + "products.htm", "Our products", "<A HREF", "../old/prices.htm", home + "old/prices.htm");
    db.result(home + "img/logo.gif", "404", 4, "Not Found", true);
    db.link(home + "about.htm", "About us", "<IMG SRC", "img/logo.gif", home + "img/logo.gif");
    db.result("http://partner.example.test/", " 2001", 5, "Unable to connect to the host");
    db.link(home + "about.htm", "About us", "<A HREF", "http://partner.example.test/",
            "http://partner.example.test/");
    db.result(home + "drafts/plan.htm", "2005", 3, "URL skipped as selected in test configuration", true);
    db.link(home + "news/2026.htm", "News", "<A HREF", "../drafts/plan.htm", home + "drafts/plan.htm");
    db.result(home + "news/2026.htm#march", "3001", 4, "Document found, but name anchor not found", true);
    db.link(home, "Example home page", "<A HREF", "news/2026.htm#march", home + "news/2026.htm#march");
    db.problem(home + "contact.htm", "Contact", "", "", "3004", 6,
               "Document is missing <body>, </body> tags!");
    RunCounters& c = runCounters();
    c.CheckedCount = 12;
    c.UniqueCount = 11;
    c.GoodCount = 7;
    c.SkippedCount = 1;
    c.BrokenCount = 4;
    c.CantCount = 1;
    c.WarnCount = 1;
    db.close();
}

bool shoot(const QString& chromium, const QString& page, const QString& png, const QString& scratch)
{
    QStringList args{"--headless",
                     "--disable-gpu",
                     "--no-first-run",
                     "--disable-background-networking",
                     "--disable-component-update",
                     "--disable-sync",
                     "--hide-scrollbars",
                     "--user-data-dir=" + scratch + "/profile",
                     "--window-size=1024,900",
                     "--screenshot=" + png,
                     "file://" + page};
    if (geteuid() == 0)
        args.prepend("--no-sandbox");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", scratch); // Chromium's socket path must stay short
    p.setProcessEnvironment(env);
    p.start(chromium, args);
    return p.waitForFinished(60000) && p.exitCode() == 0 && QFileInfo::exists(png);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: report_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    QString chromium = qEnvironmentVariable("CHROMIUM");
    if (chromium.isEmpty())
        chromium = QStandardPaths::findExecutable("chromium");
    QTemporaryDir scratch(QStringLiteral("/tmp/report-shots-XXXXXX"));
    const std::string dir = scratch.path().toStdString();
    ProgramValues& pv = program();
    pv.programFolder = QCoreApplication::applicationDirPath().toStdString() + "/../bin";
    pv.writableFolder = pv.dataFolder = dir;
    pv.unattended = true;
    SetConfigDefaults();
    reporttest::ReportTestDb db(dir + "/site.mdb");
    makeSite(db);

    ReportChoices c;
    c.html = true;
    c.byPage = true;
    c.separate = true;
    c.multipleSets = true;
    c.reportFolder = dir + "/Reports";
    InitStandardReports({}, c);
    DoReportsForEachOutput();

    QDir().mkpath(QString::fromUtf8(argv[1]));
    const QString out = QDir(QString::fromUtf8(argv[1])).absolutePath();
    const QString folder = QString::fromStdString(c.reportFolder);

    // The analysis reports, each a set of its own beside the result report.
    analysisRequest() = {true, false, c.reportFolder, true};
    const std::pair<std::function<void()>, const char*> analyses[] = {
        {[] { SiteMapReport(true); }, "report_site_map.png"},
        {[] { SiteMapReport(false); }, "report_file_structure.png"},
        {[] { PageSizeAnalysisReport(); }, "report_page_size.png"},
        {[] {
             WhatsNewOptions o;
             o.byPage = o.oldItems = true;
             WhatsNewWhatsOldReport(o);
         },
         "report_whats_new.png"},
        {[] {
             CrossReferenceOptions o;
             o.byPage = true;
             CrossReferenceReport(o);
         },
         "report_cross_reference.png"},
    };

    OReport dialog;
    dialog.txtRptDir->setText(folder);
    dialog.optNewOldPage->setChecked(true);
    dialog.optOldItems->setChecked(true);
    dialog.show();
    QCoreApplication::processEvents();
    bool ok = dialog.grab().save(out + "/report_analysis_dialog.png");
    std::printf("report_screenshots: %s\n",
                ok ? "report_analysis_dialog.png written" : "the dialog was not drawn");

    if (chromium.isEmpty()) {
        std::printf("report_screenshots: no chromium on PATH; no report page pictures made\n");
        return ok ? 0 : 1;
    }
    ok = shoot(chromium, folder + "/index01.htm", out + "/report_summary.png", scratch.path()) && ok;
    ok = shoot(chromium, folder + "/broke01.htm", out + "/report_detail.png", scratch.path()) && ok;
    for (const auto& [report, png] : analyses) {
        report();
        ok = shoot(chromium, QString::fromStdString(currentReportSet().indexPath()), out + "/" + png,
                   scratch.path()) &&
             ok;
    }
    std::printf("report_screenshots: %s\n",
                ok ? "the report pages written" : "chromium could not draw the pages");
    return ok ? 0 : 1;
}
