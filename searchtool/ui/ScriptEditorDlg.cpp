#include "searchtool/ui/ScriptEditorDlg.h"

#include "searchtool/engine/records/FileSelectExpr.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/BinaryModeDlg.h"
#include "searchtool/ui/DialogHelp.h"
#include "searchtool/ui/MaskDlg.h"
#include "searchtool/ui/OptSheet.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/WidgetText.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace searchtool {

namespace {

// A list cell shows a text on one line.
QTableWidgetItem* cell(const std::string& text)
{
    QString shown = widgetText(text);
    shown.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
    return new QTableWidgetItem(shown);
}

// The pairs compare as the user sees them: texts byte for byte, the flags and both blocks.
bool samePair(const CSearchItem& a, const CSearchItem& b)
{
    return a.m_strSearch == b.m_strSearch && a.m_strReplace == b.m_strReplace &&
           a.m_bCaseSensitive == b.m_bCaseSensitive && a.m_bWholeWord == b.m_bWholeWord &&
           a.m_strBinarySearch == b.m_strBinarySearch && a.m_strBinaryReplace == b.m_strBinaryReplace &&
           a.m_bRegExpr == b.m_bRegExpr && a.m_bIgnoreWhitespace == b.m_bIgnoreWhitespace &&
           a.m_bHtmlMode == b.m_bHtmlMode;
}

// A check box whose clicks go unchecked, checked, indeterminate, in that order (Qt's own order puts the
// indeterminate state second).
class ThreeStateBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override
    {
        switch (checkState()) {
        case Qt::Unchecked:
            setCheckState(Qt::Checked);
            break;
        case Qt::Checked:
            setCheckState(Qt::PartiallyChecked);
            break;
        default:
            setCheckState(Qt::Unchecked);
            break;
        }
    }
};

std::string defaultExpression(const CScriptSettings& s)
{
    std::string e;
    BuildDefaultExpression(e, s.ItemCount());
    return e;
}

// Descriptions keep the script's CR LF line ends; the edit shows plain line feeds.
std::string withCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string withoutCr(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// CScriptPage

CScriptPage::CScriptPage(CScriptEditorDlg& editor, int templateId, const QString& caption)
    : CPropertyPage(templateId, caption), m_editor(editor)
{
}

bool CScriptPage::ctrlHeld() const
{
    if (m_editor.m_forceCtrl)
        return *m_editor.m_forceCtrl;
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
}

void CScriptPage::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1) {
        m_editor.OnHelp();
        return;
    }
    CPropertyPage::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------------
// CScriptListPage

CScriptListPage::CScriptListPage(CScriptEditorDlg& editor, int templateId, const QString& caption)
    : CScriptPage(editor, templateId, caption)
{
}

QLayout* CScriptListPage::buildList(const char* id, const char* left, const char* right,
                                    std::initializer_list<QPushButton*> more)
{
    // Two columns, grid lines, whole rows selected, one at a time.
    m_list = new QTableWidget(0, 2, this);
    m_list->setObjectName(id);
    m_list->setHorizontalHeaderLabels({QString::fromUtf8(left), QString::fromUtf8(right)});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_list->setWordWrap(false);
    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] {
        if (m_bFilling)
            return;
        ShowSelected();
        UpdateMoveButtons(selectedRow());
    });

    QPushButton* apply = makeButton("1063", "Appl&y", this);
    QPushButton* add = makeButton("1009", "&Add", this);
    QPushButton* insert = makeButton("1069", "Inser&t", this);
    QPushButton* remove = makeButton("1060", "&Remove", this);
    QPushButton* removeAll = makeButton("1065", "R&emove All", this);
    m_btnUp = makeButton("1067", "Move Up", this);
    m_btnDown = makeButton("1068", "Move Down", this);
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(insert, &QPushButton::clicked, this, [this] { OnInsert(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(removeAll, &QPushButton::clicked, this, [this] { OnRemoveAll(); });
    connect(m_btnUp, &QPushButton::clicked, this, [this] { OnMoveUp(); });
    connect(m_btnDown, &QPushButton::clicked, this, [this] { OnMoveDown(); });
    QVBoxLayout* side = buttonColumn({apply, add, insert, remove, removeAll, m_btnUp, m_btnDown});
    for (QPushButton* b : more)
        side->insertWidget(side->count() - 1, b);
    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addLayout(side);
    return row;
}

void CScriptListPage::OnInitDialog()
{
    FillList();
    selectRow(0);
}

void CScriptListPage::OnSetActive()
{
    CScriptPage::OnSetActive();
    if (m_bModified) {
        const int row = selectedRow();
        FillList();
        const QSignalBlocker quiet(m_list);
        if (row >= 0 && row < m_list->rowCount())
            m_list->selectRow(row);
    }
}

void CScriptListPage::FillList()
{
    beginFill();
    m_list->setRowCount(0);
    m_list->setRowCount(count());
    for (int i = 0; i < count(); ++i)
        setRowTexts(i);
    endFill();
}

void CScriptListPage::move(int delta)
{
    const int row = selectedRow();
    const int other = row + delta;
    if (row < 0 || other < 0 || row >= count() || other >= count())
        return;
    swapPairs(row, other);
    setRowTexts(row);
    setRowTexts(other);
    const QSignalBlocker quiet(m_list);
    m_list->selectRow(other);
    UpdateMoveButtons(other);
    m_bModified = true;
}

void CScriptListPage::OnMoveUp()
{
    move(-1);
}

void CScriptListPage::OnMoveDown()
{
    move(1);
}

void CScriptListPage::UpdateMoveButtons(int row)
{
    m_btnUp->setEnabled(row > 0);
    m_btnDown->setEnabled(row >= 0 && row <= count() - 2);
}

int CScriptListPage::selectedRow() const
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CScriptListPage::selectRow(int row)
{
    {
        const QSignalBlocker quiet(m_list);
        m_list->clearSelection();
        if (row >= 0 && row < m_list->rowCount()) {
            m_list->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_list->scrollToItem(m_list->item(row, 0));
        }
        m_list->viewport()->update();
    }
    ShowSelected();
    UpdateMoveButtons(selectedRow());
}

// ---------------------------------------------------------------------------------------------------
// Search/Replace

CSearchReplacePage::CSearchReplacePage(CScriptEditorDlg& editor)
    : CScriptListPage(editor, 1543, "Search/Replace"), m_items(&editor.script().m_items)
{
    m_edSearch = makeEdit("903", this);
    QPushButton* searchBlock = makeBrowseButton("1026", this);
    m_edReplace = makeEdit("1025", this);
    QPushButton* replaceBlock = makeBrowseButton("1027", this);
    m_chkCase = makeCheck("1003", "Case Sens&itive", this);
    m_chkWholeWord = makeCheck("1041", "&Match Whole Word", this);
    m_chkRegExp = makeCheck("1004", "Regular Expressio&n", this);
    m_chkHtml = makeCheck("1074", "HTM&L Mode", this);
    m_chkWhitespace = makeCheck("1073", "Ignore &Whitespace", this);
    QPushButton* comment = makeButton("1112", "C&omment", this);

    auto* g = new QGridLayout(this);
    g->addWidget(makeLabel("Search Strin&g:", m_edSearch, this), 0, 0);
    g->addWidget(m_edSearch, 0, 1);
    g->addWidget(searchBlock, 0, 2);
    g->addWidget(makeLabel("Repla&ce String:", m_edReplace, this), 1, 0);
    g->addWidget(m_edReplace, 1, 1);
    g->addWidget(replaceBlock, 1, 2);
    auto* flags = new QGridLayout;
    flags->addWidget(m_chkCase, 0, 0);
    flags->addWidget(m_chkWholeWord, 0, 1);
    flags->addWidget(m_chkRegExp, 0, 2);
    flags->addWidget(m_chkHtml, 1, 0);
    flags->addWidget(m_chkWhitespace, 1, 1);
    g->addLayout(flags, 2, 0, 1, 3);
    g->addLayout(buildList("1058", "Search String", "Replace String", {comment}), 3, 0, 1, 3);
    g->setRowStretch(3, 1);

    connect(m_chkRegExp, &QCheckBox::clicked, this, [this] { OnRegularExpression(); });
    connect(comment, &QPushButton::clicked, this, [this] { OnComment(); });
    connect(searchBlock, &QPushButton::clicked, this, [this] { OnSearchBlock(); });
    connect(replaceBlock, &QPushButton::clicked, this, [this] { OnReplaceBlock(); });
}

bool CSearchReplacePage::DoDataExchange(bool save)
{
    if (save) {
        m_item.m_strSearch = textBytes(m_edSearch->text());
        m_item.m_strReplace = textBytes(m_edReplace->text());
    } else {
        m_edSearch->setText(widgetText(m_item.m_strSearch));
        m_edReplace->setText(widgetText(m_item.m_strReplace));
    }
    exchangeCheck(m_chkCase, save, m_item.m_bCaseSensitive);
    exchangeCheck(m_chkWholeWord, save, m_item.m_bWholeWord);
    exchangeCheck(m_chkRegExp, save, m_item.m_bRegExpr);
    exchangeCheck(m_chkHtml, save, m_item.m_bHtmlMode);
    exchangeCheck(m_chkWhitespace, save, m_item.m_bIgnoreWhitespace);
    return true;
}

void CSearchReplacePage::setRowTexts(int row)
{
    const CSearchItem& p = (*m_items)[size_t(row)];
    m_list->setItem(row, 0, cell(p.m_strSearch));
    m_list->setItem(row, 1, cell(p.m_strReplace));
}

void CSearchReplacePage::DeleteAllItems()
{
    m_items->clear();
}

void CSearchReplacePage::ClearEntry()
{
    m_item.m_strSearch.clear();
    m_item.m_strReplace.clear();
    m_item.m_strBinarySearch.clear();
    m_item.m_strBinaryReplace.clear();
}

void CSearchReplacePage::ShowSelected()
{
    m_edSearch->clear();
    m_edReplace->clear();
    const int row = selectedRow();
    if (row >= 0 && row < count())
        m_item = (*m_items)[size_t(row)];
    else
        ClearEntry();
    DoDataExchange(false);
    OnRegularExpression();
}

void CSearchReplacePage::OnRegularExpression()
{
    const bool plain = !m_chkRegExp->isChecked();
    for (QCheckBox* c : {m_chkWholeWord, m_chkWhitespace, m_chkHtml})
        c->setEnabled(plain);
}

void CSearchReplacePage::StoreItem(int row)
{
    if (row < count()) {
        CSearchItem& stored = (*m_items)[size_t(row)];
        if (samePair(stored, m_item))
            return;
        stored = m_item;
        setRowTexts(row);
    } else {
        m_items->push_back(m_item);
        const int at = m_list->rowCount();
        m_list->insertRow(at);
        setRowTexts(at);
    }
    m_bModified = true;
}

void CSearchReplacePage::OnApply()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    DoDataExchange(true);
    StoreItem(row);
    selectRow(row + 1 < m_list->rowCount() ? row + 1 : row);
}

void CSearchReplacePage::addAt(int at)
{
    if (ctrlHeld() && m_pMainItem) {
        m_item = *m_pMainItem;
        DoDataExchange(false);
    } else {
        DoDataExchange(true);
    }
    m_items->insert(m_items->begin() + at, m_item);
    beginFill();
    m_list->insertRow(at);
    setRowTexts(at);
    endFill();
    selectRow(at);
    m_bModified = true;
    m_edSearch->setFocus();
    m_edSearch->selectAll();
}

void CSearchReplacePage::OnAdd()
{
    addAt(count());
}

void CSearchReplacePage::OnInsert()
{
    const int row = selectedRow();
    addAt(row < 0 ? 0 : std::min(row, count()));
}

void CSearchReplacePage::OnRemove()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    if (row >= count()) {
        ClearEntry();
        DoDataExchange(false);
        return;
    }
    m_items->erase(m_items->begin() + row);
    beginFill();
    m_list->removeRow(row);
    endFill();
    selectRow(std::min(row, m_list->rowCount() - 1));
    m_bModified = true;
}

void CSearchReplacePage::OnRemoveAll()
{
    if (!m_items->empty())
        m_bModified = true;
    DeleteAllItems();
    beginFill();
    m_list->setRowCount(0);
    endFill();
    ClearEntry();
    if (ctrlHeld() && m_pMainItem)
        m_item = *m_pMainItem;
    DoDataExchange(false);
    UpdateMoveButtons(-1);
}

void CSearchReplacePage::swapPairs(int a, int b)
{
    std::swap((*m_items)[size_t(a)], (*m_items)[size_t(b)]);
}

void CSearchReplacePage::OnComment()
{
    const int row = selectedRow();
    if (row < 0 || row >= count())
        return;
    CSearchItem& stored = (*m_items)[size_t(row)];
    CScriptCommentsDlg dlg(this);
    dlg.m_strSearchComment = stored.m_strSearchComment;
    dlg.m_strReplaceComment = stored.m_strReplaceComment;
    if (dlg.DoModal() != IDOK)
        return;
    stored.m_strSearchComment = dlg.m_strSearchComment;
    stored.m_strReplaceComment = dlg.m_strReplaceComment;
    // The fields' copy of the pair takes them too, or the next Apply would put the old ones back.
    m_item.m_strSearchComment = dlg.m_strSearchComment;
    m_item.m_strReplaceComment = dlg.m_strReplaceComment;
}

void CSearchReplacePage::editBlock(bool search)
{
    // What the user typed stays: the fields are read before the block changes them.
    DoDataExchange(true);
    std::string& block = search ? m_item.m_strBinarySearch : m_item.m_strBinaryReplace;
    CBinaryModeDlg dlg(block, this, m_editor.store());
    if (search)
        dlg.m_strLabel = strings().text(3002);
    dlg.m_bRegExp = m_chkRegExp->isChecked() ? 1 : 0;
    if (const CSearchOptions* o = m_editor.script().m_settings.m_pProgramOptions) {
        dlg.m_patternState.maxRegExpr = o->m_nMaxRegExpr;
        dlg.m_patternState.unixRegExp = o->m_bUnixRegExp != 0;
    }
    if (dlg.DoModal() != IDOK)
        return;
    block = dlg.m_strBlock;
    (search ? m_item.m_strSearch : m_item.m_strReplace) = BinaryModeMarker();
    DoDataExchange(false);
}

void CSearchReplacePage::OnSearchBlock()
{
    editBlock(true);
}

void CSearchReplacePage::OnReplaceBlock()
{
    editBlock(false);
}

// ---------------------------------------------------------------------------------------------------
// Path/Mask

CPathMaskPage::CPathMaskPage(CScriptEditorDlg& editor)
    : CScriptListPage(editor, 1544, "Path/Mask"), m_paths(&editor.script().m_paths)
{
    m_edMask = makeEdit("1007", this);
    QPushButton* masks = makeBrowseButton("1099", this);
    m_edPath = makeEdit("1008", this);
    QPushButton* browse = makeBrowseButton("1062", this);

    auto* g = new QGridLayout(this);
    g->addWidget(makeLabel("File Mas&k(s):", m_edMask, this), 0, 0);
    g->addWidget(m_edMask, 0, 1);
    g->addWidget(masks, 0, 2);
    g->addWidget(makeLabel("&Path:", m_edPath, this), 1, 0);
    g->addWidget(m_edPath, 1, 1);
    g->addWidget(browse, 1, 2);
    g->addLayout(buildList("1059", "Path", "File Mask", {}), 2, 0, 1, 3);
    g->setRowStretch(2, 1);

    connect(browse, &QPushButton::clicked, this, [this] { OnBrowsePath(); });
    connect(masks, &QPushButton::clicked, this, [this] { OnEditMasks(); });
}

bool CPathMaskPage::DoDataExchange(bool save)
{
    ExchangeText(m_edPath, save, m_strPath);
    ExchangeText(m_edMask, save, m_strMask);
    return true;
}

void CPathMaskPage::setRowTexts(int row)
{
    m_list->setItem(row, 0, cell((*m_paths)[size_t(2 * row)]));
    m_list->setItem(row, 1, cell((*m_paths)[size_t(2 * row + 1)]));
}

void CPathMaskPage::ShowSelected()
{
    const int row = selectedRow();
    if (row >= 0 && row < count()) {
        m_strPath = (*m_paths)[size_t(2 * row)];
        m_strMask = (*m_paths)[size_t(2 * row + 1)];
        m_strLastPath = m_strPath;
    } else {
        m_strPath.clear();
        m_strMask.clear();
    }
    DoDataExchange(false);
}

int CPathMaskPage::StoreRow(int row, bool insert)
{
    if (row < 0)
        return 0;
    DoDataExchange(true);
    if (m_strPath.empty()) {
        selectRow(selectedRow());
        return 0;
    }
    if (m_strPath.back() != '/')
        m_strPath += '/';
    m_strLastPath = m_strPath;
    if (insert) {
        if (m_strMask.empty())
            m_strMask = "*.*";
        row = std::min(row, count());
        m_paths->insert(m_paths->begin() + 2 * row, {m_strPath, m_strMask});
        beginFill();
        m_list->insertRow(row);
        setRowTexts(row);
        endFill();
    } else {
        if (row >= count())
            return 0;
        std::string& path = (*m_paths)[size_t(2 * row)];
        std::string& mask = (*m_paths)[size_t(2 * row + 1)];
        if (path == m_strPath && mask == m_strMask)
            return 1;
        path = m_strPath;
        mask = m_strMask;
        setRowTexts(row);
    }
    m_bModified = true;
    return 1;
}

void CPathMaskPage::OnApply()
{
    const int row = selectedRow();
    if (StoreRow(row, false))
        selectRow(row + 1 < count() ? row + 1 : row);
}

void CPathMaskPage::addAt(int at)
{
    if (ctrlHeld()) {
        if (!m_strMainMask.empty())
            m_edMask->setText(widgetText(m_strMainMask));
        if (!m_strMainPath.empty())
            m_edPath->setText(widgetText(m_strMainPath));
    }
    if (!StoreRow(at, true))
        return;
    selectRow(std::min(at, count() - 1));
    m_edMask->setFocus();
    m_edMask->selectAll();
}

void CPathMaskPage::OnAdd()
{
    addAt(count());
}

void CPathMaskPage::OnInsert()
{
    const int row = selectedRow();
    addAt(row < 0 ? 0 : row);
}

void CPathMaskPage::OnRemove()
{
    const int row = selectedRow();
    if (row < 0 || row >= count()) {
        m_strPath.clear();
        m_strMask.clear();
        DoDataExchange(false);
        return;
    }
    m_paths->erase(m_paths->begin() + 2 * row, m_paths->begin() + 2 * row + 2);
    beginFill();
    m_list->removeRow(row);
    endFill();
    selectRow(std::min(row, count() - 1));
    m_bModified = true;
}

void CPathMaskPage::OnRemoveAll()
{
    m_paths->clear();
    beginFill();
    m_list->setRowCount(0);
    endFill();
    m_bModified = true;
    const bool ctrl = ctrlHeld();
    m_strMask = ctrl && !m_strMainMask.empty() ? m_strMainMask : std::string();
    m_strPath = ctrl && !m_strMainPath.empty() ? m_strMainPath : std::string();
    DoDataExchange(false);
    UpdateMoveButtons(-1);
}

void CPathMaskPage::swapPairs(int a, int b)
{
    std::swap((*m_paths)[size_t(2 * a)], (*m_paths)[size_t(2 * b)]);
    std::swap((*m_paths)[size_t(2 * a + 1)], (*m_paths)[size_t(2 * b + 1)]);
}

void CPathMaskPage::OnBrowsePath()
{
    std::string start = m_strLastPath;
    if (!start.empty() && start.back() != '/')
        start += '/';
    CFolderDialog dlg(this);
    dlg.SetPath(start);
    if (dlg.DoModal() == IDOK)
        m_edPath->setText(widgetText(dlg.GetPath()));
}

void CPathMaskPage::OnEditMasks()
{
    CMaskDlg dlg(textBytes(m_edMask->text()), this);
    if (dlg.DoModal() == IDOK)
        m_edMask->setText(widgetText(dlg.GetMasks()));
}

// ---------------------------------------------------------------------------------------------------
// Advanced

CAdvancedPage::CAdvancedPage(CScriptEditorDlg& editor)
    : CScriptPage(editor, 118, "Advanced"), m_pSettings(&editor.script().m_settings)
{
    m_edDescription = new QPlainTextEdit(this);
    m_edDescription->setObjectName("1087");
    m_edExpression = makeEdit("1088", this);
    QPushButton* options = makeButton("904", "&Options", this);
    m_chkUseProgram = makeCheck("1089", "&Use Program Options", this);
    m_chkSubdirs = new ThreeStateBox("Search Sub&directories", this);
    m_chkSubdirs->setObjectName("1011");
    m_chkSubdirs->setTristate(true);

    auto* v = new QVBoxLayout(this);
    v->addWidget(makeLabel("Script &Description:", m_edDescription, this));
    v->addWidget(m_edDescription, 1);
    v->addWidget(makeLabel("&Process file when expression is non-zero:", m_edExpression, this));
    v->addWidget(m_edExpression);
    auto* r = new QHBoxLayout;
    r->addWidget(options);
    r->addWidget(m_chkUseProgram);
    r->addWidget(m_chkSubdirs);
    r->addStretch(1);
    v->addLayout(r);

    connect(options, &QPushButton::clicked, this, [this] { OnOptions(); });
    connect(m_chkUseProgram, &QCheckBox::clicked, this, [this] { OnUseProgramOptions(); });
    connect(m_chkSubdirs, &QCheckBox::clicked, this, [this] { OnSearchSubdirs(); });
}

void CAdvancedPage::OnInitDialog()
{
    CScriptPage::OnInitDialog();
    m_chkSubdirs->setEnabled(!m_chkUseProgram->isChecked());
}

bool CAdvancedPage::DoDataExchange(bool save)
{
    CScriptSettings& s = *m_pSettings;
    const std::string def = defaultExpression(s);
    if (!save) {
        m_edDescription->setPlainText(widgetText(withoutCr(s.m_strDescription)));
        m_edExpression->setText(widgetText(s.m_strExpression.empty() ? def : s.m_strExpression));
        m_chkUseProgram->setChecked(s.m_bUseProgramOptions != 0);
        m_chkSubdirs->setCheckState(s.m_nSearchSubdirs == 0   ? Qt::Unchecked
                                    : s.m_nSearchSubdirs == 1 ? Qt::Checked
                                                              : Qt::PartiallyChecked);
        return true;
    }
    const std::string oldExpression = s.m_strExpression == def ? std::string() : s.m_strExpression;
    const std::string oldDescription = s.m_strDescription;
    const int32_t oldFlag = s.m_bUseProgramOptions, oldState = s.m_nSearchSubdirs;

    const std::string description = withCrLf(textBytes(m_edDescription->toPlainText()));
    std::string expression = textBytes(m_edExpression->text());
    const int32_t flag = m_chkUseProgram->isChecked() ? 1 : 0;
    const Qt::CheckState cs = m_chkSubdirs->checkState();
    const int32_t state = cs == Qt::Unchecked ? 0 : cs == Qt::Checked ? 1 : 2;
    if (expression == def)
        expression.clear();
    if (!expression.empty()) {
        CExprNode root;
        const int top = root.Parse(expression);
        std::string error;
        if (top == 0)
            error = root.ErrorText();
        else if (top > s.ItemCount())
            error = CExprNode::VariableErrorText(top);
        if (!error.empty()) {
            prompter().message(error);
            m_edExpression->setFocus();
            return false;
        }
    }
    s.m_strDescription = description;
    s.m_strExpression = expression;
    s.m_bUseProgramOptions = flag;
    s.m_nSearchSubdirs = state;
    if (expression != oldExpression || description != oldDescription || flag != oldFlag || state != oldState)
        m_bModified = true;
    if (!oldFlag && flag)
        s.m_pOwnOptions.reset();
    return true;
}

void CAdvancedPage::OnOptions()
{
    CScriptSettings& s = *m_pSettings;
    COptSheet sheet(3013, this, 0, m_editor.store());
    const CSearchOptions* source = s.m_pOwnOptions ? s.m_pOwnOptions.get() : s.m_pProgramOptions;
    CSearchOptions fallback;
    ToSheet(source ? *source : fallback, sheet);
    // A script never chooses the program that opens files, nor where favourites live.
    sheet.m_genPage.m_bViewerEditable = false;
    sheet.m_genPage.m_strFavoritesPath.clear();
    if (sheet.DoModal() != IDOK)
        return;
    if (!s.m_pOwnOptions)
        s.m_pOwnOptions = std::make_unique<CSearchOptions>();
    FromSheet(sheet, *s.m_pOwnOptions);
    s.m_bUseProgramOptions = 0;
    m_chkUseProgram->setChecked(false);
    m_chkSubdirs->setEnabled(true);
}

void CAdvancedPage::OnUseProgramOptions()
{
    if (m_chkUseProgram->isChecked()) {
        m_chkSubdirs->setCheckState(Qt::PartiallyChecked);
        m_chkSubdirs->setEnabled(false);
    } else {
        m_chkSubdirs->setEnabled(true);
        const CSearchOptions* o = m_pSettings->m_pProgramOptions;
        m_chkSubdirs->setCheckState(o && o->m_bSearchSubdir ? Qt::Checked : Qt::Unchecked);
    }
}

void CAdvancedPage::OnSearchSubdirs()
{
    if (m_chkSubdirs->checkState() != Qt::PartiallyChecked)
        m_chkUseProgram->setChecked(false);
}

// ---------------------------------------------------------------------------------------------------
// Comments

CScriptCommentsDlg::CScriptCommentsDlg(QWidget* parent) : CModalDialog(parent)
{
    setObjectName("125");
    setWindowTitle("Script Comments");
    m_edSearch = makeEdit("1113", this);
    m_edReplace = makeEdit("1114", this);
    QPushButton* ok = makeButton("1", "OK", this);
    ok->setDefault(true);
    QPushButton* cancel = makeButton("2", "Cancel", this);
    auto* g = new QGridLayout(this);
    g->addWidget(makeLabel("&Search Comment:", m_edSearch, this), 0, 0);
    g->addWidget(m_edSearch, 0, 1);
    g->addWidget(makeLabel("&Replace Comment:", m_edReplace, this), 1, 0);
    g->addWidget(m_edReplace, 1, 1);
    auto* r = new QHBoxLayout;
    r->addStretch(1);
    r->addWidget(ok);
    r->addWidget(cancel);
    g->addLayout(r, 2, 0, 1, 2);
    resize(420, 120);
    connect(ok, &QPushButton::clicked, this, &CScriptCommentsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CScriptCommentsDlg::reject);
}

void CScriptCommentsDlg::OnInitDialog()
{
    m_edSearch->setText(widgetText(m_strSearchComment));
    m_edReplace->setText(widgetText(m_strReplaceComment));
}

void CScriptCommentsDlg::accept()
{
    m_strSearchComment = textBytes(m_edSearch->text());
    m_strReplaceComment = textBytes(m_edReplace->text());
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------------
// The editor

CScriptEditorDlg::CScriptEditorDlg(ScriptFile* script, QWidget* parent, const CSearchOptions* programOptions,
                                   registry::Store& store)
    : CModalDialog(parent), m_ownScript(script ? nullptr : std::make_unique<ScriptFile>(programOptions)),
      m_pScript(script ? script : m_ownScript.get()), m_srPage(*this), m_pmPage(*this), m_advPage(*this),
      m_store(store)
{
    setObjectName("1537");
    setWindowTitle("Script Editor");
    m_pSheet = new CPropertySheet(this);
    m_pSheet->AddPage(&m_srPage);
    m_pSheet->AddPage(&m_pmPage);
    m_pSheet->AddPage(&m_advPage);
    QPushButton* saveAs = makeButton("3", "&Save As...", this);
    saveAs->setDefault(true);
    saveAs->setAutoDefault(true);
    QPushButton* load = makeButton("4", "L&oad...", this);
    QPushButton* use = makeButton("1", "Use Script", this);
    QPushButton* cancel = makeButton("2", "Cancel", this);
    QPushButton* help = makeButton("9", "&Help", this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {saveAs, load, use, cancel, help})
        buttons->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_pSheet, 1);
    v->addLayout(buttons);
    resize(600, 480);

    connect(saveAs, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(use, &QPushButton::clicked, this, [this] { CloseScript(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    m_pScript->m_onCaptionChange = [this](const ScriptFile&) { UpdateCaption(); };
}

CScriptEditorDlg::~CScriptEditorDlg()
{
    m_pScript->m_onCaptionChange = nullptr;
    // The pages are members: out of the tab widget before they go.
    while (m_pSheet->count())
        m_pSheet->removeTab(0);
    for (QWidget* p : std::initializer_list<QWidget*>{&m_srPage, &m_pmPage, &m_advPage})
        p->setParent(nullptr);
}

bool CScriptEditorDlg::LoadScript(const CSearchItem* defaultItem, const std::string& fileName)
{
    const bool ok = m_pScript->LoadScript(defaultItem, fileName);
    UpdateCaption();
    return ok;
}

bool CScriptEditorDlg::SaveScript(const std::string& fileName)
{
    const bool ok = m_pScript->SaveScript(fileName);
    UpdateCaption();
    return ok;
}

void CScriptEditorDlg::ClearScript()
{
    m_pScript->ClearScript();
}

void CScriptEditorDlg::UpdateCaption()
{
    setWindowTitle(widgetText(ScriptFile::CaptionFor(textBytes(windowTitle()), m_pScript->m_strFileName)));
}

void CScriptEditorDlg::OnInitDialog()
{
    ScriptFile& s = *m_pScript;
    if (!s.m_items.empty() || !s.m_paths.empty() || s.m_strFileName.empty())
        UpdateCaption();
    else
        LoadScript(m_srPage.m_pMainItem, s.m_strFileName);
    m_pSheet->ResetPages();
    m_pSheet->SetActivePage(0);
    m_pSheet->ActivateCurrent();
}

bool CScriptEditorDlg::activePageExchange()
{
    if (!isOpen())
        return true;
    CPropertyPage* p = m_pSheet->GetActivePage();
    return !p || !p->initialised() || p->OnKillActive();
}

bool CScriptEditorDlg::anyModified() const
{
    return m_srPage.m_bModified || m_pmPage.m_bModified || m_advPage.m_bModified;
}

void CScriptEditorDlg::clearModified()
{
    m_srPage.m_bModified = m_pmPage.m_bModified = m_advPage.m_bModified = false;
}

bool CScriptEditorDlg::readyToSave()
{
    if (!activePageExchange())
        return false;
    if (m_pScript->m_items.empty() && m_pScript->m_paths.empty()) {
        prompter().message(strings().text(2160));
        return false;
    }
    return true;
}

std::optional<std::string> CScriptEditorDlg::chooseScriptFile(bool open)
{
    const std::string& name = m_pScript->m_strFileName;
    const unsigned flags =
        OFN_NOCHANGEDIR | (open ? OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST : unsigned(OFN_OVERWRITEPROMPT));
    CBVFileDialog dlg(open, "qvs", name.empty() ? std::string("script.qvs") : name, flags,
                      "QV Script Files|*.qvs||", this);
    if (dlg.DoModal() != IDOK)
        return std::nullopt;
    return dlg.GetPathName();
}

void CScriptEditorDlg::OnSaveAs()
{
    if (!readyToSave())
        return;
    const std::optional<std::string> chosen = chooseScriptFile(false);
    if (!chosen)
        return;
    ScriptFile& s = *m_pScript;
    const std::string previous = s.m_strFileName;
    // Only a script that reached its file counts as saved: after a write error the edits still ask, and
    // the script keeps the file it came from.
    if (SaveScript(*chosen)) {
        clearModified();
    } else {
        s.m_strFileName = previous;
        UpdateCaption();
    }
}

void CScriptEditorDlg::OnLoad()
{
    const std::optional<std::string> chosen = chooseScriptFile(true);
    if (!chosen)
        return;
    LoadScript(m_srPage.m_pMainItem, *chosen);
    clearModified();
    if (!isOpen())
        return;
    if (m_advPage.initialised())
        m_advPage.DoDataExchange(false);
    for (CScriptListPage* page :
         {static_cast<CScriptListPage*>(&m_srPage), static_cast<CScriptListPage*>(&m_pmPage)}) {
        if (page->initialised()) {
            page->FillList();
            page->selectRow(0);
        }
    }
}

bool CScriptEditorDlg::askToSave(bool* saidNo)
{
    if (!anyModified())
        return true;
    if (prompter().ask("Save changes?", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No) !=
        MsgAnswer::Yes) {
        if (saidNo)
            *saidNo = true;
        return true;
    }
    OnSaveAs();
    return !anyModified(); // a cancelled or failed save keeps the editor open
}

void CScriptEditorDlg::CloseScript()
{
    if (readyToSave() && askToSave(nullptr))
        QDialog::accept();
}

void CScriptEditorDlg::OnCancel()
{
    if (!activePageExchange())
        return;
    bool discard = false;
    if (!askToSave(&discard))
        return;
    if (discard) {
        // A script that has a file is read back from it: the edits go.
        const bool fromFile = !m_pScript->m_strFileName.empty();
        LoadScript(m_srPage.m_pMainItem, m_pScript->m_strFileName);
        if (fromFile)
            clearModified();
    }
    QDialog::reject();
}

void CScriptEditorDlg::OnHelp()
{
    const CPropertyPage* p = m_pSheet->GetActivePage();
    showTemplateHelp(this, p ? p->templateId() : 1537);
}

void CScriptEditorDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1) {
        OnHelp();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace searchtool
