// qv32_screenshots: writes PNG pictures of the main window with a filled results list, for looking at the
// drawing by eye (make screenshots). Runs offscreen with settings of its own in a scratch folder.
#include "platform/files/ProgramFolders.h"
#include "platform/help/HelpWindow.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/ui/AboutDlg.h"
#include "searchtool/ui/CustomToolBar.h"
#include "searchtool/ui/FileOpsDlg.h"
#include "searchtool/ui/MainDlg.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/TouchDlg.h"
#include "searchtool/ui/ViewContextDlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace searchtool;

namespace searchtool {
bool shootDialogs(const QString& outDir, const QString& scratch); // DialogShots.cpp
}

namespace {

void fillResults(CResultsList& list)
{
    list.ResetContent(); // what the command line's own search found (nothing: the folders are made up)
    list.AddString("Mon Dec 21 10:15:02 2026");
    list.AddString("Search String: needle");
    list.AddString("Path: /home/me/notes/");
    list.AddString("File Mask: *.txt");
    const char* files[] = {"/home/me/notes/todo.txt", "/home/me/notes/ideas/garden.txt",
                           "/home/me/notes/archive/2025 review.txt"};
    int line = 3;
    for (const char* f : files) {
        list.AddString(FileLine(f));
        for (int k = 0; k < 3; ++k, line += 7)
            list.AddString(
                HitLine(LinePrefix(line), "find the ", "needle", " in the haystack, line after line"));
    }
    list.AddString(FileLine("/home/me/notes/empty.txt"));
    list.AddString(StatusLine("No occurrences found!"));
    list.AddString("Cannot open file locked.txt");
    list.AddString(TotalsLine("Found 9 occurrences in 3 files."));
}

// Lets the window finish what is pending: the list shows added lines in batches, a little later.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool shoot(QWidget& dlg, const QString& path)
{
    settle();
    const bool ok = dlg.grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

bool save(const QPixmap& picture, const QString& path)
{
    const bool ok = picture.save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// The window with each popup of its menu bar open in turn (an item of it under the mouse): the open popup is
// a window of its own, so it is painted onto the window's picture where it stands.
bool shootMenus(CMainDlg& dlg, const QString& outDir)
{
    bool ok = true;
    const char* names[] = {"actions", "edit", "view", "flags", "favorites", "help"};
    const int hovered[] = {0, 2, 5, 3, 0, 3};
    const QList<QAction*> titles = dlg.menuBar()->actions();
    for (qsizetype i = 0; i < titles.size() && i < 6; ++i) {
        QMenu* menu = titles[i]->menu();
        dlg.menuBar()->setActiveAction(titles[i]);
        QApplication::processEvents();
        const QList<QAction*> items = menu->actions();
        if (hovered[i] < items.size())
            menu->setActiveAction(items[hovered[i]]);
        QApplication::processEvents();
        QPixmap picture = dlg.grab();
        {
            QPainter p(&picture);
            p.drawPixmap(menu->mapToGlobal(QPoint(0, 0)) - dlg.mapToGlobal(QPoint(0, 0)), menu->grab());
        }
        menu->hide();
        QApplication::processEvents();
        ok &= save(picture, outDir + "/qv32-menu-" + names[i] + ".png");
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir scratch;
    ::setenv("REGISTRY_USER_HIVE", qPrintable(scratch.filePath("hive.reg")), 1);
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outDir);
    UnattendedPrompter prompter;
    setPrompter(&prompter);
    help::setMessageHandler([](const std::string&, const std::string& text) {
        std::fprintf(stderr, "qv32_screenshots: %s\n", text.c_str());
    });

    bool ok = true;
    {
        CMainDlg dlg;
        dlg.SetCommandLine("/Sneedle /P/home/me/notes/*.txt /d");
        dlg.resize(820, 560);
        dlg.show();
        QApplication::processEvents(); // the search the command line posts runs first
        dlg.m_cbReplace->SetText("thread");
        fillResults(*dlg.m_wndResults);
        dlg.m_wndResults->setCurrentIndex(dlg.m_wndResults->resultsModel()->index(6));
        ok &= shoot(dlg, outDir + "/qv32-main-tree.png");
    }
    {
        CMainDlg dlg;
        dlg.SetCommandLine("/Sneedle /P/home/me/notes/*.txt");
        dlg.resize(820, 560);
        dlg.show();
        QApplication::processEvents();
        dlg.m_wndResults->m_bShowTree = 0;
        dlg.m_wndResults->ApplySettings();
        dlg.m_wndResults->SetHitBox(1);
        fillResults(*dlg.m_wndResults);
        ok &= shoot(dlg, outDir + "/qv32-main-flat-hitbox.png");
    }
    {
        CMainDlg dlg;
        dlg.SetCommandLine("/Sneedle /P/home/me/notes/*.txt");
        dlg.resize(820, 560);
        dlg.show();
        QApplication::processEvents();
        dlg.m_wndResults->m_bTreeClosed = 1;
        fillResults(*dlg.m_wndResults);
        ok &= shoot(dlg, outDir + "/qv32-main-tree-closed.png");
    }
    {
        // View Context on a hit in the middle of a small source file.
        const std::string file = scratch.filePath("garden notes.txt").toStdString();
        std::ofstream out(file, std::ios::binary);
        const char* lines[] = {"Garden notes, spring",
                               "",
                               "- tomatoes: start indoors in March",
                               "- beans: sow after the last frost",
                               "- keep the needle and thread by the seed box",
                               "- mend the net over the strawberries",
                               "- water twice a week, more when it is hot",
                               "",
                               "Tools to buy:",
                               "\tsecateurs",
                               "\ta second watering can",
                               "\ttwine, and a spare needle for the netting",
                               "",
                               "End of notes"};
        for (const char* l : lines)
            out << l << "\n";
        out.close();
        CViewContextDlg view(file, 5, 11, nullptr, true, 6, 5);
        view.resize(640, 440);
        view.show();
        ok &= shoot(view, outDir + "/qv32-view-context.png");
    }
    {
        const std::vector<std::string> files = {"/home/me/notes/todo.txt", "/home/me/notes/ideas/garden.txt",
                                                "/home/me/notes/archive/2025 review.txt",
                                                "/home/me/notes/old.zip | letters/june.txt"};
        const std::vector<std::string> roots = {"/home/me/notes/"};
        CFileOpsDlg ops(&files, &roots);
        ops.m_nOperation = 0;
        ops.m_strDest = "/home/me/backup/notes";
        ops.show();
        ok &= shoot(ops, outDir + "/qv32-file-operations.png");
    }
    {
        CTouchDlg touch;
        touch.m_nReadOnly = 0;
        touch.m_nArchive = 1;
        touch.show();
        ok &= shoot(touch, outDir + "/qv32-touch.png");
    }
    ok &= shootDialogs(outDir, scratch.path());
    {
        // Menus, the toolbar's Customize dialog and the About box over a window without a run.
        CMainDlg dlg;
        dlg.SetCommandLine("/P/home/me/notes/*.txt /d");
        dlg.resize(820, 560);
        dlg.show();
        QApplication::processEvents();
        dlg.m_cbSearch->SetText("needle");
        fillResults(*dlg.m_wndResults);
        dlg.OnUpdateCommandUI();
        settle();
        ok &= shootMenus(dlg, outDir);

        CCustomizeToolbarDlg customize(*dlg.toolBar(), &dlg);
        customize.show();
        for (int row : {2, 15}) { // Touch and Print back in the list of buttons to add
            customize.current()->setCurrentRow(row);
            customize.OnRemove();
        }
        customize.available()->setCurrentRow(1);
        customize.current()->setCurrentRow(4);
        customize.current()->scrollToTop();
        ok &= save(customize.grab(), outDir + "/qv32-customize-toolbar.png");
        customize.close();

        CAboutDlg about(&dlg);
        about.show();
        QApplication::processEvents();
        ok &= save(about.grab(), outDir + "/qv32-about.png");
        about.close();

        const std::string helpFile = files::programFolder() + "/QV.html";
        if (help::showContext(&dlg, helpFile, "options-search")) {
            if (help::HelpWindow* w = help::HelpWindow::find(helpFile)) {
                w->resize(760, 600);
                QApplication::processEvents();
                w->openAt(QStringLiteral("options-search"));
                QApplication::processEvents();
                ok &= save(w->grab(), outDir + "/qv32-help.png");
            }
        } else {
            ok = false;
        }
        help::closeAll();
    }
    setPrompter(nullptr);
    return ok ? 0 : 1;
}
