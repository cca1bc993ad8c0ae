/*
 * Edits a mask text as a list of entries, with one entry at a time spread over the fields below
 * the list. The list row and the fields are tied by m_nEditing: the handlers write the fields back
 * to that row, change the list, select a row and load its fields again. A write-back may delete
 * the row and set m_nEditing to -1, so handlers look at it afterwards. The code changes the list's
 * rows with signals blocked, so that the selection handler answers the user's moves alone. The
 * mask text itself is rewritten only on OK, so Cancel leaves it as it came.
 */
#include "searchtool/ui/MaskDlg.h"

#include "searchtool/ui/DialogControls.h"
#include "searchtool/ui/DialogHelp.h"
#include "searchtool/ui/FolderDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace searchtool {

namespace {

// The value becomes the button's id in the group, which readFields gets back from checkedId and
// setGroup compares with.
QRadioButton* radio(const char* id, const char* text, QButtonGroup* group, int value, QWidget* parent)
{
    auto* r = new QRadioButton(QString::fromUtf8(text), parent);
    r->setObjectName(id);
    group->addButton(r, value);
    return r;
}

// Checks the button of `value` in `group`, or none for -1.
void setGroup(QButtonGroup* group, int value)
{
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted while
    // the buttons are set. Without this, -1 would leave the old choice showing.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(group->id(b) == value);
    group->setExclusive(true);
}

} // namespace

CMaskDlg::CMaskDlg(std::string masks, QWidget* parent) : CModalDialog(parent), m_strMasks(std::move(masks))
{
    setObjectName("129");
    setWindowTitle("Include/Exclude Files and Directories");
    m_list = new QListWidget(this);
    m_list->setObjectName("1002");
    m_btnUp = makeButton("1007", "U&p", this);
    m_btnDown = makeButton("1008", "Do&wn", this);
    m_btnApply = makeButton("1063", "Appl&y", this);
    QPushButton* add = makeButton("1009", "&Add", this);
    QPushButton* insert = makeButton("1069", "&Insert", this);
    m_btnDelete = makeButton("1011", "&Delete", this);

    auto* typeFrame = new QGroupBox(" Type ", this);
    m_type = new QButtonGroup(this);
    auto* tv = new QVBoxLayout(typeFrame);
    tv->addWidget(radio("1003", "In&clude", m_type, 0, typeFrame));
    tv->addWidget(radio("1004", "&Exclude", m_type, 1, typeFrame));
    m_edFiles = new QLineEdit(this);
    m_edFiles->setObjectName("1005");

    auto* dirFrame = new QGroupBox(" Directories ", this);
    m_dir = new QButtonGroup(this);
    QRadioButton* all = radio("1012", "A&ll", m_dir, 0, dirFrame);
    QRadioButton* match = radio("1013", "&Use match", m_dir, 1, dirFrame);
    m_edDir = new QLineEdit(dirFrame);
    m_edDir->setObjectName("1006");
    m_chkAnyLevels = new QCheckBox("A&ny # of levels under\nstart directory", dirFrame);
    m_chkAnyLevels->setObjectName("1014");
    m_chkSubdirs = new QCheckBox("Al&so process its\nsubdirectories", dirFrame);
    m_chkSubdirs->setObjectName("1015");
    auto* dg = new QGridLayout(dirFrame);
    dg->addWidget(all, 0, 0);
    dg->addWidget(match, 1, 0);
    auto* matching = new QLabel("Ma&tching:", dirFrame);
    matching->setBuddy(m_edDir);
    dg->addWidget(matching, 1, 1);
    dg->addWidget(m_edDir, 1, 2);
    dg->addWidget(m_chkAnyLevels, 2, 0, 1, 2);
    dg->addWidget(m_chkSubdirs, 2, 2);
    dg->setColumnStretch(2, 1);

    auto* ok = makeButton("1", "OK", this);
    ok->setDefault(true);
    auto* cancel = makeButton("2", "Cancel", this);
    auto* help = makeButton("9", "Help", this);

    auto* listLabel = new QLabel("Include/Exclude &Masks:", this);
    listLabel->setBuddy(m_list);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {m_btnUp, m_btnDown, m_btnApply, add, insert, m_btnDelete})
        side->addWidget(b);
    side->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(side);
    auto* files = new QHBoxLayout;
    auto* filesLabel = new QLabel("&Files Matching:", this);
    filesLabel->setBuddy(m_edFiles);
    files->addWidget(typeFrame);
    auto* fv = new QVBoxLayout;
    fv->addWidget(filesLabel);
    fv->addWidget(m_edFiles);
    fv->addStretch(1);
    files->addLayout(fv, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {ok, cancel, help})
        buttons->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addWidget(listLabel);
    v->addLayout(top, 1);
    v->addLayout(files);
    v->addWidget(dirFrame);
    v->addLayout(buttons);
    resize(460, 400);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { OnSelChange(row); });
    connect(m_btnApply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(insert, &QPushButton::clicked, this, [this] { OnInsert(); });
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_btnUp, &QPushButton::clicked, this, [this] { OnUp(); });
    connect(m_btnDown, &QPushButton::clicked, this, [this] { OnDown(); });
    // textEdited reports typing but not setText, so loading an entry into the field does not
    // change the directory choice that showFields has just set.
    connect(m_edDir, &QLineEdit::textEdited, this, [this](const QString& t) { OnDirTextChange(t); });
    connect(ok, &QPushButton::clicked, this, &CMaskDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CMaskDlg::reject);
    connect(help, &QPushButton::clicked, this, [this] { showTemplateHelp(this, 129); });
}

void CMaskDlg::OnInitDialog()
{
    FillList();
}

std::vector<std::string> CMaskDlg::SplitMasks(const std::string& masks)
{
    std::vector<std::string> out;
    size_t start = 0;
    // After a final ";" start equals the length, so "a;" ends here with one entry.
    while (start < masks.size()) {
        const size_t semi = masks.find(';', start);
        if (semi == std::string::npos) {
            out.push_back(masks.substr(start));
            break;
        }
        out.push_back(masks.substr(start, semi - start));
        start = semi + 1;
    }
    return out;
}

// The single blank is the placeholder that addBlank puts in the list, which is why it is dropped
// here. Truly empty entries stay: "a", "" and "b" make "a;;b;" and, with the last ";" removed,
// "a;;b".
std::string CMaskDlg::JoinMasks(const std::vector<std::string>& entries)
{
    std::string out;
    for (const std::string& e : entries)
        if (e != " ")
            out += e + ";";
    if (!out.empty())
        out.pop_back();
    return out;
}

MaskEntryFields CMaskDlg::SplitEntryText(const std::string& entry)
{
    MaskEntryFields f;
    std::string text = entry == " " ? std::string() : entry;
    if (!text.empty() && text[0] == '~') {
        f.type = 1;
        text.erase(0, 1);
    }
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        f.fileMask = text;
        return f;
    }
    f.fileMask = text.substr(slash + 1);
    std::string dir = text.substr(0, slash + 1);
    f.dirChoice = 1;
    if (dir.size() > 3 && dir.compare(0, 3, "/*/") == 0) {
        dir.erase(0, 2);
        f.anyLevels = true;
    }
    if (dir.size() > 3 && dir.compare(dir.size() - 3, 3, "/*/") == 0) {
        dir.erase(dir.size() - 2);
        f.subdirs = true;
    }
    f.dirMatch = dir;
    return f;
}

std::string CMaskDlg::ComposeEntryText(MaskEntryFields f)
{
    std::string entry;
    if (f.dirChoice == 1 && !f.dirMatch.empty()) {
        if (f.dirMatch == "/")
            f.anyLevels = f.subdirs = false;
        if (f.anyLevels)
            entry += "/*";
        if (f.dirMatch.front() != '/')
            entry += '/';
        entry += f.dirMatch;
        if (f.dirMatch.back() != '/')
            entry += '/';
        if (f.subdirs)
            entry += "*/";
        entry += f.fileMask;
    } else {
        entry = f.fileMask;
    }
    // Exclude with no mask gives an empty entry and not a lone "~", so ComposeEntry deletes it
    // like an empty include.
    if (!entry.empty() && f.type == 1)
        entry.insert(0, "~");
    return entry;
}

MaskEntryFields CMaskDlg::readFields() const
{
    MaskEntryFields f;
    // No checked button gives -1, which counts as include.
    f.type = m_type->checkedId() == 1 ? 1 : 0;
    f.dirChoice = m_dir->checkedId();
    f.dirMatch = m_edDir->text().toStdString();
    f.fileMask = m_edFiles->text().toStdString();
    f.anyLevels = m_chkAnyLevels->isChecked();
    f.subdirs = m_chkSubdirs->isChecked();
    return f;
}

void CMaskDlg::showFields(const MaskEntryFields& f)
{
    setGroup(m_type, f.type);
    setGroup(m_dir, f.dirChoice);
    m_edDir->setText(QString::fromStdString(f.dirMatch));
    m_edFiles->setText(QString::fromStdString(f.fileMask));
    m_chkAnyLevels->setChecked(f.anyLevels);
    m_chkSubdirs->setChecked(f.subdirs);
}

// Moves the selection without running OnSelChange, which would write the old fields back again.
// m_nEditing is read from the list afterwards, so it follows the row really selected. The fields
// are not reloaded here; callers do that with SplitEntry.
void CMaskDlg::select(int row)
{
    {
        const QSignalBlocker quiet(m_list);
        m_list->setCurrentRow(row);
    }
    m_nEditing = m_list->currentRow();
}

void CMaskDlg::FillList()
{
    {
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        for (const std::string& e : SplitMasks(m_strMasks))
            m_list->addItem(QString::fromStdString(e));
    }
    select(m_list->count() > 0 ? 0 : -1);
    SplitEntry();
}

// Loads the fields from the edited row. Without a valid row it works on an empty text, which
// clears the fields and disables the buttons that need an entry.
void CMaskDlg::SplitEntry()
{
    const int row = m_nEditing;
    std::string text;
    if (row >= 0 && row < m_list->count())
        text = m_list->item(row)->text().toStdString();
    showFields(SplitEntryText(text));
    const bool any = row >= 0 && row < m_list->count();
    m_btnDelete->setEnabled(any);
    m_btnApply->setEnabled(any);
    m_btnUp->setEnabled(any && row > 0);
    m_btnDown->setEnabled(any && row < m_list->count() - 1);
}

// Writes the fields into the edited row, or removes the row when they make no entry; m_nEditing is
// then -1, which is how callers learn of it. The result is true on all paths.
bool CMaskDlg::ComposeEntry()
{
    const int row = m_nEditing;
    if (row < 0 || row >= m_list->count())
        return true;
    const std::string entry = ComposeEntryText(readFields());
    if (entry.empty()) {
        const QSignalBlocker quiet(m_list);
        // takeItem gives up the list's ownership, so the item has to be deleted here. Signals are
        // blocked because removing the current row makes the list choose another.
        delete m_list->takeItem(row);
        m_nEditing = -1;
        return true;
    }
    m_list->item(row)->setText(QString::fromStdString(entry));
    return true;
}

// The list is already on the new row, but m_nEditing still names the row the fields came from, so
// they are written back before anything is selected.
void CMaskDlg::OnSelChange(int row)
{
    ComposeEntry();
    // A deletion moved the later entries up; the row clicked stays the row taken.
    select(std::min(row, m_list->count() - 1));
    SplitEntry();
}

void CMaskDlg::OnApply()
{
    ComposeEntry();
    if (m_nEditing < 0)
        select(std::min(m_list->currentRow(), m_list->count() - 1));
    // Reloading shows the entry as it was stored: a folder typed as "src" now reads "/src/".
    SplitEntry();
}

// Makes a new entry from what the fields hold now. The row edited so far is not written back and
// keeps its old text. If the fields make no entry, ComposeEntry removes the placeholder again and
// a neighbouring row is selected.
void CMaskDlg::addBlank(int at)
{
    const MaskEntryFields fields = readFields();
    {
        const QSignalBlocker quiet(m_list);
        m_list->insertItem(at, " ");
    }
    select(at);
    // The fields are shown again so that ComposeEntry reads the user's values and writes them to
    // the new row, which select has made the edited one.
    showFields(fields);
    ComposeEntry();
    if (m_nEditing < 0)
        select(std::min(at, m_list->count() - 1));
    SplitEntry();
}

void CMaskDlg::OnAdd()
{
    addBlank(m_list->count());
}

void CMaskDlg::OnInsert()
{
    const int row = m_list->currentRow();
    addBlank(row < 0 ? m_list->count() : row);
}

void CMaskDlg::OnDelete()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    {
        const QSignalBlocker quiet(m_list);
        delete m_list->takeItem(row);
    }
    // The row that moved up into the gap is taken, or the last one; when the list is empty this
    // comes to -1.
    select(std::min(row, m_list->count() - 1));
    SplitEntry();
}

void CMaskDlg::OnUp()
{
    // The row is kept because ComposeEntry may delete the entry and reset m_nEditing. In that case
    // nothing is moved.
    const int row = m_nEditing;
    ComposeEntry();
    if (m_nEditing < 0) {
        select(std::min(row, m_list->count() - 1));
    } else if (row > 0) {
        {
            const QSignalBlocker quiet(m_list);
            m_list->insertItem(row - 1, m_list->takeItem(row));
        }
        select(row - 1);
    }
    SplitEntry();
}

void CMaskDlg::OnDown()
{
    const int row = m_nEditing;
    ComposeEntry();
    if (m_nEditing < 0) {
        select(std::min(row, m_list->count() - 1));
    } else if (row >= 0 && row < m_list->count() - 1) {
        {
            const QSignalBlocker quiet(m_list);
            // The item is taken out before the insertion, so the index counts in the shortened
            // list: row 1 goes back in at 2, just behind the entry that was at 2 and is now at 1.
            m_list->insertItem(row + 1, m_list->takeItem(row));
        }
        select(row + 1);
    }
    SplitEntry();
}

void CMaskDlg::OnDirTextChange(const QString& text)
{
    // Typing a folder chooses "Use match", and emptying the field goes back to "All", so typed
    // text is not dropped by ComposeEntryText.
    setGroup(m_dir, text.isEmpty() ? 0 : 1);
}

void CMaskDlg::BuildMaskText()
{
    std::vector<std::string> entries;
    for (int i = 0; i < m_list->count(); ++i)
        entries.push_back(m_list->item(i)->text().toStdString());
    m_strMasks = JoinMasks(entries);
}

void CMaskDlg::accept()
{
    // Takes in edits that were never applied; without it, OK would lose the fields of the current
    // entry.
    ComposeEntry();
    BuildMaskText();
    QDialog::accept();
}

} // namespace searchtool
