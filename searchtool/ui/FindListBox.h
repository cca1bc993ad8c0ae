#pragma once
// CFindListBox: a list of text lines with a modeless find dialog (F3, or the Find in Search Results
// command) that searches the lines' texts, and Ctrl+A to select every line. The results list derives from
// it and supplies the lines (GetCount, GetText).
//
// Finding: from the last match (or the current line), down or up, line by line, without wrapping; a match
// becomes the only selected line and is scrolled into view. Positions are byte positions in the line's
// text. Without case, letters compare by the program's one rule (a-z as A-Z; bytes above 0x7F exactly, as
// in a UTF-8 locale). Nothing found beeps.
//
//   list.FindNext("needle", /*down*/ true, /*matchCase*/ false);
//   list.ShowFindDialog(true);
#include <QDialog>
#include <QPointer>
#include <QTableView>

#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace searchtool {

// The modeless find dialog: text, match case, direction, Find Next.
class CFindDialog : public QDialog
{
    Q_OBJECT
public:
    CFindDialog(QWidget* owner, const QString& text, bool down, bool matchCase);
    QString findWhat() const;
    bool searchDown() const;
    bool matchCase() const;
    void setFindWhat(const QString& text);

signals:
    void findNext(const QString& text, bool down, bool matchCase);

private:
    QLineEdit* m_edit;
    QCheckBox* m_case;
    QRadioButton* m_down;
};

class CFindListBox : public QTableView
{
    Q_OBJECT
public:
    explicit CFindListBox(QWidget* parent = nullptr);
    ~CFindListBox() override;

    virtual int64_t GetCount() const = 0;
    virtual void GetText(int64_t index, std::string& out) const = 0;

    void ShowFindDialog(bool findOnly);
    bool FindText(const std::string& text, bool down, bool matchCase);
    bool FindNext(const std::string& text, bool down, bool matchCase);
    void SelectFound(int64_t line, int64_t start, int64_t end);
    CFindDialog* findDialog() const { return m_pFindDialog.data(); }

    int m_nTextIndent = 0;
    int32_t m_bFindOnly = 1;
    std::string m_strFindWhat;
    std::string m_strReplaceWith;
    int32_t m_bMatchCase = 0;
    int32_t m_bSearchDown = 1;
    int64_t m_nFoundItem = -1, m_nFoundStart = -1, m_nFoundEnd = -1;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // The list was emptied or changed under the last match: forget it.
    void forgetMatch() { m_nFoundItem = m_nFoundStart = m_nFoundEnd = -1; }

private:
    QPointer<CFindDialog> m_pFindDialog;
};

} // namespace searchtool
