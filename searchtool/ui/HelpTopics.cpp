#include "searchtool/ui/HelpTopics.h"

#include "platform/help/HelpWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace searchtool {

namespace {

std::string& helpFile()
{
    static std::string file;
    return file;
}

} // namespace

void SetProgramHelpFile(const std::string& path)
{
    helpFile() = path;
}

const std::string& ProgramHelpFile()
{
    return helpFile();
}

const std::map<std::string, std::string>& HelpTopicTable()
{
    static const std::map<std::string, std::string> table = {
        {"100", "about"},
        {"102", "contents"},
        {"105", "replace-confirmation"},
        {"108", "touch"},
        {"111", "view-context"},
        {"113", "binary-mode"},
        {"114", "confirmation"},
        {"115", "no-files-found"},
        {"118", "script-advanced"},
        {"124", "file-operations"},
        {"125", "script-comments"},
        {"129", "masks"},
        {"130", "favorites-select"},
        {"131", "favorites-organize"},
        {"132", "favorites-add"},
        {"1537", "script-editor"},
        {"1538", "options-general"},
        {"1539", "options-replace"},
        {"1540", "options-search"},
        {"1541", "options-output"},
        {"1542", "options-filter"},
        {"1543", "script-search-replace"},
        {"1544", "script-path-mask"},
        {"COptSheet", "options"},
        {"CustomizeToolbar", "customize-toolbar"},
    };
    return table;
}

std::string HelpAnchorFor(const QWidget* w)
{
    const auto& table = HelpTopicTable();
    for (; w; w = w->parentWidget()) {
        auto it = table.find(w->objectName().toStdString());
        if (it != table.end())
            return it->second;
    }
    return "contents";
}

void ShowHelpTopic(QWidget* owner, const std::string& anchor)
{
    if (!helpFile().empty())
        help::showContext(owner ? owner->window() : nullptr, helpFile(), anchor);
}

void ShowHelpFor(QWidget* w)
{
    ShowHelpTopic(w, HelpAnchorFor(w));
}

HelpKeyFilter::HelpKeyFilter(QWidget* mainWindow) : QObject(mainWindow), m_mainWindow(mainWindow) {}

bool HelpKeyFilter::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1 ||
        static_cast<QKeyEvent*>(e)->modifiers() != Qt::NoModifier || !watched->isWidgetType())
        return false;
    QWidget* w = static_cast<QWidget*>(watched);
    QWidget* top = w->window();
    if (top == m_mainWindow || qobject_cast<help::HelpWindow*>(top))
        return false;
    // Only windows of this main window's program answer (a test may hold several main windows).
    bool ours = false;
    for (QWidget* p = top; p && !ours; p = p->parentWidget())
        ours = p == m_mainWindow;
    if (!ours && top->parentWidget())
        return false;
    ShowHelpFor(w);
    return true;
}

} // namespace searchtool
