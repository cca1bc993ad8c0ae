// The TCP control as the link-test engine sees it: one client connection at a time, driven by properties
// and answered by events. IPPort is the real one; FakeTcpClient stands in for it in engine tests.
//
// What a TcpClient promises (the engine's transaction relies on every line):
//   - Events are never delivered inside a call; they come one by one from the event loop, in order.
//   - A connection attempt ends with exactly one onConnected(code, text): 0 when it is up, else the
//     socket-library number of the failure (10061 refused, 10060 timed out, 10065 unreachable, 11001 host
//     not found ...), and that failure is reported by onError(code, text) just before it.
//   - onConnected(0) comes before the first onReadyToSend(); onReadyToSend() comes again after a send
//     that would block, once the connection can take more.
//   - Every onDataIn of a connection comes before its onDisconnected(code, text); a disconnect with a
//     code (10054 reset ...) is preceded by onError with the same code.
//   - A connection the program closes itself (setConnected(false), setEnabled(false), a new connection)
//     reports nothing more, not even data already received.
//   - Errors raised by calls are Error exceptions numbered +15001 (25036 would block, 25057 already
//     connected, 25058 not connected, 25094 not enabled ...); event codes are raw.
//
//     port.setEventSink(&handlers);
//     if (!port.enabled()) port.setEnabled(true);
//     port.setRemoteHost("127.0.0.1");
//     port.setRemotePort("80");
//     port.setConnected(true);          // later: onConnected(0, "OK"), onReadyToSend()
//     try { port.send(request); }       // from onReadyToSend or later
//     catch (const ipport::Error& e) {  // e.number() == 25036: port.bytesSent() bytes were taken
//     }
#pragma once

#include "platform/ipport/WinsockErrors.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ipport {

// An error raised by a call; its number is already the socket-library number + kCallErrorOffset.
class Error : public std::runtime_error
{
public:
    Error(int number, const std::string& description) : std::runtime_error(description), m_number(number) {}
    int number() const { return m_number; }
    std::string description() const { return what(); }

private:
    int m_number;
};

// Call errors, already offset.
constexpr int kWouldBlockError = wsa::WouldBlock + kCallErrorOffset;                   // 25036
constexpr int kDestinationRequiredError = wsa::DestinationRequired + kCallErrorOffset; // 25040
constexpr int kAddressNotAvailableError = wsa::AddressNotAvailable + kCallErrorOffset; // 25050
constexpr int kIsConnectedError = wsa::IsConnected + kCallErrorOffset;                 // 25057
constexpr int kNotConnectedError = wsa::NotConnected + kCallErrorOffset;               // 25058
constexpr int kNotEnabledError = wsa::NotInitialised + kCallErrorOffset;               // 25094

// Builds the Error for a raw socket-library number.
inline Error callError(int code)
{
    return Error(code + kCallErrorOffset, winsockText(code));
}

class TcpEvents
{
public:
    virtual ~TcpEvents() = default;
    virtual void onConnected(int code, const std::string& text) = 0;
    virtual void onReadyToSend() = 0;
    // data: bytes exactly as received (any length, never empty).
    virtual void onDataIn(const std::string& data) = 0;
    virtual void onDisconnected(int code, const std::string& text) = 0;
    virtual void onError(int code, const std::string& text) = 0;
};

class TcpClient
{
public:
    virtual ~TcpClient() = default;

    virtual bool enabled() const = 0;
    // Disabling closes any connection silently.
    virtual void setEnabled(bool enabled) = 0;
    // A dotted IPv4 address, or a host name the control looks up itself.
    virtual std::string remoteHost() const = 0;
    virtual void setRemoteHost(const std::string& host) = 0;
    // Decimal text, 1 to 65535 (checked when the connection starts).
    virtual std::string remotePort() const = 0;
    virtual void setRemotePort(const std::string& port) = 0;
    // True while the connection is up: from the moment it is made (its onConnected(0) may still be
    // queued) until the server closes it or the program does.
    virtual bool connected() const = 0;
    // True starts a connection to remoteHost:remotePort (events follow); false closes it, silently.
    virtual void setConnected(bool connect) = 0;
    // Hands data to the connection. When it takes only part of it, it throws Error(kWouldBlockError)
    // and bytesSent() tells how many bytes it took; otherwise bytesSent() is data.size().
    virtual void send(std::string_view data) = 0;
    virtual std::size_t bytesSent() const = 0;
    // Where events go; null drops them.
    virtual void setEventSink(TcpEvents* sink) = 0;
};

} // namespace ipport
