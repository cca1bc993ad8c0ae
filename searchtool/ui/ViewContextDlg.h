#pragma once
// CViewContextDlg: View Context (template 111): the lines around a text hit of the results list in an
// editable field, paged a window at a time (Page Up, Page Down), stepped to the previous and next hit of
// the list (the two arrow buttons, Ctrl+Page Up and Ctrl+Page Down in the field), and written back into
// the file with Save.
//
// The window holds 2N + 1 lines from N lines above the hit (N = "Num Detail Entries"), never above line 1.
// The field shows each line on a line of its own; the hit is selected. Saving changes exactly the lines
// the user edited and keeps every other byte of the file, each line's own ending included
// (ContextWindow.h); the dialog stays open and shows the window again from the file as saved. A file
// changed on disk since it was shown is written over only after the user agrees, and only while the
// lines shown still stand at their place. Paging and stepping ask "Save changes?" first when the field
// was changed; a save that fails keeps the field and the window as they are.
//
// The window rectangle is kept as "left,top,right,bottom" in the value "View Context Position" of the
// section "Options".
//
//   searchtool::CViewContextDlg dlg("/data/a.txt", 12, 4, parent, true, 6);   // line 12, column 4
//   dlg.SetHit(caretLine, &resultsList);
//   searchtool::RunModal(dlg);
#include "searchtool/engine/files/ContextWindow.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <QDialog>
#include <QPlainTextEdit>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace searchtool {

class CResultsList;

// The field: Page Up and Page Down page, with Ctrl they step to the previous and next hit.
class CContextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CContextEdit(QWidget* parent = nullptr);

signals:
    void pageUp();
    void pageDown();
    void prevHit();
    void nextHit();
    void focused();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
};

// The font of a stored logical font description (the options' "Context Font"); the system's fixed font
// when it names none.
QFont FontFromLogFont(const LogFont& font);

class CViewContextDlg : public QDialog
{
    Q_OBJECT
public:
    CViewContextDlg(const std::string& path, int64_t hitLine, int64_t column, QWidget* parent, bool editable,
                    int64_t length, int detailLines = 5, const LogFont* font = nullptr);

    // The hit shown is line `index` of `list`; its neighbours become the previous and next hits.
    void SetHit(int64_t index, CResultsList* list);

    // Reads the window from m_nFirstLine on and shows it; false (said) when the file cannot be read.
    bool LoadContext();
    // Writes the field back. With `ask`: only when it was changed, and after "Save changes?" is answered
    // Yes. True when the caller may go on (saved, unchanged or declined); false when a save failed.
    bool SaveContext(bool ask);
    void OnPageUp();
    void OnPageDown();
    void OnPrevHit();
    void OnNextHit();
    void OnSave();

    QRect m_rcPosition; // the stored rectangle; empty: centred on the owner
    CResultsList* m_pList = nullptr;
    int64_t m_nPrevHit = -1, m_nNextHit = -1, m_nCurHit = -1;
    std::string m_strFile;
    bool m_bAtEnd = false;
    int64_t m_nFirstLine = 1, m_nLastLine = 1;
    bool m_bEditable = true;
    int64_t m_nHitLine = 1;
    int64_t m_nStartOffset = 0, m_nEndOffset = 0; // the window's bytes [start, end)
    int64_t m_nHitOffset = -1;
    int64_t m_nHitColumn = 0, m_nHitLength = 0;
    int m_nDetail = 5;
    ContextWindow m_window;

    QLabel* m_pLabel = nullptr;         // 1039
    CContextEdit* m_pEdit = nullptr;    // 1038
    QToolButton* m_pPrev = nullptr;     // 1102
    QToolButton* m_pNext = nullptr;     // 1103
    QPushButton* m_pSave = nullptr;     // 1
    QPushButton* m_pCancel = nullptr;   // 2
    QPushButton* m_pPageUp = nullptr;   // 1042
    QPushButton* m_pPageDown = nullptr; // 1043
    QPushButton* m_pHelp = nullptr;     // 57670

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void ShowContext();
    void OnInitDialog();
    void LayoutControls();
    void StorePosition();
    void SelectHit();
    void UpdateButtons();
    void StepHit(bool forward);
    void StartHit(const std::string& path, int64_t line, int64_t column, int64_t length);
    std::vector<std::string> EditedLines() const;

    bool m_bEditableAsked = true;     // what the caller allowed, before members were ruled out
    std::vector<std::string> m_shown; // each window line as the field showed it (UTF-8)
    bool m_bInitDone = false;
    bool m_bStored = false;
};

} // namespace searchtool
