#include "searchtool/ui/HistoryCombo.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace searchtool {

CHistoryCombo::CHistoryCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(false);
    setCompleter(nullptr); // our own completion below
    connect(lineEdit(), &QLineEdit::textEdited, this, &CHistoryCombo::OnEditUpdate);
    lineEdit()->installEventFilter(this);
}

CHistoryCombo::~CHistoryCombo()
{
    if (m_bSaveOnDestroy && !m_strSection.empty() && m_pStore)
        SaveHistory(*m_pStore);
}

bool CHistoryCombo::eventFilter(QObject* watched, QEvent* e)
{
    // Leaving the field counts as a change of its text; opening the box's own list does not.
    if (watched == lineEdit() && e->type() == QEvent::FocusOut && m_bAddOnChange &&
        static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
        AddCurrentText();
    return QComboBox::eventFilter(watched, e);
}

void CHistoryCombo::SetText(const std::string& text)
{
    setEditText(QString::fromStdString(text));
    if (m_bAddOnChange)
        AddCurrentText();
}

void CHistoryCombo::AddCurrentText()
{
    const std::string text = Text();
    AddIfNew(text);
    m_strPrevious = text;
}

void CHistoryCombo::SetOptions(int maxItems, bool autoComplete, bool addOnChange, bool caseSensitive,
                               bool saveOnDestroy)
{
    m_nMaxItems = maxItems;
    m_bAutoComplete = autoComplete;
    m_bAddOnChange = addOnChange;
    m_bCaseSensitive = caseSensitive;
    m_bSaveOnDestroy = saveOnDestroy;
}

int CHistoryCombo::FindExact(const std::string& text) const
{
    const QString t = QString::fromStdString(text);
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(t, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int CHistoryCombo::FindStringCase(int start, const QString& text) const
{
    for (int i = start + 1; i < count(); ++i)
        if (itemText(i).startsWith(text, Qt::CaseSensitive))
            return i;
    return -1;
}

void CHistoryCombo::LoadHistory(registry::Store& store, const std::string& section, const std::string& prefix,
                                std::string* ownerText)
{
    if (!section.empty())
        m_strSection = section;
    if (!prefix.empty())
        m_strPrefix = prefix;
    if (m_strSection.empty() || m_strPrefix.empty())
        return;
    m_pStore = &store;
    clear();
    for (int i = 1; i <= m_nMaxItems; ++i) {
        std::string v = store.string(m_strSection, m_strPrefix + std::to_string(i)).value_or("");
        if (!v.empty())
            addItem(QString::fromStdString(v));
    }
    std::string current = store.string(m_strSection, m_strPrefix).value_or("");
    if (!current.empty()) {
        int at = FindExact(current);
        if (at < 0) {
            insertItem(0, QString::fromStdString(current));
            at = 0;
        }
        setCurrentIndex(at);
        if (ownerText && ownerText->empty())
            *ownerText = current;
    }
}

void CHistoryCombo::SaveHistory(registry::Hive& hive, const std::string& section,
                                const std::string& prefix) const
{
    const std::string& sec = section.empty() ? m_strSection : section;
    const std::string& pre = prefix.empty() ? m_strPrefix : prefix;
    const int n = std::min(m_nMaxItems, count());
    for (int i = 0; i < n; ++i)
        hive.set(sec, pre + std::to_string(i + 1), registry::Value::string(ItemText(i)));
}

bool CHistoryCombo::SaveHistory(registry::Store& store, const std::string& section,
                                const std::string& prefix) const
{
    if ((section.empty() ? m_strSection : section).empty())
        return false;
    return store.update([&](registry::Hive& h) { SaveHistory(h, section, prefix); });
}

bool CHistoryCombo::AddIfNew(const std::string& text)
{
    if (text.empty() || !AcceptEntry(text))
        return false;
    if (FindExact(text) < 0) {
        // Inserting may move the current index; the edit text is what the user sees and stays.
        const QString shown = currentText();
        insertItem(0, QString::fromStdString(text));
        if (currentText() != shown)
            setEditText(shown);
    }
    return true;
}

void CHistoryCombo::OnEditUpdate(const QString& typed)
{
    if (!m_bAutoComplete)
        return;
    QLineEdit* edit = lineEdit();
    const QString prev = QString::fromStdString(m_strPrevious);
    const bool differs = typed.compare(prev, m_bCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) != 0;
    if (!typed.isEmpty() && !edit->hasSelectedText() && edit->cursorPosition() == typed.size() && differs &&
        typed.size() >= prev.size()) {
        int found = -1;
        if (m_bCaseSensitive) {
            found = FindStringCase(-1, typed);
        } else {
            for (int i = 0; i < count() && found < 0; ++i)
                if (itemText(i).startsWith(typed, Qt::CaseInsensitive))
                    found = i;
        }
        if (found >= 0) {
            const QString entry = itemText(found);
            edit->setText(entry);
            edit->setSelection(int(typed.size()), int(entry.size() - typed.size()));
        }
    }
    m_strPrevious = typed.toStdString();
}

} // namespace searchtool
