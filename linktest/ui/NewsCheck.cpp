#include "linktest/ui/NewsCheck.h"

#include "linktest/engine/ResponseReader.h"
#include "linktest/testdb/ProgramSettings.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlParser.h"
#include "linktest/ui/QtPrompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace linktest {

namespace {

// "2.1.12" as its parts without leading zeros; false for anything but digits between single dots.
bool dottedParts(const std::string& text, std::vector<std::string>& parts)
{
    parts.clear();
    std::string part;
    for (const char c : text + ".") {
        if (c >= '0' && c <= '9') {
            part += c;
        } else if (c == '.' && !part.empty()) {
            part.erase(0, std::min(part.find_first_not_of('0'), part.size() - 1));
            parts.push_back(part);
            part.clear();
        } else {
            return false;
        }
    }
    return !parts.empty();
}

// Numbers of any length, as digit strings without leading zeros.
int compareNumbers(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

constexpr const char* kNewsFile = "/tessnews.txt";
constexpr const char* kUnexpected = "Unexpected information returned";
constexpr const char* kUnreadable = "Error reading file containing received data";

} // namespace

VersionOrder compareVersions(const std::string& latest, const std::string& running)
{
    std::vector<std::string> a, b;
    if (!dottedParts(std::string(TrimBlanksAndTabs(latest)), a) ||
        !dottedParts(std::string(TrimBlanksAndTabs(running)), b))
        return VersionOrder::NotAVersion;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int c = compareNumbers(i < a.size() ? a[i] : "0", i < b.size() ? b[i] : "0");
        if (c != 0)
            return c > 0 ? VersionOrder::Newer : VersionOrder::Older;
    }
    return VersionOrder::Same;
}

NewsRequest BuildNewsRequest(const std::string& server, bool useProxy, const ProxyHostEntry& proxy,
                             const std::vector<ProxyHostEntry>& dontProxy, const std::string& title,
                             const std::string& version)
{
    std::string host = server;
    std::string port = "80";
    const auto colon = server.rfind(':');
    if (colon != std::string::npos && colon + 1 < server.size() &&
        server.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        host = server.substr(0, colon);
        port = server.substr(colon + 1);
    }
    const bool direct = std::any_of(dontProxy.begin(), dontProxy.end(), [&](const ProxyHostEntry& e) {
        return AsciiEqualNoCase(e.Host, host) && e.Port == port;
    });
    NewsRequest r;
    r.throughProxy = useProxy && !(proxy.IP.empty() && proxy.Host.empty()) && !direct;
    if (r.throughProxy) {
        r.remoteHost = proxy.IP.empty() ? proxy.Host : proxy.IP;
        r.remotePort = proxy.Port.empty() ? std::string("80") : proxy.Port;
        r.text = std::string("GET http://") + server + kNewsFile + " HTTP/1.0\r\n";
    } else {
        r.remoteHost = host;
        r.remotePort = port;
        r.text = std::string("GET ") + kNewsFile + " HTTP/1.0\r\n";
    }
    r.text += "Accept: */*\r\n";
    r.text += r.throughProxy ? "Proxy-Connection: close\r\n" : "Connection: close\r\n";
    r.text += "Host: " + server + "\r\n";
    r.text += "User-Agent: " + title + "/" + version + "\r\n\r\n";
    return r;
}

NewsCheck::NewsCheck(ipport::TcpClient& tcp, HttpTransaction& http, ParseFile& parseFile)
    : m_tcp(tcp), m_http(http), m_parseFile(parseFile)
{
}

NewsCheck::~NewsCheck()
{
    if (m_running)
        m_tcp.setEventSink(&m_http);
}

void NewsCheck::abort()
{
    m_abort = true;
    wake();
}

void NewsCheck::wake()
{
    if (m_loop != nullptr)
        m_loop->quit();
}

void NewsCheck::onConnected(int code, const std::string& text)
{
    m_http.onConnected(code, text);
    wake();
}

void NewsCheck::onReadyToSend()
{
    m_http.onReadyToSend();
    wake();
}

void NewsCheck::onDataIn(const std::string& data)
{
    m_http.onDataIn(data);
    m_received += data.size();
    wake();
}

void NewsCheck::onDisconnected(int code, const std::string& text)
{
    m_http.onDisconnected(code, text);
    wake();
}

void NewsCheck::onError(int code, const std::string& text)
{
    m_http.onError(code, text);
    wake();
}

// Sleeps until `done()`, Abort or `waitSeconds` without progress; data received counts as progress
// when `onData` is given, and is announced through it.
template <class Done> NewsCheck::Wait NewsCheck::waitFor(Done done, const std::function<void()>& onData)
{
    QElapsedTimer since;
    since.start();
    std::uint64_t seen = m_received;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    const qint64 limitMs = qint64(waitSeconds) * 1000;
    for (;;) {
        if (m_abort)
            return Wait::Aborted;
        if (done())
            return Wait::Done;
        if (onData && m_received != seen) {
            seen = m_received;
            onData();
            since.restart();
        }
        const qint64 left = limitMs - since.elapsed();
        if (left <= 0)
            return Wait::TimedOut;
        limit.start(static_cast<int>(left));
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
}

NewsOutcome NewsCheck::CheckForUpdates(NewsView& view)
{
    NewsOutcome out;
    auto status = [&](const std::string& text) {
        out.status = text;
        view.showStatus(text);
    };
    auto callFailed = [&](const ipport::Error& e) {
        status("Error " + std::to_string(e.number()) + " " + e.description());
    };
    const std::string seconds = std::to_string(waitSeconds) + " seconds";
    m_abort = false;
    m_running = true;
    m_received = 0;
    view.setBusyPointer(true);
    struct End
    {
        NewsCheck& check;
        NewsView& view;
        ~End()
        {
            check.m_tcp.setConnected(false);
            check.m_tcp.setEventSink(&check.m_http);
            check.m_parseFile.emptyFile();
            check.m_running = false;
            view.setBusyPointer(false);
        }
    } end{*this, view};

    try {
        if (!m_tcp.enabled())
            m_tcp.setEnabled(true);
    } catch (const ipport::Error& e) {
        callFailed(e);
        return out;
    }
    m_tcp.setConnected(false);
    m_http.setNewsCheck(true);
    m_parseFile.close();
    m_http.resetConnectionState();
    const TestSettings& s = testSettings();
    const RunLists& lists = runLists();
    const NewsRequest request =
        BuildNewsRequest(programSettings().NewsServer, s.UseProxy, lists.ProxyEntry, lists.DontProxyList,
                         program().programTitle, program().programVersion);
    m_tcp.setEventSink(this);
    m_tcp.setRemoteHost(request.remoteHost);
    m_tcp.setRemotePort(request.remotePort);

    status("Contacting Tessaron site");
    try {
        m_tcp.setConnected(true);
    } catch (const ipport::Error& e) {
        callFailed(e);
        return out;
    }
    if (!carryOn(waitFor([this] { return m_http.connectedFlag(); }, nullptr),
                 "Failed to make contact within " + seconds, out, view))
        return out;

    status("Connected, waiting for ready to send");
    if (!carryOn(waitFor([this] { return m_http.readyToSendFlag(); }, nullptr),
                 "Failed to get 'ready to send' within " + seconds, out, view))
        return out;

    status("Sending request");
    m_received = 0;
    QElapsedTimer sending;
    sending.start();
    for (std::size_t sent = 0; sent < request.text.size();) {
        try {
            m_tcp.send(std::string_view(request.text).substr(sent));
            sent = request.text.size();
        } catch (const ipport::Error& e) {
            if (e.number() != ipport::kWouldBlockError) {
                callFailed(e);
                return out;
            }
            sent += std::min(m_tcp.bytesSent(), request.text.size() - sent);
            QCoreApplication::processEvents();
            if (sending.elapsed() > qint64(waitSeconds) * 1000) {
                status("Failed to get 'ready to send' within " + seconds);
                return out;
            }
        }
        if (m_abort) {
            aborted(out, view);
            return out;
        }
    }

    status("Request sent, waiting response");
    if (!carryOn(waitFor([this] { return m_http.disconnectedFlag(); }, [&] { status("Receiving"); }),
                 "Timed out waiting for response to complete", out, view))
        return out;
    status("Disconnected - Checking result");
    m_parseFile.close();
    evaluate(out);
    view.showStatus(out.status);
    return out;
}

void NewsCheck::aborted(NewsOutcome& out, NewsView& view)
{
    m_parseFile.close();
    m_tcp.setConnected(false);
    out.status = "Disconnected";
    view.showStatus(out.status);
}

bool NewsCheck::carryOn(Wait wait, const std::string& timedOut, NewsOutcome& out, NewsView& view)
{
    if (wait == Wait::Done)
        return true;
    if (wait == Wait::Aborted) {
        aborted(out, view);
    } else {
        out.status = timedOut;
        view.showStatus(timedOut);
    }
    return false;
}

void NewsCheck::evaluate(NewsOutcome& out)
{
    if (m_http.lastErrorCode() != 0) {
        out.status = "Error: " + std::to_string(m_http.lastErrorCode()) + " " + m_http.lastErrorText();
        return;
    }
    ResponseHeader header;
    if (!ReadResponseHeader(m_parseFile, "GET", true, nullptr, header)) {
        out.status = kUnreadable;
        return;
    }
    if (header.code != "200") {
        m_parseFile.close();
        out.status = "Server problem - status returned as " + header.code + " " + header.reason;
        return;
    }
    std::string bytes;
    const bool read = m_parseFile.ReadParseText(bytes);
    m_parseFile.close();
    if (!read) {
        out.status = kUnreadable;
        return;
    }
    const std::string body = toWidgetLines(WebTextToUTF8(bytes));
    const auto open = body.find('(');
    const auto close = open == std::string::npos ? std::string::npos : body.find(')', open + 1);
    if (open == std::string::npos || close == std::string::npos) {
        out.status = kUnexpected;
        out.newsText = open == std::string::npos ? body : body.substr(open + 1);
        return;
    }
    const std::string latest(TrimBlanksAndTabs(std::string_view(body).substr(open + 1, close - open - 1)));
    const std::string news = body.substr(close + 1);
    switch (compareVersions(latest, program().programVersion)) {
    case VersionOrder::NotAVersion:
        out.status = kUnexpected;
        out.newsText = body;
        return;
    case VersionOrder::Newer:
        out.newerVersion = true;
        out.latestVersion = latest;
        out.newsText = "NEW VERSION AVAILABLE\n\tIt is Version " + latest + "\n" + news + "\n";
        break;
    case VersionOrder::Same:
    case VersionOrder::Older:
        out.newsText = "Your are running the latest version\n" + news + "\n";
        break;
    }
    out.status = "Check completed";
}

} // namespace linktest
