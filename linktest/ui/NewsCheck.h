#pragma once
// The news check: one HTTP/1.0 GET of "/tessnews.txt" from the news server (a program setting, so
// tests point it at a local server), directly or through the test's proxy, over the engine's TCP
// control, its event handlers and its parse file, while no test runs. The answer's body names the
// latest version between its first "(" and the next ")"; the text after that is the news.
//
// Guarantees:
//   - The news is display-only: the caller shows it as plain text; nothing it names is fetched, opened
//     or run.
//   - Only a greater dotted version ("2.1.13" after "2.1.12", part by part) is announced as new; an
//     equal or older one reads as the latest; a text that is no dotted number is unexpected information.
//   - Each wait (connection, ready to send, the answer) sleeps in a local event loop, woken by the TCP
//     events, Abort or its time limit; the limit counts from the last progress (for the answer, the
//     last data received).
//   - The parse file is emptied afterwards: no answer outlives its use.
//
//   linktest::NewsCheck check(*main.ctlIPPort1(), engine.transaction(), parseFile);
//   linktest::NewsOutcome out = check.CheckForUpdates(view);   // Abort from a button: check.abort()
//   if (out.newerVersion) { /* beep and tell the user */ }
#include "linktest/engine/HttpTransaction.h"
#include "linktest/testdb/UrlParser.h"
#include "platform/ipport/TcpClient.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QEventLoop;

namespace linktest {

// How `latest` stands to `running`, both dotted numbers such as "2.1.12" (missing parts count 0).
enum class VersionOrder { Older, Same, Newer, NotAVersion };
VersionOrder compareVersions(const std::string& latest, const std::string& running);

// Where the request goes and what it says.
struct NewsRequest
{
    bool throughProxy = false;
    std::string remoteHost;
    std::string remotePort;
    std::string text; // the request, CR LF line ends
};

// `server` is the news server setting: a host name or address, with ":port" when not 80. Through the
// proxy when `useProxy` is set, the proxy entry names a host and no DontProxyList entry names the
// server's host (letter case ignored) with its port.
NewsRequest BuildNewsRequest(const std::string& server, bool useProxy, const ProxyHostEntry& proxy,
                             const std::vector<ProxyHostEntry>& dontProxy, const std::string& title,
                             const std::string& version);

// What the check shows as it goes.
class NewsView
{
public:
    virtual ~NewsView() = default;
    virtual void showStatus(const std::string& text) = 0;
    virtual void setBusyPointer(bool) {}
};

struct NewsOutcome
{
    std::string status;   // the last status text
    std::string newsText; // for the text box ("\n" line ends), empty when nothing was read
    bool newerVersion = false;
    std::string latestVersion;
};

class NewsCheck : private ipport::TcpEvents
{
public:
    // None is owned. The check puts itself between the control and the transaction's handlers while it
    // runs, and puts the transaction back at its end.
    NewsCheck(ipport::TcpClient& tcp, HttpTransaction& http, ParseFile& parseFile);
    ~NewsCheck() override;
    NewsCheck(const NewsCheck&) = delete;
    NewsCheck& operator=(const NewsCheck&) = delete;

    // The whole check, from the settings in force (news server, the test's proxy settings).
    NewsOutcome CheckForUpdates(NewsView& view);
    // Exit or Abort: the check, at its next look, closes the connection and ends.
    void abort();
    bool running() const { return m_running; }

    // Seconds each wait may go without progress.
    int waitSeconds = 20;

private:
    enum class Wait { Done, Aborted, TimedOut };
    template <class Done> Wait waitFor(Done done, const std::function<void()>& onData);
    void wake();
    void evaluate(NewsOutcome& out);
    void aborted(NewsOutcome& out, NewsView& view);
    // After a wait: true when it ended as wished; otherwise the check has ended, timed out or aborted.
    bool carryOn(Wait wait, const std::string& timedOut, NewsOutcome& out, NewsView& view);

    // ipport::TcpEvents: each goes to the transaction's handler, then wakes the wait.
    void onConnected(int code, const std::string& text) override;
    void onReadyToSend() override;
    void onDataIn(const std::string& data) override;
    void onDisconnected(int code, const std::string& text) override;
    void onError(int code, const std::string& text) override;

    ipport::TcpClient& m_tcp;
    HttpTransaction& m_http;
    ParseFile& m_parseFile;
    QEventLoop* m_loop = nullptr;
    std::uint64_t m_received = 0; // bytes of the answer so far
    bool m_abort = false;
    bool m_running = false;
};

} // namespace linktest
