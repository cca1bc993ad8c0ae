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

#include "searchtool/ui/FolderDialog.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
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

class CSearchReplacePage : public CScriptPage
{
    Q_OBJECT
public:
    explicit CSearchReplacePage(CScriptEditorDlg& editor);

    CSearchItem m_item;                       // the pair in the fields
    std::vector<CSearchItem>* m_items;        // the script's pairs
    const CSearchItem* m_pMainItem = nullptr; // the main window's current item

    bool DoDataExchange(bool save) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void FillList();
    void DeleteAllItems();
    void ShowSelected();
    void ClearEntry();
    void OnRegularExpression();
    void UpdateMoveButtons(int row);
    void StoreItem(int row);
    void OnApply();
    void OnAdd();
    void OnInsert();
    void OnRemove();
    void OnRemoveAll();
    void OnMoveUp();
    void OnMoveDown();
    void OnComment();
    void OnSearchBlock();
    void OnReplaceBlock();
    int selectedRow() const;
    void selectRow(int row);

    QLineEdit *m_edSearch, *m_edReplace;
    QCheckBox *m_chkCase, *m_chkWholeWord, *m_chkRegExp, *m_chkHtml, *m_chkWhitespace;
    QTableWidget* m_list;
    QPushButton *m_btnUp, *m_btnDown;

private:
    void addAt(int at);
    void setRowTexts(int row);
    void editBlock(bool search);
    bool m_bFilling = false;
};

class CPathMaskPage : public CScriptPage
{
    Q_OBJECT
public:
    explicit CPathMaskPage(CScriptEditorDlg& editor);

    std::vector<std::string>* m_paths; // folder, mask, folder, mask ...
    std::string m_strMainPath, m_strMainMask;
    std::string m_strPath, m_strMask; // the fields
    std::string m_strLastPath;        // the path last shown or stored: where the folder picker starts

    bool DoDataExchange(bool save) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void FillList();
    void ShowSelected();
    int StoreRow(int row, bool insert);
    void UpdateMoveButtons(int row);
    void OnApply();
    void OnAdd();
    void OnInsert();
    void OnRemove();
    void OnRemoveAll();
    void OnMoveUp();
    void OnMoveDown();
    void OnBrowsePath();
    void OnEditMasks();
    int rowCount() const { return int(m_paths->size() / 2); }
    int selectedRow() const;
    void selectRow(int row);

    QLineEdit *m_edPath, *m_edMask;
    QTableWidget* m_list;
    QPushButton *m_btnUp, *m_btnDown;

private:
    void addAt(int at);
    void move(int delta);
    bool m_bFilling = false;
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

class CScriptCommentsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CScriptCommentsDlg(QWidget* parent = nullptr);
    int DoModal();
    std::string m_strSearchComment, m_strReplaceComment;
    QLineEdit *m_edSearch, *m_edReplace;
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;
};

class CScriptEditorDlg : public QDialog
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

    int DoModal();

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
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnInitDialog();
    bool activePageExchange();
    registry::Store& m_store;
    CPropertySheet* m_pSheet;
    bool m_bOpen = false;
};

} // namespace searchtool
