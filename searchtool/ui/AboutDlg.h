#pragma once
// CAboutDlg: the About box (template 100, "About Tolvane"): the program's icon at twice its size in a
// framed box with a shadow, the title and version, the maker's notice, two links (the maker's web site and
// e-mail address), the computer's memory and the free space of the current folder's file system.
//
// The two figures: the physical memory as "%lu KB" (string 2012), and the free bytes of the file system
// that holds the current folder, formatted by FormatByteSize() and followed by the " Free" of string 2009
// ("Unavailable", string 2008, when the file system cannot be asked).
//
//   searchtool::CAboutDlg dlg(mainWindow);
//   dlg.m_strFavoritesPath = favoritesFolder;      // where a link's "Add to Favorites" saves
//   dlg.exec();
#include <QAbstractButton>
#include <QDialog>

#include <string>

class QLabel;

namespace searchtool {

class CHyperLink;

// A byte count as the string table's texts say: "%ld bytes" below 1024, "%.0lf KB" below 2^20, "%.2lf MB"
// up to and including 2^30, "%.2lf GB" above. False (and `out` unchanged) when a text is missing or is not
// the one-number format it should be.
bool FormatByteSize(double bytes, std::string& out);
// The memory line (control 901) and the disk line (control 906) of the box.
std::string MemoryText();
std::string DiskFreeText(const std::string& folder);

// Control 1008: draws the program's icon at twice its size inside a black frame with a dark-grey shadow.
class CLargeIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CLargeIconButton(QWidget* parent = nullptr);
    // Twice the system icon size plus 8 pixels each way; the button keeps its place.
    void SizeToIcon();

protected:
    void paintEvent(QPaintEvent* e) override;
};

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    CHyperLink* m_wndSiteLink = nullptr;   // 154
    CHyperLink* m_wndMailLink = nullptr;   // 153
    CLargeIconButton* m_wndIcon = nullptr; // 1008
    QLabel* m_stMemory = nullptr;          // 901
    QLabel* m_stDisk = nullptr;            // 906
    // The folder the links' "Add to Favorites" saves in ("" leaves that command without effect).
    std::string m_strFavoritesPath;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OnInitDialog();
    bool m_bInitDone = false;
};

} // namespace searchtool
