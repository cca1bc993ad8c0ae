#pragma once
// CMaskDlg: the include and exclude masks of a mask text, edited entry by entry (template 129,
// "Include/Exclude Files and Directories").
//
// A mask text is a list of entries separated by ";", as the file list reads it. An entry is a file-name
// mask, optionally preceded by a folder part and by "~" when it excludes instead of includes:
//
//   *.htm                 files matching the mask in every folder
//   ~*.bak                the same, left out
//   /dir/mask             in folders matching dir
//   /*/dir/mask           dir at any number of levels under the start folder
//   /dir/*/mask           dir and also its subfolders
//   /*/dir/*/mask         both
//
// The dialog lists the entries; the fields below the list show the selected one, split into its parts
// (SplitEntry), and are put back together into it (ComposeEntry) when the user applies, moves or leaves
// it. An entry that comes out empty is deleted. OK joins the entries again; empty entries from ";;"
// survive, a final ";" does not.
//
//   CMaskDlg dlg("*.htm;~*.bak", this);
//   if (dlg.DoModal() == IDOK) maskField->SetText(dlg.GetMasks());
#include "searchtool/ui/DialogControls.h"

#include <QDialog>

#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace searchtool {

// One entry split into the dialog's fields.
struct MaskEntryFields
{
    int type = 0;       // 0 include, 1 exclude
    int dirChoice = -1; // -1 none, 0 all folders, 1 use the folder match
    std::string dirMatch;
    std::string fileMask;
    bool anyLevels = false;
    bool subdirs = false;
};

class CMaskDlg : public CModalDialog
{
    Q_OBJECT
public:
    CMaskDlg(std::string masks, QWidget* parent = nullptr);

    std::string GetMasks() const { return m_strMasks; }

    // The entries of a mask text, in order ("a;;b" gives three, a final ";" none more).
    static std::vector<std::string> SplitMasks(const std::string& masks);
    // The entries joined again: each followed by ";", single blanks left out, the final ";" removed.
    static std::string JoinMasks(const std::vector<std::string>& entries);
    static MaskEntryFields SplitEntryText(const std::string& entry);
    // The entry the fields make ("" when they make none).
    static std::string ComposeEntryText(MaskEntryFields fields);

    void FillList();
    void SplitEntry();
    bool ComposeEntry();
    void BuildMaskText();
    void OnSelChange(int row);
    void OnApply();
    void OnAdd();
    void OnInsert();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnDirTextChange(const QString& text);
    void accept() override;

    std::string m_strMasks;
    int m_nEditing = -1; // the entry the fields belong to

    QListWidget* m_list;
    QButtonGroup *m_type, *m_dir;
    QLineEdit *m_edDir, *m_edFiles;
    QCheckBox *m_chkAnyLevels, *m_chkSubdirs;
    QPushButton *m_btnUp, *m_btnDown, *m_btnApply, *m_btnDelete;

protected:
    void OnInitDialog() override;

private:
    MaskEntryFields readFields() const;
    void showFields(const MaskEntryFields& f);
    void select(int row);
    void addBlank(int at);
};

} // namespace searchtool
