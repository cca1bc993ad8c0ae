#pragma once
// CCustomToolBar: the main window's toolbar, which the user can rearrange, and whose arrangement outlives the
// program.
//
// The toolbar resource is a list of command ids with 0 for a separator. LoadToolBar() makes one button per
// entry from the window's actions (so a button and its menu item are one action), gives each its picture
// from bitmap 133 (the n-th command of the resource has image n), and keeps the resource in m_aButtons with
// each button's name for the Customize dialog: the tooltip part of its string ("Handle HTML Special
// Characters\nHTML Mode" gives "HTML Mode").
//
// The arrangement is stored as the ordered command ids, 0 for a separator, in the string value
// "ToolBar" of "Settings" ("40004,40005,0,40002"). It is written when the Customize dialog closes and when
// the toolbar is destroyed, and read at load (when asked) and by the dialog's Reset. Ids the resource does
// not know, and a second button of one command, are dropped; a value that is not such a list changes
// nothing.
//
// The toolbar's context menu (right button, or Shift+F10 with the toolbar focused) has the one command
// "&Customize Toolbar...", as the main window's View menu does.
//
//   auto* bar = new searchtool::CCustomToolBar(window);
//   bar->LoadToolBar({ID_SEARCH, ID_REPLACE, 0, ID_ABOUT}, [&](int id) { return actions[id]; }, true);
//   bar->Customize();
#include "platform/registry/Store.h"

#include <QDialog>
#include <QToolBar>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace searchtool {

struct ToolButtonInfo
{
    int32_t iBitmap = -1;  // image in bitmap 133; -1 for a separator
    int32_t idCommand = 0; // 0: a separator
    std::string strText;   // the button's name in the Customize dialog
};

class CCustomToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit CCustomToolBar(QWidget* parent, registry::Store& store = registry::currentUser());
    ~CCustomToolBar() override;

    // Builds the buttons from the resource (command ids, 0 for a separator) and, with `restore`, puts back
    // the stored arrangement under the version rule below. False when an id has no action.
    bool LoadToolBar(const std::vector<int>& resource, const std::function<QAction*(int)>& actionFor,
                     bool restore);
    // The arrangement now: command ids in order, 0 for a separator.
    std::vector<int> Layout() const;
    // Shows exactly these buttons; ids the resource does not know, and repeated commands, are left out.
    void SetLayout(const std::vector<int>& ids);
    void SaveState();
    // Puts back the stored arrangement; false (nothing changed) when none is stored or it cannot be read.
    bool RestoreState();
    // The resource's own arrangement.
    void ResetToResource() { SetLayout(m_resource); }
    // The Customize dialog, modal; the arrangement is saved when it closes.
    void Customize();
    // Flat (auto-raised) buttons, or buttons that always show their frame.
    void SetFlat(bool flat);

    // The toolbar-controls version rule of the stored arrangement: restored only when the version's first
    // four characters compare greater than "4.71" (ignoring case).
    static bool RestoresSavedLayout(const std::string& controlsVersion);
    // The version this program's toolbar counts as.
    static const char* ControlsVersion() { return "6.10.0.0"; }

    QAction* commandAction(int id) const;
    const ToolButtonInfo* buttonInfo(int id) const;

    std::vector<ToolButtonInfo> m_aButtons;
    std::string m_strStateKey;
    std::string m_strStateValue;

signals:
    // The buttons changed (the owner lays itself out again).
    void toolbarChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    registry::Store& m_store;
    std::vector<int> m_resource;
    // What the toolbar shows, kept here: the window's actions may be gone before the toolbar is.
    std::vector<int> m_layout;
    std::map<int, QAction*> m_commands;
    bool m_bFlat = true;
};

// The Customize dialog of a toolbar: the buttons that can be added (always with a separator at the top)
// and the toolbar's buttons in order, with Add, Remove, Move Up, Move Down, Reset (the arrangement last
// stored), Help and Close. Every change shows on the toolbar at once.
class CCustomizeToolbarDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CCustomizeToolbarDlg(CCustomToolBar& bar, QWidget* parent = nullptr);

    void OnAdd();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void OnReset();

    QListWidget* available() const { return m_available; }
    QListWidget* current() const { return m_current; }

private:
    void fill(int currentRow);
    void apply(std::vector<int> layout, int currentRow);
    void updateButtons();

    CCustomToolBar& m_bar;
    QListWidget* m_available;
    QListWidget* m_current;
    QPushButton *m_add, *m_remove, *m_up, *m_down;
};

} // namespace searchtool
