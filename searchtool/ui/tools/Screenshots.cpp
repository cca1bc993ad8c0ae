// qv32_screenshots: writes PNG pictures of the main window with a filled results list, for looking at the
// drawing by eye (make screenshots). Runs offscreen with settings of its own in a scratch folder.
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/ui/FileOpsDlg.h"
#include "searchtool/ui/MainDlg.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/TouchDlg.h"
#include "searchtool/ui/ViewContextDlg.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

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

bool shoot(QWidget& dlg, const QString& path)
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
    setPrompter(nullptr);
    return ok ? 0 : 1;
}
