#include "searchtool/ui/FindListBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace searchtool {

namespace {

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool sliceEquals(const std::string& line, size_t at, const std::string& text, bool matchCase)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char a = line[at + i], b = text[i];
        if (matchCase ? a != b : upper(a) != upper(b))
            return false;
    }
    return true;
}

} // namespace

CFindDialog::CFindDialog(QWidget* owner, const QString& text, bool down, bool matchCase) : QDialog(owner)
{
    setWindowTitle(tr("Find"));
    setModal(false);
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Fi&nd what:"), this);
    m_edit = new QLineEdit(text, this);
    m_edit->setObjectName("findWhat");
    label->setBuddy(m_edit);
    row->addWidget(label);
    row->addWidget(m_edit);
    left->addLayout(row);
    auto* options = new QHBoxLayout;
    m_case = new QCheckBox(tr("Match &case"), this);
    m_case->setChecked(matchCase);
    options->addWidget(m_case);
    auto* direction = new QGroupBox(tr("Direction"), this);
    auto* dirLayout = new QHBoxLayout(direction);
    auto* up = new QRadioButton(tr("&Up"), direction);
    m_down = new QRadioButton(tr("&Down"), direction);
    (down ? m_down : up)->setChecked(true);
    dirLayout->addWidget(up);
    dirLayout->addWidget(m_down);
    options->addWidget(direction);
    left->addLayout(options);
    top->addLayout(left);
    auto* buttons = new QVBoxLayout;
    auto* next = new QPushButton(tr("&Find Next"), this);
    next->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    buttons->addStretch();
    top->addLayout(buttons);
    connect(next, &QPushButton::clicked, this,
            [this] { emit findNext(m_edit->text(), m_down->isChecked(), m_case->isChecked()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    setAttribute(Qt::WA_DeleteOnClose);
}

QString CFindDialog::findWhat() const
{
    return m_edit->text();
}
bool CFindDialog::searchDown() const
{
    return m_down->isChecked();
}
bool CFindDialog::matchCase() const
{
    return m_case->isChecked();
}
void CFindDialog::setFindWhat(const QString& text)
{
    m_edit->setText(text);
}

CFindListBox::CFindListBox(QWidget* parent) : QTableView(parent) {}

CFindListBox::~CFindListBox()
{
    if (m_pFindDialog)
        delete m_pFindDialog.data();
}

void CFindListBox::ShowFindDialog(bool findOnly)
{
    if (m_pFindDialog) {
        if (bool(m_bFindOnly) == findOnly) {
            m_pFindDialog->show();
            m_pFindDialog->raise();
            m_pFindDialog->activateWindow();
            return;
        }
        m_pFindDialog->close();
    }
    std::string initial = m_strFindWhat;
    if (m_nFoundItem >= 0 && m_nFoundEnd > m_nFoundStart) {
        std::string line;
        GetText(m_nFoundItem, line);
        if (size_t(m_nFoundEnd) <= line.size())
            initial = line.substr(size_t(m_nFoundStart), size_t(m_nFoundEnd - m_nFoundStart));
    }
    auto* dlg = new CFindDialog(this, QString::fromStdString(initial), m_bSearchDown, m_bMatchCase);
    connect(dlg, &CFindDialog::findNext, this, [this](const QString& text, bool down, bool matchCase) {
        FindNext(text.toStdString(), down, matchCase);
    });
    m_pFindDialog = dlg;
    m_bFindOnly = findOnly;
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}

bool CFindListBox::FindNext(const std::string& text, bool down, bool matchCase)
{
    m_strFindWhat = text;
    m_bSearchDown = down;
    m_bMatchCase = matchCase;
    const bool found = FindText(text, down, matchCase);
    if (!found)
        QApplication::beep();
    return found;
}

bool CFindListBox::FindText(const std::string& text, bool down, bool matchCase)
{
    const int64_t count = GetCount();
    if (text.empty() || count == 0)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int64_t line = m_nFoundItem;
    int64_t start = m_nFoundStart;
    if (line < 0 || line >= count) {
        line = currentIndex().isValid() ? currentIndex().row() : 0;
        start = -1;
    }
    const int64_t step = down ? 1 : -1;
    bool first = true;
    bool found = false;
    std::string t;
    for (; line >= 0 && line < count; line += step, first = false) {
        GetText(line, t);
        if (t.size() < text.size())
            continue;
        const int64_t last = int64_t(t.size() - text.size());
        if (down) {
            for (int64_t at = first ? start + 1 : 0; at <= last; ++at) {
                if (sliceEquals(t, size_t(at), text, matchCase)) {
                    SelectFound(line, at, at + int64_t(text.size()));
                    found = true;
                    break;
                }
            }
        } else {
            int64_t from = first ? start - 1 : last;
            if (first && start < 0)
                continue; // starting at the caret upwards: the line above is the first one searched
            for (int64_t at = std::min(from, last); at >= 0; --at) {
                if (sliceEquals(t, size_t(at), text, matchCase)) {
                    SelectFound(line, at, at + int64_t(text.size()));
                    found = true;
                    break;
                }
            }
        }
        if (found)
            break;
    }
    QApplication::restoreOverrideCursor();
    return found;
}

void CFindListBox::SelectFound(int64_t line, int64_t start, int64_t end)
{
    m_nFoundItem = line;
    m_nFoundStart = start;
    m_nFoundEnd = end;
    if (!model() || line >= model()->rowCount())
        return;
    const QModelIndex ix = model()->index(int(line), 0);
    selectionModel()->setCurrentIndex(ix, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(ix);
}

void CFindListBox::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier)) {
        selectAll();
        return;
    }
    if (e->key() == Qt::Key_F3) {
        ShowFindDialog(true);
        return;
    }
    QTableView::keyPressEvent(e);
}

} // namespace searchtool
