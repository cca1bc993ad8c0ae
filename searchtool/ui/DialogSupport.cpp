/*
 * Holds the modal runner and the help file path in function-local statics, built on first use and
 * shared by all callers. RunModal() falls back to exec() while the runner is empty;
 * ShowDialogHelp() needs setDialogHelpFile() first.
 */
#include "searchtool/ui/DialogSupport.h"

#include "platform/help/HelpWindow.h"

namespace searchtool {

namespace {

ModalRunner& runner()
{
    static ModalRunner r;
    return r;
}

std::string& helpFile()
{
    static std::string file;
    return file;
}

} // namespace

int RunModal(QDialog& dlg)
{
    if (runner())
        return runner()(dlg);
    return dlg.exec();
}

ModalRunner setModalRunner(ModalRunner r)
{
    ModalRunner old = std::move(runner());
    runner() = std::move(r);
    return old;
}

void setDialogHelpFile(const std::string& path)
{
    helpFile() = path;
}

void ShowDialogHelp(QWidget* owner, const std::string& topic)
{
    if (!helpFile().empty())
        help::showContext(owner, helpFile(), topic);
}

} // namespace searchtool
