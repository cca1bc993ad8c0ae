/*
 * Keeps a toolbar whose buttons the user can rearrange, and the dialog that does it. LoadToolBar()
 * must come first: it fills the catalogue of buttons and their actions, from which SetLayout()
 * builds the visible bar. A layout is a list of command ids with 0 for a separator, and the same
 * form is shown in the dialog and stored as text. Each edit in the dialog changes the bar at once
 * and then refills both lists from it, so the bar holds the only real state. Saving happens when
 * the dialog closes and when the bar is destroyed.
 */
#include "searchtool/ui/CustomToolBar.h"

#include "searchtool/engine/base/ProgramKey.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/HelpTopics.h"
#include "searchtool/ui/Images.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

namespace searchtool {

namespace {

std::string lowerCase(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "40004,0,40005": the stored arrangement; nothing when a piece is not a number.
std::optional<std::vector<int>> parseLayout(const std::string& text)
{
    std::vector<int> ids;
    size_t at = 0;
    // Empty text gives an empty layout, not a failure. The test at <= size lets a trailing comma
    // yield one more, empty piece, so "40004," is refused.
    while (at <= text.size() && !text.empty()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string piece = text.substr(at, comma - at);
        // Nine digits at most keep std::stoi within a 32-bit int, so it cannot throw here.
        if (piece.empty() || piece.size() > 9 ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        ids.push_back(std::stoi(piece));
        at = comma + 1;
    }
    return ids;
}

} // namespace

CCustomToolBar::CCustomToolBar(QWidget* parent, registry::Store& store)
    : QToolBar(parent), m_strStateKey(std::string(kProgramRegistryKey) + "\\Settings"),
      m_strStateValue("ToolBar"), m_store(store)
{
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

CCustomToolBar::~CCustomToolBar()
{
    // A bar that never got buttons must not overwrite the stored layout with an empty one.
    if (!m_aButtons.empty())
        SaveState();
}

// Fills the catalogue, shows the resource's own order and only then tries the stored one, so a
// failed restore leaves a usable bar. It returns false as soon as actionFor has no action for an
// id.
bool CCustomToolBar::LoadToolBar(const std::vector<int>& resource,
                                 const std::function<QAction*(int)>& actionFor, bool restore)
{
    m_aButtons.clear();
    m_commands.clear();
    m_resource = resource;
    int image = 0;
    for (int id : resource) {
        ToolButtonInfo info;
        if (id) {
            QAction* a = actionFor(id);
            if (!a)
                return false;
            info.idCommand = id;
            // Images are counted over commands only: for 40004, 0, 40005 the two buttons get
            // images 0 and 1.
            info.iBitmap = image++;
            const std::string s = strings().text(id);
            const size_t nl = s.find('\n');
            // The name is the part after the first line break of the command's string, or the
            // whole string if there is none.
            info.strText = nl == std::string::npos ? s : s.substr(nl + 1);
            // An icon the action already has is kept, as the action belongs to the window and not
            // to this bar.
            if (a->icon().isNull())
                a->setIcon(QIcon(ToolbarImage(info.iBitmap)));
            m_commands[id] = a;
        }
        m_aButtons.push_back(info);
    }
    SetLayout(resource);
    if (restore && RestoresSavedLayout(ControlsVersion()))
        RestoreState();
    return true;
}

QAction* CCustomToolBar::commandAction(int id) const
{
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second;
}

// The pointer leads into m_aButtons and is invalid once LoadToolBar() runs again. Id 0 gives null,
// which the dialog's row() takes for a separator.
const ToolButtonInfo* CCustomToolBar::buttonInfo(int id) const
{
    for (const ToolButtonInfo& b : m_aButtons)
        if (b.idCommand == id && id)
            return &b;
    return nullptr;
}

std::vector<int> CCustomToolBar::Layout() const
{
    return m_layout;
}

// Rebuilds the bar from ids and records what was really shown: unknown ids and repeated commands
// are skipped, while separators may repeat. A stored layout that names a vanished command
// therefore still loads.
void CCustomToolBar::SetLayout(const std::vector<int>& ids)
{
    // The separators are the toolbar's own actions; the buttons are the window's.
    for (QAction* a : actions()) {
        // Safe to remove while looping, because actions() returns a copy of the list. Only
        // separators made by this bar are deleted; deleting a command's action would take it from
        // the window as well.
        removeAction(a);
        if (a->isSeparator() && a->parent() == this)
            delete a;
    }
    m_layout.clear();
    std::set<int> shown;
    for (int id : ids) {
        if (!id) {
            addSeparator();
            m_layout.push_back(0);
        } else if (QAction* a = commandAction(id); a && shown.insert(id).second) {
            addAction(a);
            m_layout.push_back(id);
        }
    }
    // Adding actions creates new tool buttons, which do not know the flat setting yet.
    SetFlat(m_bFlat);
    emit toolbarChanged();
}

void CCustomToolBar::SetFlat(bool flat)
{
    m_bFlat = flat;
    for (QAction* a : actions())
        if (auto* b = qobject_cast<QToolButton*>(widgetForAction(a)))
            b->setAutoRaise(flat);
}

// Writes the ids joined by commas, such as "40004,0,40005", the form parseLayout() reads. An empty
// state key turns off both saving and restoring.
void CCustomToolBar::SaveState()
{
    if (m_strStateKey.empty())
        return;
    std::string text;
    for (int id : Layout()) {
        if (!text.empty())
            text += ',';
        text += std::to_string(id);
    }
    m_store.setString(m_strStateKey, m_strStateValue, text);
}

// False means that nothing was stored or that it could not be read; the bar is then unchanged and
// the caller picks the fallback.
bool CCustomToolBar::RestoreState()
{
    if (m_strStateKey.empty())
        return false;
    const std::optional<std::string> stored = m_store.string(m_strStateKey, m_strStateValue);
    if (!stored)
        return false;
    const std::optional<std::vector<int>> ids = parseLayout(*stored);
    if (!ids)
        return false;
    SetLayout(*ids);
    return true;
}

bool CCustomToolBar::RestoresSavedLayout(const std::string& controlsVersion)
{
    // Compares the first four characters as text: "4.72" and "5.80" pass, while "4.71" and
    // anything that begins with it do not.
    return lowerCase(controlsVersion.substr(0, 4)).compare("4.71") > 0;
}

void CCustomToolBar::Customize()
{
    CCustomizeToolbarDlg dlg(*this, window());
    dlg.exec();
    // The result of exec() does not matter: the edits are already on the bar, so leaving with
    // Escape keeps and saves them too.
    SaveState();
}

void CCustomToolBar::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("102"));
    QAction* customize = menu.addAction(QStringLiteral("&Customize Toolbar..."));
    customize->setObjectName(QStringLiteral("32771"));
    // A menu opened from the keyboard has no useful mouse position, so it appears near the bar's
    // top-left corner.
    const QPoint at = e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : mapToGlobal(QPoint(5, 5));
    if (menu.exec(at) == customize)
        Customize();
    e->accept();
}

// The Customize dialog.

namespace {

constexpr int kEndRow = -1; // the empty last row of the toolbar's list: where Add appends

QListWidgetItem* row(QListWidget* list, const CCustomToolBar& bar, int id)
{
    // Constructing the item with the list appends it, so callers may ignore the returned pointer.
    // The id kept in the item is what OnAdd() reads back.
    auto* item = new QListWidgetItem(list);
    item->setData(Qt::UserRole, id);
    if (id == kEndRow)
        return item;
    if (const ToolButtonInfo* b = bar.buttonInfo(id)) {
        item->setText(QString::fromLocal8Bit(b->strText.c_str()));
        item->setIcon(QIcon(ToolbarImage(b->iBitmap)));
    } else {
        item->setText(QStringLiteral("Separator"));
    }
    return item;
}

} // namespace

CCustomizeToolbarDlg::CCustomizeToolbarDlg(CCustomToolBar& bar, QWidget* parent)
    : QDialog(parent), m_bar(bar), m_available(new QListWidget(this)), m_current(new QListWidget(this))
{
    setObjectName(QStringLiteral("CustomizeToolbar"));
    setWindowTitle(QStringLiteral("Customize Toolbar"));
    m_available->setObjectName(QStringLiteral("available"));
    m_current->setObjectName(QStringLiteral("current"));
    for (QListWidget* l : {m_available, m_current}) {
        l->setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
        l->setMinimumSize(190, 330);
    }
    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        return b;
    };
    m_add = button("add", "&Add ->");
    m_remove = button("remove", "<- &Remove");
    m_up = button("moveUp", "Move &Up");
    m_down = button("moveDown", "Move &Down");
    QPushButton* close = button("close", "&Close");
    QPushButton* reset = button("reset", "R&eset");
    QPushButton* help = button("help", "&Help");
    // The other buttons have autoDefault off, so Enter closes the dialog instead of pressing one
    // of them.
    close->setDefault(true);

    auto* availableLabel = new QLabel(QStringLiteral("A&vailable toolbar buttons:"), this);
    availableLabel->setBuddy(m_available);
    auto* currentLabel = new QLabel(QStringLiteral("&Toolbar buttons:"), this);
    currentLabel->setBuddy(m_current);
    auto* grid = new QGridLayout(this);
    grid->addWidget(availableLabel, 0, 0);
    grid->addWidget(m_available, 1, 0, 6, 1);
    grid->addWidget(m_add, 2, 1);
    grid->addWidget(m_remove, 3, 1);
    grid->addWidget(currentLabel, 0, 2);
    grid->addWidget(m_current, 1, 2, 6, 1);
    grid->addWidget(close, 1, 3);
    grid->addWidget(reset, 2, 3);
    grid->addWidget(help, 3, 3);
    grid->addWidget(m_up, 4, 3);
    grid->addWidget(m_down, 5, 3);
    grid->setRowStretch(6, 1);

    connect(m_add, &QPushButton::clicked, this, &CCustomizeToolbarDlg::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, &CCustomizeToolbarDlg::OnRemove);
    connect(m_up, &QPushButton::clicked, this, &CCustomizeToolbarDlg::OnMoveUp);
    connect(m_down, &QPushButton::clicked, this, &CCustomizeToolbarDlg::OnMoveDown);
    connect(reset, &QPushButton::clicked, this, &CCustomizeToolbarDlg::OnReset);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelpFor(this); });
    connect(m_available, &QListWidget::itemDoubleClicked, this, &CCustomizeToolbarDlg::OnAdd);
    connect(m_current, &QListWidget::itemDoubleClicked, this, &CCustomizeToolbarDlg::OnRemove);
    // These signals also fire while fill() clears and refills the lists, so updateButtons() has to
    // cope with row -1 and empty lists.
    connect(m_available, &QListWidget::currentRowChanged, this, &CCustomizeToolbarDlg::updateButtons);
    connect(m_current, &QListWidget::currentRowChanged, this, &CCustomizeToolbarDlg::updateButtons);
    fill(0);
}

// Rebuilds both lists from the bar. Unused buttons appear in catalogue order, so a removed one
// returns to its usual place.
void CCustomizeToolbarDlg::fill(int currentRow)
{
    // Must be read before clear(), which loses the current row.
    const int availableRow = std::max(0, m_available->currentRow());
    m_available->clear();
    m_current->clear();
    const std::vector<int> layout = m_bar.Layout();
    row(m_available, m_bar, 0); // a separator can always be added
    for (const ToolButtonInfo& b : m_bar.m_aButtons)
        if (b.idCommand && std::find(layout.begin(), layout.end(), b.idCommand) == layout.end())
            row(m_available, m_bar, b.idCommand);
    for (int id : layout)
        row(m_current, m_bar, id);
    row(m_current, m_bar, kEndRow);
    m_available->setCurrentRow(std::min(availableRow, m_available->count() - 1));
    m_current->setCurrentRow(std::clamp(currentRow, 0, m_current->count() - 1));
    updateButtons();
}

// Takes a wanted layout, but the lists are filled from what SetLayout() accepted, so they cannot
// differ from the bar.
void CCustomizeToolbarDlg::apply(std::vector<int> layout, int currentRow)
{
    m_bar.SetLayout(layout);
    fill(currentRow);
}

void CCustomizeToolbarDlg::updateButtons()
{
    const int at = m_current->currentRow();
    // With three buttons the list has four rows: row 2 cannot move down, and row 3, the end row,
    // can be neither removed nor moved.
    const int buttons = m_current->count() - 1; // without the end row
    m_add->setEnabled(m_available->currentRow() >= 0);
    m_remove->setEnabled(at >= 0 && at < buttons);
    m_up->setEnabled(at > 0 && at < buttons);
    m_down->setEnabled(at >= 0 && at < buttons - 1);
}

void CCustomizeToolbarDlg::OnAdd()
{
    QListWidgetItem* item = m_available->currentItem();
    if (!item)
        return;
    std::vector<int> layout = m_bar.Layout();
    // Inserts before the selected row; the end row's index equals the layout's size, so there it
    // appends. With three buttons and row 3 selected, the new one gets row 3 and the selection
    // goes to row 4, the new end row, so repeated adds keep their order.
    const int at = std::clamp(m_current->currentRow(), 0, int(layout.size()));
    layout.insert(layout.begin() + at, item->data(Qt::UserRole).toInt());
    apply(layout, at + 1);
}

void CCustomizeToolbarDlg::OnRemove()
{
    std::vector<int> layout = m_bar.Layout();
    const int at = m_current->currentRow();
    // Needed although the button is disabled there: a double click on the end row also leads here.
    if (at < 0 || at >= int(layout.size()))
        return;
    layout.erase(layout.begin() + at);
    // The same row now holds the following button, so repeated removal works down the list.
    apply(layout, at);
}

void CCustomizeToolbarDlg::OnMoveUp()
{
    std::vector<int> layout = m_bar.Layout();
    const int at = m_current->currentRow();
    if (at <= 0 || at >= int(layout.size()))
        return;
    std::swap(layout[size_t(at)], layout[size_t(at - 1)]);
    // The selection follows the moved button, so it can be pushed on with further clicks.
    apply(layout, at - 1);
}

void CCustomizeToolbarDlg::OnMoveDown()
{
    std::vector<int> layout = m_bar.Layout();
    const int at = m_current->currentRow();
    if (at < 0 || at + 1 >= int(layout.size()))
        return;
    std::swap(layout[size_t(at)], layout[size_t(at + 1)]);
    apply(layout, at + 1);
}

void CCustomizeToolbarDlg::OnReset()
{
    // The dialog's edits are not saved while it is open, so the stored layout is still the one
    // from before them. The resource's order is used only when nothing readable is stored.
    if (!m_bar.RestoreState())
        m_bar.ResetToResource();
    fill(0);
}

} // namespace searchtool
