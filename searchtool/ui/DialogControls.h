#pragma once
// What the search tool's dialogs are built from: controls named after their ids, a column of side
// buttons, the check-box exchange, the decimal reading of number fields, and CModalDialog, the base that
// runs a dialog modally and initialises it each time it opens.
//
//   QLineEdit* path = makeEdit("1008", this);
//   auto* side = buttonColumn({makeButton("1063", "Appl&y", this), makeButton("1009", "&Add", this)});
//
//   class CMyDlg : public CModalDialog {
//       void OnInitDialog() override { ...fill the controls... }
//   };
//   if (dlg.DoModal() == IDOK) ...
#include "searchtool/ui/FolderDialog.h"

#include <QDialog>

#include <cstdint>
#include <initializer_list>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace searchtool {

QPushButton* makeButton(const char* id, const char* text, QWidget* parent);
// A "..." beside a field, as narrow as its text allows.
QPushButton* makeBrowseButton(const char* id, QWidget* parent);
QLineEdit* makeEdit(const char* id, QWidget* parent);
QCheckBox* makeCheck(const char* id, const char* text, QWidget* parent);
QLabel* makeLabel(const char* text, QWidget* buddy, QWidget* parent);
// The buttons one below the other, the rest of the column left empty.
QVBoxLayout* buttonColumn(std::initializer_list<QPushButton*> buttons);

// The box into the value (save) or the value into the box.
void exchangeCheck(QCheckBox* box, bool save, int32_t& value);

// A decimal number at text[pos]: blanks, an optional sign, at least one digit. `pos` ends after the
// digits. False when there is no digit or the number does not fit in 64 bits.
bool readDecimal(const std::string& text, size_t& pos, int64_t& value);

class CModalDialog : public QDialog
{
public:
    using QDialog::QDialog;
    // Runs the dialog: IDOK or IDCANCEL.
    int DoModal();

protected:
    // Runs when the dialog shows, once per opening.
    virtual void OnInitDialog() {}
    // Whether the dialog is open (initialised and not yet hidden again).
    bool isOpen() const { return m_bOpen; }
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    bool m_bOpen = false;
};

} // namespace searchtool
