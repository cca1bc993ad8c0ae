// The TCP control: a TcpClient over a POSIX non-blocking socket that the event loop watches through
// QSocketNotifier. It keeps every promise listed in TcpClient.h; in short, events are queued and
// delivered one per event-loop pass, in the order things happened on the socket, and a connection the
// program closes reports nothing more.
//
// A remote host that is not a dotted IPv4 address is looked up first, off the main thread, through
// ipinfo's resolver seam and with a deadline of its own (20 s unless set): a failed lookup ends the
// attempt like a failed connect, with onError(11001 ...) and onConnected(11001 ...).
//
// The control never times out a connection or an answer itself: the program counts its own waits and
// closes the connection when it gives up. Received data is read as it arrives; when more than a megabyte
// of it waits undelivered, reading pauses until the program catches up, so a server that never stops
// sending cannot fill the memory behind a busy program.
//
//     ipport::IPPort port;
//     port.setEventSink(&handlers);
//     port.setEnabled(true);
//     port.setRemoteHost("127.0.0.1");
//     port.setRemotePort("8080");
//     port.setConnected(true);
#pragma once

#include "platform/ipinfo/LookupRunner.h"
#include "platform/ipport/TcpClient.h"

#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace ipport {

class IPPort : public QObject, public TcpClient
{
public:
    explicit IPPort(QObject* parent = nullptr);
    ~IPPort() override;

    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;
    std::string remoteHost() const override { return m_remoteHost; }
    void setRemoteHost(const std::string& host) override { m_remoteHost = host; }
    std::string remotePort() const override { return m_remotePort; }
    void setRemotePort(const std::string& port) override { m_remotePort = port; }
    bool connected() const override { return m_state == State::Connected; }
    void setConnected(bool connect) override;
    void send(std::string_view data) override;
    std::size_t bytesSent() const override { return m_bytesSent; }
    void setEventSink(TcpEvents* sink) override { m_sink = sink; }

    // Name lookups of later connections (ipinfo::defaultResolver() when null) and their deadline.
    void setResolver(std::shared_ptr<ipinfo::Resolver> resolver)
    {
        m_lookup.setResolver(std::move(resolver));
    }
    void setLookupDeadline(std::chrono::milliseconds deadline) { m_lookup.setDeadline(deadline); }

    // Undelivered received bytes above which reading pauses.
    static constexpr std::size_t kMaxQueuedBytes = 1u << 20;

private:
    enum class State { Idle, Resolving, Connecting, Connected };
    enum class Kind { Connected, ReadyToSend, DataIn, Disconnected, Error };
    struct Event
    {
        Kind kind;
        int code = 0;
        std::string text;
    };

    void startConnect(const std::string& address, bool fromCall);
    void lookupFinished(const ipinfo::LookupResult& result);
    void failAttempt(int code, const std::string& text);
    void onReadable();
    void onWritable();
    void closeSocket();
    void closeConnection();
    void push(Kind kind, int code = 0, std::string text = {});
    void postDispatch();
    void dispatchOne();

    ipinfo::LookupRunner m_lookup;
    TcpEvents* m_sink = nullptr;
    std::string m_remoteHost;
    std::string m_remotePort;
    std::uint16_t m_port = 0;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    std::deque<Event> m_queue;
    std::size_t m_queuedBytes = 0;
    std::size_t m_bytesSent = 0;
    State m_state = State::Idle;
    bool m_enabled = false;
    bool m_dispatchPosted = false;
};

} // namespace ipport
