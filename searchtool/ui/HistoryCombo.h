#pragma once
// CHistoryCombo: an editable drop-down box that keeps the recently used texts in the registry and completes
// what the user types from them.
//
// A history lives in one registry section as string values <prefix>1 ... <prefix>N, top entry first; the
// value <prefix> alone is the current text, which the owner writes. Entries compare without case when they
// are looked up, so one text is kept once. Completion runs only on the user's own typing (never when the
// program sets the text), only when the caret is at the end, and never on a deletion.
//
//   CHistoryCombo box(parent);
//   box.SetOptions(5, true, true, true, false);
//   box.LoadHistory(reg, key + "\\Settings", "Search_string", &item.m_strSearch);
//   box.SaveHistory(hive, key + "\\Settings", "Search_string");
#include "platform/registry/Store.h"

#include <QComboBox>

#include <string>

namespace searchtool {

class CHistoryCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit CHistoryCombo(QWidget* parent = nullptr);

    void SetOptions(int maxItems, bool autoComplete, bool addOnChange, bool caseSensitive,
                    bool saveOnDestroy);
    // Reads the list and the current text; the current text also fills `ownerText` when that is empty.
    void LoadHistory(registry::Store& store, const std::string& section, const std::string& prefix,
                     std::string* ownerText = nullptr);
    // Writes the first m_nMaxItems entries (not the current text).
    void SaveHistory(registry::Hive& hive, const std::string& section, const std::string& prefix) const;
    // Adds a text not yet in the list at the top.
    void AddIfNew(const std::string& text);
    // May this text enter the list?
    virtual bool AcceptEntry(const std::string&) const { return true; }

    // The index of the entry equal to `text` ignoring case, or -1.
    int FindExact(const std::string& text) const;
    // The first entry after `start` beginning with `text`, compared with case; -1 when none.
    int FindStringCase(int start, const QString& text) const;

    std::string Text() const { return currentText().toStdString(); }
    void SetText(const std::string& text) { setEditText(QString::fromStdString(text)); }
    std::string ItemText(int i) const { return itemText(i).toStdString(); }

    std::string m_strPrevious;
    std::string m_strSection;
    std::string m_strPrefix;
    int32_t m_bAutoComplete = 1;
    int32_t m_bSaveOnDestroy = 0;
    int32_t m_bAddOnChange = 1;
    int32_t m_bCaseSensitive = 1;
    int32_t m_nMaxItems = 10;

private:
    void OnEditUpdate(const QString& typed);
};

} // namespace searchtool
