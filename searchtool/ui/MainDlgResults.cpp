// The main window's commands on the results: opening a line's file, View Context, File Operations, Touch
// Selected Files, the list's popup menu, and what a run takes from the results or the clipboard (its
// collect and clipboard modes) and gives to the default printer.
#include "searchtool/ui/MainDlg.h"

#include "platform/files/TempNames.h"
#include "searchtool/engine/run/ReplaceRun.h"
#include "searchtool/engine/walk/FileList.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/DialogSupport.h"
#include "searchtool/ui/ResultsOutputs.h"
#include "searchtool/ui/TouchDlg.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>

#include <unistd.h>

namespace searchtool {

// The list reaches the window through two callbacks and two signals, all set here. The lambdas
// capture the window itself, so they read the idle state and the settings at the moment of the
// call, not as they were when connected.
void CMainDlg::ConnectResultsList()
{
    m_wndResults->m_canAct = [this] { return m_bIdle != 0; };
    // The settings are copied into the list before the roots are handed over, so an operation the
    // list starts by itself works with the same values as one started from the menu.
    m_wndResults->m_fileOperationRoots = [this] {
        SyncResultsSettings();
        return FileOperationRoots();
    };
    connect(m_wndResults, &CResultsList::openRequested, this, [this] {
        if (m_bIdle)
            OnOpenSelected();
    });
    connect(m_wndResults, &CResultsList::contextMenuRequested, this, [this](const QPoint& at) {
        if (m_wndResults->GetCount() == 0)
            return;
        OnUpdateCommandUI();
        ResultsMenu()->popup(at);
    });
}

// The list keeps its own copies of these settings, and nothing here updates them when an option
// changes. So the command handlers call this just before they use the list; a new handler has to
// do the same or it works with old values.
void CMainDlg::SyncResultsSettings()
{
    CResultsList& list = *m_wndResults;
    list.m_strUnzipDir = m_options.m_strUnzipDir;
    list.m_strBinaryEditor = m_strBinaryEditor;
    list.m_nDetailLines = m_options.m_nNumDetailEntries;
    list.m_contextFont = m_options.m_font;
    // Lines that passed through the spool carry no hit data: their hit is taken as the search text.
    list.m_nSearchLength = int64_t(m_item.m_strSearch.size());
    setDialogHelpFile(m_strHelpFile);
}

// The menu is built on the first call and kept for the later ones, owned by the window. Its action
// names hold the command ids as decimal text, which is how the update rule below finds the command
// behind an action.
QMenu* CMainDlg::ResultsMenu()
{
    if (m_pResultsMenu)
        return m_pResultsMenu;
    m_pResultsMenu = new QMenu(this);
    m_pResultsMenu->setObjectName("109");
    const std::pair<int, const char*> items[] = {
        {ID_VIEW_ASSOCIATED, "&Open with Associated Viewer"},
        {ID_VIEW_DEFAULT, "Open with &Default Viewer"},
        {ID_OPEN_WITH, "Open &with ..."},
        {ID_VIEW_CONTEXT, "&View Context"},
        {0, nullptr},
        {ID_COPY_RESULTS, "&Copy Search Results to clipboard"},
        {ID_PRINT, "&Print Search Results"},
        {ID_VIEW_HTML, "View Results as &HTML"},
        {ID_FIND_IN_RESULTS, "Find in Search &Results"},
        {0, nullptr},
        {ID_FILE_OPERATIONS, "&File Operations..."},
        {ID_TOUCH_SELECTED, "&Touch Selected Files"},
    };
    for (const auto& [id, text] : items) {
        if (!id) {
            m_pResultsMenu->addSeparator();
            continue;
        }
        auto* a = m_pResultsMenu->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::number(id));
        const std::string tip = strings().text(id);
        // Only the part before the first line break goes to the status bar. A text without a break
        // is taken whole, since find then gives npos as the length.
        a->setStatusTip(QString::fromLocal8Bit(tip.substr(0, tip.find('\n')).c_str()));
        connect(a, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
    }
    // Each item follows the window's update rule for its command.
    auto update = [this] {
        for (QAction* a : m_pResultsMenu->actions())
            if (!a->isSeparator()) {
                const int id = a->objectName().toInt();
                a->setEnabled(HasCommandHandler(id) && IsCommandEnabled(id));
            }
    };
    connect(m_pResultsMenu, &QMenu::aboutToShow, this, update);
    update();
    return m_pResultsMenu;
}

// Turns the path field into a list of start folders. A script name gives the script's paths, a
// text starting with ";" is passed on uncut as one root, and other text is cut at ";": "/a;/b"
// gives "/a" and "/b", while "/a;;/b" keeps an empty root between them.
std::vector<std::string> CMainDlg::FileOperationRoots() const
{
    std::vector<std::string> roots;
    const std::string path = m_cbPath ? m_cbPath->Text() : m_strPath;
    if (!scriptName(path).empty()) {
        // The step of two takes entries 0, 2, 4 and so on; the entries between them are not roots.
        for (size_t i = 0; i < m_script.m_paths.size(); i += 2)
            roots.push_back(m_script.m_paths[i]);
    } else if (!path.empty() && path[0] == ';') {
        roots.push_back(path);
    } else {
        size_t from = 0;
        for (size_t semi; (semi = path.find(';', from)) != std::string::npos; from = semi + 1)
            roots.push_back(path.substr(from, semi - from));
        // The strict comparison means that a final ";" adds no empty root: for "/a;", from is 3,
        // the length of the text.
        if (from < path.size())
            roots.push_back(path.substr(from));
    }
    // Callers can count on at least one root, which is an empty string when the path field is
    // empty.
    if (roots.empty())
        roots.emplace_back();
    return roots;
}

void CMainDlg::OnOpenSelected()
{
    if (!m_bIdle)
        return;
    SyncResultsSettings();
    m_wndResults->OpenSelected(m_options.m_strDefaultViewer, true);
}

void CMainDlg::OnResultsCommand(int id)
{
    if (!m_bIdle)
        return;
    SyncResultsSettings();
    switch (id) {
    case ID_VIEW_ASSOCIATED:
        m_wndResults->OpenWithAssociatedViewer(m_options.m_strDefaultViewer);
        break;
    case ID_VIEW_DEFAULT:
        // Without a default viewer in the options this command does nothing.
        if (!m_options.m_strDefaultViewer.empty())
            m_wndResults->OpenWithDefaultViewer(m_options.m_strDefaultViewer);
        break;
    case ID_OPEN_WITH:
        m_wndResults->OpenWith();
        break;
    case ID_VIEW_CONTEXT:
        m_wndResults->ViewContext(m_strBinaryEditor, true);
        break;
    case ID_FILE_OPERATIONS:
        m_wndResults->OnFileOperations(-1);
        break;
    case ID_TOUCH_SELECTED:
        OnTouchSelected();
        break;
    default:
        break;
    }
}

// While a run is going on, this command stops it instead of starting another. Otherwise it puts
// the window in the running state for as long as the touching takes and then makes it idle again.
void CMainDlg::OnTouchSelected()
{
    if (!m_bIdle) {
        Stop(true);
        return;
    }
    std::vector<std::string> names;
    // The names are collected before the running state is set, so an empty selection leaves
    // without changing the state or the buttons.
    if (m_wndResults->CollectSelectedFileNames(names) == 0)
        return;
    m_nRunningCommand = ID_TOUCH;
    m_bIdle = 0;
    m_rs.StopRequested = 0;
    m_pumpClock.invalidate();
    OnUpdateCommandUI();
    TouchSelectedFiles(names, this, &m_rs.m_bIdle, [this] { pump(); });
    m_bIdle = 1;
    OnUpdateCommandUI();
}

// The keys held at the start of a run choose its files. Ctrl+Alt takes the files of the results;
// Ctrl+Shift, for a replace only, takes the clipboard. Ctrl+Alt is tested first, so it wins when
// all three are down. The request gets a pointer to the caller's vector, which therefore has to
// outlive the run.
void CMainDlg::PrepareRunSources(bool replace, SearchRunRequest& req, std::vector<std::string>& collected,
                                 std::string& clipboardFile)
{
    const Qt::KeyboardModifiers keys =
        m_keyboardState ? m_keyboardState() : QGuiApplication::queryKeyboardModifiers();
    const bool ctrl = keys & Qt::ControlModifier;
    // All three outputs are reset first, so nothing of an earlier run's clipboard mode or file
    // list is left when no keys are held.
    m_run->clipboardMode = false;
    clipboardFile.clear();
    collected.clear();
    if (ctrl && (keys & Qt::AltModifier)) {
        // The files listed in the results: the selected lines' files, else all of them.
        CFileList list;
        if (m_wndResults->CollectSelectedFiles(list) == 0)
            m_wndResults->CollectAllFiles(list);
        std::string name;
        while (list.Pool().Next(name))
            collected.push_back(name);
        // The pointer is set even when the results gave no names, so the run then gets an empty
        // list and not a null pointer.
        req.collectedFiles = &collected;
    } else if (replace && ctrl && (keys & Qt::ShiftModifier)) {
        // The clipboard's text in a private file of its own; no text there leaves the run as it was.
        std::string name = files::makeTempFile("QV");
        if (!name.empty() && ClipboardToFile(name) != 0) {
            clipboardFile = name;
            collected.push_back(name);
            req.collectedFiles = &collected;
            m_run->clipboardMode = true;
        } else if (!name.empty()) {
            ::unlink(name.c_str());
        }
    }
}

// An empty name means that the run did not use the clipboard, and nothing is done. Otherwise the
// file's text goes back to the clipboard before the file is removed, so these two calls cannot
// change places.
void CMainDlg::FinishRunSources(const std::string& clipboardFile)
{
    if (clipboardFile.empty())
        return;
    FileToClipboard(clipboardFile);
    ::unlink(clipboardFile.c_str());
    m_run->clipboardMode = false;
}

// A printer set in m_pPrinter counts as the default one and is used before the system's, here and
// in printOnDefaultPrinter, so the two agree.
bool CMainDlg::hasDefaultPrinter()
{
    return m_pPrinter || !QPrinterInfo::defaultPrinter().isNull();
}

void CMainDlg::printOnDefaultPrinter(const std::string& path)
{
    if (m_pPrinter) {
        PrintTextFile(path, *m_pPrinter);
        return;
    }
    QPrinter printer(QPrinterInfo::defaultPrinter());
    PrintTextFile(path, printer);
}

} // namespace searchtool
