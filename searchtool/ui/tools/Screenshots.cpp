// qv32_screenshots: writes PNG pictures of the main window with a filled results list, for looking at the
// drawing by eye (make screenshots). Runs offscreen with settings of its own in a scratch folder.
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/ui/MainDlg.h"
#include "searchtool/ui/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace searchtool;

namespace searchtool {
bool shootDialogs(const QString& outDir, const QString& scratch); // DialogShots.cpp
}

namespace {

void fillResults(CResultsList& list)
{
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

bool shoot(CMainDlg& dlg, const QString& path)
{
    QApplication::processEvents();
    QApplication::processEvents();
    const bool ok = dlg.grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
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

    bool ok = true;
    {
        CMainDlg dlg;
        dlg.SetCommandLine("/Sneedle /P/home/me/notes/*.txt /d");
        dlg.resize(820, 560);
        dlg.show();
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
        dlg.m_wndResults->m_bShowTree = 0;
        dlg.m_wndResults->ApplySettings();
        dlg.m_wndResults->SetHitBox(1);
        fillResults(*dlg.m_wndResults);
        ok &= shoot(dlg, outDir + "/qv32-main-flat-hitbox.png");
    }
    {
        CMainDlg dlg;
        dlg.SetCommandLine("/Sneedle");
        dlg.resize(820, 560);
        dlg.show();
        dlg.m_wndResults->m_bTreeClosed = 1;
        fillResults(*dlg.m_wndResults);
        ok &= shoot(dlg, outDir + "/qv32-main-tree-closed.png");
    }
    ok &= shootDialogs(outDir, scratch.path());
    setPrompter(nullptr);
    return ok ? 0 : 1;
}
