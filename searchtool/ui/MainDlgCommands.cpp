// The main window's commands: the command table with its update rules, the menu bar and the toolbar, the
// keys, Search / Replace / Touch with their stop paths, closing, the flags, the script dump and drops.
#include "searchtool/ui/MainDlg.h"

#include "platform/files/FileWrite.h"
#include "platform/help/HelpWindow.h"
#include "searchtool/engine/base/Folders.h"
#include "searchtool/engine/run/ReplaceRun.h"
#include "searchtool/engine/walk/FileInfo.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/AboutDlg.h"
#include "searchtool/ui/CustomToolBar.h"
#include "searchtool/ui/FolderDialog.h"
#include "searchtool/ui/HelpTopics.h"
#include "searchtool/ui/PromptDialogs.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/TouchDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSessionManager>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace searchtool {

namespace {

// Builds the main window's commands and carries them out. createCommands makes one action per
// command from the tables below and routes its trigger to OnCommand, which dispatches to a handler
// and then refreshes the enabled and checked states. Long work runs inside the handler itself and
// calls pump() to let waiting events in, so a second command or a close can arrive nested in the
// one still running. Search, Replace, Touch and closing therefore test m_bIdle first and turn such
// a call into Stop. Progress text and counts are stored as they come and drawn at a limited rate.
const std::vector<Popup>& menuBarItems()
{
    static const std::vector<Popup> popups = {
        {"&Actions",
         {{ID_SEARCH, "&Search\tCtrl+F"},
          {ID_REPLACE, "Search and &Replace\tCtrl+H"},
          {ID_TOUCH, "&Touch...\tCtrl+T"},
          {ID_FILE_OPERATIONS, "&File Operations..."},
          {0, nullptr},
          {ID_EXIT, "E&xit"}}},
        {"&Edit",
         {{ID_COPY_RESULTS, "&Copy Search Results"},
          {ID_PRINT, "&Print Search Results"},
          {ID_VIEW_HTML, "View Results as &HTML"},
          {ID_FIND_IN_RESULTS, "&Find in Search Results"}}},
        {"&View",
         {{ID_VIEW_ASSOCIATED, "&Open with Associated Viewer"},
          {ID_VIEW_DEFAULT, "Open with &Default Viewer"},
          {ID_OPEN_WITH, "Open &with ..."},
          {ID_VIEW_CONTEXT, "&Context"},
          {0, nullptr},
          {ID_CUSTOMIZE_TOOLBAR, "C&ustomize Toolbar..."},
          {ID_SCRIPT, "&Script..."},
          {ID_OPTIONS, "Op&tions..."}}},
        {"&Flags",
         {{ID_CASE_SENSITIVE, "&Case Sensitive"},
          {ID_SEARCH_SUBDIRS, "&Search Subdirectories"},
          {ID_WHOLE_WORD, "&Whole Word Match"},
          {ID_REGULAR_EXPRESSION, "&Regular Expression"},
          {ID_SEARCH_ZIPS, "Search &ZIP Files"},
          {ID_IGNORE_WHITESPACE, "&Ignore Whitespace"},
          {ID_HTML_MODE, "&HTML Mode"}}},
        {"Fav&orites",
         {{ID_ADD_FAVORITE, "&Add to Favorites..."}, {ID_ORGANIZE_FAVORITES, "&Organize Favorites..."}}},
        {"&Help",
         {{ID_HELP_CONTENTS, "&Contents\tF1"},
          {ID_HELP_SEARCH, "&Search"},
          {0, nullptr},
          {ID_ABOUT, "&About"}}},
    };
    return popups;
}

// The default button order, with 0 between groups. Every id here also stands in the menu table,
// which is loaded first, so the buttons reuse the menu's actions.
constexpr int kToolbar[] = {ID_SEARCH,
                            ID_REPLACE,
                            ID_TOUCH,
                            ID_FILE_OPERATIONS,
                            0,
                            ID_CASE_SENSITIVE,
                            ID_SEARCH_SUBDIRS,
                            ID_WHOLE_WORD,
                            ID_REGULAR_EXPRESSION,
                            ID_SEARCH_ZIPS,
                            ID_IGNORE_WHITESPACE,
                            ID_HTML_MODE,
                            0,
                            ID_VIEW_CONTEXT,
                            ID_VIEW_HTML,
                            ID_COPY_RESULTS,
                            ID_PRINT,
                            ID_SCRIPT,
                            ID_OPTIONS,
                            0,
                            ID_HELP_SEARCH,
                            ID_ABOUT};

// The commands this window carries out itself; the others' buttons and items are disabled.
const std::set<int>& handledCommands()
{
    // A new command needs an entry here and a case in IsCommandEnabled too, because the default
    // there refuses whatever is not a favorite. The favorites are not listed; HasCommandHandler
    // adds them by their id range.
    static const std::set<int> ids = {ID_SEARCH,
                                      ID_REPLACE,
                                      ID_TOUCH,
                                      ID_EXIT,
                                      ID_COPY_RESULTS,
                                      ID_PRINT,
                                      ID_VIEW_HTML,
                                      ID_FIND_IN_RESULTS,
                                      ID_SCRIPT,
                                      ID_OPTIONS,
                                      ID_ADD_FAVORITE,
                                      ID_ORGANIZE_FAVORITES,
                                      ID_CASE_SENSITIVE,
                                      ID_SEARCH_SUBDIRS,
                                      ID_WHOLE_WORD,
                                      ID_REGULAR_EXPRESSION,
                                      ID_SEARCH_ZIPS,
                                      ID_IGNORE_WHITESPACE,
                                      ID_HTML_MODE,
                                      ID_CANCEL,
                                      ID_HELP_CONTENTS,
                                      ID_HELP_SEARCH,
                                      ID_VIEW_ASSOCIATED,
                                      ID_VIEW_DEFAULT,
                                      ID_OPEN_WITH,
                                      ID_VIEW_CONTEXT,
                                      ID_FILE_OPERATIONS,
                                      ID_TOUCH_SELECTED,
                                      ID_CUSTOMIZE_TOOLBAR,
                                      ID_ABOUT};
    return ids;
}

// Goes by the numeric range, so an id placed between ID_CASE_SENSITIVE and ID_IGNORE_WHITESPACE
// becomes checkable and is sent to OnToggleFlag. ID_HTML_MODE is tested separately.
bool isFlagCommand(int id)
{
    return (id >= ID_CASE_SENSITIVE && id <= ID_IGNORE_WHITESPACE) || id == ID_HTML_MODE;
}

} // namespace

// The order matters: the menu and toolbar must be filled before their size hints are read, and
// those heights decide how far the other controls move down. The closing OnUpdateCommandUI gives
// the new actions their first states.
void CMainDlg::createCommands()
{
    auto make = [this](int id, const QString& text) {
        // An action that exists is handed out again, so a menu item and a toolbar button share one
        // QAction and a single setEnabled or setChecked changes both.
        auto it = m_actions.find(id);
        if (it != m_actions.end())
            return it->second;
        auto* a = new QAction(text, this);
        a->setObjectName(QString::number(id));
        const std::string s = strings().text(id);
        const size_t nl = s.find('\n');
        // The command's string holds the status text and the tool tip, parted by a newline: "Find
        // text\nSearch" gives the status tip "Find text" and the tool tip "Search". Without a
        // newline the whole string is the status tip and the tool tip stays empty. The cuts are at
        // 255 and 80 bytes.
        const std::string tip = s.substr(0, nl).substr(0, 255);
        const std::string tool = nl == std::string::npos ? std::string() : s.substr(nl + 1).substr(0, 80);
        a->setStatusTip(QString::fromLocal8Bit(tip.c_str()));
        a->setToolTip(QString::fromLocal8Bit(tool.c_str()));
        a->setCheckable(id == ID_SEARCH || id == ID_REPLACE || id == ID_TOUCH || isFlagCommand(id));
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_actions[id] = a;
        return a;
    };
    m_menuBar = new QMenuBar(this);
    // Keeps the bar inside the window even on desktops with a global menu bar; the layout below
    // reserves room for it.
    m_menuBar->setNativeMenuBar(false);
    m_menu.LoadMenu(m_menuBar, menuBarItems(), make);
    for (QMenu* menu : m_menu.popups()) {
        // The states depend on the run, the results list and the flags, so they are worked out
        // again just before a menu opens.
        connect(menu, &QMenu::aboutToShow, this, [this] { OnUpdateCommandUI(); });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            if (m_wndStatusBar)
                m_wndStatusBar->showMessage(loadString(ID_READY_MESSAGE));
        });
    }
    m_toolBar = new CCustomToolBar(this, m_store);
    m_toolBar->setObjectName("133");
    m_toolBar->LoadToolBar(
        std::vector<int>(std::begin(kToolbar), std::end(kToolbar)),
        [&make](int id) { return make(id, QString()); }, true);
    m_toolBar->SetFlat(m_bFlatToolbar != 0);
    m_menu.LoadToolbar(*m_toolBar);
    // Status tips go to the window's status bar (made at initialisation).
    for (auto& [id, a] : m_actions)
        connect(a, &QAction::hovered, this, [this, a = a] {
            if (m_wndStatusBar)
                m_wndStatusBar->showMessage(a->statusTip());
        });

    // The strip of the menu bar and the toolbar goes above the template's controls.
    const int menuH = m_menuBar->sizeHint().height();
    // Read after LoadToolBar, so that the height takes the buttons into account.
    const int toolH = m_toolBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), menuH);
    m_toolBar->setGeometry(0, menuH, width(), toolH);
    const int dy = menuH + toolH;
    // Direct children only, since deeper widgets move along with their parents. With a menu bar of
    // 24 and a toolbar of 30 pixels, a control at y 10 goes to 64 and the window grows by 54.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != m_menuBar && w != m_toolBar)
            w->move(w->x(), w->y() + dy);
    resize(width(), height() + dy);

    for (QWidget* w : {static_cast<QWidget*>(m_wndResults), static_cast<QWidget*>(m_cbSearch),
                       static_cast<QWidget*>(m_cbReplace), static_cast<QWidget*>(m_cbMask),
                       static_cast<QWidget*>(m_cbPath)})
        w->installEventFilter(this);
    // In an editable combo box the inner line edit has the focus and gets the keys, so the filter
    // on the combo alone would miss Enter.
    for (CHistoryCombo* c : {m_cbSearch, m_cbReplace, m_cbMask, m_cbPath})
        if (c->lineEdit())
            c->lineEdit()->installEventFilter(this);
    setAcceptDrops(true);
    // F1 in the program's other windows opens their own help topics.
    qApp->installEventFilter(new HelpKeyFilter(this));
    connect(m_btnPath, &QPushButton::clicked, this, [this] { OnBrowsePath(); });
    connect(m_btnMasks, &QPushButton::clicked, this, [this] { OnEditMasks(); });
    connect(m_btnSearchBlock, &QPushButton::clicked, this, [this] { OnSearchBlock(); });
    connect(m_btnReplaceBlock, &QPushButton::clicked, this, [this] { OnReplaceBlock(); });
    // The end of the desktop session: refused (and the run stopped) during a run.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // Cancelling through the session manager asks the desktop to call off the logout.
        if (!OnQueryEndSession())
            manager.cancel();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // m_bClosing makes pump() return false and ends the loop over chained scripts, so no
        // further script starts while the program quits.
        m_bClosing = true;
        if (!m_bIdle)
            Stop(false);
    });
    OnUpdateCommandUI();
}

// Returns null for an id that createCommands made no action for, so callers have to test the
// result.
QAction* CMainDlg::action(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Favorites take the fixed ids 33001 to 33022, which leaves room for 22 of them. The same bounds
// appear in IsCommandEnabled and OnCommand and must change together.
bool CMainDlg::HasCommandHandler(int id) const
{
    return handledCommands().count(id) != 0 || (id >= 33001 && id <= 33022);
}

// Derives the state afresh from the run, the list and the flags. Most commands need an idle
// window; adding or organizing favorites, the favorites themselves, the help contents and Cancel
// stay available during a run.
bool CMainDlg::IsCommandEnabled(int id) const
{
    const bool idle = m_bIdle != 0;
    const bool list = m_wndResults && m_wndResults->GetCount() > 0;
    const bool re = m_item.m_bRegExpr != 0;
    switch (id) {
    case ID_SEARCH:
    case ID_TOUCH:
    case ID_TOUCH_SELECTED:
        // The command that started the run stays enabled because choosing it again is how the run
        // is stopped. With m_nRunningCommand at ID_SEARCH, Search can still be clicked while Touch
        // is grey. Touching the selection counts as ID_TOUCH.
        return idle || m_nRunningCommand == (id == ID_TOUCH_SELECTED ? ID_TOUCH : id);
    case ID_REPLACE:
        return !m_bNoReplace && (idle || m_nRunningCommand == ID_REPLACE);
    case ID_FILE_OPERATIONS:
    case ID_COPY_RESULTS:
    case ID_PRINT:
    case ID_VIEW_HTML:
    case ID_FIND_IN_RESULTS:
    case ID_VIEW_ASSOCIATED:
    case ID_OPEN_WITH:
        return idle && list;
    case ID_VIEW_DEFAULT:
        return idle && list && !m_options.m_strDefaultViewer.empty();
    case ID_EXIT:
    case ID_VIEW_CONTEXT:
    case ID_CUSTOMIZE_TOOLBAR:
    case ID_SCRIPT:
    case ID_OPTIONS:
    case ID_SEARCH_SUBDIRS:
    case ID_SEARCH_ZIPS:
    case ID_HELP_SEARCH:
    case ID_ABOUT:
        return idle;
    case ID_CASE_SENSITIVE:
        return idle && !m_bSearchIsScript;
    case ID_WHOLE_WORD:
    case ID_IGNORE_WHITESPACE:
    case ID_HTML_MODE:
        // These three are refused while regular expressions are on, and the case below refuses
        // regular expressions while Ignore Whitespace or HTML Mode is on. A user has to switch one
        // off before turning on the other.
        return idle && !re && !m_bSearchIsScript;
    case ID_REGULAR_EXPRESSION:
        return idle && !m_bSearchIsScript && !m_item.m_bIgnoreWhitespace && !m_item.m_bHtmlMode;
    case ID_ADD_FAVORITE:
    case ID_ORGANIZE_FAVORITES:
    case ID_HELP_CONTENTS:
    case ID_CANCEL:
        return true;
    default:
        return id >= 33001 && id <= 33022;
    }
}

// Search, Replace and Touch look pressed while their own run is going. The flags are read from
// where they are kept: some in the search item, the subdirectory flag in the options, the ZIP flag
// in the window itself.
bool CMainDlg::IsCommandChecked(int id) const
{
    switch (id) {
    case ID_SEARCH:
    case ID_REPLACE:
    case ID_TOUCH:
        return !m_bIdle && m_nRunningCommand == id;
    case ID_TOUCH_SELECTED:
        return !m_bIdle && m_nRunningCommand == ID_TOUCH;
    case ID_CASE_SENSITIVE:
        return m_item.m_bCaseSensitive != 0;
    case ID_SEARCH_SUBDIRS:
        return m_options.m_bSearchSubdir != 0;
    case ID_WHOLE_WORD:
        return m_item.m_bWholeWord != 0;
    case ID_REGULAR_EXPRESSION:
        return m_item.m_bRegExpr != 0;
    case ID_SEARCH_ZIPS:
        return m_bSearchZips != 0;
    case ID_IGNORE_WHITESPACE:
        return m_item.m_bIgnoreWhitespace != 0;
    case ID_HTML_MODE:
        return m_item.m_bHtmlMode != 0;
    default:
        return false;
    }
}

// May be called at any time: QAction::setChecked does not emit triggered, so refreshing a check
// mark never starts a command.
void CMainDlg::OnUpdateCommandUI()
{
    for (auto& [id, a] : m_actions) {
        a->setEnabled(HasCommandHandler(id) && IsCommandEnabled(id));
        if (a->isCheckable())
            a->setChecked(IsCommandChecked(id));
    }
}

// The single entry for menus, toolbar and the Enter key. Enter calls it directly without looking
// at the action's enabled state, so the cases that need an idle window test m_bIdle themselves.
void CMainDlg::OnCommand(int id)
{
    if (!HasCommandHandler(id))
        return;
    switch (id) {
    case ID_SEARCH:
        OnSearch();
        break;
    case ID_REPLACE:
        OnReplace();
        break;
    case ID_TOUCH:
        OnTouch();
        break;
    case ID_EXIT:
        OnClose();
        return; // the window may be gone from the event loop
    case ID_CANCEL:
        OnCancel();
        break;
    case ID_COPY_RESULTS:
        if (m_bIdle)
            m_wndResults->CopyToClipboard();
        break;
    case ID_PRINT:
        if (m_bIdle)
            m_wndResults->PrintResults(m_pPrinter);
        break;
    case ID_VIEW_HTML:
        if (m_bIdle)
            m_wndResults->ViewResultsAsHtml(WorkFolder(), m_openDocument);
        break;
    case ID_FIND_IN_RESULTS:
        if (m_bIdle && m_wndResults->GetCount() > 0)
            m_wndResults->ShowFindDialog(true);
        break;
    case ID_SCRIPT:
        if (m_bIdle)
            OnScript();
        break;
    case ID_OPTIONS:
        if (m_bIdle)
            OnOptions();
        break;
    case ID_ADD_FAVORITE:
        OnAddToFavorites();
        break;
    case ID_ORGANIZE_FAVORITES:
        OnOrganizeFavorites();
        break;
    case ID_HELP_CONTENTS:
        // The main topic: context number 131074 (0x20002) is the file's "contents" anchor.
        if (!m_strHelpFile.empty())
            help::showContext(this, m_strHelpFile, "contents");
        break;
    case ID_HELP_SEARCH:
        // The keyword search: the page's index of every field, flag, command, dialog and switch.
        if (m_bIdle && !m_strHelpFile.empty())
            help::showContext(this, m_strHelpFile, "index");
        break;
    case ID_CUSTOMIZE_TOOLBAR:
        if (m_bIdle)
            m_toolBar->Customize();
        break;
    case ID_ABOUT:
        if (m_bIdle)
            OnAbout();
        break;
    default:
        // Flags and favorites are recognised by range. What remains of the handled ids goes to
        // OnResultsCommand: the viewers, the context view, File Operations and touching the
        // selection.
        if (isFlagCommand(id))
            OnToggleFlag(id);
        else if (id >= 33001 && id <= 33022)
            OnFavorite(id);
        else
            OnResultsCommand(id);
        break;
    }
    // Qt flips a checkable action by itself when it is clicked. This puts the check mark back in
    // line with the real state, for instance when a command was refused or its run has already
    // ended.
    OnUpdateCommandUI();
}

void CMainDlg::OnAbout()
{
    CAboutDlg dlg(this);
    dlg.m_strFavoritesPath = m_strFavoritesPath;
    dlg.exec();
}

// Only raises flags and returns; the run is further up the call stack and ends when it next looks
// at them. Choosing the command again also clears the running command, while closing, Cancel and
// the end of the session leave it set.
void CMainDlg::Stop(bool clearRunningCommand)
{
    m_rs.m_bIdle = 1;
    m_rs.StopRequested = 1;
    if (clearRunningCommand)
        m_rs.m_nRunningCommand = 0;
}

// Ends a non-empty folder with a slash so that callers can append a file name directly:
// "/tmp/work" becomes "/tmp/work/", and the dump script lands in "/tmp/work/QVDUMP.QVS". An empty
// folder stays empty.
std::string CMainDlg::WorkFolder()
{
    std::string work;
    GetWorkPath(work, m_store);
    if (!work.empty() && work.back() != '/')
        work += '/';
    return work;
}

// Collects what decides which files a run visits, for replace runs, listings and Touch alike, so
// the three select files by the same rules. The script's paths are added only while m_bScriptPaths
// is set.
FileSelection CMainDlg::CurrentSelection() const
{
    FileSelection sel;
    sel.path = m_strPath;
    sel.mask = m_strMask;
    if (m_bScriptPaths) {
        sel.scriptPaths = true;
        sel.scriptMasks = m_bScriptMasks != 0;
        sel.scriptPathMasks = m_script.m_paths;
    }
    sel.sortKey = m_nSortFileNames;
    sel.ascending = m_bSortAscending;
    sel.closeAfterRun = m_bCloseAfterRun != 0;
    sel.searchZips = m_bSearchZips != 0;
    sel.zipMask = m_strZipMask;
    sel.zipFileMask = m_strZipFileMask;
    return sel;
}

// The shared body of Search and Replace. It describes the run in a request, carries it out before
// returning and leaves the outcome in m_nExitCode, which RunChainedScripts reads. The fields must
// have been read by DoDataExchange first.
void CMainDlg::RunSearchReplace(bool replace)
{
    // An invalid clock makes the first pump() of this run handle events at once instead of
    // measuring from the previous run.
    m_pumpClock.invalidate();
    if (!m_run)
        m_run = std::make_unique<ReplaceRun>(m_rs, m_results, *this, m_cache);
    m_results.ApplyOptions(m_options);
    SearchRunRequest req;
    req.replace = replace;
    req.selection = CurrentSelection();
    req.quietMode = m_bQuietMode != 0;
    req.searchZips = m_bSearchZips != 0;
    req.zipMask = m_strZipMask;
    req.zipFileMask = m_strZipFileMask;
    if (m_bScriptItems && !m_script.m_items.empty()) {
        // The request points into m_script, so the script must not be reloaded before RunReplace
        // returns. Null options below mean that the script uses the program's own.
        req.scriptItems = &m_script.m_items;
        req.scriptExpression = m_script.m_settings.m_strExpression;
        req.scriptOptions =
            m_script.m_settings.m_bUseProgramOptions ? nullptr : m_script.m_settings.GetOptions();
    }
    m_run->prompter = m_pRunPrompter ? m_pRunPrompter : &runPrompter();
    // Only the prompter that shows dialogs needs a parent window and the hit box; any other
    // prompter set for the run is used as it is.
    if (auto* dialogs = dynamic_cast<DialogRunPrompter*>(m_run->prompter)) {
        dialogs->setParent(this);
        dialogs->hitBox = m_wndResults->m_nHitBox;
    }
    m_run->workFolder = WorkFolder();
    // Character conversion applies only to a replace that takes its items from a script; otherwise
    // the pointer is cleared, because m_run is kept and would still hold the last run's value.
    m_run->characterConversion =
        (replace && req.scriptItems && m_script.IsCharacterConversion()) ? &m_script : nullptr;
    std::vector<std::string> collected;
    std::string clipboardFile;
    // PrepareRunSources and FinishRunSources bracket the run. Both locals live until the run is
    // over, so whatever it reads through them stays valid.
    PrepareRunSources(replace, req, collected, clipboardFile);
    m_run->RunReplace(m_item, m_options, req);
    FinishRunSources(clipboardFile);
    m_wndResults->m_strRunHeader = m_results.m_strRunHeader;
    // 2 means the run could not start, 1 that it was stopped, 0 that it completed. A failed start
    // wins over a stop.
    m_nExitCode = m_run->StartFailed() ? 2 : m_run->WasStopped() ? 1 : 0;
}

// Puts back the prompt setting that was replaced for one run. Resetting the saved value makes a
// second call do nothing, so every way out of OnReplace may call it.
void CMainDlg::RestorePromptFlag()
{
    if (m_oneRunPromptFlag) {
        m_options.m_nPromptFlag = *m_oneRunPromptFlag;
        m_oneRunPromptFlag.reset();
    }
}

// Runs instead of a search when the search text is empty: the files that match the path and mask
// are listed. A stopped listing gives exit code 1, a finished one 0.
void CMainDlg::ListMatchingFiles()
{
    m_pumpClock.invalidate();
    if (!m_listing)
        m_listing = std::make_unique<ListingRun>(m_rs, m_results, *this);
    m_results.ApplyOptions(m_options);
    m_listing->Run(CurrentSelection(), m_options);
    m_wndResults->m_strRunHeader.clear();
    m_nExitCode = m_listing->WasStopped() ? 1 : 0;
}

void CMainDlg::RunChainedScripts(bool replace)
{
    // Only the first script's chained list is followed, and only after a run that completed.
    if (!m_bScriptItems || m_script.m_strFileName.empty() || m_script.m_chainedScripts.empty() ||
        m_nExitCode != 0)
        return;
    // A copy, because LoadScript refills m_script while the loop is still going through the names.
    const std::vector<std::string> chain = m_script.m_chainedScripts;
    for (const std::string& name : chain) {
        if (m_bClosing)
            break;
        m_script.LoadScript(&m_item, name);
        // A script that did not load or has no items is passed over and the chain goes on; a run
        // that failed or was stopped ends it.
        if (m_script.m_strFileName.empty() || m_script.m_items.empty())
            continue;
        ShowScriptInUse();
        RunSearchReplace(replace);
        if (m_nExitCode != 0)
            break;
    }
}

// Starts a search or, when called from within pump() during a run, stops that run. Fields that
// cannot be read give exit code 2 without a run.
void CMainDlg::OnSearch()
{
    if (!m_bIdle) {
        Stop(true);
    } else if (!DoDataExchange(true)) {
        m_nExitCode = 2;
    } else {
        // Closing after the run implies quiet mode; a quiet mode that is already set is kept.
        if (!m_bQuietMode)
            m_bQuietMode = m_bCloseAfterRun;
        if (m_item.m_strSearch.empty()) {
            ListMatchingFiles(); // restores the label and posts the close itself
            return;
        }
        // Set before the run begins so that Search stays enabled and looks pressed while events
        // are handled.
        m_nRunningCommand = ID_SEARCH;
        RunSearchReplace(false);
        RunChainedScripts(false);
        ResetResultsCaption();
    }
    if (m_bCloseAfterRun)
        postClose();
}

// Follows OnSearch, with two things to undo on the way out: m_bReplaceMode and a prompt setting
// meant for one run. A nested call that stops the run leaves the prompt setting to the outer call,
// which is still using it.
void CMainDlg::OnReplace()
{
    if (!m_bIdle) {
        Stop(true);
        m_bReplaceMode = 0;
    } else {
        if (m_bNoReplace)
            return;
        m_bReplaceMode = 1;
        if (!DoDataExchange(true)) {
            m_nExitCode = 2;
        } else {
            if (!m_bQuietMode)
                m_bQuietMode = m_bCloseAfterRun;
            if (m_item.m_strSearch.empty()) {
                // Both are undone before the listing, because this branch returns without reaching
                // the shared clean-up below.
                m_bReplaceMode = 0;
                RestorePromptFlag();
                ListMatchingFiles();
                return;
            }
            // Checked before the run, so that no file is changed when backups are wanted but have
            // no folder to go to.
            if (m_options.m_bWriteToBackupDir && m_options.m_strBackupPath.empty()) {
                prompter().message(strings().text(2167));
                m_nExitCode = 2;
            } else {
                RunSearchReplace(true);
                RunChainedScripts(true);
                ResetResultsCaption();
            }
        }
        m_bReplaceMode = 0;
        RestorePromptFlag();
    }
    if (m_bCloseAfterRun)
        postClose();
}

// Works in two phases, first building the file list and then touching its files. No run object is
// involved, so the handler sets and clears the busy state, the wait cursor and the exit code
// itself.
void CMainDlg::OnTouch()
{
    if (!m_bIdle) {
        Stop(true);
    } else {
        m_nRunningCommand = ID_TOUCH;
        m_wndResults->ResetContent();
        if (!DoDataExchange(true)) {
            m_nExitCode = 2;
        } else {
            m_bIdle = 0;
            m_rs.StopRequested = 0;
            m_pumpClock.invalidate();
            setWaitCursor(true);
            OnUpdateCommandUI();
            CFileList list;
            // The stop flag is the idle flag: Stop() sets it to 1, and a non-zero value tells the
            // walk to end.
            list.SetStopFlag(&m_rs.m_bIdle);
            BuildFileList(list, CurrentSelection(), m_options,
                          [this](const std::string&, int64_t, int64_t) { pump(); });
            // Also looks at m_bIdle, since a stop may arrive after the walk last checked its flag.
            // A partial list is never touched.
            const bool stopped = list.Stopped() || m_bIdle;
            if (!stopped) {
                SyncResultsSettings();
                TouchSearchFiles(
                    list, this, &m_rs.m_bIdle, [this] { pump(); }, m_strTouchTime);
                m_strTouchTime.clear(); // a /T date and time presets the command line's Touch only
            }
            m_nExitCode = stopped ? 1 : 0;
            // Idle again before the caption is reset, because outside a run ProgressDue lets the
            // text through at once.
            m_bIdle = 1;
            setWaitCursor(false);
            ResetResultsCaption();
        }
    }
    if (m_bCloseAfterRun)
        postClose();
}

// During a run the first request only stops it and the window stays open. Otherwise the settings
// are saved and the dialog ends through QDialog::reject, named explicitly because this class's own
// reject() merely cancels.
void CMainDlg::OnClose()
{
    if (!m_bIdle) {
        Stop(false);
        return;
    }
    SaveSettings();
    help::closeAll(); // the help window the program opened
    QDialog::reject();
}

void CMainDlg::OnCancel()
{
    if (!m_bIdle)
        Stop(false);
}

// False refuses the end of the session; the commitDataRequest handler passes that on to the
// session manager.
bool CMainDlg::OnQueryEndSession()
{
    if (!m_bIdle) {
        Stop(false);
        return false;
    }
    SaveSettings();
    return true;
}

void CMainDlg::reject()
{
    OnCancel(); // Esc never closes the window
}

void CMainDlg::closeEvent(QCloseEvent* e)
{
    // The event is ignored so that Qt does not close the window by itself; OnClose decides and
    // hides it through QDialog::reject.
    e->ignore();
    OnClose();
}

void CMainDlg::OnToggleFlag(int id)
{
    // Tests the rules again because a call may come without passing through an enabled action.
    // This keeps Regular Expression from being switched on while HTML Mode is set.
    if (!m_bIdle || !IsCommandEnabled(id))
        return;
    auto flip = [](int32_t& v) { v = v ? 0 : 1; };
    switch (id) {
    case ID_CASE_SENSITIVE:
        flip(m_item.m_bCaseSensitive);
        break;
    case ID_SEARCH_SUBDIRS:
        flip(m_options.m_bSearchSubdir);
        break;
    case ID_WHOLE_WORD:
        flip(m_item.m_bWholeWord);
        break;
    case ID_REGULAR_EXPRESSION:
        flip(m_item.m_bRegExpr);
        break;
    case ID_SEARCH_ZIPS:
        flip(m_bSearchZips);
        break;
    case ID_IGNORE_WHITESPACE:
        flip(m_item.m_bIgnoreWhitespace);
        break;
    case ID_HTML_MODE:
        flip(m_item.m_bHtmlMode);
        break;
    default:
        return;
    }
    OnUpdateCommandUI();
    if (m_toolBar)
        m_toolBar->update();
}

// Writes the fields as they stand on screen to a script file and returns its path, or an empty
// string after telling the user about a failed write. It works on a copy of the item, so m_item
// keeps its values.
std::string CMainDlg::WriteDumpScript()
{
    ScriptFile dump(&m_options);
    CSearchItem item = m_item;
    item.m_strSearch = m_cbSearch->Text();
    item.m_strReplace = m_cbReplace->Text();
    dump.m_items.push_back(item);
    // The path comes first and the mask second, as two separate entries.
    dump.m_paths.push_back(m_cbPath->Text());
    dump.m_paths.push_back(m_cbMask->Text());
    dump.m_settings.m_pProgramOptions = &m_options;
    dump.m_settings.m_bUseProgramOptions = 0;
    dump.m_settings.GetOptions();
    const std::string path = WorkFolder() + "QVDUMP.QVS";
    if (files::replaceFile(path, dump.FormatScript()) != files::Replaced) {
        prompter().message("Cannot write " + path + ": " + std::strerror(errno), MsgIcon::Critical);
        return {};
    }
    return path;
}

void CMainDlg::OnScript()
{
    std::string path = m_cbPath->Text();
    // A folder gets its closing slash, so "/src" becomes "/src/". An empty path and one that names
    // a script are left alone.
    if (!path.empty() && path.back() != '/' && scriptName(path).empty())
        path += '/';
    m_strPath = path;
    m_strMask = m_cbMask->Text();
    m_item.m_strSearch = m_cbSearch->Text();
    m_item.m_strReplace = m_cbReplace->Text();
    // Holding Ctrl also writes the dump script before the editor opens.
    if (QApplication::keyboardModifiers() & Qt::ControlModifier)
        WriteDumpScript();
    if (OpenScriptEditor())
        ShowScriptInUse();
}

// One dropped item fills the path and mask fields, while several are written to a script that is
// then loaded as the script in use.
void CMainDlg::OnDropFiles(const std::vector<std::string>& paths)
{
    activateWindow();
    if (!m_bIdle)
        return; // the drop would change what the run reads
    if (paths.size() == 1) {
        const std::string& p = paths[0];
        struct stat st
        {
        };
        // A folder "/src" gives path "/src/" and mask "*.*". Anything else, including a name stat
        // cannot find, is split at the last slash: "/src/a.txt" gives path "/src/" and mask
        // "a.txt".
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::string folder = p;
            if (folder.empty() || folder.back() != '/')
                folder += '/';
            m_strPath = folder;
            m_strMask = "*.*";
        } else {
            const size_t slash = p.rfind('/');
            m_strMask = slash == std::string::npos ? p : p.substr(slash + 1);
            m_strPath = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
        }
        PushHistory(*m_cbMask, m_strMask);
        PushHistory(*m_cbPath, m_strPath);
        return;
    }
    std::string text = "[Script for Tolvane]\r\n";
    for (const std::string& p : paths) {
        // The script is read by lines, so a name containing a line break would fall apart into
        // several entries; it is left out, as are names that stat cannot find.
        if (p.find_first_of("\r\n") != std::string::npos)
            continue;
        struct stat st
        {
        };
        if (::stat(p.c_str(), &st) != 0)
            continue;
        text += "[Path]\r\n";
        if (S_ISDIR(st.st_mode))
            text += p + (p.empty() || p.back() != '/' ? "/" : "") + "*.*";
        else
            text += p;
        text += "\r\n";
    }
    text += "[End of Tolvane Script]\r\n";
    const std::string path = WorkFolder() + kExplorerScriptName;
    m_script.m_strFileName = path;
    if (files::replaceFile(path, text) != files::Replaced) {
        prompter().message("Internal application error.", MsgIcon::Critical);
        return;
    }
    m_script.LoadScript(&m_item, path);
    ShowScriptInUse();
}

void CMainDlg::OnBrowsePath()
{
    // m_strPath takes the typed text even if the dialog is cancelled; the field itself changes
    // only after OK.
    m_strPath = m_cbPath->Text();
    CFolderDialog dlg(this);
    dlg.SetPath(m_strPath);
    if (dlg.DoModal() != IDOK)
        return;
    m_strPath = dlg.GetPath();
    m_cbPath->SetText(m_strPath);
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CMainDlg::dropEvent(QDropEvent* e)
{
    std::vector<std::string> paths;
    // Web addresses and other non-local items are skipped, and names are turned into the local
    // 8-bit form that stat expects.
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile())
            paths.push_back(u.toLocalFile().toLocal8Bit().toStdString());
    e->acceptProposedAction();
    OnDropFiles(paths);
}

void CMainDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Queued so that the key event is finished before a run that may take long begins. During
        // a run the same key reaches the stop branch of OnSearch.
        QMetaObject::invokeMethod(
            this, [this] { OnCommand(ID_SEARCH); }, Qt::QueuedConnection);
        return;
    }
    QDialog::keyPressEvent(e); // Esc becomes reject(): Cancel
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter in the results list opens the selected entry, in the fields it starts a
            // search. Either way the key is consumed, so it does not also reach keyPressEvent and
            // search twice.
            const bool inList = watched == m_wndResults;
            if (!inList)
                QMetaObject::invokeMethod(
                    this, [this] { OnCommand(ID_SEARCH); }, Qt::QueuedConnection);
            else if (m_bIdle)
                OnOpenSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Lets the window react while a run holds the thread. False means that the program is closing and
// the caller should give up.
bool CMainDlg::pump()
{
    // The walk calls this for every directory entry: the waiting events are handled at the first call of
    // a run and then at most every few milliseconds, which keeps the window responsive and the walk fast.
    if (!m_pumpClock.isValid() || m_pumpClock.elapsed() >= 5) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        m_pumpClock.start();
    }
    return !m_bClosing;
}

// Limits how often the label and caption are redrawn. A change that comes too early arms the timer
// for the rest of the interval: if kProgressMs were 100 and 30 ms had passed, it would be set to
// 70.
bool CMainDlg::ProgressDue()
{
    // Outside a run every change shows at once (the end of a run puts the caption back this way).
    if (m_bIdle || !m_progressClock.isValid() || m_progressClock.elapsed() >= kProgressMs)
        return true;
    if (!m_progressTimer.isActive())
        m_progressTimer.start(int(kProgressMs - m_progressClock.elapsed()));
    return false;
}

// Draws what is pending and starts a new interval. Counts are formatted here and not when they are
// reported, so values replaced before being shown cost no formatting.
void CMainDlg::ShowPendingProgress()
{
    m_progressTimer.stop();
    m_progressClock.start();
    if (m_bProgressPending && m_bPendingCounts)
        m_strPendingProgress = FormatCounts(m_strPendingFormat, {m_pendingCounts[0], m_pendingCounts[1]});
    m_bPendingCounts = false;
    if (m_bProgressPending && m_stResults)
        m_stResults->setText(
            QString::fromLocal8Bit(m_strPendingProgress.data(), qsizetype(m_strPendingProgress.size())));
    if (m_bCaptionPending)
        setWindowTitle(
            QString::fromLocal8Bit(m_strPendingCaption.data(), qsizetype(m_strPendingCaption.size())));
    m_bProgressPending = m_bCaptionPending = false;
}

void CMainDlg::setProgressText(const std::string& text)
{
    m_strPendingProgress = text;
    m_bProgressPending = true;
    // Drops older counts, which would otherwise be formatted over this newer text.
    m_bPendingCounts = false;
    if (ProgressDue())
        ShowPendingProgress();
}

void CMainDlg::setProgressCounts(const std::string& format, int64_t first, int64_t second)
{
    // The format is normally the same from call to call, so comparing first saves copying it.
    if (m_strPendingFormat != format)
        m_strPendingFormat = format;
    m_pendingCounts[0] = first;
    m_pendingCounts[1] = second;
    m_bPendingCounts = m_bProgressPending = true;
    if (ProgressDue())
        ShowPendingProgress();
}

void CMainDlg::setCaption(const std::string& text)
{
    m_strPendingCaption = text;
    m_bCaptionPending = true;
    if (ProgressDue())
        ShowPendingProgress();
}

// Qt keeps override cursors on a stack. The guard allows one push for each pop, so repeated calls
// cannot leave the wait cursor behind.
void CMainDlg::setWaitCursor(bool on)
{
    if (on == m_bWaitCursor)
        return;
    m_bWaitCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Queued so that the command asking for it can return before closeEvent runs.
void CMainDlg::postClose()
{
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

} // namespace searchtool
