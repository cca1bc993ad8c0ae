// QV32: the search-and-replace program.
#include "platform/files/ProgramFolders.h"
#include "searchtool/ui/MainApp.h"
#include "searchtool/ui/PromptDialogs.h"
#include "searchtool/ui/Prompter.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("QV32");
    searchtool::QtPrompter prompter;
    // The runs' questions as the window's dialogs (over the active window).
    searchtool::DialogRunPrompter runDialogs;
    // Without a display nobody could answer them: the unattended ones stay (standard error, the default
    // answers).
    if (!searchtool::HasNoDisplay()) {
        searchtool::setPrompter(&prompter);
        searchtool::setRunPrompter(&runDialogs);
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    searchtool::CMainApp mainApp(files::programFolder() + "/QV32", std::move(args));
    if (!mainApp.InitInstance())
        return 0; // the running instance came to the front
    const int rc = mainApp.Run();
    searchtool::setRunPrompter(nullptr);
    searchtool::setPrompter(nullptr);
    return rc;
}
