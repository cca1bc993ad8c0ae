#pragma once
// COwnerDrawMenu: the program's menus, built from its menu tables and drawn with the toolbar's pictures.
//
// A menu table is a list of popups, each a title and its items: a command id and its text ("&" marks the
// mnemonic), or id 0 for a separator. A tab in an item's text starts its shortcut ("&Search\tCtrl+F"),
// which the popup shows right-aligned in a column of its own. The menu bar keeps the desktop's look. In
// the popups a command that stands on the toolbar shows the button's picture (LoadToolbar), sunken while
// the command is checked; a checked command without a picture shows a check mark, and a disabled one its
// picture and text greyed. A command is one action: its menu item and its toolbar button are the same
// QAction, so they can never disagree.
//
//   searchtool::COwnerDrawMenu menu;
//   menu.LoadMenu(menuBar, table, [&](int id, const QString& label) { return actionOf(id, label); });
//   menu.LoadToolbar(toolBar);
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace searchtool {

class CCustomToolBar;

struct MenuItem
{
    int id; // 0: a separator
    const char* text;
};

struct Popup
{
    const char* title;
    std::vector<MenuItem> items;
};

class COwnerDrawMenu
{
public:
    // The action of a command, made on first use with the label (the item text before its tab).
    using ActionFactory = std::function<QAction*(int id, const QString& label)>;

    // Adds every popup of `table` to `bar`. False for an empty table.
    bool LoadMenu(QMenuBar* bar, const std::vector<Popup>& table, const ActionFactory& actionFor);
    // One popup on its own (a context menu), owned by `parent`.
    QMenu* LoadPopup(QWidget* parent, const Popup& popup, const ActionFactory& actionFor);
    // Every item whose command stands on the toolbar's resource gets the button's picture.
    void LoadToolbar(const CCustomToolBar& bar);

    // The popup that holds the command and the item's place in it; nullptr (and -1) when none does.
    QMenu* FindMenuOption(int id, int& position) const;
    // The table text of a command's item (with its tab and shortcut); false when no item has the command.
    bool GetMenuText(int id, std::string& text) const;
    const std::vector<QMenu*>& popups() const { return m_aSubMenus; }

private:
    struct Entry
    {
        int id;
        std::string text;
        QAction* action;
    };
    QMenu* build(QMenu* menu, const Popup& popup, const ActionFactory& actionFor);

    std::vector<QMenu*> m_aSubMenus;
    std::vector<Entry> m_aItems;
};

} // namespace searchtool
