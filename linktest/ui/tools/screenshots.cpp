// Draws the link-test program's windows into PNG files for looking at by eye: the main window, the
// control screen during a run, each tab of the options dialog, the news window after a check, the
// report selection dialogs, the on-screen report over the finished test, and the pages of its printed
// report (drawn from the PDF with pdftoppm). The
// run checks a small site that this tool serves itself on 127.0.0.1, slowly, so the picture catches the
// run under way; the same server plays the news server.
//
//   QT_QPA_PLATFORM=offscreen tessaron21_screenshots build/screenshots
#include "linktest/reports/ReportDialogs.h"
#include "linktest/reports/ReportPrinter.h"
#include "linktest/reports/ResultReportDriver.h"
#include "linktest/testdb/ProgramSettings.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/ui/MasterMDI.h"
#include "linktest/ui/NewsWindow.h"
#include "linktest/ui/OptionsDialog.h"
#include "linktest/ui/QtPrompter.h"
#include "linktest/ui/TestCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>

namespace {

// Answers every request after a pause: the index page links to twenty more pages, the last three of
// which are missing.
class SlowSite : public QObject
{
public:
    int delayMs = 400;

    bool start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray req = s->readAll();
                    if (s->property("answered").toBool() || !req.contains("\r\n\r\n"))
                        return;
                    s->setProperty("answered", true);
                    QByteArray body = "<html><head><title>Page</title></head><body>\n";
                    if (req.startsWith("GET /index.html") || req.startsWith("HEAD /index.html"))
                        for (int i = 1; i <= 20; ++i)
                            body += "<a href=\"p" + QByteArray::number(i) + ".html\">page</a>\n";
                    body += "</body></html>\n";
                    if (req.startsWith("GET /tessnews.txt"))
                        body = "(2.2.0)\r\nTessaron Link Test 2.2.0 is out.\r\n\r\n"
                               "- Site map and file structure reports\r\n"
                               "- Page size analysis, what's new and cross reference reports\r\n"
                               "- Faster rechecks of large sites\r\n";
                    const bool missing = req.contains(" /p18.html") || req.contains(" /p19.html") ||
                                         req.contains(" /p20.html");
                    const QByteArray head =
                        QByteArray(missing ? "HTTP/1.0 404 Not Found" : "HTTP/1.0 200 OK") +
                        "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\n\r\n";
                    QTimer::singleShot(delayMs, s, [s, head, body, req] {
                        s->write(head);
                        if (!req.startsWith("HEAD"))
                            s->write(body);
                        s->disconnectFromHost();
                    });
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget* w, const QString& folder, const char* name)
{
    const QString path = folder + "/" + QString::fromLatin1(name) + ".png";
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.toUtf8().constData());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(out);
    const std::string work = QDir(out).absoluteFilePath(QStringLiteral("tessaron21-work")).toStdString();
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);

    linktest::ProgramValues& pv = linktest::program();
    pv.programFolder = pv.writableFolder = pv.dataFolder = work;
    pv.unattended = true; // no box may wait while the pictures are drawn
    linktest::QtPrompter boxes;
    linktest::setPrompter(&boxes);
    if (!linktest::FinishSetUp())
        return 1;

    SlowSite site;
    if (!site.start())
        return 1;
    const std::string base = "http://127.0.0.1:" + std::to_string(site.port());

    linktest::MasterMDI window;
    linktest::TestCommands commands(window);
    linktest::applyCommandRow(window, linktest::CommandSituation::ProgramStarted);
    window.resize(900, 640);
    window.show();
    wait(200);
    bool ok = save(&window, out, "tessaron21-main-window");

    // A test database with options worth looking at.
    commands.dialogs().chooseFile = [&](linktest::TestCommands::Dialogs::FileKind, std::string& path,
                                        std::string& title) {
        path = work + "/site.mdb";
        title = "site.mdb";
        return true;
    };
    struct NameBox : linktest::QtPrompter
    {
        bool input(const std::string&, const std::string&, std::string& value) override
        {
            value = "Example site";
            return true;
        }
    } named;
    linktest::setPrompter(&named);
    const char* tabFiles[] = {"tessaron21-options-start-urls", "tessaron21-options-skip-urls",
                              "tessaron21-options-idpw-urls",  "tessaron21-options-test-options",
                              "tessaron21-options-netiquette", "tessaron21-options-reports"};
    commands.dialogs().showOptions = [&](linktest::OptionsDialog& d) {
        linktest::OptionsForm& f = d.form();
        f.lstStartURL = {base + "/index.html,,", base + "/private/,webmaster,c2VjcmV0"};
        f.lstSkipURL = {base + "/skip/"};
        f.lstPWIDURL = {base + "/private/,webmaster,c2VjcmV0"};
        f.chkUseProxy = true;
        f.txtProxyHost = "proxy.example.test:3128";
        f.lstNoProxyHost = {"localhost:80"};
        d.showForm();
        d.findChild<QLineEdit*>("txtEmail")->setText("webmaster@example.test");
        d.findChild<QAbstractButton*>("chkHTMLRpt")->setChecked(false);
        d.findChild<QAbstractButton*>("chkNoSpeedLimit")->setChecked(false);
        // A limit the small site never reaches, so the test runs to its end for the reports.
        d.findChild<QLineEdit*>("txtMaxPerMin")->setText(QStringLiteral("600"));
        d.show();
        for (int i = 0; i < 6; ++i) {
            d.tabOptions()->setCurrentIndex(i);
            wait(100);
            ok = save(&d, out, tabFiles[i]) && ok;
        }
        d.tabOptions()->setCurrentIndex(0);
        d.findChild<QAbstractButton*>("chkUseProxy")->setChecked(false);
        d.cmdOK_Click();
    };
    commands.NewTestCommand();
    if (!commands.master()) {
        std::fprintf(stderr, "the test did not open\n");
        return 1;
    }
    commands.RunCommand();
    wait(2500);
    ok = save(&window, out, "tessaron21-control-screen-running") && ok;
    // Stop the run and let the engine honour it before the program ends.
    commands.RunCommand();
    QElapsedTimer t;
    t.start();
    while (pv.appState == 3 && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The news window after a check that found a newer version.
    linktest::programSettings().NewsServer = "127.0.0.1:" + std::to_string(site.port());
    commands.dialogs().showNews = [&](linktest::NewsWindow& w) {
        w.show();
        wait(100);
        w.cmdCheck_Click();
        wait(100);
        ok = save(&w, out, "tessaron21-news") && ok;
    };
    commands.NewsCommand();

    // The rest of the test, quickly, then its reports: the report type selector, the result report
    // dialog and its custom selection, and the on-screen report of the chosen codes in the main window.
    site.delayMs = 0;
    commands.RunCommand();
    t.restart();
    while (pv.appState != 0 && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    {
        linktest::ReptSel selector(&window);
        selector.show();
        wait(100);
        ok = save(&selector, out, "tessaron21-report-type") && ok;
    }
    linktest::Report dialog(&window);
    dialog.PresetFromSettings(linktest::testSettings());
    dialog.show();
    wait(100);
    ok = save(&dialog, out, "tessaron21-report-result") && ok;
    dialog.radio("optCustom")->click();
    dialog.seams().showCustom = [&](linktest::Custom& custom) {
        custom.show();
        for (int i = 0; i < custom.lstSelects()->topLevelItemCount() && i < 2; ++i)
            custom.lstSelects()->topLevelItem(i)->setSelected(true);
        wait(100);
        ok = save(&custom, out, "tessaron21-report-custom") && ok;
        custom.cmdOK_Click();
    };
    dialog.cmdSelect_Click();
    dialog.radio("optOnScreen")->click();
    wait(100);
    ok = save(&dialog, out, "tessaron21-report-result-on-screen") && ok;
    dialog.cmdOK_Click();
    wait(300);
    ok = save(&window, out, "tessaron21-on-screen-report") && ok;

    // The printed report of the test as its settings describe it, to PDF, and its pages as pictures.
    const std::string pdf = work + "/printed.pdf";
    linktest::ReportPrinter::session().setPdfFile(pdf);
    linktest::ReportsFromSettings(false, true);
    for (const QString& file : QDir(QString::fromStdString(work)).entryList({"printed*.pdf"})) {
        const QString pages = out + "/tessaron21-" + QFileInfo(file).completeBaseName();
        ok = QProcess::execute(QStringLiteral("pdftoppm"),
                               {"-r", "60", "-png", QString::fromStdString(work) + "/" + file, pages}) == 0 &&
             ok;
    }
    linktest::setPrompter(nullptr);
    return ok ? 0 : 1;
}
