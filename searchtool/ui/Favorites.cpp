// Favourites: the menu, the three dialogs, and the main window's favourites commands.
#include "searchtool/ui/Favorites.h"

#include "searchtool/engine/base/TextEscapes.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/DialogControls.h"
#include "searchtool/ui/MainDlg.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/ScriptEditorDlg.h"
#include "searchtool/ui/WidgetText.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace searchtool {

namespace {

// The one-column list of the favourites dialogs.
QTableWidget* favoritesList(QWidget* parent, bool editable)
{
    auto* t = new QTableWidget(0, 1, parent);
    t->setObjectName("1000");
    t->setHorizontalHeaderLabels({loadString(3029)});
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setShowGrid(editable);
    // An editable list starts an edit on the platform's edit key or through editItem(), not on a
    // double click.
    t->setEditTriggers(editable ? QAbstractItemView::EditKeyPressed : QAbstractItemView::NoEditTriggers);
    return t;
}

QTableWidgetItem* nameItem(const std::string& name)
{
    auto* item = new QTableWidgetItem(widgetText(name));
    // The user role keeps the name the file has on disk, while the item's text may be edited;
    // OnEndLabelEdit() compares the two to detect a rename.
    item->setData(Qt::UserRole, widgetText(name));
    return item;
}

// Label edits take at most 256 characters.
class LabelDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setMaxLength(256);
        return w;
    }
};

bool fileExists(const std::string& path)
{
    struct stat st
    {
    };
    // lstat() does not follow links, so a symbolic link whose target is gone still counts as an
    // existing name.
    return ::lstat(path.c_str(), &st) == 0;
}

// Moves `from` to `to` unless `to` exists; never replaces a file.
bool renameNoReplace(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    // The kernel checks and renames in one step, so no other process can create the target in
    // between. EINVAL and ENOSYS mean the flag or the call is not supported and lead to the
    // fallback; another error, such as EEXIST, is final.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // File systems without the no-replace rename: a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    // After link() both names lead to the same file; removing the old one completes the move.
    return ::unlink(from.c_str()) == 0;
}

// Folder names ordered without regard to case by the program's one rule; equal names keep their order.
bool lessNoCase(const std::string& a, const std::string& b)
{
    // The common length is compared byte by byte in upper case, then the shorter name goes first:
    // "LOG" and "logs" agree on three bytes, and 3 < 4 puts "LOG" first.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = upperByte(static_cast<unsigned char>(a[i]));
        const unsigned char y = upperByte(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

} // namespace

std::string PatternFolder(const std::string& pattern)
{
    const size_t slash = pattern.rfind('/');
    return slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
}

// The dot belongs to the result: "*.qvs" gives ".qvs". Without a dot the result is empty.
std::string PatternExtension(const std::string& pattern)
{
    const size_t dot = pattern.rfind('.');
    return dot == std::string::npos ? std::string() : pattern.substr(dot);
}

// Returns file names without their extension, in the order readdir() delivers them, which is not
// sorted. A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> ListFavorites(const std::string& pattern)
{
    std::vector<std::string> names;
    const std::string folder = PatternFolder(pattern), ext = PatternExtension(pattern);
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return names;
    while (dirent* e = ::readdir(d)) {
        const std::string file = e->d_name;
        // With ".qvs" a file must be longer than four bytes, so a file called just ".qvs" is
        // skipped and no listed name is empty. The comparison respects case: "a.QVS" is not
        // listed.
        if (file.size() <= ext.size() || file.compare(file.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        struct stat st
        {
        };
        // stat() follows links, so a link to a regular file is listed, while a folder named like a
        // favourite is not.
        if (::stat((folder + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        names.push_back(file.substr(0, file.size() - ext.size()));
    }
    ::closedir(d);
    return names;
}

// The name becomes one path component, so a slash, which would lead into another folder, is
// refused. Bytes are compared unsigned; as signed values, the bytes of non-ASCII UTF-8 characters
// could be negative and fail the control character test.
bool IsValidFavoriteName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Doubles "&" so that the menu shows it instead of taking it as a mnemonic, and gives the first
// ten positions a digit key. Position 1 with "R&D" gives "&1 R&&D", position 10 with "x" gives
// "1&0 x", and position 11 gives "11 x" without a key.
std::string FavoriteMenuText(int position, const std::string& name)
{
    std::string shown;
    for (char c : name) {
        if (c == '&')
            shown += '&';
        shown += c;
    }
    std::string number = std::to_string(position);
    if (position <= 9)
        number = "&" + number;
    else if (position == 10)
        number = "1&0";
    return number + " " + shown;
}

void BuildFavoritesMenu(QMenu* menu, const std::string& pattern, const std::function<void(int id)>& command)
{
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    // The menu's first two actions are its fixed commands and stay; the rest, separator included,
    // comes from an earlier build. The loop runs over a copy of the action list, so removing
    // entries does not shift the indexes.
    for (qsizetype i = 2; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        delete actions[i];
    }
    const std::vector<std::string> names = ListFavorites(pattern);
    if (names.empty())
        return;
    QAction* sep = menu->addSeparator();
    sep->setObjectName(QString::number(ID_FAVORITES_SEPARATOR));
    // The object name carries the command id and the data the plain name. OnFavorite() looks an
    // action up by the first and reads the second, because the visible text has a number and
    // doubled ampersands.
    auto add = [&](int id, const QString& text, const std::string& name) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::number(id));
        a->setData(widgetText(name));
        QObject::connect(a, &QAction::triggered, menu, [command, id] { command(id); });
    };
    for (size_t i = 0; i < names.size(); ++i) {
        // Reached only when there is a 21st favourite: 20 files give 20 entries and no further
        // command, 25 files give 20 entries and the command that opens the selection dialog.
        if (i == 20) {
            add(ID_MORE_FAVORITES, loadString(3031), std::string());
            break;
        }
        // Ids count from 0 and positions from 1: the third favourite has id ID_FAVORITE_FIRST + 2
        // and is shown with the number 3.
        add(ID_FAVORITE_FIRST + int(i), widgetText(FavoriteMenuText(int(i) + 1, names[i])), names[i]);
    }
}

// Opens the favourite in the script editor and, after OK, loads it as the main window's script in
// use. On any other result it returns false before touching m_script.
bool EditFavorite(CMainDlg& main, const std::string& file)
{
    CScriptEditorDlg editor(nullptr, &main, &main.m_options, main.store());
    editor.LoadScript(nullptr, file);
    if (editor.DoModal() != IDOK)
        return false;
    // The file the editor holds now: the user may have saved it under another name.
    const std::string name = editor.script().m_strFileName;
    main.m_script.LoadScript(&main.m_item, name);
    main.ShowScriptInUse();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Add

CAddFavoriteDlg::CAddFavoriteDlg(std::string pattern, QWidget* parent)
    : QDialog(parent), m_strPattern(std::move(pattern))
{
    setObjectName("132");
    setWindowTitle("Add to favorites");
    m_edName = new QLineEdit(this);
    m_edName->setObjectName("1002");
    auto* l = new QLabel("&Name:", this);
    l->setBuddy(m_edName);
    QPushButton* ok = makeButton("1", "OK", this);
    // makeButton() switched auto-default off; OK gets it back along with the default role, so
    // Enter in the name field accepts the dialog.
    ok->setDefault(true);
    ok->setAutoDefault(true);
    QPushButton* cancel = makeButton("2", "Cancel", this);
    auto* row = new QHBoxLayout;
    row->addWidget(l);
    row->addWidget(m_edName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(row);
    v->addLayout(buttons);
    resize(320, 90);
    connect(ok, &QPushButton::clicked, this, &CAddFavoriteDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CAddFavoriteDlg::reject);
}

// With save false it fills the field from m_strName. With save true it checks the field and sets
// m_strName only after both the name test and the overwrite question have passed; false tells
// accept() to keep the dialog open.
bool CAddFavoriteDlg::DoDataExchange(bool save)
{
    if (!save) {
        m_edName->setText(widgetText(m_strName));
        return true;
    }
    const std::string name = textBytes(m_edName->text());
    if (!IsValidFavoriteName(name)) {
        prompter().message("A favorite's name cannot be empty, \".\" or \"..\", nor hold \"/\" or control "
                           "characters.");
        m_edName->setFocus();
        return false;
    }
    // This must be the path OnAddToFavorites() later saves to, or the overwrite question would be
    // about a different file.
    const std::string file = PatternFolder(m_strPattern) + name + ".qvs";
    if (fileExists(file)) {
        std::string question = strings().text(2183);
        // Puts the name in place of the first "%s" of the string; a string without one is asked
        // unchanged.
        if (const size_t at = question.find("%s"); at != std::string::npos)
            question.replace(at, 2, name);
        if (prompter().ask(question, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No) != MsgAnswer::Yes) {
            m_edName->setFocus();
            m_edName->selectAll();
            return false;
        }
    }
    m_strName = name;
    return true;
}

void CAddFavoriteDlg::accept()
{
    if (DoDataExchange(true))
        QDialog::accept();
}

// ---------------------------------------------------------------------------------------------------
// Organise

COrganizeFavoritesDlg::COrganizeFavoritesDlg(std::string pattern, CMainDlg* main, QWidget* parent)
    : QDialog(parent ? parent : main), m_strPattern(std::move(pattern)), m_pMain(main)
{
    setObjectName("131");
    setWindowTitle("Organize Favorites");
    m_list = favoritesList(this, true);
    // The view does not take ownership of a delegate, so the list is made its parent and deletes
    // it.
    m_list->setItemDelegate(new LabelDelegate(m_list));
    m_btnEdit = makeButton("1114", "&Edit", this);
    m_btnDelete = makeButton("3", "&Delete", this);
    m_btnRename = makeButton("1001", "&Rename", this);
    QPushButton* close = makeButton("2", "Close", this);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {m_btnEdit, m_btnDelete, m_btnRename, close})
        side->addWidget(b);
    side->addStretch(1);
    auto* h = new QHBoxLayout(this);
    h->addWidget(m_list, 1);
    h->addLayout(side);
    resize(360, 260);
    connect(m_btnEdit, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_btnRename, &QPushButton::clicked, this, [this] { OnRename(); });
    connect(close, &QPushButton::clicked, this, &COrganizeFavoritesDlg::reject);
    // This signal also fires when code changes an item, not just after a user's edit; m_bFilling
    // tells the handler which of the two it is.
    connect(m_list, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { OnEndLabelEdit(item); });
    // Comes last, because fill() needs the list and the buttons to exist.
    OnInitDialog();
}

std::string COrganizeFavoritesDlg::fileOf(const std::string& name) const
{
    return PatternFolder(m_strPattern) + name + PatternExtension(m_strPattern);
}

void COrganizeFavoritesDlg::fill()
{
    // Stays set while items are put in, so that OnEndLabelEdit() does not take them for renames.
    m_bFilling = true;
    m_list->setRowCount(0);
    const std::vector<std::string> names = ListFavorites(m_strPattern);
    m_list->setRowCount(int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        m_list->setItem(int(i), 0, nameItem(names[i]));
    m_bFilling = false;
    updateButtons();
}

// Edit is not switched here; on an empty list OnEdit() finds no selected row and returns.
void COrganizeFavoritesDlg::updateButtons()
{
    const bool any = m_list->rowCount() > 0;
    m_btnDelete->setEnabled(any);
    m_btnRename->setEnabled(any);
}

int COrganizeFavoritesDlg::selectedRow() const
{
    // The list allows a single selection, so the first row is the selected one; -1 stands for
    // none.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void COrganizeFavoritesDlg::select(int row)
{
    // Rows out of range are ignored, so callers may pass rowCount() - 1 even when the list is
    // empty and this is -1.
    if (row >= 0 && row < m_list->rowCount())
        m_list->selectRow(row);
}

void COrganizeFavoritesDlg::OnInitDialog()
{
    fill();
    select(0);
}

void COrganizeFavoritesDlg::OnRename()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_list->setFocus();
    // Only starts the edit. The file is renamed in OnEndLabelEdit(), once the changed text is
    // committed to the item.
    m_list->editItem(m_list->item(row, 0));
}

void COrganizeFavoritesDlg::OnEndLabelEdit(QTableWidgetItem* item)
{
    if (m_bFilling || !item)
        return;
    // The user role still has the name on disk and the text already has the new one; equal names
    // mean there is nothing to rename.
    const std::string oldName = textBytes(item->data(Qt::UserRole).toString());
    const std::string newName = textBytes(item->text());
    if (newName == oldName)
        return;
    // Both setData() and setText() below raise itemChanged again; the flag ends that nested call
    // at once.
    m_bFilling = true;
    if (IsValidFavoriteName(newName) && renameNoReplace(fileOf(oldName), fileOf(newName)))
        item->setData(Qt::UserRole, widgetText(newName));
    else
        item->setText(widgetText(oldName)); // the rename failed: the old label, without a word
    m_bFilling = false;
}

void COrganizeFavoritesDlg::OnDelete()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // The name is taken from the user role, not the label, because it must lead to the file on
    // disk.
    const std::string name = textBytes(m_list->item(row, 0)->data(Qt::UserRole).toString());
    std::string question = strings().text(3030);
    if (const size_t at = question.find("%s"); at != std::string::npos)
        question.replace(at, 2, name);
    if (prompter().ask(question, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No) != MsgAnswer::Yes)
        return;
    if (::unlink(fileOf(name).c_str()) != 0)
        return; // no message, as for a failed rename
    m_bFilling = true;
    m_list->removeRow(row);
    m_bFilling = false;
    // The next favourite has moved up into the deleted row, so the same row number is selected.
    // After deleting the last of five, row 4, min(4, 3) selects row 3, the new last one.
    select(std::min(row, m_list->rowCount() - 1));
    updateButtons();
}

void COrganizeFavoritesDlg::OnEdit()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const std::string name = textBytes(m_list->item(row, 0)->data(Qt::UserRole).toString());
    if (m_pMain)
        EditFavorite(*m_pMain, fileOf(name));
    // The editor may have saved under another name and so added a file; the list is read again and
    // the row found by name, since its number may have changed.
    fill();
    for (int i = 0; i < m_list->rowCount(); ++i) {
        if (textBytes(m_list->item(i, 0)->text()) == name) {
            select(i);
            return;
        }
    }
    // The edited name is gone from the folder: the selection stays at the old position, or at the
    // last row if the list became shorter.
    select(std::min(row, m_list->rowCount() - 1));
}

// ---------------------------------------------------------------------------------------------------
// Select

CSelectFavoritesDlg::CSelectFavoritesDlg(std::string pattern, QWidget* parent)
    : QDialog(parent), m_strPattern(std::move(pattern))
{
    setObjectName("130");
    setWindowTitle("Select Favorites");
    m_list = favoritesList(this, false);
    m_btnSelect = makeButton("1", "&Select", this);
    m_btnSelect->setDefault(true);
    m_btnSelect->setAutoDefault(true);
    QPushButton* cancel = makeButton("2", "Cancel", this);
    auto* side = new QVBoxLayout;
    side->addWidget(m_btnSelect);
    side->addWidget(cancel);
    side->addStretch(1);
    auto* h = new QHBoxLayout(this);
    h->addWidget(m_list, 1);
    h->addLayout(side);
    resize(360, 260);
    connect(m_btnSelect, &QPushButton::clicked, this, &CSelectFavoritesDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSelectFavoritesDlg::reject);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
    OnInitDialog();
}

void CSelectFavoritesDlg::OnInitDialog()
{
    std::vector<std::string> sorted;
    for (const std::string& name : ListFavorites(m_strPattern)) {
        // Inserts before the first name that sorts after the new one, so names that differ in case
        // alone keep the folder's order: "b", "A", "a" ends as "A", "a", "b".
        auto at = std::find_if(sorted.begin(), sorted.end(),
                               [&](const std::string& s) { return lessNoCase(name, s); });
        sorted.insert(at, name);
    }
    m_list->setRowCount(int(sorted.size()));
    for (size_t i = 0; i < sorted.size(); ++i)
        m_list->setItem(int(i), 0, nameItem(sorted[i]));
    if (!sorted.empty())
        m_list->selectRow(0);
    m_btnSelect->setEnabled(!sorted.empty());
}

// Serves both the Select button and a double click. Without a selected row the dialog stays open,
// so an accepted dialog has m_strName set from a listed favourite.
void CSelectFavoritesDlg::accept()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    m_strName = textBytes(m_list->item(rows.first().row(), 0)->data(Qt::UserRole).toString());
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------------
// The main window's commands

std::string CMainDlg::FavoritesPattern() const
{
    // The path is joined without adding a slash, here and where favourites are loaded and saved,
    // so m_strFavoritesPath has to end in one.
    return m_strFavoritesPath + "*.qvs";
}

QMenu* CMainDlg::FavoritesMenu() const
{
    if (!m_menuBar)
        return nullptr;
    // The menu is recognised by its title, mnemonic included; whoever changes the title in the
    // menu bar must change it here too. BuildFavoritesMenu() accepts the null returned when it is
    // not found.
    for (QAction* a : m_menuBar->actions())
        if (a->menu() && a->menu()->title() == QStringLiteral("Fav&orites"))
            return a->menu();
    return nullptr;
}

void CMainDlg::RebuildFavoritesMenu()
{
    BuildFavoritesMenu(FavoritesMenu(), FavoritesPattern(), [this](int id) { OnCommand(id); });
}

// Applies a favourite in one of two ways: a script with exactly one item is copied into the
// window's fields and options, another one becomes the script in use. A single item without
// exactly two paths gets both treatments.
void CMainDlg::OnFavorite(int id)
{
    if (!m_bIdle)
        return; // a favourite would change the script the run reads
    QMenu* menu = FavoritesMenu();
    if (!menu)
        return;
    std::string name;
    // The name comes from the menu entry built earlier, not from a new folder listing, so the user
    // gets the entry that was shown. An id without an entry leaves the name empty and ends the
    // command below.
    for (QAction* a : menu->actions())
        if (a->objectName() == QString::number(id))
            name = textBytes(a->data().toString());
    if (id == ID_MORE_FAVORITES) {
        CSelectFavoritesDlg dlg(FavoritesPattern(), this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        name = dlg.m_strName;
    }
    if (name.empty())
        return;
    const std::string file = m_strFavoritesPath + name + ".qvs";
    // The file is read into a local script first; if that fails, the window's fields, item and
    // options are still as they were.
    ScriptFile favourite(&m_options);
    if (!favourite.LoadScript(nullptr, file))
        return;

    bool copied = false, inUse = false;
    auto putInUse = [&] {
        m_script.LoadScript(&m_item, file);
        ShowScriptInUse();
        inUse = true;
    };
    if (favourite.m_items.size() == 1) {
        m_item = favourite.m_items.front();
        m_strSearch = m_item.m_strSearch;
        m_strReplace = m_item.m_strReplace;
        m_cbSearch->SetText(m_strSearch);
        m_cbReplace->SetText(m_strReplace);
        copied = true;
    } else {
        putInUse();
    }
    // Two entries are read as path and mask, in the order OnAddToFavorites() stores them.
    if (favourite.m_paths.size() == 2) {
        m_strPath = favourite.m_paths[0];
        m_strMask = favourite.m_paths[1];
        m_cbPath->SetText(m_strPath);
        m_cbMask->SetText(m_strMask);
        // The histories are updated here just for a script put in use; a copied favourite adds all
        // four fields further down, so neither entry is pushed twice.
        if (inUse) {
            PushHistory(*m_cbMask, m_strMask);
            PushHistory(*m_cbPath, m_strPath);
        }
    } else if (copied) {
        putInUse();
    }

    CScriptSettings& settings = favourite.m_settings;
    std::unique_ptr<CSearchOptions> made;
    // Picks the options to apply: the script's own if it has them, otherwise a copy of the
    // program's, or none when the script says to use the program's. The pointer does not own them;
    // the favourite or "made" keeps them alive until the method ends.
    CSearchOptions* options = settings.m_pOwnOptions.get();
    if (!options && !settings.m_bUseProgramOptions) {
        made = std::make_unique<CSearchOptions>(m_options);
        options = made.get();
    }
    // The value 2 leaves the subfolder option as it is; another value replaces it. This changes
    // the favourite's options or the copy, and m_options follows only through Copy() below.
    if (options && settings.m_nSearchSubdirs != 2)
        options->m_bSearchSubdir = settings.m_nSearchSubdirs;
    if (options && copied) {
        // The program keeps its own viewer: a script never chooses it.
        const std::string viewer = m_options.m_strDefaultViewer;
        m_options.Copy(*options);
        m_options.m_strDefaultViewer = viewer;
    }
    if (copied) {
        PushHistory(*m_cbReplace, m_strReplace);
        PushHistory(*m_cbMask, m_strMask);
        PushHistory(*m_cbSearch, m_strSearch);
        PushHistory(*m_cbPath, m_strPath);
    }
    // Runs after the fields and options have their final values, so that what depends on the
    // search text is brought up to date with them.
    OnSearchTextChange();
    update();
}

void CMainDlg::OnAddToFavorites()
{
    if (!m_bIdle)
        return;
    CAddFavoriteDlg dlg(FavoritesPattern(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    std::string folder = m_strFavoritesPath;
    // The folder is tested and created without its trailing slash, but "/" alone is kept, as it
    // would otherwise become empty.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!fileExists(folder))
        ::mkdir(folder.c_str(), 0777); // the last level only
    m_strSearch = m_cbSearch->Text();
    m_strReplace = m_cbReplace->Text();
    m_strMask = m_cbMask->Text();
    m_strPath = m_cbPath->Text();
    // The favourite is saved from m_item, so the texts now in the fields are copied into it first;
    // its other settings go along unchanged.
    m_item.m_strSearch = m_strSearch;
    m_item.m_strReplace = m_strReplace;
    // The stored folder ends in a slash: "/tmp" is saved as "/tmp/". An empty path stays empty,
    // since a slash would turn it into the root folder.
    if (!m_strPath.empty() && m_strPath.back() != '/')
        m_strPath += '/';
    ScriptFile favourite(&m_options);
    favourite.m_items.push_back(m_item);
    // One item and two paths, path before mask, is the form that OnFavorite() copies back into the
    // fields without putting the script in use.
    favourite.m_paths = {m_strPath, m_strMask};
    favourite.m_settings.m_bSubfolderOnly = true;
    favourite.SaveScript(m_strFavoritesPath + dlg.m_strName + ".qvs");
    RebuildFavoritesMenu();
}

void CMainDlg::OnOrganizeFavorites()
{
    if (!m_bIdle)
        return;
    COrganizeFavoritesDlg dlg(FavoritesPattern(), this);
    dlg.exec();
    // Runs whatever the dialog returns: renames and deletions take effect on disk at once, and its
    // Close button rejects.
    RebuildFavoritesMenu();
}

} // namespace searchtool
