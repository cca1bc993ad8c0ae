// The QV32 program itself, started as a process: with One Instance set, a second start hands over to the
// first and ends, and the first keeps running.
#include "searchtool/ui/MainApp.h"

#include "platform/registry/Store.h"
#include "searchtool/engine/SearchOptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace searchtool;

namespace {
QCoreApplication& app()
{
    static int argc = 1;
    static char arg0[] = "ProgramTest";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

bool waitForListener(const QString& name, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QLocalSocket s;
        s.connectToServer(name);
        if (s.waitForConnected(100)) {
            s.disconnectFromServer();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}
} // namespace

TEST(Program, SecondStartHandsOverToTheFirstAndEnds)
{
    app();
    registry::currentUser().setDword(std::string(kProgramRegistryKey) + "\\Flags", "One Instance", 1);
    const QString program = QStringLiteral(PROJECT_BIN_DIR "/QV32");

    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, {"/Sfirst"});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitForListener(CMainApp::instanceServerName(), 20000));

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program, {"/Ssecond", "/d"});
    ASSERT_TRUE(second.waitForStarted(10000));
    EXPECT_TRUE(second.waitForFinished(20000)); // it ends by itself
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}
