#pragma once
// CMainDlg: the search tool's main window. Four history fields (search text, replace text, file mask,
// path), a "..." button beside each, the results list and a status bar; it owns the program's state between
// runs: the current item, the options record, the script in use and the results list.
//
// Settings: the constructor reads the registry (sections "Settings", "Flags" and "Options" under the
// program's key, with the options record's own values), SaveSettings() writes them back; the histories of
// the four fields are kept as "Search_string1" ... in "Settings". The window rectangle is "Options/Window
// Position", "left,top,right,bottom", always the normal (not maximised) rectangle.
//
// Field exchange: DoDataExchange(true) reads the fields and, with m_bCheckFields set, checks them (an empty
// mask or path, scripts that do not fit together, a backup folder equal to the searched folder), shows the
// string-table message through the prompter and answers false, leaving the fields as they are. A field
// text "Use Script file: <name>" names a script: the search field's script supplies the items, the path
// field's script the folders and masks.
//
// The command line (CCommandLine) is applied when the window initialises; the command it asks for is posted
// to OnCommand() from the event loop (Touch 40006, Replace 40005, Search 40004).
//
// Commands (MainDlgCommands.cpp): every command id is one QAction (object name = the id) shared by the menu
// bar and the toolbar, with the string of the same number as its status tip (before "\n") and tooltip
// (after it). IsCommandEnabled()/IsCommandChecked() are the update rules; OnUpdateCommandUI() applies them
// when a menu opens, after every command and at the start and end of a run. A run (Search, Replace, the
// file listing) returns only when it has ended; it pumps the event loop, so commands arrive during it and
// m_bIdle (0 while a run is active) decides what they do: Search, Replace and Touch stop the run, Exit, the
// close box and Esc only stop it (the window stays), everything that would change what the run reads is
// refused. Dropped files and favourites are refused while a run is active.
//
//   searchtool::CMainDlg dlg;                       // reads the settings
//   dlg.SetCommandLine("/d /i /P/data/*.txt");
//   dlg.show();                                     // initialises
//   if (dlg.DoDataExchange(true)) ...               // fields checked
//   dlg.SaveSettings();
#include "searchtool/engine/host/RunHost.h"
#include "searchtool/engine/host/RunState.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/engine/records/ScriptFile.h"
#include "searchtool/engine/records/SearchItem.h"
#include "searchtool/engine/records/SearchOptions.h"
#include "searchtool/engine/run/ListingRun.h"
#include "searchtool/engine/walk/FileListCache.h"
#include "searchtool/ui/CommandLine.h"
#include "searchtool/ui/HistoryCombo.h"
#include "searchtool/ui/OwnerDrawMenu.h"
#include "searchtool/ui/ResultsList.h"

#include "platform/registry/Store.h"

#include <QDialog>
#include <QRect>
#include <QTimer>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QPrinter;
class QMenuBar;
class QLabel;
class QPushButton;
class QStatusBar;

namespace searchtool {

enum CommandId : int {
    ID_CANCEL = 2,
    ID_VIEW_ASSOCIATED = 40001,
    ID_COPY_RESULTS = 40002,
    ID_VIEW_CONTEXT = 40003,
    ID_SEARCH = 40004,
    ID_REPLACE = 40005,
    ID_TOUCH = 40006,
    ID_EXIT = 40007,
    ID_OPTIONS = 40011,
    ID_HELP_SEARCH = 40013,
    ID_ABOUT = 40014,
    ID_VIEW_DEFAULT = 40015,
    ID_OPEN_WITH = 40016,
    ID_SCRIPT = 40017,
    ID_PRINT = 40018,
    ID_VIEW_HTML = 40019,
    ID_FILE_OPERATIONS = 40023,
    ID_TOUCH_SELECTED = 40025,
    ID_FIND_IN_RESULTS = 40026,
    ID_HTML_MODE = 40027,
    ID_ADD_FAVORITE = 40029,
    ID_CUSTOMIZE_TOOLBAR = 32771,
    ID_ORGANIZE_FAVORITES = 32772,
    ID_CASE_SENSITIVE = 32789,
    ID_SEARCH_SUBDIRS = 32790,
    ID_WHOLE_WORD = 32791,
    ID_REGULAR_EXPRESSION = 32792,
    ID_SEARCH_ZIPS = 32793,
    ID_IGNORE_WHITESPACE = 32794,
    ID_HELP_CONTENTS = 57670,
    ID_READY_MESSAGE = 57345,
};

class RunPrompter;
class ReplaceRun;
class CScriptEditorDlg;
struct SearchRunRequest;
class CCustomToolBar;

// The length of `prefix` when `text` begins with it (with case) and is longer, else 0.
size_t MatchPrefix(const std::string& prefix, const std::string& text);

class CMainDlg : public QDialog, public RunHost
{
    Q_OBJECT
public:
    explicit CMainDlg(registry::Store& store = registry::currentUser(), QWidget* parent = nullptr);
    ~CMainDlg() override;

    // The command-line text to apply when the window initialises; an empty text still counts as present.
    void SetCommandLine(const std::string& text) { m_commandLine = text; }

    bool DoDataExchange(bool saveAndValidate);
    void SaveSettings();
    // "left,top,right,bottom" of the normal window, or "" when it has none yet.
    std::string WindowPositionText();
    void LayoutControls();
    void PushHistory(CHistoryCombo& field, const std::string& text);
    void ShowScriptInUse();
    void OnSearchTextChange();
    void ResetResultsCaption();
    void LoadBinaryBlocks();
    void SaveBinaryBlocks(registry::Hive& hive) const;

    // A command of the window (menus, toolbar, keys, command line).
    virtual void OnCommand(int id);
    // The command the command line posted (0: none).
    int lastPostedCommand() const { return m_nPostedCommand; }

    // Update rules of the command table.
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;
    bool HasCommandHandler(int id) const;
    void OnUpdateCommandUI();
    // The action of a command id (nullptr for an unknown id).
    QAction* action(int id) const;
    QMenuBar* menuBar() const { return m_menuBar; }
    CCustomToolBar* toolBar() const { return m_toolBar; }
    const COwnerDrawMenu& menu() const { return m_menu; }

    void OnSearch();
    void OnReplace();
    void OnTouch();
    void OnClose();  // Exit and the close box: during a run only stops it
    void OnCancel(); // Esc: during a run stops it, otherwise nothing
    void OnToggleFlag(int id);
    void OnScript();
    // The dialogs of the window (MainDlgDialogs.cpp): the options sheet, the masks dialog beside the mask
    // field, the block editors beside the search and replace fields, the embedded script editor.
    void OnOptions();
    void OnEditMasks();
    void OnSearchBlock();
    void OnReplaceBlock();
    CScriptEditorDlg& ScriptEditor();
    bool OpenScriptEditor();
    // Favourites (Favorites.cpp): refused while a run is active.
    void OnFavorite(int id);
    void OnAddToFavorites();
    void OnOrganizeFavorites();
    void RebuildFavoritesMenu();
    QMenu* FavoritesMenu() const;
    std::string FavoritesPattern() const;
    // The About box, modal.
    void OnAbout();
    // The "..." beside the path field: the folder picker over the path text (its last ";" entry).
    void OnBrowsePath();
    // Dropped files and folders (paths); refused while a run is active.
    void OnDropFiles(const std::vector<std::string>& paths);
    // Writes QVDUMP.QVS in the work folder from the current item, fields and options; its path, "" on error.
    std::string WriteDumpScript();
    // Answer to the session's end: false (refused, the run stopped) during a run; otherwise the settings
    // are saved and true.
    bool OnQueryEndSession();
    // Stops the run: m_bIdle and StopRequested set, and for Search/Replace/Touch m_nRunningCommand = 0.
    void Stop(bool clearRunningCommand);

    // The runs (thin calls into the engine). The listing is the Search command with an empty search text.
    void RunSearchReplace(bool replace);
    // The scripts named after the end line of the script in use, each run as the command's run.
    void RunChainedScripts(bool replace);
    void ListMatchingFiles();
    // The files the fields (or the script in use) select.
    FileSelection CurrentSelection() const;
    std::string WorkFolder();

    // RunHost.
    bool pump() override;
    void setProgressText(const std::string& text) override;
    void setProgressCounts(const std::string& format, int64_t first, int64_t second) override;
    void setCaption(const std::string& text) override;
    void setWaitCursor(bool on) override;
    void updateCommandUI() override { OnUpdateCommandUI(); }
    void resetResultsCaption() override { ResetResultsCaption(); }
    void postClose() override;

    // The results (MainDlgResults.cpp): opening the caret line (Enter, a double click), the commands on
    // the results (40001, 40015, 40016, 40003, 40023, 40025), the list's popup menu (109), and the search
    // folders File Operations keeps the structure below.
    void OnOpenSelected();
    void OnResultsCommand(int id);
    void OnTouchSelected();
    QMenu* ResultsMenu();
    std::vector<std::string> FileOperationRoots() const;
    // The keys held when a run starts (Ctrl+Alt: the files of the results; Ctrl+Shift with Replace: the
    // clipboard); null: the keyboard's own state.
    std::function<Qt::KeyboardModifiers()> m_keyboardState;
    bool hasDefaultPrinter() override;
    void printOnDefaultPrinter(const std::string& path) override;
    // The help file (Help Contents, Search Help); "" shows nothing.
    std::string m_strHelpFile;
    // The run's prompter (nullptr: runPrompter(), the program's).
    RunPrompter* m_pRunPrompter = nullptr;
    // Opens QvOut.htm (nullptr: the desktop's viewer).
    std::function<bool(const std::string&)> m_openDocument;
    // The print target of the Print command (nullptr: the print dialog).
    QPrinter* m_pPrinter = nullptr;
    // The program's exit status after a command-line run: 0 when the last command completed, 1 when the
    // user stopped or declined it, 2 when it could not start (a field check, a command-line script that
    // cannot be read, a pattern that does not compile, no work files).
    int m_nExitCode = 0;
    RunState m_rs;
    ResultsWriter m_results;
    CFileListCache m_cache;

    // The prompt mode of the options before a command-line /n changed it for its one command (the replace
    // and its chained scripts); the command puts it back, and SaveSettings() writes this value, never the
    // one-command 2.
    std::optional<int32_t> m_oneRunPromptFlag;
    void RestorePromptFlag();

    // Controls (object names are the control ids).
    QPushButton* m_btnMasks = nullptr;        // 1099
    QPushButton* m_btnPath = nullptr;         // 1024
    QPushButton* m_btnSearchBlock = nullptr;  // 1025
    QPushButton* m_btnReplaceBlock = nullptr; // 1026
    QLabel* m_stResults = nullptr;            // 1036
    CHistoryCombo* m_cbMask = nullptr;        // 1007
    CHistoryCombo* m_cbSearch = nullptr;      // 1009
    CHistoryCombo* m_cbReplace = nullptr;     // 1010
    CHistoryCombo* m_cbPath = nullptr;        // 1008
    CResultsList* m_wndResults = nullptr;     // 1002
    QStatusBar* m_wndStatusBar = nullptr;

    std::string m_strMask, m_strPath, m_strReplace, m_strSearch;
    CSearchItem m_item;
    std::string m_strTouchTime;
    int32_t m_bNoReplace = 0;
    int32_t m_bCheckFields = 1;
    int32_t& m_bIdle = m_rs.m_bIdle; // 1: no run active (the run's stop flag)
    QRect m_rcWindow;
    int32_t m_bReplaceMode = 0;
    int32_t m_bQuietMode = 0;
    CSearchOptions m_options;
    ScriptFile m_script; // the script in use: its file name, items and path/mask list
    int32_t m_bScriptItems = 0, m_bScriptPaths = 0, m_bScriptMasks = 0;
    int32_t m_bCloseAfterRun = 0;
    int32_t m_bSearchZips = 1;
    int32_t m_bSearchIsScript = 0;
    std::string m_strZipMask = "*.zip";
    std::string m_strZipFileMask;
    int32_t m_bFlatToolbar = 1;
    std::string m_strBinaryEditor;
    int32_t m_bShowTree = 1, m_bLoadTreeClosed = 0, m_bAutoFill = 1;
    std::string m_strFavoritesPath;
    int32_t m_nMaxDisplayChars = 512;
    int32_t& m_nRunningCommand = m_rs.m_nRunningCommand;
    int32_t m_nSortFileNames = 0;
    int32_t m_bSortAscending = 1;

    registry::Store& store() { return m_store; }
    std::string sectionKey(const char* section) const;

protected:
    // The window's initialisation (when first shown).
    virtual bool OnInitDialog();
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void reject() override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void createControls();
    void createCommands();
    void ConnectResultsList();
    void SyncResultsSettings();
    void PrepareRunSources(bool replace, SearchRunRequest& req, std::vector<std::string>& collected,
                           std::string& clipboardFile);
    void FinishRunSources(const std::string& clipboardFile);
    QRect dialogUnits(int x, int y, int w, int h) const;
    // A field's text for the "Use Script file: " convention: the script's name, or "" when none.
    std::string scriptName(const std::string& text) const;
    bool fail(int messageId);

    registry::Store& m_store;
    std::optional<std::string> m_commandLine;
    bool m_bInitDone = false;
    int m_nPostedCommand = 0;
    QRect m_rcNormal; // the last normal rectangle, for maximised and minimised windows
    std::map<int, QAction*> m_actions;
    QMenuBar* m_menuBar = nullptr;
    CCustomToolBar* m_toolBar = nullptr; // toolbar 133
    COwnerDrawMenu m_menu;               // menu 112
    std::unique_ptr<ReplaceRun> m_run;
    std::unique_ptr<ListingRun> m_listing;
    CScriptEditorDlg* m_pScriptEditor = nullptr; // the script in use's editor, a child made on first use
    bool m_bClosing = false;                     // the window is ending: pump() answers false
    bool m_bWaitCursor = false;
    // Milliseconds of the coarse monotonic clock (a few ms a step): pump() and ProgressDue() ask it for every
    // directory entry and every file, and a read of it costs a fifth of a fine clock's.
    class CoarseClock
    {
    public:
        void start() { m_start = now(); }
        void invalidate() { m_start = -1; }
        bool isValid() const { return m_start >= 0; }
        int64_t elapsed() const { return now() - m_start; }

    private:
        static int64_t now()
        {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
            return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
        }
        int64_t m_start = -1;
    };
    CoarseClock m_pumpClock; // since the last time pump() handled the waiting events
    // During a run the results label and the caption change with every file, far faster than anyone can
    // read them and at a cost above that of searching a small file: they are shown at most every
    // kProgressMs, the newest text last (m_progressTimer shows what is still waiting).
    static constexpr int kProgressMs = 250;
    CoarseClock m_progressClock; // since the label or caption last changed during a run
    QTimer m_progressTimer;
    std::string m_strPendingProgress, m_strPendingCaption;
    bool m_bProgressPending = false, m_bCaptionPending = false;
    // A pending text of two counts, formatted only when it is shown.
    std::string m_strPendingFormat;
    int64_t m_pendingCounts[2] = {0, 0};
    bool m_bPendingCounts = false;
    bool ProgressDue();
    void ShowPendingProgress();
    QMenu* m_pResultsMenu = nullptr;
};

} // namespace searchtool
