/*
 * Builds named child controls for the search tool's dialogs, moves check boxes to and from
 * integers, parses decimals and runs modal dialogs. A CModalDialog opening goes from DoModal()
 * through exec() to showEvent(), which sets m_bOpen and calls OnInitDialog(); hideEvent() clears
 * the flag, so the next opening initialises again.
 */
#include "searchtool/ui/DialogControls.h"

#include <QCheckBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>
#include <climits>

namespace searchtool {

QPushButton* makeButton(const char* id, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(id);
    // Qt makes push buttons in a dialog auto-default, which lets Enter click them; a dialog that
    // wants this must turn it back on for its button.
    b->setAutoDefault(false);
    return b;
}

QPushButton* makeBrowseButton(const char* id, QWidget* parent)
{
    QPushButton* b = makeButton(id, "...", parent);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance("...") + 16);
    return b;
}

QLineEdit* makeEdit(const char* id, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    return e;
}

QCheckBox* makeCheck(const char* id, const char* text, QWidget* parent)
{
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(id);
    return c;
}

QLabel* makeLabel(const char* text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QVBoxLayout* buttonColumn(std::initializer_list<QPushButton*> buttons)
{
    auto* column = new QVBoxLayout;
    for (QPushButton* b : buttons)
        column->addWidget(b);
    column->addStretch(1);
    return column;
}

void exchangeCheck(QCheckBox* box, bool save, int32_t& value)
{
    if (save)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

bool readDecimal(const std::string& text, size_t& pos, int64_t& value)
{
    size_t p = pos;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    const size_t digits = p;
    int64_t v = 0;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
        const int d = text[p++] - '0';
        // Tested before multiplying, since signed overflow is undefined: with v =
        // 922337203685477580, d = 7 passes and d = 8 is refused.
        if (v > (INT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
    }
    if (p == digits)
        return false;
    pos = p;
    value = negative ? -v : v;
    return true;
}

int CModalDialog::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CModalDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Restoring a minimised window also sends a show event; the flag, still set then, keeps
    // OnInitDialog() from running a second time.
    if (!m_bOpen) {
        m_bOpen = true;
        OnInitDialog();
    }
}

void CModalDialog::hideEvent(QHideEvent* e)
{
    // A window system's hiding (a minimised owner) is no closing.
    if (!e->spontaneous())
        m_bOpen = false;
    QDialog::hideEvent(e);
}

} // namespace searchtool
