#include "platform/ipport/IPPort.h"

#include "platform/ipinfo/Resolver.h"

#include <QMetaObject>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ipport {

namespace {

// Strict decimal port text: digits only, 1 to 65535.
bool parsePort(const std::string& text, std::uint16_t& port)
{
    if (text.empty() || text.size() > 5) {
        return false;
    }
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

IPPort::IPPort(QObject* parent) : QObject(parent)
{
    m_lookup.setCallback([this](const ipinfo::LookupResult& result) { lookupFinished(result); });
}

IPPort::~IPPort()
{
    m_lookup.cancel();
    closeSocket();
}

void IPPort::setEnabled(bool enabled)
{
    if (!enabled) {
        closeConnection();
    }
    m_enabled = enabled;
}

void IPPort::setConnected(bool connect)
{
    if (!connect) {
        closeConnection();
        return;
    }
    if (!m_enabled) {
        throw callError(wsa::NotInitialised);
    }
    if (m_state != State::Idle) {
        throw callError(wsa::IsConnected);
    }
    if (m_remoteHost.empty()) {
        throw callError(wsa::DestinationRequired);
    }
    if (!parsePort(m_remotePort, m_port)) {
        throw callError(wsa::AddressNotAvailable);
    }
    m_bytesSent = 0;
    if (ipinfo::isDottedAddress(m_remoteHost)) {
        startConnect(m_remoteHost, true);
    } else {
        m_state = State::Resolving;
        m_lookup.start(m_remoteHost);
    }
}

void IPPort::startConnect(const std::string& address, bool fromCall)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(m_port);
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
        failAttempt(wsa::HostNotFound, winsockText(wsa::HostNotFound));
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int code = winsockFromErrno(errno);
        if (fromCall) {
            m_state = State::Idle;
            throw callError(code);
        }
        failAttempt(code, winsockText(code));
        return;
    }
    m_fd = fd;
    m_readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, [this] { onWritable(); });

    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (rc == 0) {
        m_state = State::Connected;
        m_readNotifier->setEnabled(true);
        push(Kind::Connected, 0, winsockText(0));
        push(Kind::ReadyToSend);
    } else if (errno == EINPROGRESS || errno == EINTR) {
        m_state = State::Connecting;
        m_writeNotifier->setEnabled(true);
    } else {
        const int code = winsockFromErrno(errno);
        closeSocket();
        failAttempt(code, winsockText(code));
    }
}

void IPPort::lookupFinished(const ipinfo::LookupResult& result)
{
    if (m_state != State::Resolving) {
        return;
    }
    if (result.code != 0) {
        failAttempt(result.code, result.text);
        return;
    }
    startConnect(result.address, false);
}

// An attempt that never got a connection: the error, then the connect-complete carrying its code.
void IPPort::failAttempt(int code, const std::string& text)
{
    m_state = State::Idle;
    push(Kind::Error, code, text);
    push(Kind::Connected, code, text);
}

void IPPort::onWritable()
{
    if (m_fd < 0) {
        return;
    }
    m_writeNotifier->setEnabled(false);
    if (m_state == State::Connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            error = errno;
        }
        if (error != 0) {
            const int code = winsockFromErrno(error);
            closeSocket();
            failAttempt(code, winsockText(code));
            return;
        }
        m_state = State::Connected;
        m_readNotifier->setEnabled(true);
        push(Kind::Connected, 0, winsockText(0));
        push(Kind::ReadyToSend);
    } else if (m_state == State::Connected) {
        push(Kind::ReadyToSend);
    }
}

void IPPort::onReadable()
{
    if (m_fd < 0 || m_state != State::Connected) {
        return;
    }
    char buffer[65536];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n > 0) {
        m_queuedBytes += static_cast<std::size_t>(n);
        push(Kind::DataIn, 0, std::string(buffer, static_cast<std::size_t>(n)));
        if (m_queuedBytes > kMaxQueuedBytes) {
            m_readNotifier->setEnabled(false);
        }
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    const int code = n == 0 ? 0 : winsockFromErrno(errno);
    closeSocket();
    m_state = State::Idle;
    if (code != 0) {
        push(Kind::Error, code, winsockText(code));
    }
    push(Kind::Disconnected, code, winsockText(code));
}

void IPPort::send(std::string_view data)
{
    m_bytesSent = 0;
    if (!m_enabled) {
        throw callError(wsa::NotInitialised);
    }
    if (m_state == State::Resolving || m_state == State::Connecting) {
        // Not up yet: nothing taken; onReadyToSend follows the connection.
        throw callError(wsa::WouldBlock);
    }
    if (m_state != State::Connected) {
        throw callError(wsa::NotConnected);
    }
    std::size_t total = 0;
    while (total < data.size()) {
        const ssize_t n = ::send(m_fd, data.data() + total, data.size() - total, MSG_NOSIGNAL);
        if (n > 0) {
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        m_bytesSent = total;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true);
            throw callError(wsa::WouldBlock);
        }
        throw callError(n < 0 ? winsockFromErrno(errno) : wsa::ConnectionAborted);
    }
    m_bytesSent = total;
}

void IPPort::closeSocket()
{
    // The notifiers go before the descriptor they watch.
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void IPPort::closeConnection()
{
    m_lookup.cancel();
    closeSocket();
    m_state = State::Idle;
    m_queue.clear();
    m_queuedBytes = 0;
}

void IPPort::push(Kind kind, int code, std::string text)
{
    m_queue.push_back(Event{kind, code, std::move(text)});
    postDispatch();
}

void IPPort::postDispatch()
{
    if (m_dispatchPosted) {
        return;
    }
    m_dispatchPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { dispatchOne(); }, Qt::QueuedConnection);
}

// One event per pass of the event loop, so timers and user commands run between them as they would
// between the notifications of a real socket.
void IPPort::dispatchOne()
{
    m_dispatchPosted = false;
    if (m_queue.empty()) {
        return;
    }
    Event event = std::move(m_queue.front());
    m_queue.pop_front();
    if (event.kind == Kind::DataIn) {
        m_queuedBytes -= event.text.size();
        if (m_queuedBytes <= kMaxQueuedBytes && m_state == State::Connected && m_readNotifier) {
            m_readNotifier->setEnabled(true);
        }
    }
    if (!m_queue.empty()) {
        postDispatch();
    }
    if (m_sink == nullptr) {
        return;
    }
    switch (event.kind) {
    case Kind::Connected:
        m_sink->onConnected(event.code, event.text);
        break;
    case Kind::ReadyToSend:
        m_sink->onReadyToSend();
        break;
    case Kind::DataIn:
        m_sink->onDataIn(event.text);
        break;
    case Kind::Disconnected:
        m_sink->onDisconnected(event.code, event.text);
        break;
    case Kind::Error:
        m_sink->onError(event.code, event.text);
        break;
    }
}

} // namespace ipport
