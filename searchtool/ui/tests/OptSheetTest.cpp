// The options sheet: every page's values through the controls, the options record and the registry, the
// range checks with their messages, the size and date rules of the Filter page, and Last Tab.
#include "searchtool/ui/OptSheet.h"

#include "searchtool/engine/records/DateFields.h"
#include "searchtool/ui/ColourButton.h"
#include "searchtool/ui/MainDlg.h"
#include "searchtool/ui/Prompter.h"

#include "UiTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>

using namespace searchtool;

namespace {

using test::RecordingPrompter;

// Gives each test an empty registry key, a reset colour palette and a recording prompter. The
// palette, the font chooser and the prompter are shared by the whole process, so a test that
// changes one would otherwise affect those after it.
class OptSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::app();
        registry::currentUser().removeKey(kProgramRegistryKey);
        setPrompter(&prompts);
        colourPalette().Reset();
    }
    void TearDown() override
    {
        setPrompter(nullptr);
        // The chooser is a static hook that one test replaces; emptying it keeps that test's fixed
        // font out of later ones.
        CGenPropPage::setFontChooser({});
    }
    RecordingPrompter prompts;
};

// Turning to a page makes the sheet check the page it leaves. When that check refuses, the sheet
// stays where it was, but page i is still returned, so callers that care must look at
// currentIndex().
CPropertyPage* page(COptSheet& s, int i)
{
    s.tabs()->setCurrentIndex(i);
    return s.tabs()->GetPage(i);
}

// The id is looked up below the given page, since the same id can stand for different controls on
// two pages. A failed ASSERT leaves only this helper; the calling test goes on.
void setText(QWidget* page, const char* id, const std::string& text)
{
    auto* e = page->findChild<QLineEdit*>(id);
    ASSERT_NE(e, nullptr) << id;
    e->setText(QString::fromStdString(text));
}

// click() acts like the user's click, so it toggles a check box and does nothing on a disabled
// button.
void click(QWidget* page, const char* id)
{
    auto* b = page->findChild<QAbstractButton*>(id);
    ASSERT_NE(b, nullptr) << id;
    b->click();
}

// Picks palette cell `cell` with the colour button `id` of `page`.
void pickColour(QWidget* page, const char* id, int cell)
{
    // The handler has to be in place before the click, because the click opens the palette and
    // does not return until it is closed. Cell 2 is the button 5103, cell 16 is 5117.
    test::onModal("5100", [cell](QWidget* popup) {
        popup->findChild<QAbstractButton*>(QString::number(5101 + cell))->click();
    });
    click(page, id);
}

// Every value the sheet edits, by its registry name.
std::vector<std::pair<std::string, std::string>> sheetValues(const CSearchOptions& o)
{
    auto s = [](auto v) { return std::to_string(v); };
    // Turning everything into text under its name lets one comparison cover the whole record and
    // makes a failure show which value differs.
    return {
        {"String Color", s(o.m_nStringColor)},
        {"File Color", s(o.m_nFileColor)},
        {"Max Items Saved", s(o.m_nMaxItemsSaved)},
        {"Num Detail Entries", s(o.m_nNumDetailEntries)},
        {"Default Viewer", o.m_strDefaultViewer},
        {"Cache File List", s(o.m_bCacheFileList)},
        {"Context Font", CSearchOptions::FontText(o.m_font)},
        {"Unzip Dir", o.m_strUnzipDir},
        {"Max Reg Expr", s(o.m_nMaxRegExpr)},
        {"One hit", s(o.m_bOneHit)},
        {"Max Display Chars", s(o.m_nMaxDisplayChars)},
        {"UNIX RegExp", s(o.m_bUnixRegExp)},
        {"Backup Path", o.m_strBackupPath},
        {"Prompt_flag", s(o.m_nPromptFlag)},
        {"Write to Backup Dir", s(o.m_bWriteToBackupDir)},
        {"Keep file time stamp", s(o.m_bKeepFileTimeStamp)},
        {"Before Hit", o.m_strBeforeHit},
        {"After Hit", o.m_strAfterHit},
        {"Output_File", o.m_strOutputFile},
        {"Display File Stats", s(o.m_bDisplayFileStats)},
        {"Show Files Without Hits", s(o.m_bShowFilesWithoutHits)},
        {"Show_Files", s(o.m_bShowFiles)},
        {"Display Replace String", s(o.m_bDisplayReplaceString)},
        {"Append to output file", s(o.m_bAppendToOutputFile)},
        {"Min Date Filter", s(o.m_nMinDateFilter)},
        {"Max Date Filter", s(o.m_nMaxDateFilter)},
        {"Min Size Filter", s(o.m_nMinSizeFilter)},
        {"Max Size Filter", s(o.m_nMaxSizeFilter)},
        {"Skip Files Mask", s(o.m_nSkipFilesMask)},
    };
}

// Turns a date text into the time the Filter page should give for it: the start of the day for a
// lower limit, or its last second for an upper one.
files::FileTime dateAt(const std::string& text, bool endOfDay)
{
    CDateFields d;
    EXPECT_TRUE(d.ParseAndValidateDate(text)) << text;
    d.m_bEndOfDay = endOfDay;
    return d.SystemTimeToFileTimeChecked();
}

} // namespace

TEST_F(OptSheetTest, ValuesPassThroughEveryPageUnchanged)
{
    CSearchOptions o;
    o.m_nStringColor = 0x123456;
    o.m_nFileColor = 0x654321;
    o.m_nMaxItemsSaved = 17;
    o.m_nNumDetailEntries = 9;
    o.m_strDefaultViewer = "/usr/bin/less";
    // The on/off values in this record are the reverse of what the main window has on an empty
    // registry, as the single clicks of the next test show, so a switch that falls back to its
    // default is noticed.
    o.m_bCacheFileList = 0;
    // The first number is the height and the seventh field the face name.
    CSearchOptions::ParseFontText("-15,700,1,0,0,49,Liberation Mono,0,0", o.m_font);
    o.m_strUnzipDir = "/tmp/unzip/";
    o.m_nMaxRegExpr = 777;
    o.m_bOneHit = 1;
    o.m_nMaxDisplayChars = 1000;
    o.m_bUnixRegExp = 1;
    o.m_strBackupPath = "/backup/";
    o.m_nPromptFlag = 1;
    o.m_bWriteToBackupDir = 1;
    o.m_bKeepFileTimeStamp = 1;
    o.m_strBeforeHit = "[[";
    o.m_strAfterHit = "]]";
    o.m_strOutputFile = "/tmp/out.txt";
    o.m_bDisplayFileStats = 0;
    o.m_bShowFilesWithoutHits = 1;
    o.m_bShowFiles = 0;
    o.m_bDisplayReplaceString = 1;
    o.m_bAppendToOutputFile = 1;
    // Zero stands for today here, which gives a valid date in the same text form the page uses.
    const std::string day = FileTimeToDateText(0);
    o.m_nMinDateFilter = dateAt(day, false);
    o.m_nMaxDateFilter = dateAt(day, true);
    o.m_nMinSizeFilter = 100;
    o.m_nMaxSizeFilter = 5000;
    // SkipSystem is left out on purpose of the comparison: a page that set every box would not
    // give this mask back.
    o.m_nSkipFilesMask = SkipReadOnly | SkipHidden | SkipArchive;

    COptSheet sheet(3013, nullptr);
    ToSheet(o, sheet);
    test::onModal("COptSheet", [&](QWidget*) {
        // Showing all five pages passes every value through its controls and runs the checks of
        // each page left on the way; accepting at once would not visit them all.
        for (int i = 0; i < 5; ++i)
            page(sheet, i);
        sheet.accept();
    });
    ASSERT_EQ(sheet.DoModal(), IDOK);
    EXPECT_TRUE(prompts.texts.empty());
    // Starts from the defaults instead of a copy of o, so a value FromSheet leaves out shows up as
    // a difference.
    CSearchOptions back;
    FromSheet(sheet, back);
    EXPECT_EQ(sheetValues(back), sheetValues(o));
}

TEST_F(OptSheetTest, EachControlReachesTheOptionsAndTheRegistry)
{
    const std::string day = FileTimeToDateText(0);
    // Stands in for the font dialog and returns a fixed font, so the click on the font button in
    // the table below needs no second window.
    CGenPropPage::setFontChooser([](QWidget*, const LogFont& f) {
        LogFont chosen = f;
        CSearchOptions::ParseFontText("-16,700,0,0,0,49,Liberation Mono,0,0", chosen);
        return std::optional<LogFont>(chosen);
    });
    struct Case
    {
        int page;
        const char* id;
        std::string text; // empty: a click
        // Run twice for each row: on the window whose sheet was accepted, and on a new window that
        // has only the registry to go by.
        std::function<bool(const CMainDlg&)> holds;
    };
    // All rows are entered in one sheet, so they must be valid together: the lower size 10 * 1024
    // = 10240 is below the upper 2 * 1048576 = 2097152, and both dates are the same day. Ids such
    // as 1021 and 1117 occur on two pages and need the page number. The favourites folder is typed
    // without its final slash and has to come back with one.
    const std::vector<Case> cases = {
        {0, "1040", "12", [](const CMainDlg& d) { return d.m_options.m_nMaxItemsSaved == 12; }},
        {0, "1041", "7", [](const CMainDlg& d) { return d.m_options.m_nNumDetailEntries == 7; }},
        {0, "1020", "/usr/bin/less",
         [](const CMainDlg& d) { return d.m_options.m_strDefaultViewer == "/usr/bin/less"; }},
        {0, "1101", "", [](const CMainDlg& d) { return d.m_options.m_bCacheFileList == 0; }},
        {0, "1115", "", [](const CMainDlg& d) { return d.m_bAutoFill == 0; }},
        {0, "1116", "", [](const CMainDlg& d) { return d.m_bShowTree == 0; }},
        {0, "1021", "/tmp/favs", [](const CMainDlg& d) { return d.m_strFavoritesPath == "/tmp/favs/"; }},
        {0, "1071", "",
         [](const CMainDlg& d) {
             return d.m_options.m_font.lfFaceName == "Liberation Mono" && d.m_options.m_font.lfHeight == -16;
         }},
        {1, "1053", "500", [](const CMainDlg& d) { return d.m_options.m_nMaxRegExpr == 500; }},
        {1, "1021", "/tmp/unz/", [](const CMainDlg& d) { return d.m_options.m_strUnzipDir == "/tmp/unz/"; }},
        {1, "1100", "", [](const CMainDlg& d) { return d.m_options.m_bOneHit == 1; }},
        {1, "1054", "1024", [](const CMainDlg& d) { return d.m_options.m_nMaxDisplayChars == 1024; }},
        {1, "1102", "", [](const CMainDlg& d) { return d.m_options.m_bUnixRegExp == 1; }},
        {2, "1019", "/bak/", [](const CMainDlg& d) { return d.m_options.m_strBackupPath == "/bak/"; }},
        {2, "1066", "", [](const CMainDlg& d) { return d.m_options.m_bWriteToBackupDir == 1; }},
        {2, "1006", "", [](const CMainDlg& d) { return d.m_options.m_nPromptFlag == 2; }},
        {2, "1085", "", [](const CMainDlg& d) { return d.m_options.m_bKeepFileTimeStamp == 1; }},
        {3, "1015", "", [](const CMainDlg& d) { return d.m_options.m_bShowFilesWithoutHits == 1; }},
        {3, "1076", "", [](const CMainDlg& d) { return d.m_options.m_bShowFiles == 0; }},
        {3, "1078", "", [](const CMainDlg& d) { return d.m_options.m_bDisplayReplaceString == 1; }},
        {3, "1077", "", [](const CMainDlg& d) { return d.m_options.m_bDisplayFileStats == 0; }},
        {3, "1018", "/tmp/res.txt",
         [](const CMainDlg& d) { return d.m_options.m_strOutputFile == "/tmp/res.txt"; }},
        {3, "1117", "", [](const CMainDlg& d) { return d.m_options.m_bAppendToOutputFile == 1; }},
        {3, "1051", "{", [](const CMainDlg& d) { return d.m_options.m_strBeforeHit == "{"; }},
        {3, "1052", "}", [](const CMainDlg& d) { return d.m_options.m_strAfterHit == "}"; }},
        {4, "1079", day,
         [&](const CMainDlg& d) { return d.m_options.m_nMinDateFilter == dateAt(day, false); }},
        {4, "1080", day,
         [&](const CMainDlg& d) { return d.m_options.m_nMaxDateFilter == dateAt(day, true); }},
        {4, "1081", "10K", [](const CMainDlg& d) { return d.m_options.m_nMinSizeFilter == 10240; }},
        {4, "1082", "2m", [](const CMainDlg& d) { return d.m_options.m_nMaxSizeFilter == 2097152; }},
        {4, "1093", "", [](const CMainDlg& d) { return (d.m_options.m_nSkipFilesMask & SkipReadOnly) != 0; }},
        {4, "1094", "", [](const CMainDlg& d) { return (d.m_options.m_nSkipFilesMask & SkipArchive) != 0; }},
        {4, "1095", "", [](const CMainDlg& d) { return (d.m_options.m_nSkipFilesMask & SkipHidden) != 0; }},
        {4, "1096", "", [](const CMainDlg& d) { return (d.m_options.m_nSkipFilesMask & SkipSystem) != 0; }},
    };
    {
        CMainDlg dlg;
        dlg.show();
        QApplication::processEvents();
        // Registered before the command, because OnCommand blocks until the sheet is closed.
        test::onModal("COptSheet", [&](QWidget* w) {
            auto* sheet = static_cast<COptSheet*>(w);
            pickColour(page(*sheet, 0), "1031", 2);  // RGB(0,128,0)
            pickColour(page(*sheet, 0), "1032", 16); // RGB(0,0,255)
            for (const Case& c : cases) {
                QWidget* p = page(*sheet, c.page);
                if (c.text.empty())
                    click(p, c.id);
                else
                    setText(p, c.id, c.text);
            }
            sheet->accept();
        });
        dlg.OnCommand(ID_OPTIONS);
        // The stream part is evaluated only when the check fails, so front() is not reached on an
        // empty list.
        EXPECT_TRUE(prompts.texts.empty()) << prompts.texts.front();
        for (const Case& c : cases)
            EXPECT_TRUE(c.holds(dlg)) << "after OK: " << c.id;
        EXPECT_EQ(dlg.m_options.m_nStringColor, 0x008000u);
        // Colours are stored with red in the lowest byte, so RGB(0,0,255) is 0xFF0000, while a
        // pure green reads the same in either order.
        EXPECT_EQ(dlg.m_options.m_nFileColor, 0xFF0000u);
        // The open results list takes over the new hit colour at once, without a restart.
        EXPECT_EQ(dlg.m_wndResults->m_crHit, 0x008000u);
        dlg.SaveSettings();
    }
    // The first window is gone by now, so whatever holds here was written by SaveSettings and read
    // back from the registry.
    CMainDlg again;
    again.show();
    QApplication::processEvents();
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(again)) << "read back: " << c.id;
    EXPECT_EQ(again.m_options.m_nStringColor, 0x008000u);
}

TEST_F(OptSheetTest, ValuesThatDoNotPassKeepTheirPageWithTheMessage)
{
    struct Case
    {
        int page;
        std::vector<std::pair<const char*, std::string>> texts;
        std::string message;
    };
    // The numbers lie just outside their ranges, such as 4 and 51 for 5 to 50. The sizes 2048 and
    // 1024 are each valid and fail only as a pair, with the minimum above the maximum, and the 20
    // digits of the last row do not fit into 64 bits.
    const Case cases[] = {
        {0, {{"1040", "4"}}, "Please enter an integer between 5 and 50."},
        {0, {{"1040", "ten"}}, "Please enter an integer."},
        {0, {{"1041", "51"}}, "Please enter an integer between 5 and 50."},
        {1, {{"1053", "49"}}, "Please enter an integer between 50 and 32767."},
        {1, {{"1054", "4097"}}, "Please enter an integer between 128 and 4096."},
        {1, {{"1054", "12x"}}, "Please enter an integer."},
        {4, {{"1081", "10X"}}, "Invalid file size!"},
        {4, {{"1082", "K"}}, "Invalid file size!"},
        {4, {{"1081", "2048"}, {"1082", "1024"}}, "Invalid file size!"},
        {4, {{"1081", "99999999999999999999"}}, "Invalid file size!"},
    };
    for (const Case& c : cases) {
        prompts.texts.clear();
        COptSheet sheet(3013, nullptr);
        ToSheet(CSearchOptions(), sheet);
        bool stayed = false;
        test::onModal("COptSheet", [&](QWidget*) {
            QWidget* p = page(sheet, c.page);
            for (const auto& [id, text] : c.texts)
                setText(p, id, text);
            sheet.accept(); // refused
            // The target must differ from the page under test, so page 0 tries to go to 1 and the
            // others to 0.
            sheet.tabs()->setCurrentIndex(c.page == 0 ? 1 : 0);
            // Recorded while the sheet is still open, since after reject() it is hidden whatever
            // the checks did.
            stayed = sheet.isVisible() && sheet.tabs()->currentIndex() == c.page;
            sheet.reject();
        });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_TRUE(stayed) << c.message;
        // Exactly two also shows that Cancel closes the sheet without checking the page a third
        // time.
        ASSERT_EQ(prompts.texts.size(), 2u) << c.message; // at OK and at the page change
        EXPECT_EQ(prompts.texts[0], c.message);
    }
}

TEST_F(OptSheetTest, SizesAndDatesOfTheFilterPage)
{
    struct SizeCase
    {
        const char* text;
        bool ok;
        int64_t size;
    };
    // The unit may be in either case and may be followed by B, but blanks are not skipped and a
    // unit needs digits before it. In the last row 9000000000000 fits into 64 bits by itself;
    // multiplied by 1048576 it is about 9.4e18, above the limit of about 9.2e18.
    const SizeCase sizes[] = {
        {"10K", true, 10240},
        {"2m", true, 2097152},
        {"10KB", true, 10240},
        {"3k", true, 3072},
        {"512", true, 512},
        {"", true, 0},
        {"10X", false, 0},
        {"K", false, 0},
        {"10 ", false, 0},
        {"x10", false, 0},
        {"9000000000000M", false, 0},
    };
    for (const SizeCase& c : sizes) {
        // Starting at -1 shows that an empty text really stores 0, rather than leaving the
        // variable alone.
        int64_t v = -1;
        EXPECT_EQ(CFilterPropPage::ParseSizeText(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.size) << c.text;
        }
    }

    // Equal sizes pass; the same day gives its start and its end; a cleared field is no limit.
    CSearchOptions o;
    // Both limits set here must give way: the minimum size to a smaller one, the maximum date to
    // none.
    o.m_nMinSizeFilter = 4096;
    o.m_nMaxDateFilter = dateAt(FileTimeToDateText(0), true);
    COptSheet sheet(3013, nullptr);
    ToSheet(o, sheet);
    const std::string day = FileTimeToDateText(0);
    std::string caption;
    test::onModal("COptSheet", [&](QWidget*) {
        QWidget* p = page(sheet, 4);
        caption = p->findChild<QLabel*>("1083")->text().toStdString();
        setText(p, "1081", "1024");
        // 1k is 1024, the same as the minimum typed above, so this is the boundary where the pair
        // still passes.
        setText(p, "1082", "1k");
        setText(p, "1079", day);
        setText(p, "1080", "");
        sheet.accept();
    });
    ASSERT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(caption, "Modified Date (today is " + day + "):");
    // A copy of o and not a fresh record, so the cleared date has to be written as 0; if FromSheet
    // skipped it, the old limit would still be there.
    CSearchOptions back = o;
    FromSheet(sheet, back);
    EXPECT_EQ(back.m_nMinSizeFilter, 1024);
    EXPECT_EQ(back.m_nMaxSizeFilter, 1024);
    EXPECT_EQ(back.m_nMinDateFilter, dateAt(day, false));
    EXPECT_EQ(back.m_nMaxDateFilter, 0);
    // The day runs to 23:59:59, so the difference is 86400 - 1 = 86399 seconds, at 10000000 units
    // of 100 ns each.
    EXPECT_EQ(dateAt(day, true) - dateAt(day, false), (24LL * 3600 - 1) * 10000000);

    // An invalid date keeps the page with the date's own message.
    prompts.texts.clear();
    COptSheet bad(3013, nullptr);
    ToSheet(CSearchOptions(), bad);
    test::onModal("COptSheet", [&](QWidget*) {
        setText(page(bad, 4), "1079", "99/99/99999");
        // Refused because of the date, which leaves the sheet open; reject() then closes it, or
        // DoModal() would not return.
        bad.accept();
        bad.reject();
    });
    EXPECT_EQ(bad.DoModal(), IDCANCEL);
    ASSERT_FALSE(prompts.texts.empty());
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with "Invalid" and leaves its remaining words open.
    EXPECT_EQ(prompts.texts[0].rfind("Invalid", 0), 0u) << prompts.texts[0];
}

TEST_F(OptSheetTest, TheSheetReopensOnItsLastPageAndGreysWhatCannotChange)
{
    {
        COptSheet sheet(3013, nullptr);
        ToSheet(CSearchOptions(), sheet);
        EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
        test::onModal("COptSheet", [&](QWidget*) {
            // Changes the page and then cancels: the page is remembered even though the values are
            // thrown away.
            page(sheet, 3);
            sheet.reject(); // whatever the button
        });
        sheet.DoModal();
    }
    EXPECT_EQ(registry::currentUser().dword(std::string(kProgramRegistryKey) + "\\Settings", "Last Tab"), 3u);

    COptSheet sheet(3013, nullptr);
    CSearchOptions o;
    ToSheet(o, sheet);
    sheet.m_genPage.m_bShowTree = 0; // the favourites folder stays empty, as in a script's sheet
    // All four start as false, so the checks after DoModal() also fail when the handler does not
    // run.
    bool favouritesOff = false, directoryOff = false, collapseOff = false, collapseOn = false;
    test::onModal("COptSheet", [&](QWidget*) {
        EXPECT_EQ(sheet.tabs()->currentIndex(), 3);
        QWidget* g = page(sheet, 0);
        favouritesOff = !g->findChild<QLineEdit*>("1021")->isEnabled() &&
                        !g->findChild<QPushButton*>("1024")->isEnabled();
        // On this page 1117 is the box that depends on the tree being shown. It is grey while 1116
        // is off and becomes available with the click below; the same id on the output page is the
        // append box.
        collapseOff = !g->findChild<QCheckBox*>("1117")->isEnabled();
        click(g, "1116");
        collapseOn = g->findChild<QCheckBox*>("1117")->isEnabled();
        // The directory box of the Filter page is expected to be grey whatever the record holds,
        // so it is read without setting anything first.
        directoryOff = !page(sheet, 4)->findChild<QCheckBox*>("1097")->isEnabled();
        sheet.reject();
    });
    sheet.DoModal();
    EXPECT_TRUE(favouritesOff);
    EXPECT_TRUE(directoryOff);
    EXPECT_TRUE(collapseOff);
    EXPECT_TRUE(collapseOn);
}
