#pragma once
// CScriptEditorDlg: the script editor (template 1537, "Script Editor"): the search/replace pairs, the
// path and file-mask pairs and the advanced settings of a script, on three pages (Search/Replace,
// Path/Mask, Advanced), with Save As, Load, Use Script and Cancel.
//
// The editor works on a ScriptFile it is given (the main window's script in use lives for the program's
// life, and so does its editor) or on one of its own (favourites, Apply Script). The pages edit that
// script in place: the pairs, the path list (alternating folder and mask, each folder ending with "/"),
// the description, expression and option choice. Each page keeps a modified flag; Save As and Load clear
// them, Use Script and Cancel ask "Save changes?" while one is set.
//
// "With Ctrl held" (Add, Remove All) reads the live keyboard modifiers; tests set m_forceCtrl.
//
//   CScriptEditorDlg editor(&mainScript, this);
//   editor.m_srPage.m_pMainItem = &currentItem;
//   editor.m_pmPage.m_strMainPath = "/data/";
//   editor.m_pmPage.m_strMainMask = "*.txt";
//   if (editor.DoModal() == IDOK) showScriptInUse();
#include "searchtool/engine/records/ScriptFile.h"
#include "searchtool/ui/PropertySheet.h"

#include "platform/registry/Store.h"

#include "searchtool/ui/DialogControls.h"

#include <QDialog>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace searchtool {

class CScriptEditorDlg;

// The pages' common base; F1 on a page asks the editor for the page's help.
class CScriptPage : public CPropertyPage
{
    Q_OBJECT
public:
    CScriptPage(CScriptEditorDlg& editor, int templateId, const QString& caption);
    bool m_bModified = false;

protected:
    CScriptEditorDlg& m_editor;
    bool ctrlHeld() const;
    void keyPressEvent(QKeyEvent* e) override;
};

// The two pages that edit a list (pairs, or paths with masks): the list, the fields of its selected row,
// and the list commands, whose buttons are the same on both.
class CScriptListPage : public CScriptPage
{
    Q_OBJECT
public:
    CScriptListPage(CScriptEditorDlg& editor, int templateId, const QString& caption);

    void OnInitDialog() override;
    void OnSetActive() override;

    virtual int count() const = 0; // rows that hold a pair
    virtual void ShowSelected() = 0;
    virtual void OnApply() = 0;
    virtual void OnAdd() = 0;
    virtual void OnInsert() = 0;
    virtual void OnRemove() = 0;
    virtual void OnRemoveAll() = 0;
    // Rebuilds the rows from the data.
    void FillList();
    // The selected pair changes places with its neighbour and stays selected.
    void OnMoveUp();
    void OnMoveDown();
    void UpdateMoveButtons(int row);
    int selectedRow() const;
    // Selects the row and shows it in the fields.
    void selectRow(int row);

    QTableWidget* m_list = nullptr;
    QPushButton *m_btnUp = nullptr, *m_btnDown = nullptr;

protected:
    // The list with its two columns and, beside it, the list commands followed by `more`.
    QLayout* buildList(const char* id, const char* left, const char* right,
                       std::initializer_list<QPushButton*> more);
    // Rebuilds the list without the selection changes showing anything.
    void beginFill() { m_bFilling = true; }
    void endFill() { m_bFilling = false; }
    virtual void setRowTexts(int row) = 0;
    virtual void swapPairs(int a, int b) = 0;

private:
    void move(int delta);
    bool m_bFilling = false;
};

class CSearchReplacePage : public CScriptListPage
{
    Q_OBJECT
public:
    explicit CSearchReplacePage(CScriptEditorDlg& editor);

    CSearchItem m_item;                       // the pair in the fields
    std::vector<CSearchItem>* m_items;        // the script's pairs
    const CSearchItem* m_pMainItem = nullptr; // the main window's current item

    bool DoDataExchange(bool save) override;

    int count() const override { return int(m_items->size()); }
    void ShowSelected() override;
    void OnApply() override;
    void OnAdd() override;
    void OnInsert() override;
    void OnRemove() override;
    void OnRemoveAll() override;
    void DeleteAllItems();
    void ClearEntry();
    void OnRegularExpression();
    void StoreItem(int row);
    void OnComment();
    void OnSearchBlock();
    void OnReplaceBlock();

    QLineEdit *m_edSearch, *m_edReplace;
    QCheckBox *m_chkCase, *m_chkWholeWord, *m_chkRegExp, *m_chkHtml, *m_chkWhitespace;

private:
    void addAt(int at);
    void setRowTexts(int row) override;
    void swapPairs(int a, int b) override;
    void editBlock(bool search);
};

class CPathMaskPage : public CScriptListPage
{
    Q_OBJECT
public:
    explicit CPathMaskPage(CScriptEditorDlg& editor);

    std::vector<std::string>* m_paths; // folder, mask, folder, mask ...
    std::string m_strMainPath, m_strMainMask;
    std::string m_strPath, m_strMask; // the fields
    std::string m_strLastPath;        // the path last shown or stored: where the folder picker starts

    bool DoDataExchange(bool save) override;

    int count() const override { return int(m_paths->size() / 2); }
    void ShowSelected() override;
    void OnApply() override;
    void OnAdd() override;
    void OnInsert() override;
    void OnRemove() override;
    void OnRemoveAll() override;
    int StoreRow(int row, bool insert);
    void OnBrowsePath();
    void OnEditMasks();

    QLineEdit *m_edPath, *m_edMask;

private:
    void addAt(int at);
    void setRowTexts(int row) override;
    void swapPairs(int a, int b) override;
};

class CAdvancedPage : public CScriptPage
{
    Q_OBJECT
public:
    explicit CAdvancedPage(CScriptEditorDlg& editor);

    CScriptSettings* m_pSettings;

    bool DoDataExchange(bool save) override;
    void OnInitDialog() override;
    void OnOptions();
    void OnUseProgramOptions();
    void OnSearchSubdirs();

    QPlainTextEdit* m_edDescription;
    QLineEdit* m_edExpression;
    QCheckBox *m_chkUseProgram, *m_chkSubdirs;
};

class CScriptCommentsDlg : public CModalDialog
{
    Q_OBJECT
public:
    explicit CScriptCommentsDlg(QWidget* parent = nullptr);
    std::string m_strSearchComment, m_strReplaceComment;
    QLineEdit *m_edSearch, *m_edReplace;
    void accept() override;

protected:
    void OnInitDialog() override;
};

class CScriptEditorDlg : public CModalDialog
{
    Q_OBJECT
    // First, so that the pages can bind to the script as they are built.
    std::unique_ptr<ScriptFile> m_ownScript;
    ScriptFile* m_pScript;

public:
    // Edits `script` (not owned), or, with nullptr, a script of its own over `programOptions`.
    CScriptEditorDlg(ScriptFile* script, QWidget* parent = nullptr,
                     const CSearchOptions* programOptions = nullptr,
                     registry::Store& store = registry::currentUser());
    ~CScriptEditorDlg() override;

    ScriptFile& script() { return *m_pScript; }

    CSearchReplacePage m_srPage;
    CPathMaskPage m_pmPage;
    CAdvancedPage m_advPage;
    CPropertySheet* sheet() const { return m_pSheet; }

    // The script's file operations (the engine's reader and writer, with the caption kept).
    bool LoadScript(const CSearchItem* defaultItem, const std::string& fileName);
    bool SaveScript(const std::string& fileName);
    void ClearScript();
    void UpdateCaption();

    void OnSaveAs();
    void OnLoad();
    void CloseScript(); // "Use Script"
    void OnCancel();
    void OnHelp();
    bool anyModified() const;
    void clearModified();

    // Ctrl as the commands see it: the keyboard's, unless a test fixes it.
    std::optional<bool> m_forceCtrl;
    registry::Store& store() { return m_store; }

    // Escape and the close box: Cancel.
    void reject() override { OnCancel(); }

protected:
    void OnInitDialog() override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool activePageExchange();
    // The active page's values pass and the script is not empty (else "Cannot save empty script file.").
    bool readyToSave();
    // The file dialog over the script's name ("script.qvs" for a new one).
    std::optional<std::string> chooseScriptFile(bool open);
    // "Save changes?" while a page is changed: true when the editor may close (after No, or a save).
    bool askToSave(bool* saidNo);
    registry::Store& m_store;
    CPropertySheet* m_pSheet;
};

} // namespace searchtool
