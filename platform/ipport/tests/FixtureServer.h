// Starts the scriptable fixture HTTP server (fixture_server.py beside this file) for one test, tells the
// test where its listeners are, reads back the raw requests they received, and stops it.
//
// The server listens only on loopback addresses: "a" on 127.0.0.1, "b" on 127.0.0.2, "proxy" on
// 127.0.0.1, "refused" (a bound port that refuses every connection) and "stalled" (one that never answers
// a connection attempt), plus any the script adds. The
// script format is described at the top of fixture_server.py.
//
//     ipport::testing::FixtureServer server(R"({"routes": [{"target": "/ok",
//         "actions": [{"response": 200, "body": "hello"}]}]})");
//     ASSERT_TRUE(server.start()) << server.errorText();
//     connectTo(server.host("a"), server.port("a"));           // "127.0.0.1", "41001"
//     ...
//     std::vector<std::string> seen = server.requests("a");   // raw bytes of each request, in order
//
// Needs a QCoreApplication (QProcess). Tests that include it define PROJECT_SOURCE_DIR (every project
// test does) or FIXTURE_SERVER_SCRIPT, and may define FIXTURE_PYTHON (default "python3").
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef FIXTURE_SERVER_SCRIPT
#define FIXTURE_SERVER_SCRIPT PROJECT_SOURCE_DIR "/platform/ipport/tests/fixture_server.py"
#endif
#ifndef FIXTURE_PYTHON
#define FIXTURE_PYTHON "python3"
#endif

namespace ipport::testing {

class FixtureServer
{
public:
    struct Listener
    {
        std::string host;
        std::uint16_t port = 0;
    };

    explicit FixtureServer(std::string scriptJson = "{}") : m_script(std::move(scriptJson)) {}
    ~FixtureServer() { stop(); }
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // Starts the server and waits (up to timeoutMs) for it to announce its listeners.
    bool start(int timeoutMs = 15000)
    {
        stop();
        m_logDir = std::make_unique<QTemporaryDir>(QDir::temp().filePath("fixture-server-XXXXXX"));
        if (!m_logDir->isValid()) {
            m_error = "cannot make the log folder";
            return false;
        }
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(
            QProcess::ForwardedErrorChannel); // its complaints reach the test log
        m_process->setReadChannel(QProcess::StandardOutput);
        m_process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_process->setProgram(QStringLiteral(FIXTURE_PYTHON));
        m_process->setArguments({QStringLiteral("-u"), QStringLiteral(FIXTURE_SERVER_SCRIPT),
                                 QStringLiteral("--log-dir"), m_logDir->path(),
                                 QStringLiteral("--script-json"), QString::fromStdString(m_script)});
        m_process->start();
        if (!m_process->waitForStarted(timeoutMs)) {
            m_error = "cannot start " FIXTURE_PYTHON ": " + m_process->errorString().toStdString();
            m_process.reset();
            return false;
        }
        const QByteArray line = readLine(timeoutMs);
        if (!line.startsWith("READY ")) {
            m_error = "the fixture server did not announce its listeners: " + line.toStdString();
            stop();
            return false;
        }
        const QJsonObject listeners = QJsonDocument::fromJson(line.mid(6)).object();
        m_listeners.clear();
        for (auto it = listeners.begin(); it != listeners.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            m_listeners[it.key().toStdString()] =
                Listener{entry.value("host").toString().toStdString(),
                         static_cast<std::uint16_t>(entry.value("port").toInt())};
        }
        return true;
    }

    void stop()
    {
        if (!m_process) {
            return;
        }
        if (m_process->state() == QProcess::Running) {
            m_process->write("quit\n");
            m_process->closeWriteChannel();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }

    bool running() const { return m_process && m_process->state() == QProcess::Running; }
    const std::string& errorText() const { return m_error; }

    Listener listener(const std::string& name) const
    {
        const auto it = m_listeners.find(name);
        if (it == m_listeners.end()) {
            throw std::out_of_range("no fixture listener " + name);
        }
        return it->second;
    }
    std::string host(const std::string& name) const { return listener(name).host; }
    std::string port(const std::string& name) const { return std::to_string(listener(name).port); }

    // Replace the routes (a JSON list) or the proxy's host table (a JSON object) of the running server.
    bool setRoutes(const std::string& jsonList) { return command("routes " + jsonList); }
    bool setHosts(const std::string& jsonObject) { return command("hosts " + jsonObject); }

    // The raw bytes of each request the listener has received so far, oldest first.
    std::vector<std::string> requests(const std::string& name) const
    {
        std::vector<std::string> result;
        if (!m_logDir) {
            return result;
        }
        QDir folder(QDir(m_logDir->path()).filePath(QString::fromStdString(name)));
        const QStringList files = folder.entryList({QStringLiteral("*.req")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            QFile in(folder.filePath(file));
            if (in.open(QIODevice::ReadOnly)) {
                result.push_back(in.readAll().toStdString());
            }
        }
        return result;
    }

private:
    bool command(const std::string& line)
    {
        if (!running() || line.find('\n') != std::string::npos) {
            return false;
        }
        m_process->write(QByteArray::fromStdString(line + "\n"));
        m_process->waitForBytesWritten(5000);
        const QByteArray answer = readLine(10000);
        m_error = answer.toStdString();
        return answer == "OK";
    }

    QByteArray readLine(int timeoutMs)
    {
        while (!m_process->canReadLine()) {
            if (!m_process->waitForReadyRead(timeoutMs)) {
                return {};
            }
        }
        return m_process->readLine().trimmed();
    }

    std::string m_script;
    std::string m_error;
    std::unique_ptr<QTemporaryDir> m_logDir;
    std::unique_ptr<QProcess> m_process;
    std::map<std::string, Listener> m_listeners;
};

} // namespace ipport::testing
