#include "searchtool/ui/MainApp.h"

#include "platform/help/HelpWindow.h"
#include "platform/registry/Store.h"
#include "searchtool/res/LanguagePack.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/CommandLine.h"
#include "searchtool/ui/HelpTopics.h"
#include "searchtool/ui/Images.h"
#include "searchtool/ui/Prompter.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalSocket>

#include <unistd.h>

#ifndef QV32_VERSION
#define QV32_VERSION "0.0.0.0"
#endif

namespace searchtool {

namespace {
constexpr char kActivateRequest[] = "activate\n";
}

std::string programVersionString()
{
    return QV32_VERSION;
}

std::string helpFileFor(const std::string& programPath)
{
    const size_t slash = programPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string base = programPath;
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot >= nameStart)
        base.erase(dot);
    const size_t three = base.rfind('3');
    if (three != std::string::npos && three >= nameStart)
        base.erase(three);
    return base + ".html";
}

CMainApp::CMainApp(std::string programPath, std::vector<std::string> args)
    : m_strProgramVersion(programVersionString()), m_strProgramPath(std::move(programPath)),
      m_args(std::move(args))
{
}

CMainApp::~CMainApp()
{
    strings().setOverlay({});
}

QString CMainApp::instanceServerName()
{
    // Per user, and per settings file, so a test's own settings make an instance of its own.
    const QByteArray hive = QByteArray::fromStdString(registry::userHivePath());
    const QByteArray h = QCryptographicHash::hash(hive, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("QV32-%1-%2").arg(::getuid()).arg(QString::fromLatin1(h));
}

bool CMainApp::ActivatePreviousInstance(const QString& serverName)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kActivateRequest);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

void CMainApp::loadLanguagePack()
{
    const size_t slash = m_strProgramPath.rfind('/');
    if (slash == std::string::npos)
        return;
    m_strProgramFolder = m_strProgramPath.substr(0, slash + 1);
    LanguagePack pack;
    if (!readLanguagePack(m_strProgramFolder + kLanguagePackName, pack))
        return;
    strings().setOverlay(pack.strings);
    m_bPackInUse = true;
    if (pack.version && *pack.version != m_strProgramVersion) {
        // Shown while the pack is still in force, so it speaks the pack's language when it can.
        prompter().message(strings().text(3018));
        strings().setOverlay({});
        m_bPackInUse = false;
    }
}

void CMainApp::listenForOtherStarts()
{
    const QString name = instanceServerName();
    // Another instance that answers keeps its socket (listening would replace it under its feet); only a
    // socket nobody answers on, left by a program that crashed, is taken over.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(200)) {
            probe.disconnectFromServer();
            return;
        }
    }
    QLocalServer::removeServer(name);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name))
        return;
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                const QByteArray got = s->readAll();
                if (got.contains("activate")) {
                    ++m_nActivations;
                    if (m_pMainDlg) {
                        // Front only: a minimised window stays minimised, and its fields stay as they are.
                        m_pMainDlg->raise();
                        m_pMainDlg->activateWindow();
                    }
                    emit activationRequested();
                }
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

bool CMainApp::InitInstance()
{
    loadLanguagePack();
    strings().installEngineLookup();

    registry::Store& reg = registry::currentUser();
    const uint32_t oneInstance =
        reg.dword(std::string(kProgramRegistryKey) + "\\Flags", "One Instance").value_or(0);
    if (oneInstance != 0 && ActivatePreviousInstance(instanceServerName()))
        return false;
    listenForOtherStarts();

    m_strHelpFile = helpFileFor(m_strProgramPath);

    SetProgramHelpFile(m_strHelpFile);
    QApplication::setWindowIcon(LoadIcon(kProgramIcon));
    m_pMainDlg = std::make_unique<CMainDlg>(reg);
    m_pMainDlg->m_strHelpFile = m_strHelpFile;
    // The help engine's own messages are the program's boxes.
    help::setMessageHandler([](const std::string&, const std::string& text) { prompter().message(text); });
    // Any argument makes a command line, even one that holds no switch.
    if (!m_args.empty()) {
        const std::string text = CommandTextFromArguments(m_args);
        // A run that closes by itself with no display to show it on is never seen: the window still
        // shows (its start-up and the run go as ever) but is never put on a screen nor painted.
        if (HasNoDisplay() && CCommandLine(text).m_bFlagQ) {
            m_pMainDlg->setAttribute(Qt::WA_DontShowOnScreen);
            m_pMainDlg->setUpdatesEnabled(false);
        }
        m_pMainDlg->SetCommandLine(text);
    }
    return true;
}

int CMainApp::Run()
{
    if (!m_pMainDlg)
        return 0;
    m_pMainDlg->exec();
    // 0 when the last run completed (or none ran), 1 when it was stopped, 2 when it could not start.
    const int rc = m_pMainDlg->m_nExitCode;
    m_pMainDlg.reset();
    return rc;
}

} // namespace searchtool
