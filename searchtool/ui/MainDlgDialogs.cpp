// The main window's dialogs: Options, the masks dialog, the two block editors and the script editor that
// holds the script in use.
#include "searchtool/ui/MainDlg.h"

#include "searchtool/res/StringTable.h"
#include "searchtool/ui/BinaryModeDlg.h"
#include "searchtool/ui/FolderDialog.h"
#include "searchtool/ui/MaskDlg.h"
#include "searchtool/ui/OptSheet.h"
#include "searchtool/ui/ScriptEditorDlg.h"

#include <QGuiApplication>

namespace searchtool {

// Opens the main window's dialogs and carries their results back into its state. The pattern is
// the same throughout: current values go into the dialog, and they are taken over after OK.
// OnOptions has the most to spread, since the history fields, results list, run cache and
// favorites menu hold or depend on copies of the options. The script editor is the exception in
// lifetime: it is made once and works directly on m_script.
void CMainDlg::OnOptions()
{
    if (!m_bIdle)
        return;
    COptSheet sheet(3013, this, 0, m_store);
    ToSheet(m_options, sheet);
    CGenPropPage& general = sheet.m_genPage;
    general.m_strFavoritesPath = m_strFavoritesPath;
    general.m_bAutoFill = m_bAutoFill;
    general.m_bLoadTreeClosed = m_bLoadTreeClosed;
    general.m_bShowTree = m_bShowTree;
    if (sheet.DoModal() != IDOK)
        return;

    // Compared while m_options still holds the old values; FromSheet overwrites them further down.
    if (general.m_crStringColor != m_options.m_nStringColor ||
        general.m_crFileColor != m_options.m_nFileColor) {
        m_options.m_nStringColor = general.m_crStringColor;
        m_options.m_nFileColor = general.m_crFileColor;
        m_wndResults->m_crHit = m_options.m_nStringColor;
        m_wndResults->m_crFile = m_options.m_nFileColor;
        m_wndResults->viewport()->update();
    }
    const bool lengthChanged = general.m_nMaxItemsSaved != m_options.m_nMaxItemsSaved;
    if (lengthChanged || general.m_bAutoFill != m_bAutoFill) {
        if (lengthChanged) {
            m_options.m_nMaxItemsSaved = general.m_nMaxItemsSaved;
            // Saved before the histories are reloaded, because the loop below empties the fields
            // and fills them from the store.
            SaveSettings();
            LayoutControls();
        }
        m_bAutoFill = general.m_bAutoFill;
        for (CHistoryCombo* f : {m_cbSearch, m_cbReplace, m_cbMask, m_cbPath})
            f->SetOptions(m_options.m_nMaxItemsSaved, m_bAutoFill, true, true, false);
        if (lengthChanged) {
            const std::string settings = sectionKey("Settings");
            const std::pair<CHistoryCombo*, const char*> histories[] = {{m_cbSearch, "Search_string"},
                                                                        {m_cbReplace, "Replace_string"},
                                                                        {m_cbMask, "Mask"},
                                                                        {m_cbPath, "Path"}};
            for (const auto& [field, prefix] : histories) {
                // Clearing the field would lose what the user has typed, so the text is kept and
                // put back after the reload.
                const std::string text = field->Text();
                field->clear();
                field->LoadHistory(m_store, settings, prefix);
                field->SetText(text);
            }
        }
    }
    FromSheet(sheet, m_options);

    // What other parts read from the options.
    m_nMaxDisplayChars = m_options.m_nMaxDisplayChars;
    m_wndResults->m_strBeforeHit = m_options.m_strBeforeHit;
    m_wndResults->m_strAfterHit = m_options.m_strAfterHit;
    // The cache is shared with the replace runs; emptying it makes the next run start afresh under
    // the new options.
    m_cache.Clear();
    m_strFavoritesPath = general.m_strFavoritesPath;
    if (m_strFavoritesPath.empty() || m_strFavoritesPath.back() != '/')
        m_strFavoritesPath += '/';
    // Comes after the new folder has been set, so that the menu is built for it.
    RebuildFavoritesMenu();
    m_bLoadTreeClosed = general.m_bLoadTreeClosed;
    m_bShowTree = general.m_bShowTree;
    m_wndResults->m_bShowTree = m_bShowTree;
    m_wndResults->m_bTreeClosed = m_bLoadTreeClosed;
    // Called last, once the list has received the new hit marks and tree settings.
    m_wndResults->ApplySettings();
}

// m_strMask follows the typed text even when the dialog is cancelled; the field is rewritten only
// after OK.
void CMainDlg::OnEditMasks()
{
    m_strMask = m_cbMask->Text();
    CMaskDlg dlg(m_strMask, this);
    if (dlg.DoModal() != IDOK)
        return;
    m_strMask = dlg.GetMasks();
    m_cbMask->SetText(m_strMask);
}

namespace {

// The block editor over one of the item's blocks; true when it ended with OK.
bool editBlock(CMainDlg& dlg, CHistoryCombo& field, std::string& text, std::string& block, bool search)
{
    // The field's text is taken over before the dialog opens and so remains after a cancel, while
    // the block changes only with OK.
    text = field.Text();
    const std::string marker = BinaryModeMarker();
    // Editing normally resumes from the stored block. With Ctrl held, typed text such as "abc" is
    // the starting point instead, unless the field merely shows the marker.
    std::string start = block;
    if ((QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) && text != marker)
        start = text;
    CBinaryModeDlg edit(start, &dlg, dlg.store());
    if (search)
        edit.m_strLabel = strings().text(3002);
    // The main window always asks for plain doubling: its flag for the question is 0.
    edit.m_bRegExp = 0;
    edit.m_patternState.maxRegExpr = dlg.m_options.m_nMaxRegExpr;
    edit.m_patternState.unixRegExp = dlg.m_options.m_bUnixRegExp != 0;
    if (edit.DoModal() != IDOK)
        return false;
    block = edit.m_strBlock;
    // The field can show only the marker; the real content is in the block, and the marker tells
    // that it applies.
    text = marker;
    field.SetText(marker);
    return true;
}

} // namespace

// m_strSearch is brought in line only after OK; editBlock has then set the item's text to the
// marker.
void CMainDlg::OnSearchBlock()
{
    if (editBlock(*this, *m_cbSearch, m_item.m_strSearch, m_item.m_strBinarySearch, true))
        m_strSearch = m_item.m_strSearch;
}

void CMainDlg::OnReplaceBlock()
{
    if (editBlock(*this, *m_cbReplace, m_item.m_strReplace, m_item.m_strBinaryReplace, false))
        m_strReplace = m_item.m_strReplace;
}

// Made on first use and kept, so later openings find the same editor. It holds pointers to
// m_script and m_options, which must outlive it.
CScriptEditorDlg& CMainDlg::ScriptEditor()
{
    if (!m_pScriptEditor)
        m_pScriptEditor = new CScriptEditorDlg(&m_script, this, &m_options, m_store);
    return *m_pScriptEditor;
}

// The main window's item, path and mask are handed over at each opening, because the kept editor
// would otherwise show those of the last time. Callers must update them first, as OnScript does.
bool CMainDlg::OpenScriptEditor()
{
    CScriptEditorDlg& editor = ScriptEditor();
    editor.m_srPage.m_pMainItem = &m_item;
    editor.m_pmPage.m_strMainPath = m_strPath;
    editor.m_pmPage.m_strMainMask = m_strMask;
    return editor.DoModal() == IDOK;
}

} // namespace searchtool
