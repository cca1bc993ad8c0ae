#pragma once
// COptSheet: the modal options sheet over an options record, with five pages: General, Search, Replace,
// Output and Filter. The sheet itself never touches a record: the caller fills the pages with ToSheet()
// before it runs and takes them back with FromSheet() after OK. Two callers use it: the main window's
// Options command (the program's options) and the script editor's Options button (a script's own).
//
// Each page keeps one member per value and exchanges it with its controls when the page is first shown,
// when it is left and at OK; a value that does not pass keeps its page in front with its message:
//   - integers: "Please enter an integer." / "Please enter an integer between %1 and %2.";
//   - dates: the date messages ("Invalid month", ...);
//   - sizes: "Invalid file size!" (a number, optionally followed by K or M; a Less than above a Greater
//     than).
// The index of the page active at closing, whatever the button, is kept as Settings/"Last Tab", and the
// sheet opens there next time.
//
// Controls are named after their ids (edit "1040", colour button "1031"...); integer edits have an
// up-down pair named after its own id beside them.
//
//   COptSheet sheet(3013, this);
//   ToSheet(options, sheet);
//   sheet.m_genPage.m_strFavoritesPath = favourites;   // the caller's own values
//   if (sheet.DoModal() == IDOK) FromSheet(sheet, options);
#include "searchtool/engine/records/SearchOptions.h"
#include "searchtool/ui/DialogControls.h"
#include "searchtool/ui/PropertySheet.h"

#include "platform/registry/Store.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace searchtool {

class CColourButton;

class CGenPropPage : public CPropertyPage
{
    Q_OBJECT
public:
    explicit CGenPropPage(registry::Store& store);
    bool DoDataExchange(bool save) override;
    void OnInitDialog() override;

    int32_t m_nMaxItemsSaved = 0;
    int32_t m_bAutoFill = 0;         // the caller's
    int32_t m_nNumDetailEntries = 5; // the profile's Options/"Num Detail Entries" until set
    uint32_t m_crStringColor = 0;
    uint32_t m_crFileColor = 0;
    std::string m_strDefaultViewer;
    std::string m_strFavoritesPath; // the caller's; empty disables it (a script's options)
    int32_t m_bCacheFileList = 0;
    int32_t m_bShowTree = 0;       // the caller's
    int32_t m_bLoadTreeClosed = 0; // the caller's
    LogFont m_font;
    // The viewer can be edited (the script editor's sheet turns it off: a script never sets it).
    bool m_bViewerEditable = true;

    void OnBrowseViewer();
    void OnBrowseFavorites();
    void OnContextFont();
    void OnShowTree();

    // The font dialog: given the parent and the current font, the chosen one or nothing (tests).
    using FontChooser = std::function<std::optional<LogFont>(QWidget*, const LogFont&)>;
    static void setFontChooser(FontChooser chooser);

    QLineEdit *m_edItems, *m_edLines, *m_edViewer, *m_edFavorites;
    QCheckBox *m_chkAutoFill, *m_chkCache, *m_chkTree, *m_chkCollapse;
    CColourButton *m_btnFound, *m_btnFile;
    QPushButton *m_btnViewer, *m_btnFavorites, *m_btnFont;
};

class CSrchPropPage : public CPropertyPage
{
    Q_OBJECT
public:
    CSrchPropPage();
    bool DoDataExchange(bool save) override;

    int32_t m_nMaxRegExpr = 0;
    std::string m_strUnzipDir;
    int32_t m_bOneHit = 0;
    int32_t m_nMaxDisplayChars = 512;
    int32_t m_bUnixRegExp = 0;

    void OnBrowseUnzip();

    QLineEdit *m_edMaxRegExpr, *m_edUnzip, *m_edDisplayChars;
    QCheckBox *m_chkOneHit, *m_chkUnix;
};

class CReplPropPage : public CPropertyPage
{
    Q_OBJECT
public:
    CReplPropPage();
    bool DoDataExchange(bool save) override;

    std::string m_strBackupPath;
    int32_t m_bWriteToBackupDir = 0;
    int32_t m_nPromptFlag = -1; // no button checked until the caller sets it
    int32_t m_bKeepFileTimeStamp = 0;

    void OnBrowseBackup();

    QLineEdit* m_edBackup;
    QCheckBox *m_chkWriteToBackup, *m_chkKeepTime;
    QRadioButton* m_rbPrompt[3];
};

class COutputPropPage : public CPropertyPage
{
    Q_OBJECT
public:
    COutputPropPage();
    bool DoDataExchange(bool save) override;

    int32_t m_bShowFilesWithoutHits = 0;
    int32_t m_bShowFiles = 0;
    int32_t m_bDisplayReplaceString = 0;
    int32_t m_bDisplayFileStats = 0;
    std::string m_strOutputFile;
    int32_t m_bAppendToOutputFile = 0;
    std::string m_strBeforeHit;
    std::string m_strAfterHit;

    void OnBrowseOutput();

    QLineEdit *m_edOutput, *m_edBefore, *m_edAfter;
    QCheckBox *m_chkWithoutHits, *m_chkFirstHit, *m_chkReplaceString, *m_chkStats, *m_chkAppend;
};

class CFilterPropPage : public CPropertyPage
{
    Q_OBJECT
public:
    CFilterPropPage();
    bool DoDataExchange(bool save) override;
    void OnInitDialog() override;

    int64_t m_nMinDateFilter = 0;
    int64_t m_nMaxDateFilter = 0;
    int64_t m_nMinSizeFilter = 0;
    int64_t m_nMaxSizeFilter = 0;
    int32_t m_nSkipFilesMask = 0;
    // The texts of the four edits, and the attribute boxes that cannot be changed (the same bits).
    std::string m_strBeforeDate, m_strAfterDate, m_strLessThan, m_strGreaterThan;
    int32_t m_nDisabledMask = 0;

    // A size text: a decimal number of bytes, or one followed by K/k (x 1024) or M/m (x 1048576), whatever
    // follows the letter. Empty gives 0. False for anything else, and for a size past 63 bits.
    static bool ParseSizeText(const std::string& text, int64_t& size);

    QLabel* m_stToday;
    QLineEdit *m_edBefore, *m_edAfter, *m_edLess, *m_edGreater;
    QCheckBox* m_chkAttr[5]; // Read Only, Archive, Hidden, System, Directory
    static const int32_t kAttrBits[5];

private:
    QString m_strTodayTemplate;
};

class COptSheet : public CModalDialog
{
    Q_OBJECT
public:
    // `captionId`: the string of the caption (3013, "Tolvane Options"); `firstPage` is the page shown
    // when Settings/"Last Tab" holds none.
    COptSheet(int captionId, QWidget* parent, int firstPage = 0,
              registry::Store& store = registry::currentUser());
    ~COptSheet() override;

    CGenPropPage m_genPage;
    CSrchPropPage m_srchPage;
    CReplPropPage m_replPage;
    COutputPropPage m_outputPage;
    CFilterPropPage m_filterPage;

    CPropertySheet* tabs() const { return m_pTabs; }

    void accept() override;
    void done(int r) override;

protected:
    void OnInitDialog() override;

private:
    registry::Store& m_store;
    CPropertySheet* m_pTabs;
};

// The options record into the pages and back (the sheet's table of fields). FromSheet takes only what a
// page can change: "Search_subdir" and "Script Loop" are not on the sheet.
void ToSheet(const CSearchOptions& options, COptSheet& sheet);
void FromSheet(const COptSheet& sheet, CSearchOptions& options);

} // namespace searchtool
