/*
 * Builds Qt menus from menu tables and records each popup and each item added, together with the
 * item's action. LoadMenu and LoadPopup both go through build, the one place that fills these
 * records; the lookups and LoadToolbar read them. LoadToolbar therefore has to run after the menus
 * are built, since it reaches only items already recorded.
 */
#include "searchtool/ui/OwnerDrawMenu.h"

#include "searchtool/ui/CustomToolBar.h"
#include "searchtool/ui/Images.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace searchtool {

QMenu* COwnerDrawMenu::build(QMenu* menu, const Popup& popup, const ActionFactory& actionFor)
{
    for (const MenuItem& item : popup.items) {
        if (!item.id) {
            menu->addSeparator();
            continue;
        }
        // For "&Search\tCtrl+F" the tab is at index 7, so the label is "&Search" and the shortcut
        // text "Ctrl+F".
        const QString text = QString::fromUtf8(item.text);
        const qsizetype tab = text.indexOf('\t');
        QAction* a = actionFor(item.id, tab < 0 ? text : text.left(tab));
        if (!a)
            continue;
        // An action that already has a shortcut keeps it, so a second item sharing the action
        // cannot change it.
        if (tab >= 0 && a->shortcut().isEmpty())
            a->setShortcut(QKeySequence(text.mid(tab + 1), QKeySequence::PortableText));
        menu->addAction(a);
        m_aItems.push_back({item.id, item.text, a});
    }
    m_aSubMenus.push_back(menu);
    return menu;
}

bool COwnerDrawMenu::LoadMenu(QMenuBar* bar, const std::vector<Popup>& table, const ActionFactory& actionFor)
{
    if (table.empty())
        return false;
    for (const Popup& p : table)
        build(bar->addMenu(QString::fromUtf8(p.title)), p, actionFor);
    return true;
}

QMenu* COwnerDrawMenu::LoadPopup(QWidget* parent, const Popup& popup, const ActionFactory& actionFor)
{
    auto* menu = new QMenu(QString::fromUtf8(popup.title), parent);
    return build(menu, popup, actionFor);
}

void COwnerDrawMenu::LoadToolbar(const CCustomToolBar& bar)
{
    for (const ToolButtonInfo& b : bar.m_aButtons) {
        if (!b.idCommand)
            continue;
        // No early exit: a command can have items in several popups. An icon already set is kept.
        for (const Entry& e : m_aItems)
            if (e.id == b.idCommand && e.action->icon().isNull())
                e.action->setIcon(QIcon(ToolbarImage(b.iBitmap)));
    }
}

QMenu* COwnerDrawMenu::FindMenuOption(int id, int& position) const
{
    position = -1;
    for (QMenu* menu : m_aSubMenus) {
        const QList<QAction*> items = menu->actions();
        // The position counts separators too, as they are actions of the menu.
        for (qsizetype i = 0; i < items.size(); ++i) {
            for (const Entry& e : m_aItems) {
                if (e.id == id && e.action == items[i]) {
                    position = int(i);
                    return menu;
                }
            }
        }
    }
    return nullptr;
}

bool COwnerDrawMenu::GetMenuText(int id, std::string& text) const
{
    for (const Entry& e : m_aItems) {
        if (e.id == id) {
            text = e.text;
            return true;
        }
    }
    return false;
}

} // namespace searchtool
