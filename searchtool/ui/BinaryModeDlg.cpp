#include "searchtool/ui/BinaryModeDlg.h"

#include "searchtool/engine/base/ProgramKey.h"
#include "searchtool/engine/base/TextEscapes.h"
#include "searchtool/engine/records/ScriptFile.h"
#include "searchtool/engine/run/ApplyScript.h"
#include "searchtool/engine/run/ItemPrep.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/DialogControls.h"
#include "searchtool/ui/DialogHelp.h"
#include "searchtool/ui/FolderDialog.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/WidgetText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cctype>
#include <cstdio>

namespace searchtool {

namespace {

constexpr int kMaxBlock = 32767;

// The text as the edit gives it back: its line ends are single line feeds.
std::string shownForm(std::string s)
{
    for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at))
        s.erase(at, 1);
    return s;
}

std::string hexCode(const char* format, int byte)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, format, byte);
    return buf;
}

// Whether the byte can be shown as itself in a description (a single-byte character of the locale).
bool displayable(int byte)
{
    if (byte >= 32 && byte <= 126)
        return true;
    return byte >= 128 && !LocaleIsUtf8() && std::isprint(byte);
}

} // namespace

CBinaryModeDlg::CBinaryModeDlg(std::string block, QWidget* parent, registry::Store& store)
    : CModalDialog(parent), m_strBlock(std::move(block)), m_store(store)
{
    setObjectName("113");
    setWindowTitle("Binary Mode");
    m_stLabel = new QLabel("Replace Bloc&k:", this);
    m_stLabel->setObjectName("1070");
    m_edBlock = new QPlainTextEdit(this);
    m_edBlock->setObjectName("1045");
    m_edBlock->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_stLabel->setBuddy(m_edBlock);
    auto* codesLabel = new QLabel("Binary &Codes:", this);
    m_lstCodes = new QTreeWidget(this);
    m_lstCodes->setObjectName("1003");
    m_lstCodes->setRootIsDecorated(false);
    m_lstCodes->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstCodes->setHeaderLabels({"Code", "Displayed As"});
    codesLabel->setBuddy(m_lstCodes);
    m_btnAddCode = makeButton("1048", "&Add Code", this);
    m_frame = new QGroupBox(" Special operation ", this);
    m_frame->setObjectName("1068");
    const char* ops[] = {"&Use Search String", "Add at &top of file", "Add at &bottom of file"};
    const char* ids[] = {"1069", "1071", "1072"};
    auto* fv = new QVBoxLayout(m_frame);
    for (int i = 0; i < 3; ++i) {
        m_rbOp[i] = new QRadioButton(QString::fromUtf8(ops[i]), m_frame);
        m_rbOp[i]->setObjectName(ids[i]);
        m_rbOp[i]->hide();
        fv->addWidget(m_rbOp[i]);
    }
    auto* ok = makeButton("1", "OK", this);
    ok->setDefault(true);
    auto* cancel = makeButton("2", "Cancel", this);
    auto* help = makeButton("9", "&Help", this);
    m_btnPaste = makeButton("1047", "<< &Paste Text", this);
    m_btnApply = makeButton("1051", "Appl&y Script...", this);

    auto* left = new QVBoxLayout;
    left->addWidget(m_stLabel);
    left->addWidget(m_edBlock, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(codesLabel);
    right->addWidget(m_lstCodes, 1);
    right->addWidget(m_btnAddCode);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 3);
    top->addLayout(right, 2);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {ok, cancel, help, m_btnPaste, m_btnApply})
        side->addWidget(b);
    side->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_frame, 1);
    auto* all = new QHBoxLayout(this);
    auto* main = new QVBoxLayout;
    main->addLayout(top, 1);
    main->addLayout(bottom);
    all->addLayout(main, 1);
    all->addLayout(side);
    resize(560, 420);

    connect(m_btnAddCode, &QPushButton::clicked, this, [this] { OnAddCode(); });
    connect(m_lstCodes, &QTreeWidget::itemDoubleClicked, this, [this] { OnAddCode(); });
    connect(m_btnPaste, &QPushButton::clicked, this, [this] { OnPasteText(); });
    connect(m_rbOp[0], &QRadioButton::clicked, this, [this] { OnUseSearchString(); });
    connect(m_rbOp[1], &QRadioButton::clicked, this, [this] { OnAddAtTop(); });
    connect(m_rbOp[2], &QRadioButton::clicked, this, [this] { OnAddAtBottom(); });
    connect(m_btnApply, &QPushButton::clicked, this, [this] { OnApplyScript(); });
    connect(ok, &QPushButton::clicked, this, &CBinaryModeDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CBinaryModeDlg::reject);
    connect(help, &QPushButton::clicked, this, [this] { showTemplateHelp(this, 113); });
}

std::pair<std::string, std::string> CBinaryModeDlg::CodeTableRow(int byte)
{
    if (byte == 0)
        return {"\\0x00", "NULL - #0"};
    if (byte == 32)
        return {" ", "(space) - #32"};
    struct Escape
    {
        int byte;
        const char* code;
    };
    static constexpr Escape kEscapes[] = {{7, "\\a"},    {8, "\\b"},    {12, "\\f"},   {10, "\\n"},
                                          {13, "\\r"},   {9, "\\t"},    {11, "\\v"},   {'?', "\\?"},
                                          {'\'', "\\'"}, {'"', "\\\""}, {'\\', "\\\\"}};
    std::string code;
    for (const Escape& e : kEscapes)
        if (e.byte == byte)
            code = e.code;
    if (code.empty()) {
        if (std::isalnum(byte))
            code = (byte >= 127 && byte <= 191) ? hexCode("\\0x%x", byte) : std::string(1, char(byte));
        else if (byte < 32 || byte > 126)
            code = hexCode("\\0x%02x", byte);
        else
            code = std::string(1, char(byte));
    }
    std::string desc;
    if (byte == 9)
        desc = "TAB - #9";
    else if (byte == 10)
        desc = "LF - #10";
    else if (byte == 13)
        desc = "CR - #13";
    else
        // A byte that cannot stand for itself here is shown by a placeholder, never raw.
        desc = (displayable(byte) ? std::string(1, char(byte)) : std::string("\xEF\xBF\xBD")) + " - #" +
               std::to_string(byte);
    return {code, desc};
}

int CBinaryModeDlg::CountLoneBackslashes(const std::string& block)
{
    std::string copy = block;
    return EscapeChar(copy, '\\', true);
}

void CBinaryModeDlg::EscapeSpecialChars(std::string& block, bool regExp, bool searchBlock)
{
    if (!regExp)
        EscapeChar(block, '\\', false);
    else
        EscapeChars(block, searchBlock ? kPatternSpecials : kReplacementSpecials);
}

void CBinaryModeDlg::OnInitDialog()
{
    const std::string atBottom = strings().text(3000), atTop = strings().text(3001);
    if (!m_strLabel.empty()) {
        m_bSearchBlock = 1;
        for (QRadioButton* r : m_rbOp)
            r->show();
        if (m_strBlock == atBottom)
            m_nSpecialOp = 2;
        else if (m_strBlock == atTop)
            m_nSpecialOp = 1;
    }
    for (int i = 0; i < 3; ++i)
        m_rbOp[i]->setChecked(i == m_nSpecialOp);
    m_edBlock->setPlainText(widgetText(m_strBlock.substr(0, kMaxBlock)));
    if (!m_strLabel.empty())
        m_stLabel->setText(widgetText(m_strLabel));
    if (m_nSpecialOp) {
        m_strBlock.clear(); // the edit still shows the special text
        enableEditing(false);
    }
    if (!m_bSearchBlock)
        m_frame->hide();
    for (int b = 0; b < 256; ++b) {
        const auto [code, desc] = CodeTableRow(b);
        auto* item = new QTreeWidgetItem(m_lstCodes);
        item->setText(0, widgetText(code));
        item->setText(1, QString::fromUtf8(desc.c_str()));
    }
    if (layout())
        layout()->activate(); // the list's width is known once the dialog is laid out and the rows are in
    const int w = m_lstCodes->viewport()->width();
    m_lstCodes->setColumnWidth(0, w / 3);
    m_lstCodes->setColumnWidth(1, w * 6 / 10);
}

void CBinaryModeDlg::enableEditing(bool on)
{
    m_btnAddCode->setEnabled(on);
    m_btnPaste->setEnabled(on);
    m_btnApply->setEnabled(on);
    m_edBlock->setReadOnly(!on);
}

void CBinaryModeDlg::OnAddCode()
{
    if (m_nSpecialOp)
        return;
    QTreeWidgetItem* item = m_lstCodes->currentItem();
    if (!item || !item->isSelected())
        return;
    m_edBlock->setPlainText(m_edBlock->toPlainText() + item->text(0));
}

void CBinaryModeDlg::OnPasteText()
{
    if (!m_nSpecialOp)
        m_edBlock->paste();
}

void CBinaryModeDlg::OnUseSearchString()
{
    m_nSpecialOp = 0;
    m_edBlock->setPlainText(widgetText(m_strBlock));
    enableEditing(true);
}

void CBinaryModeDlg::setSpecial(int op)
{
    const std::string shown = textBytes(m_edBlock->toPlainText());
    const std::string mine = strings().text(op == 1 ? 3001 : 3000);
    const std::string other = strings().text(op == 1 ? 3000 : 3001);
    m_nSpecialOp = op;
    enableEditing(false);
    if (shown != shownForm(mine)) {
        if (shown != shownForm(other))
            m_strBlock = shown;
        m_edBlock->setPlainText(widgetText(mine));
    }
}

void CBinaryModeDlg::OnAddAtTop()
{
    setSpecial(1);
}

void CBinaryModeDlg::OnAddAtBottom()
{
    setSpecial(2);
}

void CBinaryModeDlg::OnApplyScript()
{
    const std::string options = std::string(kProgramRegistryKey) + "\\Options";
    std::string name = m_store.string(options, "Last BM Script File").value_or("");
    if (name.empty())
        name = "script.qvs";
    CBVFileDialog dlg(true, "qvs", name, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR,
                      "QV Script Files|*.qvs||", this);
    if (dlg.DoModal() != IDOK)
        return;
    const std::string chosen = dlg.GetPathName();
    m_store.setString(options, "Last BM Script File", chosen);
    ScriptFile script;
    script.LoadScript(nullptr, chosen);
    std::string text = textBytes(m_edBlock->toPlainText());
    if (ApplyScriptItems(script.m_items, text, m_patternState) != 0)
        m_edBlock->setPlainText(widgetText(text));
}

void CBinaryModeDlg::accept()
{
    // A special operation is its exact text, whatever line ends the edit shows.
    std::string block =
        m_nSpecialOp ? strings().text(m_nSpecialOp == 1 ? 3001 : 3000) : textBytes(m_edBlock->toPlainText());
    if (block.size() > size_t(kMaxBlock)) {
        prompter().message(formatString(61715, {std::to_string(kMaxBlock)}));
        m_edBlock->setFocus();
        return;
    }
    if (block.empty()) {
        prompter().message("Please enter a string.");
        m_edBlock->setFocus();
        return;
    }
    if (CountLoneBackslashes(block) > 0 &&
        prompter().ask(
            "To process the \\ character, it must be doubled(\\\\).\n Would you like to double all \\s?",
            MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No) == MsgAnswer::Yes)
        EscapeSpecialChars(block, m_bRegExp != 0, m_bSearchBlock != 0);
    m_strBlock = block;
    QDialog::accept();
}

} // namespace searchtool
