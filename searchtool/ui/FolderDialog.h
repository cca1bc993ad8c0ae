#pragma once
// CFolderDialog picks one folder for a path field that may hold a ";"-separated list of folders; it works
// on the list's last entry. CBVFileDialog is the program's open/save file dialog, started in the folder of
// its initial file name.
//
// Path lists: with "A;B" the user replaces B and the answer is "A;<choice>"; with "A;B;" (a final ";") the
// user adds a folder, starting at B, and the answer is "A;B;<choice>".
//
// Both run through a chooser function that tests replace, so no test waits on a real dialog.
//
//   searchtool::CFolderDialog dlg(this);
//   dlg.SetPath(pathField->currentText().toStdString());
//   if (dlg.DoModal() == IDOK) pathField->setEditText(QString::fromStdString(dlg.GetPath()));
//
//   searchtool::CBVFileDialog open(true, "qvs", "/home/me/scripts/a.qvs", 0, "Scripts|*.qvs|All Files|*||",
//   this); if (open.DoModal() == IDOK) load(open.GetPathName());
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace searchtool {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// The file dialog's flags the callers pass; only the overwrite question changes what Qt's dialog does.
enum : unsigned {
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_NOCHANGEDIR = 0x8,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
};

class CFolderDialog
{
public:
    explicit CFolderDialog(QWidget* owner) : m_pOwner(owner) {}

    void SetPath(const std::string& text);
    int DoModal();
    std::string GetPath();

    // The folder being picked (the answer after IDOK) and the list before it.
    std::string m_strFolder;
    std::string m_strListHead;

    // Shows the folder picker: given owner, title and starting folder, the chosen folder or nothing.
    using Chooser = std::function<std::optional<std::string>(QWidget* owner, const QString& title,
                                                             const std::string& start)>;
    // Installs another chooser (tests); an empty one restores Qt's folder dialog.
    static void setChooser(Chooser chooser);

private:
    QWidget* m_pOwner;
};

class CBVFileDialog
{
public:
    // `filter` in the "Description|patterns|...||" form. A save dialog asks before it overwrites a file
    // only with OFN_OVERWRITEPROMPT; the other flags are what Qt's dialog does anyway.
    CBVFileDialog(bool open, const std::string& defaultExt, const std::string& initialName, unsigned flags,
                  const std::string& filter, QWidget* parent);

    int DoModal();
    // The chosen file after IDOK.
    std::string GetPathName() const { return m_strChosen; }

    std::string m_strInitialDir; // the folder split off the initial name, with its final "/"
    std::string m_strFileName;   // the name part shown in the name field
    bool m_bOpen;
    std::string m_strDefaultExt;
    unsigned m_nFlags;
    std::string m_strFilter;

    // Qt's name filters for the "Description|patterns|..." form: "Description (p1 p2)".
    static QStringList NameFilters(const std::string& filter);

    struct Request
    {
        bool open;
        QString folder, fileName, defaultExt;
        QStringList filters;
        bool confirmOverwrite = false;
    };
    using Chooser = std::function<std::optional<std::string>(QWidget* parent, const Request& request)>;
    static void setChooser(Chooser chooser);

private:
    QWidget* m_pParent;
    std::string m_strChosen;
};

} // namespace searchtool
