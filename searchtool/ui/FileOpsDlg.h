#pragma once
// CFileOpsDlg: File Operations (template 124, resizable, its rectangle kept under "7c"): the files of the
// selected result lines, all selected, to copy or move into a destination folder (keeping the folders
// below the search folder, or not) or to delete. Deselected files are left alone.
//
// The work is FileOperations' (FileOperations.h): copies are written beside their target and renamed into
// place, a move across file systems is a synced copy before the source goes, and no file is lost
// whatever fails. The dialog shows its progress, can be stopped between files (Cancel), and at the end
// names every file that was not done, why, and where it is now.
//
//   std::vector<std::string> files = {"/srv/web/a.htm", "/srv/web/docs/b.htm"}, roots = {"/srv/web/"};
//   searchtool::CFileOpsDlg dlg(&files, &roots, parent);
//   dlg.m_nOperation = 1;                                  // Move
//   searchtool::RunModal(dlg);
#include "searchtool/ui/FindListBox.h"
#include "searchtool/ui/ResizableDialog.h"

#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace searchtool {

class CFileNameList;

class CFileOpsDlg : public CResizableDialog
{
    Q_OBJECT
public:
    // The two arrays are the caller's and must outlive the dialog; `roots` holds at least one entry.
    CFileOpsDlg(const std::vector<std::string>* files, const std::vector<std::string>* roots,
                QWidget* parent = nullptr);
    ~CFileOpsDlg() override;

    // Reads (save) or sets the controls; false (said) when copy or move has no destination.
    bool DoDataExchange(bool save);
    // The "..." button: the folder picker over the destination.
    void OnBrowse();

    const std::vector<std::string>* m_pFiles;
    const std::vector<std::string>* m_pRoots;
    std::string m_strDest;
    int m_nOperation = -1; // 0 copy, 1 move, 2 delete; -1 until chosen (acts as copy)
    int32_t m_bPreserve = 1;
    std::string m_strUnzipDir; // for archive members
    // What the last OK did not do: one line per file, with the reason and where the file is.
    std::vector<std::string> m_problems;
    // Tests: copy and delete even where a rename would do (as across file systems).
    bool m_bAlwaysCopy = false;

    CFindListBox* list() const;

protected:
    void OnInitDialog() override;
    void accept() override; // OK: the work
    void reject() override; // Cancel: stops the work between files, else closes

private:
    CFileNameList* m_pList = nullptr;     // 1103
    QLabel* m_pStatus = nullptr;          // 65535
    QButtonGroup* m_pOperation = nullptr; // 1104..1106
    QLineEdit* m_pDest = nullptr;         // 1107
    QCheckBox* m_pPreserveBox = nullptr;  // 1108
    QPushButton* m_pOk = nullptr;
    bool m_bWorking = false;
    bool m_bStop = false;
};

} // namespace searchtool
