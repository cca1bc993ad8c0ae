// Pictures of the editing dialogs for make screenshots: every page of the options sheet, the script
// editor's pages over a small script, the masks and binary dialogs, the colour palette and the
// favourites menu.
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/BinaryModeDlg.h"
#include "searchtool/ui/ColourButton.h"
#include "searchtool/ui/Favorites.h"
#include "searchtool/ui/MainDlg.h"
#include "searchtool/ui/MaskDlg.h"
#include "searchtool/ui/OptSheet.h"
#include "searchtool/ui/ScriptEditorDlg.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QTableWidget>
#include <QTreeWidget>

#include <cstdio>
#include <fstream>

namespace searchtool {

namespace {

bool save(QWidget& w, const QString& path)
{
    QApplication::processEvents();
    QApplication::processEvents();
    const bool ok = w.grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

CSearchItem pair(const char* s, const char* r, int regExp = 0)
{
    CSearchItem i;
    i.m_strSearch = s;
    i.m_strReplace = r;
    i.m_bRegExpr = regExp;
    return i;
}

} // namespace

bool shootDialogs(const QString& outDir, const QString& scratch)
{
    bool ok = true;
    CSearchOptions options;
    options.ApplyLoadRules();
    options.m_strBackupPath = "/home/me/backup/";
    options.m_strOutputFile = "/home/me/results.txt";
    options.m_nMinSizeFilter = 10240;
    options.m_nSkipFilesMask = SkipHidden | SkipSystem;

    {
        COptSheet sheet(3013, nullptr);
        ToSheet(options, sheet);
        sheet.m_genPage.m_strFavoritesPath = "/home/me/.local/share/QV32/Favorites/";
        sheet.m_genPage.m_bAutoFill = 1;
        sheet.m_genPage.m_bShowTree = 1;
        sheet.tabs()->SetActivePage(0);
        sheet.show();
        const char* names[] = {"general", "search", "replace", "output", "filter"};
        for (int i = 0; i < 5; ++i) {
            sheet.tabs()->setCurrentIndex(i);
            ok &= save(sheet, outDir + "/qv32-options-" + names[i] + ".png");
        }
        sheet.hide();
    }
    {
        // The palette opened from a colour button.
        QWidget owner;
        owner.resize(200, 120);
        auto* button = new CColourButton(&owner);
        button->setGeometry(10, 10, 48, 22);
        button->m_crColour = 255;
        owner.show();
        ok &= save(owner, outDir + "/qv32-colour-button.png");
        CColourPopup popup(button);
        popup.m_nSelected = 13;
        popup.show();
        ok &= save(popup, outDir + "/qv32-colour-palette.png");
    }
    {
        ScriptFile script(&options);
        script.m_items = {pair("colour", "color"), pair("+[0-9]-+[0-9]", "%2-%1", 1),
                          pair("Binary mode -->>", "")};
        script.m_items[2].m_strBinarySearch = "\\r\\n";
        script.m_items[2].m_strReplace = "\\n";
        script.m_paths = {"/home/me/site/", "*.htm;*.html", "/home/me/notes/", "*.txt"};
        script.m_settings.m_strDescription = "Spelling fixes for the site\r\nand the notes";
        script.m_settings.m_strExpression = "E1 AND NOT E2";
        script.m_strFileName = "/home/me/scripts/fixes.qvs";
        CScriptEditorDlg editor(&script, nullptr, &options);
        editor.UpdateCaption();
        editor.show();
        const char* names[] = {"search-replace", "path-mask", "advanced"};
        for (int i = 0; i < 3; ++i) {
            editor.sheet()->setCurrentIndex(i);
            ok &= save(editor, outDir + "/qv32-script-" + names[i] + ".png");
        }
        editor.hide();
    }
    {
        CMaskDlg masks("*.htm;~*.bak;/*/cgi-bin/*.*;/images/*/*.gif");
        masks.show();
        masks.m_list->setCurrentRow(2);
        ok &= save(masks, outDir + "/qv32-masks.png");
        masks.hide();
    }
    {
        CBinaryModeDlg binary("\\r\\n\\0x00\\0x1a");
        binary.m_strLabel = strings().text(3002);
        binary.show();
        binary.m_lstCodes->setCurrentItem(binary.m_lstCodes->topLevelItem(10));
        ok &= save(binary, outDir + "/qv32-binary-mode.png");
        binary.hide();
        CBinaryModeDlg special(strings().text(3000));
        special.m_strLabel = strings().text(3002);
        special.show();
        ok &= save(special, outDir + "/qv32-binary-mode-append.png");
        special.hide();
    }
    {
        // The favourites menu over a folder of a few favourites.
        const QString folder = scratch + "/work/Favorites";
        QDir().mkpath(folder);
        for (const char* name : {"Site spelling", "Old links", "Copyright year", "Tabs to blanks"})
            std::ofstream((folder + "/" + name + ".qvs").toStdString())
                << "[Script for Tolvane]\r\n[Search]\r\nx\r\n[Replace]\r\ny\r\n[End of Tolvane Script]\r\n";
        registry::currentUser().setString(std::string(kProgramRegistryKey) + "\\Settings", "Work Path",
                                          (scratch + "/work").toStdString());
        CMainDlg dlg;
        dlg.show();
        QApplication::processEvents();
        QMenu* menu = dlg.FavoritesMenu();
        menu->popup(dlg.mapToGlobal(QPoint(200, 30)));
        ok &= save(*menu, outDir + "/qv32-favorites-menu.png");
        menu->hide();
        COrganizeFavoritesDlg organise(dlg.FavoritesPattern(), &dlg);
        organise.show();
        ok &= save(organise, outDir + "/qv32-favorites-organize.png");
        organise.hide();
    }
    return ok;
}

} // namespace searchtool
