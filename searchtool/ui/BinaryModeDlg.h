#pragma once
// CBinaryModeDlg: edits one binary block of a search/replace item (template 113, "Binary Mode"). A block
// is text in which any byte can be written with C-style backslash escapes; while it is in use the item's
// plain text holds "Binary mode -->>" instead.
//
// The dialog offers the table of all 256 byte values with the code to type for each (Add Code, or a
// double click, appends it), pastes the clipboard, and for a search block two special operations: add
// the replace block at the top or at the bottom of every file instead of searching (the block then is
// exactly the text of string 3001 or 3000). Apply Script runs the pairs of a script file over the block
// text; the script last chosen is Options/"Last BM Script File".
//
// OK refuses an empty block ("Please enter a string.") and one of more than 32,767 characters; a
// backslash that starts no escape brings the question whether to double them all.
//
//   CBinaryModeDlg dlg(item.m_strBinarySearch, this);
//   dlg.m_strLabel = strings().text(3002);          // a search block
//   if (dlg.DoModal() == IDOK) item.m_strBinarySearch = dlg.m_strBlock;
#include "searchtool/engine/pattern/PatternCompiler.h"

#include "platform/registry/Store.h"

#include "searchtool/ui/DialogControls.h"

#include <QDialog>

#include <string>
#include <utility>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QGroupBox;
class QRadioButton;
class QTreeWidget;

namespace searchtool {

class CSearchOptions;

class CBinaryModeDlg : public CModalDialog
{
    Q_OBJECT
public:
    CBinaryModeDlg(std::string block, QWidget* parent = nullptr,
                   registry::Store& store = registry::currentUser());

    std::string m_strBlock; // the caller's block; the result after OK
    std::string m_strLabel; // empty: a replace block; string 3002: a search block
    int m_nSpecialOp = 0;   // 0 the block, 1 add at the top of the file, 2 at the bottom
    int32_t m_bSearchBlock = 0;
    int32_t m_bRegExp = 0; // the item's regular-expression flag: what the doubling question escapes
    // The pattern settings Apply Script compiles with (Max Reg Expr, "UNIX RegExp").
    PatternState m_patternState;

    // Row `byte` of the code table: the code Add Code inserts and the description.
    static std::pair<std::string, std::string> CodeTableRow(int byte);
    // Backslashes that start no escape (two in a row count as one escape).
    static int CountLoneBackslashes(const std::string& block);
    // Doubles every backslash, or, for a regular expression, escapes the pattern's (search block) or the
    // replacement's (replace block) special characters, the backslash first.
    static void EscapeSpecialChars(std::string& block, bool regExp, bool searchBlock);

    void OnAddCode();
    void OnPasteText();
    void OnUseSearchString();
    void OnAddAtTop();
    void OnAddAtBottom();
    void OnApplyScript();
    void accept() override;

    QPlainTextEdit* m_edBlock;
    QTreeWidget* m_lstCodes;
    QLabel* m_stLabel;
    QGroupBox* m_frame;
    QRadioButton* m_rbOp[3];
    QPushButton *m_btnAddCode, *m_btnPaste, *m_btnApply;

protected:
    void OnInitDialog() override;

private:
    void setSpecial(int op);
    void enableEditing(bool on);
    registry::Store& m_store;
};

} // namespace searchtool
