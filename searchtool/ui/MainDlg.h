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
//   searchtool::CMainDlg dlg;                       // reads the settings
//   dlg.SetCommandLine("/d /i /P/data/*.txt");
//   dlg.show();                                     // initialises
//   if (dlg.DoDataExchange(true)) ...               // fields checked
//   dlg.SaveSettings();
#include "searchtool/engine/ScriptFile.h"
#include "searchtool/engine/SearchItem.h"
#include "searchtool/engine/SearchOptions.h"
#include "searchtool/ui/CommandLine.h"
#include "searchtool/ui/HistoryCombo.h"
#include "searchtool/ui/ResultsList.h"

#include "platform/registry/Store.h"

#include <QDialog>
#include <QRect>

#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QStatusBar;

namespace searchtool {

enum CommandId : int {
    ID_SEARCH = 40004,
    ID_REPLACE = 40005,
    ID_TOUCH = 40006,
};

// The length of `prefix` when `text` begins with it (with case) and is longer, else 0.
size_t MatchPrefix(const std::string& prefix, const std::string& text);

class CMainDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CMainDlg(registry::Store& store = registry::currentUser(), QWidget* parent = nullptr);
    ~CMainDlg() override;

    // The command-line text to apply when the window initialises; an empty text still counts as present.
    void SetCommandLine(const std::string& text) { m_commandLine = text; }

    bool DoDataExchange(bool saveAndValidate);
    void SaveSettings();
    void SaveWindowPosition();
    void LayoutControls();
    void PushHistory(CHistoryCombo& field, const std::string& text);
    void ShowScriptInUse();
    void OnSearchTextChange();
    void ResetResultsCaption();
    void LoadBinaryBlocks();
    void SaveBinaryBlocks(registry::Hive& hive) const;

    // A command of the window (menus, toolbar, command line). The commands themselves are added by the
    // command handlers; here only the ones posted by the command line are recorded.
    virtual void OnCommand(int id);
    int lastPostedCommand() const { return m_nPostedCommand; }

    // The prompt mode of the options before a command-line /n changed it for its one run; the run puts it
    // back, and SaveSettings() writes this value, never the one-run 2.
    std::optional<int32_t> m_oneRunPromptFlag;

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
    int32_t m_bIdle = 1;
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
    int32_t m_nRunningCommand = 0;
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

private:
    void createControls();
    QRect dialogUnits(int x, int y, int w, int h) const;
    // A field's text for the "Use Script file: " convention: the script's name, or "" when none.
    std::string scriptName(const std::string& text) const;
    bool fail(int messageId);

    registry::Store& m_store;
    std::optional<std::string> m_commandLine;
    bool m_bInitDone = false;
    int m_nPostedCommand = 0;
    QRect m_rcNormal; // the last normal rectangle, for maximised and minimised windows
};

} // namespace searchtool
