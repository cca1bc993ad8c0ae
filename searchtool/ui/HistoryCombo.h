#pragma once
// CHistoryCombo: an editable drop-down box that keeps the recently used texts in the registry and completes
// what the user types from them.
//
// A history lives in one registry section as string values <prefix>1 ... <prefix>N, top entry first; the
// value <prefix> alone is the current text, which the owner writes. Entries compare without case when they
// are looked up, so one text is kept once. Completion runs only on the user's own typing (never when the
// program sets the text), only when the caret is at the end, and never on a deletion.
//
// With add-on-change (the default) a text enters the list at the top when the program sets it (SetText)
// and when the box loses the focus; AcceptEntry() may refuse a text. With save-on-destroy the box writes
// its history into the store it was loaded from when it is destroyed.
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
    ~CHistoryCombo() override;

    void SetOptions(int maxItems, bool autoComplete, bool addOnChange, bool caseSensitive,
                    bool saveOnDestroy);
    // Reads the list and the current text; the current text also fills `ownerText` when that is empty.
    void LoadHistory(registry::Store& store, const std::string& section, const std::string& prefix,
                     std::string* ownerText = nullptr);
    // Writes the first m_nMaxItems entries (not the current text). An empty section or prefix keeps the
    // stored one.
    void SaveHistory(registry::Hive& hive, const std::string& section, const std::string& prefix) const;
    // The same in one rewrite of the store; false when the store cannot be written.
    bool SaveHistory(registry::Store& store, const std::string& section = {},
                     const std::string& prefix = {}) const;
    // Adds a text not yet in the list at the top. False for an empty text or one AcceptEntry() refuses,
    // true otherwise (also when the text was there already).
    bool AddIfNew(const std::string& text);
    // Adds the edit text (AddIfNew) and remembers it as the text completion compares with.
    void AddCurrentText();
    // May this text enter the list?
    virtual bool AcceptEntry(const std::string&) const { return true; }

    // The index of the entry equal to `text` ignoring case, or -1.
    int FindExact(const std::string& text) const;
    // The first entry after `start` beginning with `text`, compared with case; -1 when none.
    int FindStringCase(int start, const QString& text) const;

    std::string Text() const { return currentText().toStdString(); }
    // Sets the edit text as the program's own change (no completion; with add-on-change the text enters
    // the list).
    void SetText(const std::string& text);
    std::string ItemText(int i) const { return itemText(i).toStdString(); }

    std::string m_strPrevious;
    std::string m_strSection;
    std::string m_strPrefix;
    int32_t m_bAutoComplete = 1;
    int32_t m_bSaveOnDestroy = 0;
    int32_t m_bAddOnChange = 1;
    int32_t m_bCaseSensitive = 1;
    int32_t m_nMaxItems = 10;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OnEditUpdate(const QString& typed);

    registry::Store* m_pStore = nullptr; // where LoadHistory read from: the save on destroy writes there
};

} // namespace searchtool
