// The built program itself, started as a user or a script would start it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace {

struct ProgramRun
{
    int exitCode = -1;
    bool finished = false;
    QString stdErr;
};

ProgramRun runProgram(const QStringList& args, const QString& quitAfterMs = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!quitAfterMs.isEmpty())
        env.insert("TESSARON21_TEST_QUIT_MS", quitAfterMs);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PROJECT_BIN_DIR "/Tessaron21"), args);
    ProgramRun r;
    if (!p.waitForStarted(10000))
        return r;
    r.finished = p.waitForFinished(60000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.stdErr = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(Program, StartsShowsItsWindowAndEndsNormallyWhenClosed)
{
    EXPECT_TRUE(QFileInfo(PROJECT_BIN_DIR "/tesshelp21.html").isFile())
        << "the help file lies beside the program";
    ProgramRun r = runProgram({}, "100");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    EXPECT_FALSE(r.stdErr.contains("critical")) << r.stdErr.toStdString();
}

TEST(Program, MissingDatabaseOnTheCommandLineEndsWithTheErrorOnStandardError)
{
    const QString missing = QFileInfo("nowhere/my-xtests/site.mdb").absoluteFilePath();
    struct Case
    {
        QStringList args;
        QString whole;
    };
    const Case cases[] = {
        {{"-x", missing}, "-x " + missing}, {{missing, "-X"}, missing + " -X"}, {{missing}, missing}};
    for (const Case& c : cases) {
        ProgramRun r = runProgram(c.args);
        ASSERT_TRUE(r.finished) << "an unattended start never waits for a person";
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(
            r.stdErr.contains("Tessaron Link Test | critical | Command Line Error / The database file " +
                              c.whole + " was not found!"))
            << r.stdErr.toStdString();
    }
}
