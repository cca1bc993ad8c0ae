// The link-test program: the main window's start-up, then the event loop until its shut-down.
#include "linktest/testdb/ProgramValues.h"
#include "linktest/ui/MasterMDI.h"
#include "linktest/ui/QtPrompter.h"
#include "linktest/ui/TestCommands.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaron21"));

    linktest::QtPrompter boxes;
    linktest::setPrompter(&boxes);

    int status = 0;
    {
        linktest::MasterMDI window;
        linktest::TestCommands commands(window);
        QObject::connect(&window, &linktest::MasterMDI::shutDownDone, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        if (!window.load(QApplication::arguments().mid(1))) {
            linktest::setPrompter(nullptr);
            return linktest::program().exitStatus != 0 ? linktest::program().exitStatus : 1;
        }
        window.showAfterLoad();
        // For the end-to-end tests only: close the window after this many milliseconds, which runs
        // the normal shut-down.
        if (const char* quitMs = std::getenv("TESSARON21_TEST_QUIT_MS"))
            QTimer::singleShot(std::atoi(quitMs), &window, &QWidget::close);
        status = app.exec();
    }
    linktest::setPrompter(nullptr);
    return linktest::program().exitStatus != 0 ? linktest::program().exitStatus : status;
}
