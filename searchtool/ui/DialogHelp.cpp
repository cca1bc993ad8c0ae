/*
 * Climbs from the given widget through its parents to the nearest CMainDlg and opens that window's
 * help file; without one it does nothing.
 */
#include "searchtool/ui/DialogHelp.h"

#include "platform/help/HelpWindow.h"
#include "searchtool/ui/MainDlg.h"

namespace searchtool {

void showTemplateHelp(QWidget* from, int templateId)
{
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (auto* main = qobject_cast<CMainDlg*>(w)) {
            if (!main->m_strHelpFile.empty())
                help::showContext(from, main->m_strHelpFile, "t" + std::to_string(templateId));
            return;
        }
    }
}

} // namespace searchtool
