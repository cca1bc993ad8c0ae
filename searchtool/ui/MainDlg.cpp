/*
 * Runs the main window from its stored settings to a checked set of inputs and back to the store.
 * The constructor reads the settings and builds the controls; the first show event then calls
 * OnInitDialog(), which lays the command line over those values, loads the field histories and
 * queues the command asked for. DoDataExchange() carries texts between the four fields and the
 * members and, when checking is on, loads the scripts the fields name and refuses combinations
 * that do not fit. SaveSettings() uses the same exchange with checking off, then writes everything
 * in one update.
 */
#include "searchtool/ui/MainDlg.h"

#include "searchtool/engine/base/Folders.h"
#include "searchtool/engine/run/ReplaceRun.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/CustomToolBar.h"
#include "searchtool/ui/DialogUnits.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/ResizableDialog.h"
#include "searchtool/ui/ScriptEditorDlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>

#include <cstdio>
#include <filesystem>

namespace searchtool {

namespace {

constexpr int kMinWidth = 550;
constexpr int kMinHeight = 400;

// Brings different spellings of a folder to one form for comparing: "/a/b/../c" and "/a/c/" both
// become "/a/c/". A relative path is taken from the current folder. The normalising works on the
// text alone, so symbolic links are not followed.
std::string absoluteFolder(const std::string& p)
{
    std::error_code ec;
    std::filesystem::path a = std::filesystem::absolute(p, ec);
    if (ec)
        a = p;
    std::string s = a.lexically_normal().string();
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

// The four fields: a history keeps at most one script entry, which PushHistory() puts there itself, so
// the "Use Script file: " texts the window shows never enter a list on their own.
class FieldCombo : public CHistoryCombo
{
public:
    using CHistoryCombo::CHistoryCombo;
    // The prefix with nothing after it counts as ordinary text, because MatchPrefix() gives 0 for
    // it.
    bool AcceptEntry(const std::string& text) const override
    {
        return !MatchPrefix(strings().text(2150), text);
    }
};

// Reads "left,top,right,bottom" as WindowPositionText() writes it. The extra %c catches anything
// after the fourth number: sscanf then returns 5 and the text is refused. On failure `out` keeps
// its value.
bool parseRect(const std::string& text, QRect& out)
{
    int l = 0, t = 0, r = 0, b = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &l, &t, &r, &b, &tail) != 4)
        return false;
    // The stored right and bottom lie just outside the window, while QRect's corner points belong
    // to it. "10,20,560,420" gives the corners 10,20 and 559,419, a size of 550 by 400.
    out = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
    return true;
}

} // namespace

// The result serves both as a yes or no and as the offset where the rest of the text begins. A
// text equal to the prefix gives 0, so a non-zero result means that something follows it.
size_t MatchPrefix(const std::string& prefix, const std::string& text)
{
    if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0)
        return prefix.size();
    return 0;
}

std::string CMainDlg::sectionKey(const char* section) const
{
    return std::string(kProgramRegistryKey) + "\\" + section;
}

CMainDlg::CMainDlg(registry::Store& store, QWidget* parent)
    : QDialog(parent), m_script(&m_options), m_store(store)
{
    setObjectName("102");
    setWindowTitle("Tolvane");
    m_progressTimer.setSingleShot(true);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] { ShowPendingProgress(); });
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    const std::string settings = sectionKey("Settings"), flags = sectionKey("Flags"),
                      options = sectionKey("Options");
    auto text = [&](const std::string& key, const char* name, const std::string& def) {
        return m_store.string(key, name).value_or(def);
    };
    // The store holds unsigned numbers; the casts carry a negative value through unchanged, and
    // SaveSettings() does the reverse.
    auto number = [&](const std::string& key, const char* name, int32_t def) {
        return int32_t(m_store.dword(key, name).value_or(uint32_t(def)));
    };
    m_strSearch = text(settings, "Search_string", "");
    m_strReplace = text(settings, "Replace_string", "");
    m_strMask = text(settings, "Mask", "");
    m_strPath = text(settings, "Path", "");

    m_item.m_bCaseSensitive = number(flags, "Case_sensitive", 1);
    m_item.m_bWholeWord = number(flags, "Whole Word", 0);
    m_item.m_bRegExpr = number(flags, "Regular Expression", 0);
    m_item.m_bIgnoreWhitespace = number(flags, "Ignore Whitespace", 0);
    // The default is whatever the item already holds, so a missing value changes nothing.
    m_item.m_strWhitespaceChars = text(flags, "Ignore Whitespace Mask", m_item.m_strWhitespaceChars);
    m_item.m_bHtmlMode = number(flags, "HTML Mode", 0);
    m_bNoReplace = number(flags, "No Replace", 0);
    m_strZipMask = text(flags, "ZIP Mask", "*.zip");
    m_strZipFileMask = text(flags, "ZIP File Mask", "");
    m_nMaxDisplayChars = number(flags, "Max Display Chars", 512);
    m_bQuietMode = number(flags, "Quiet Mode", 0);
    m_bFlatToolbar = number(flags, "Flat Toolbar", 1);
    m_bAutoFill = number(flags, "Auto Fill Combos", 1);
    m_strBinaryEditor = text(flags, "Binary Editor", "");

    // A missing or malformed position leaves an empty rectangle, which OnInitDialog() takes as a
    // request to centre the window.
    if (!parseRect(text(options, "Window Position", ""), m_rcWindow))
        m_rcWindow = QRect();
    m_script.m_strFileName = text(options, "Last Script File", "");
    m_bSearchZips = number(options, "Search Zips", 1);
    m_strFavoritesPath = text(options, "Favorites Path", "");
    if (m_strFavoritesPath.empty()) {
        std::string work;
        GetWorkPath(work, m_store);
        m_strFavoritesPath = work + "Favorites";
    }
    // back() needs a text that is not empty; the fallback above has made sure of that.
    if (m_strFavoritesPath.back() != '/')
        m_strFavoritesPath += '/';

    m_nSortFileNames = number(options, "Sort File Names", 0);
    m_bSortAscending = number(options, "Sort Ascending", 1);
    m_bShowTree = number(flags, "Show Tree", 1);
    m_bLoadTreeClosed = number(flags, "Load Tree Closed", 0);

    m_options.Load(m_store);
    LoadBinaryBlocks();
    m_nRunningCommand = 0;

    createControls();
    createCommands();
    ConnectResultsList();
    // The list is made in createControls(), so the results can be tied to it only after that call.
    m_results.SetSink(m_wndResults);
}

CMainDlg::~CMainDlg()
{
    setWaitCursor(false);
    delete m_pScriptEditor; // before the script it edits goes
}

QRect CMainDlg::dialogUnits(int x, int y, int w, int h) const
{
    return DialogUnitRect(font(), x, y, w, h);
}

void CMainDlg::createControls()
{
    auto label = [this](const char* t, QRect r, Qt::Alignment a) {
        auto* l = new QLabel(QString::fromUtf8(t), this);
        l->setGeometry(r);
        l->setAlignment(a | Qt::AlignVCenter);
        return l;
    };
    auto field = [this](const char* id, QRect r) {
        auto* c = new FieldCombo(this);
        c->setObjectName(id);
        // Only the position and width of the rectangle count: the combo box takes its own
        // preferred height, whatever height the caller passed.
        c->setGeometry(r.x(), r.y(), r.width(), c->sizeHint().height());
        return c;
    };
    auto button = [this](const char* id, QRect r) {
        auto* b = new QPushButton("...", this);
        b->setObjectName(id);
        b->setGeometry(r);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a field could
        // then press one of these.
        b->setAutoDefault(false);
        return b;
    };
    // The template's label column is too narrow for some fonts: the fields start where the widest label
    // ends, never left of their template place.
    const QFontMetrics fm(font());
    int labelWidth = 0;
    // The texts are measured without their "&", which marks the shortcut letter and is not drawn.
    for (const char* t : {"Search for:", "Replace with:", "File Mask:", "Path:"})
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(QString::fromUtf8(t)));
    const int fieldLeft = std::max(dialogUnits(47, 0, 0, 0).x(), labelWidth + 8);
    auto labelRect = [&](int y) {
        const QRect r = dialogUnits(1, y, 45, 8);
        // The label ends 4 pixels before the field: it starts at 2 and is fieldLeft - 6 wide.
        return QRect(2, r.y(), fieldLeft - 6, r.height());
    };
    auto fieldRect = [&](int y, int h) {
        const QRect r = dialogUnits(47, y, 142, h);
        // The width is worked out again from the template's right edge, so a field pushed right by
        // a wide label gets narrower instead of running under its button.
        return QRect(fieldLeft, r.y(), r.right() - fieldLeft, r.height());
    };
    QLabel* l1 = label("&Search for:", labelRect(5), Qt::AlignRight);
    m_cbSearch = field("1009", fieldRect(3, 58));
    QLabel* l2 = label("&Replace with:", labelRect(20), Qt::AlignRight);
    m_cbReplace = field("1010", fieldRect(18, 61));
    QLabel* l3 = label("File &Mask:", labelRect(36), Qt::AlignRight);
    m_cbMask = field("1007", fieldRect(33, 69));
    QLabel* l4 = label("&Path:", labelRect(51), Qt::AlignRight);
    m_cbPath = field("1008", fieldRect(48, 83));
    // With a buddy set, the shortcut letter of a label moves the focus to its field.
    l1->setBuddy(m_cbSearch);
    l2->setBuddy(m_cbReplace);
    l3->setBuddy(m_cbMask);
    l4->setBuddy(m_cbPath);
    m_btnSearchBlock = button("1025", dialogUnits(196, 2, 14, 14));
    m_btnReplaceBlock = button("1026", dialogUnits(196, 17, 14, 14));
    m_btnMasks = button("1099", dialogUnits(196, 32, 14, 14));
    m_btnPath = button("1024", dialogUnits(196, 47, 14, 14));
    m_stResults = label("Search Res&ults:", dialogUnits(2, 62, 178, 8), Qt::AlignLeft);
    m_stResults->setObjectName("1036");
    m_wndResults = new CResultsList(this);
    m_wndResults->setGeometry(dialogUnits(1, 71, 212, 89));
    m_stResults->setBuddy(m_wndResults);
    setMinimumSize(kMinWidth, kMinHeight);
    const QRect all = dialogUnits(0, 0, 215, 162);
    resize(std::max(kMinWidth, all.width()), std::max(kMinHeight, all.height() + 24));
    // This signal comes for typed text and for text set by the program, so m_bSearchIsScript
    // follows both.
    connect(m_cbSearch, &QComboBox::currentTextChanged, this, [this] { OnSearchTextChange(); });
}

// A missing or empty value leaves the block in m_item as it is.
void CMainDlg::LoadBinaryBlocks()
{
    const std::string flags = sectionKey("Flags");
    if (auto v = m_store.binary(flags, "Binary Search"); v && !v->empty())
        m_item.m_strBinarySearch = *v;
    if (auto v = m_store.binary(flags, "Binary Replace"); v && !v->empty())
        m_item.m_strBinaryReplace = *v;
}

// Writes into the hive the caller is updating, so the blocks become part of the same rewrite of
// the settings file.
void CMainDlg::SaveBinaryBlocks(registry::Hive& hive) const
{
    const std::string flags = sectionKey("Flags");
    hive.set(flags, "Binary Search", registry::Value::binary(m_item.m_strBinarySearch));
    hive.set(flags, "Binary Replace", registry::Value::binary(m_item.m_strBinaryReplace));
}

void CMainDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_bInitDone) {
        // Show events come again whenever the window is hidden and shown. The flag is set before
        // the call, so a show event arriving during the set-up cannot start it a second time.
        m_bInitDone = true;
        OnInitDialog();
    }
}

// The order matters: the command line changes the members first, the fields and histories are
// filled from them next, and the command is queued last, when the window is complete.
bool CMainDlg::OnInitDialog()
{
    std::optional<CCommandLine> cl;
    std::string script;
    if (m_commandLine) {
        cl.emplace(*m_commandLine);
        cl->Apply(m_item, m_strPath, m_strMask, script, m_options);
    }
    DoDataExchange(false);

    m_wndResults->m_crHit = m_options.m_nStringColor;
    m_wndResults->m_crFile = m_options.m_nFileColor;
    m_wndResults->m_bShowTree = m_bShowTree;
    m_wndResults->m_bTreeClosed = m_bLoadTreeClosed;
    m_wndResults->m_strBeforeHit = m_options.m_strBeforeHit;
    m_wndResults->m_strAfterHit = m_options.m_strAfterHit;
    m_wndResults->ApplySettings();

    const std::string settings = sectionKey("Settings");
    for (CHistoryCombo* f : {m_cbSearch, m_cbReplace, m_cbMask, m_cbPath})
        f->SetOptions(m_options.m_nMaxItemsSaved, m_bAutoFill, true, true, false);
    m_cbSearch->LoadHistory(m_store, settings, "Search_string", &m_item.m_strSearch);
    // The built-in text appears only when there is no history and no command line; a command line
    // that gave no search text must not seem to have given this one.
    if (m_cbSearch->count() == 0 && !m_commandLine) {
        m_item.m_strSearch = strings().text(2164);
        m_cbSearch->SetText(m_item.m_strSearch);
    }
    // The command line's r gives the replace text, an empty one too, so the saved text must not fill it.
    const bool replaceGiven = cl && cl->m_bFlagR;
    m_cbReplace->LoadHistory(m_store, settings, "Replace_string",
                             replaceGiven ? nullptr : &m_item.m_strReplace);
    m_cbMask->LoadHistory(m_store, settings, "Mask", &m_strMask);
    if (m_cbMask->count() == 0 && !m_commandLine) {
        m_strMask = strings().text(2165);
        m_cbMask->SetText(m_strMask);
    }
    m_cbPath->LoadHistory(m_store, settings, "Path", &m_strPath);
    if (m_cbPath->count() == 0 && !m_commandLine)
        m_cbPath->SetText("");

    if (!m_rcWindow.isEmpty()) {
        setGeometry(clampToScreens(m_rcWindow));
    } else if (QScreen* s = screen()) {
        QRect g = geometry();
        // The available geometry leaves out panels and docks, so the window is centred in the
        // space really free.
        g.moveCenter(s->availableGeometry().center());
        setGeometry(g);
    }

    m_wndStatusBar = new QStatusBar(this);
    m_wndStatusBar->setSizeGripEnabled(false);
    m_wndStatusBar->showMessage(loadString(57345));
    m_wndStatusBar->show();
    // The status bar takes its height from the results list, so the layout is done again now that
    // it exists.
    LayoutControls();

    if (cl) {
        // The histories are loaded by now, so the values held in the members are put into the
        // fields once more.
        m_cbSearch->SetText(m_item.m_strSearch);
        m_cbMask->SetText(m_strMask);
        m_cbPath->SetText(m_strPath);
        bool scriptUnread = false;
        if (!script.empty()) {
            // When loading leaves no file name, the earlier one is put back, so SaveSettings()
            // still has a "Last Script File" to write.
            const std::string previous = m_script.m_strFileName;
            scriptUnread = !m_script.LoadScript(&m_item, script);
            if (m_script.m_strFileName.empty())
                m_script.m_strFileName = previous;
            ShowScriptInUse();
        }
        m_bCloseAfterRun = cl->m_bFlagQ;
        m_strTouchTime = cl->m_strTouchTime;
        int command = 0;
        // One command runs at most, and touch comes before replace, replace before search: with
        // both t and r given, only ID_TOUCH is queued. With none of them the command stays 0 and
        // the window just opens.
        if (cl->m_bFlagT) {
            command = ID_TOUCH;
        } else if (cl->m_bFlagR) {
            // With a script the field may already show the script's name, put there by
            // ShowScriptInUse(), and must keep it.
            if (script.empty())
                m_cbReplace->SetText(m_item.m_strReplace);
            if (cl->m_bFlagN) {
                // For this one run only: the saved prompt mode is what the settings keep.
                m_oneRunPromptFlag = m_options.m_nPromptFlag;
                // SaveSettings() writes the mode kept in m_oneRunPromptFlag for as long as that is
                // set, so this value does not reach the settings file.
                m_options.m_nPromptFlag = 2;
            }
            command = ID_REPLACE;
        } else if (cl->m_bSearchGiven) {
            command = ID_SEARCH;
        }
        if (scriptUnread && (command || m_bCloseAfterRun)) {
            // What the command line asks for needs its script, which the reader could not read (it said
            // so): nothing runs, and with q the window still closes.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // CMainApp::Run() hands this on as the program's exit code, where 2 means that
                    // the run could not start.
                    m_nExitCode = 2;
                    RestorePromptFlag();
                    if (m_bCloseAfterRun)
                        postClose();
                },
                Qt::QueuedConnection);
        } else if (command) {
            m_nPostedCommand = command;
            // Queued, so the command starts from the event loop after the show event has returned,
            // not in the middle of the set-up.
            QMetaObject::invokeMethod(
                this, [this, command] { OnCommand(command); }, Qt::QueuedConnection);
        }
    }
    // A field set to the text it already had sends no change signal, so the script state is worked
    // out once here in any case.
    OnSearchTextChange();
    RebuildFavoritesMenu();
    return true;
}

// Gives the file a field text names, or an empty string for ordinary text: "Use Script file:
// /tmp/a" gives "/tmp/a". Callers use the empty result as "no script here". The prefix comes from
// the string table, so a language pack can change it.
std::string CMainDlg::scriptName(const std::string& text) const
{
    const size_t n = MatchPrefix(strings().text(2150), text);
    return n ? text.substr(n) : std::string();
}

// Returns false so that a check can show its message and leave in one statement.
bool CMainDlg::fail(int messageId)
{
    prompter().message(strings().text(messageId));
    return false;
}

// With `save` false the members go to the fields, with true the fields go to the members. With
// m_bCheckFields on as well, named scripts are loaded and the inputs checked; false then means a
// message was shown and the inputs cannot be used. Members filled before the failing check keep
// their new values.
bool CMainDlg::DoDataExchange(bool save)
{
    // Cleared in both directions, so these flags describe the latest exchange and nothing older.
    m_bScriptItems = m_bScriptPaths = m_bScriptMasks = 0;
    if (!save) {
        m_cbMask->SetText(m_strMask);
        m_cbPath->SetText(m_strPath);
        m_cbSearch->SetText(m_strSearch);
        m_cbReplace->SetText(m_strReplace);
        return true;
    }
    m_strMask = m_cbMask->Text();
    if (m_bCheckFields && m_strMask.empty()) {
        // The focus moves before the message, so the user is in the empty field when the box
        // closes.
        m_cbMask->setFocus();
        return fail(2042);
    }
    m_strPath = m_cbPath->Text();
    if (m_bCheckFields && m_strPath.empty()) {
        m_cbPath->setFocus();
        return fail(2041);
    }
    m_strSearch = m_cbSearch->Text();
    m_strReplace = m_cbReplace->Text();
    // Without checking, the exchange ends here: m_item is left alone, no script is loaded and the
    // histories do not change.
    if (!m_bCheckFields)
        return true;

    m_item.m_strReplace = m_strReplace;
    m_item.m_strSearch = m_strSearch;
    bool loaded = false;
    const std::string searchScript = scriptName(m_strSearch);
    const std::string replaceScript = scriptName(m_strReplace);
    if (!searchScript.empty()) {
        m_bScriptItems = 1;
        m_script.LoadScript(&m_item, searchScript);
        loaded = true;
    }
    // Both fields must name the same script in a replace. This also stops a script in the replace
    // field beside ordinary search text, so the later 2155 check is left with the opposite case: a
    // script to search for and ordinary or empty replace text.
    if (m_bReplaceMode && !replaceScript.empty() && m_strSearch != m_strReplace)
        return fail(2152);
    const std::string pathScript = scriptName(m_strPath);
    if (!pathScript.empty()) {
        m_bScriptPaths = 1;
        if (loaded) {
            if (m_strPath != m_strSearch) {
                // The paths come from another script than the items. It is read into a temporary
                // object, without an item to fill, and only its paths are copied, so the items
                // already loaded stay. When both fields name the same script, m_script has its
                // paths already.
                ScriptFile paths(&m_options);
                paths.LoadScript(nullptr, pathScript);
                m_script.m_paths = paths.m_paths;
            }
        } else {
            m_script.LoadScript(&m_item, pathScript);
            loaded = true;
        }
    }
    const std::string maskScript = scriptName(m_strMask);
    if (!maskScript.empty())
        m_bScriptMasks = 1;
    // Together with the 2156 check below, this means a mask field naming a script is accepted only
    // beside a path field naming the same one. A script path with an ordinary mask passes.
    if (!pathScript.empty() && !maskScript.empty() && pathScript != maskScript)
        return fail(2152);
    if (m_bReplaceMode) {
        if (searchScript.empty() != replaceScript.empty())
            return fail(2155);
        std::string& backup = m_options.m_strBackupPath;
        if (!backup.empty() && backup.back() != '/')
            backup += '/';
        if (pathScript.empty() && !m_strPath.empty() && m_strPath.back() != '/')
            m_strPath += '/';
        // Both folders are compared in normalised form, so a relative spelling of the path, or one
        // with "..", is still recognised as the backup folder.
        if (!backup.empty() && pathScript.empty() && absoluteFolder(backup) == absoluteFolder(m_strPath))
            return fail(2163);
    }
    if (m_bScriptMasks && !m_bScriptPaths)
        return fail(2156);
    // A script named in the search field must bring at least one item, and below, one named in the
    // path field at least one path.
    if (m_bScriptItems && m_script.m_items.empty())
        return fail(2157);
    if (m_bScriptPaths && m_script.m_paths.empty())
        return fail(2158);
    if (loaded)
        ShowScriptInUse();
    // The histories change only after the last check, so refused inputs leave the lists as they
    // were.
    PushHistory(*m_cbReplace, m_strReplace);
    PushHistory(*m_cbMask, m_strMask);
    PushHistory(*m_cbSearch, m_strSearch);
    PushHistory(*m_cbPath, m_strPath);
    return true;
}

// Puts a text at the top of the list and makes it current, taking out an equal older entry first.
// Script entries are matched by prefix instead, so a new script replaces the old one: "foo", "Use
// Script file: a" becomes "Use Script file: b", "foo" when b is pushed. An empty text is not
// added.
void CMainDlg::PushHistory(CHistoryCombo& field, const std::string& text)
{
    field.hidePopup();
    if (text.empty())
        return;
    const std::string prefix = strings().text(2150);
    if (!scriptName(text).empty()) {
        for (int i = 0; i < field.count(); ++i) {
            if (field.ItemText(i).compare(0, prefix.size(), prefix) == 0) {
                field.removeItem(i);
                break;
            }
        }
    } else if (int at = field.FindExact(text); at >= 0) {
        field.removeItem(at);
    }
    field.insertItem(0, QString::fromStdString(text));
    field.setCurrentIndex(0);
}

// Shows the script's name in the fields it supplies: search and replace when it has items, mask
// and path when it has paths. The other fields keep their text. With no script name, any field
// that still names a script is emptied.
void CMainDlg::ShowScriptInUse()
{
    if (!m_script.m_strFileName.empty()) {
        const std::string shown = strings().text(2150) + m_script.m_strFileName;
        if (!m_script.m_items.empty()) {
            m_cbSearch->SetText(shown);
            m_cbReplace->SetText(shown);
            m_bSearchIsScript = 1;
        } else {
            m_bSearchIsScript = 0;
        }
        if (!m_script.m_paths.empty()) {
            m_cbMask->SetText(shown);
            m_cbPath->SetText(shown);
        }
        return;
    }
    for (CHistoryCombo* f : {m_cbSearch, m_cbReplace, m_cbMask, m_cbPath})
        if (!scriptName(f->Text()).empty())
            f->SetText("");
}

void CMainDlg::OnSearchTextChange()
{
    m_bSearchIsScript = scriptName(m_cbSearch->Text()).empty() ? 0 : 1;
    // The flags a script's items decide are disabled while the field names a script.
    if (m_menuBar)
        OnUpdateCommandUI();
}

void CMainDlg::ResetResultsCaption()
{
    // A progress text still waiting to be shown is out of date now.
    m_progressTimer.stop();
    m_bProgressPending = m_bPendingCounts = false;
    m_stResults->setText(loadString(2117));
}

void CMainDlg::SaveSettings()
{
    // Checking is off for this one exchange, so empty fields can be saved without a message and no
    // script is loaded. It must be on again before any return, or the next run would start with
    // unchecked inputs.
    m_bCheckFields = 0;
    const bool ok = DoDataExchange(true);
    m_bCheckFields = 1;
    if (!ok)
        return;
    const std::string settings = sectionKey("Settings"), flags = sectionKey("Flags"),
                      options = sectionKey("Options");
    // One rewrite of the settings file for everything (each costs two syncs).
    const std::string position = WindowPositionText();
    // The mode is corrected in a copy, so m_options keeps the one-run value for a run that still
    // needs it.
    CSearchOptions saved(m_options);
    if (m_oneRunPromptFlag)
        saved.m_nPromptFlag = *m_oneRunPromptFlag;
    m_store.update([&](registry::Hive& h) {
        // An empty position text leaves the stored window position in place.
        if (!position.empty())
            h.set(options, "Window Position", registry::Value::string(position));
        auto str = [&h](const std::string& key, const char* name, const std::string& v) {
            h.set(key, name, registry::Value::string(v));
        };
        auto num = [&h](const std::string& key, const char* name, int32_t v) {
            h.set(key, name, registry::Value::dword(uint32_t(v)));
        };
        str(settings, "Search_string", m_strSearch);
        // The history goes into the same hive as the plain value, so both change in the one
        // update.
        m_cbSearch->SaveHistory(h, settings, "Search_string");
        str(settings, "Replace_string", m_strReplace);
        m_cbReplace->SaveHistory(h, settings, "Replace_string");
        str(settings, "Mask", m_strMask);
        m_cbMask->SaveHistory(h, settings, "Mask");
        str(settings, "Path", m_strPath);
        m_cbPath->SaveHistory(h, settings, "Path");
        num(flags, "Case_sensitive", m_item.m_bCaseSensitive);
        num(flags, "Whole Word", m_item.m_bWholeWord);
        num(flags, "Regular Expression", m_item.m_bRegExpr);
        num(flags, "Ignore Whitespace", m_item.m_bIgnoreWhitespace);
        str(flags, "Ignore Whitespace Mask", m_item.m_strWhitespaceChars);
        num(flags, "HTML Mode", m_item.m_bHtmlMode);
        num(flags, "Auto Fill Combos", m_bAutoFill);
        num(flags, "Show Tree", m_bShowTree);
        num(flags, "Load Tree Closed", m_bLoadTreeClosed);
        str(options, "Last Script File", m_script.m_strFileName);
        num(options, "Search Zips", m_bSearchZips);
        str(options, "Favorites Path", m_strFavoritesPath);
        num(options, "Sort File Names", m_nSortFileNames);
        num(options, "Sort Ascending", m_bSortAscending);
        SaveBinaryBlocks(h);
        saved.Save(h);
    });
}

std::string CMainDlg::WindowPositionText()
{
    // A maximised, minimised or full-screen window stores the geometry it would return to, so the
    // next start opens at the normal size.
    QRect r = (isMaximized() || isMinimized() || isFullScreen()) ? normalGeometry() : geometry();
    if (r.isEmpty())
        return {};
    m_rcWindow = r;
    char buf[64];
    // QRect::right() is one less than left plus width, so the sums are used: left 10 and width 550
    // give 560, which parseRect() turns back into a width of 550. Four numbers of at most 11
    // characters, three commas and the final zero need 48 bytes, so 64 are enough.
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", r.left(), r.top(), r.left() + r.width(),
                  r.top() + r.height());
    return buf;
}

// Keeps the buttons at the right edge, stretches the fields up to them and gives the results list
// the space left above the status bar. It may be called before the controls, the menu bar or the
// status bar exist, hence the tests for each.
void CMainDlg::LayoutControls()
{
    if (!m_cbMask)
        return;
    const QRect C = rect();
    if (m_menuBar) {
        m_menuBar->setGeometry(0, 0, C.width(), m_menuBar->height());
        m_toolBar->setGeometry(0, m_menuBar->height(), C.width(), m_toolBar->height());
    }
    for (QPushButton* b : {m_btnSearchBlock, m_btnPath, m_btnReplaceBlock, m_btnMasks}) {
        QRect g = b->geometry();
        g.moveLeft(C.width() - 3 - g.width());
        b->setGeometry(g);
    }
    const int W = m_btnSearchBlock->width();
    const QRect B = m_btnMasks->geometry();
    // The drop-down shows one row more than the saved items, but never more than 6: with 3 saved
    // items it shows 4, with 20 it shows 6.
    const int visible = std::min(m_options.m_nMaxItemsSaved + 1, 6);
    for (CHistoryCombo* f : {m_cbSearch, m_cbReplace, m_cbMask, m_cbPath}) {
        QRect g = f->geometry();
        // The gap is a quarter of a button's width. In a window 550 wide with buttons of 30, the
        // buttons start at 517 and the fields end at 517 - 7 - 1 = 509.
        g.setRight(B.left() - W / 4 - 1);
        f->setGeometry(g);
        f->setMaxVisibleItems(visible);
    }
    int bottom = C.height();
    if (m_wndStatusBar) {
        const int h = m_wndStatusBar->sizeHint().height();
        m_wndStatusBar->setGeometry(0, C.height() - h, C.width(), h);
        bottom -= h + 1;
    }
    QRect g = m_wndResults->geometry();
    g.setWidth(C.width() - 2 * g.left());
    // QRect's bottom row belongs to the rectangle, hence the -1. With a height of 400 and a status
    // bar of 20, `bottom` is 379 and the list ends on row 378, one free row above the bar at 380.
    g.setBottom(bottom - 1);
    m_wndResults->setGeometry(g);
    update();
    // A field without the focus must not be left showing selected text after the layout; the one
    // being edited keeps its selection.
    for (CHistoryCombo* f : {m_cbSearch, m_cbReplace, m_cbMask, m_cbPath})
        if (!f->hasFocus() && f->lineEdit())
            f->lineEdit()->deselect();
}

void CMainDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    LayoutControls();
}

void CMainDlg::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
}

} // namespace searchtool
