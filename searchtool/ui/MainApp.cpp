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
#include <QDir>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#ifndef QV32_VERSION
#define QV32_VERSION "0.0.0.0"
#endif

namespace searchtool {

namespace {
constexpr char kActivateRequest[] = "activate\n";

// The instance socket is a plain local stream socket in the temporary folder, where Qt's local sockets
// look for a bare name, spoken to with the system's calls: the network module and the eight libraries it
// pulls in would otherwise be loaded by every start, a quiet one-file run included.
std::string socketPath(const QString& name)
{
    return (QDir::tempPath() + QLatin1Char('/') + name).toStdString();
}

bool socketAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Whether the program listening on `fd` runs as this user. The temporary folder may be shared, and a
// socket another user put at our name must neither take our activation nor make this start give way.
bool listenerIsOurs(int fd)
{
    ucred peer{};
    socklen_t len = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && len == sizeof peer &&
           peer.uid == ::geteuid();
}

// A connected socket to `path`, or -1 when nobody of this user listens there within `ms`.
int connectTo(const std::string& path, int ms)
{
    sockaddr_un addr;
    if (!socketAddress(path, addr))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    // A listener whose queue is full answers later; a missing or dead one never will.
    if (!connected && (errno == EAGAIN || errno == EINPROGRESS)) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        connected =
            ::poll(&p, 1, ms) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    if (connected && listenerIsOurs(fd))
        return fd;
    ::close(fd);
    return -1;
}

bool writeAll(int fd, const char* data, size_t size, int ms)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd p{fd, POLLOUT, 0};
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || ::poll(&p, 1, ms) != 1)
            return false;
    }
    return true;
}
} // namespace

// Listens on the instance socket for other starts; removes the socket when it goes.
class InstanceListener
{
public:
    InstanceListener(std::string path, std::function<void()> onActivate)
        : m_path(std::move(path)), m_onActivate(std::move(onActivate))
    {
    }
    ~InstanceListener()
    {
        for (auto& [fd, conn] : m_conns)
            ::close(fd);
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_path.c_str());
        }
    }

    // Only this user may connect: the socket is made in a folder of its own, open to the user alone,
    // and moved into place once its rights are set, so it is never reachable with wider ones.
    bool listen()
    {
        const std::string folder = socketPath(QStringLiteral(".qv32-XXXXXX"));
        std::string temp = folder;
        if (::mkdtemp(temp.data()) == nullptr)
            return false;
        const std::string inside = temp + "/s";
        sockaddr_un addr, final;
        bool ok = socketAddress(m_path, final) && socketAddress(inside, addr);
        int fd = -1;
        if (ok) {
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                 ::listen(fd, 50) == 0 && ::chmod(inside.c_str(), S_IRWXU) == 0 &&
                 ::rename(inside.c_str(), m_path.c_str()) == 0;
        }
        ::unlink(inside.c_str());
        ::rmdir(temp.c_str());
        if (!ok) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        m_fd = fd;
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { acceptAll(); });
        return true;
    }

private:
    struct Connection
    {
        std::unique_ptr<QSocketNotifier> notifier;
        std::string got;
        bool answered = false;
    };

    void acceptAll()
    {
        m_retired.clear();
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                return;
            Connection& conn = m_conns[fd];
            conn.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(conn.notifier.get(), &QSocketNotifier::activated, [this, fd] { readFrom(fd); });
        }
    }

    void readFrom(int fd)
    {
        const auto it = m_conns.find(fd);
        if (it == m_conns.end())
            return;
        char buf[256];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            Connection& conn = it->second;
            // A peer gets no more room than the one request it may send.
            if (conn.got.size() < 64)
                conn.got.append(buf, size_t(n));
            if (!conn.answered && conn.got.find("activate") != std::string::npos) {
                conn.answered = true;
                m_onActivate();
            }
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            // Closed from inside the notifier's own signal: it is kept, idle, until the next connection.
            it->second.notifier->setEnabled(false);
            m_retired.push_back(std::move(it->second.notifier));
            ::close(fd);
            m_conns.erase(it);
        }
    }

    std::string m_path;
    std::function<void()> m_onActivate;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, Connection> m_conns;
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
};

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
    const int fd = connectTo(socketPath(serverName), 1000);
    if (fd < 0)
        return false;
    writeAll(fd, kActivateRequest, sizeof kActivateRequest - 1, 1000);
    ::close(fd);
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
    const std::string path = socketPath(instanceServerName());
    // Another instance that answers keeps its socket (listening would replace it under its feet); only a
    // socket nobody answers on, left by a program that crashed, is taken over.
    const int probe = connectTo(path, 200);
    if (probe >= 0) {
        ::close(probe);
        return;
    }
    ::unlink(path.c_str());
    auto server = std::make_unique<InstanceListener>(path, [this] {
        ++m_nActivations;
        if (m_pMainDlg) {
            // Front only: a minimised window stays minimised, and its fields stay as they are.
            m_pMainDlg->raise();
            m_pMainDlg->activateWindow();
        }
        emit activationRequested();
    });
    if (server->listen())
        m_server = std::move(server);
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
