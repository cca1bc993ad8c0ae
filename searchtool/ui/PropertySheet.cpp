#include "searchtool/ui/PropertySheet.h"

#include "searchtool/ui/DialogControls.h"

#include "searchtool/res/StringTable.h"
#include "searchtool/ui/Prompter.h"

#include <QLineEdit>
#include <QTabBar>

#include <cctype>
#include <climits>

namespace searchtool {

namespace {

// A decimal integer with optional blanks around it and an optional sign; false for anything else,
// including a value that does not fit in 32 bits.
bool parseInt(const std::string& text, int32_t& out)
{
    size_t p = 0;
    int64_t v = 0;
    if (!readDecimal(text, p, v))
        return false;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
        ++p;
    if (p != text.size() || v > INT32_MAX || v < INT32_MIN)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

} // namespace

CPropertyPage::CPropertyPage(int templateId, const QString& caption, QWidget* parent)
    : QWidget(parent), m_nTemplateId(templateId), m_strCaption(caption)
{
    setObjectName(QString::number(templateId));
}

bool CPropertyPage::DoDataExchange(bool)
{
    return true;
}

void CPropertyPage::OnInitDialog()
{
    DoDataExchange(false);
}

void CPropertyPage::OnSetActive()
{
    DoDataExchange(false);
}

bool CPropertyPage::OnKillActive()
{
    return DoDataExchange(true);
}

void CPropertyPage::activate()
{
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    } else {
        OnSetActive();
    }
}

bool CPropertyPage::ExchangeInt(QLineEdit* edit, bool save, int32_t& value, int32_t lo, int32_t hi)
{
    if (!save) {
        edit->setText(QString::number(value));
        return true;
    }
    int32_t v = 0;
    if (!parseInt(edit->text().toStdString(), v)) {
        prompter().message(strings().text(61712));
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    if (v < lo || v > hi) {
        prompter().message(formatString(61713, {std::to_string(lo), std::to_string(hi)}));
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = v;
    return true;
}

void CPropertyPage::ExchangeText(QLineEdit* edit, bool save, std::string& value)
{
    if (save)
        value = edit->text().toStdString();
    else
        edit->setText(QString::fromStdString(value));
}

CPropertySheet::CPropertySheet(QWidget* parent) : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, &CPropertySheet::onCurrentChanged);
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    m_pages.push_back(page);
    const bool first = m_pages.size() == 1;
    m_bSwitching = true;
    addTab(page, page->caption());
    m_bSwitching = false;
    if (first)
        m_nActive = 0;
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    const int i = currentIndex();
    return i >= 0 && i < int(m_pages.size()) ? m_pages[size_t(i)] : nullptr;
}

bool CPropertySheet::SetActivePage(int i)
{
    if (i < 0 || i >= int(m_pages.size()))
        return false;
    if (!isVisible()) {
        // Before the sheet shows: only the starting page changes.
        m_bSwitching = true;
        setCurrentIndex(i);
        m_bSwitching = false;
        m_nActive = i;
        return true;
    }
    setCurrentIndex(i);
    return currentIndex() == i;
}

void CPropertySheet::ResetPages()
{
    for (CPropertyPage* p : m_pages)
        p->resetInitialised();
    m_nActive = currentIndex();
}

void CPropertySheet::ActivateCurrent()
{
    m_nActive = currentIndex();
    if (CPropertyPage* p = GetActivePage(); p && !p->initialised())
        p->activate();
}

void CPropertySheet::onCurrentChanged(int index)
{
    if (m_bSwitching)
        return;
    if (m_nActive >= 0 && m_nActive < int(m_pages.size()) && m_nActive != index) {
        CPropertyPage* old = m_pages[size_t(m_nActive)];
        if (old->initialised() && !old->OnKillActive()) {
            // The page whose values do not pass stays in front, with its message.
            m_bSwitching = true;
            setCurrentIndex(m_nActive);
            m_bSwitching = false;
            return;
        }
    }
    m_nActive = index;
    if (CPropertyPage* p = GetActivePage())
        p->activate();
}

} // namespace searchtool
