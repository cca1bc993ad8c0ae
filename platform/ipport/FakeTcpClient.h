// A TcpClient for tests of code that uses the TCP control: it records what the program asks of it and
// delivers an event only when the test fires one, so the code under test runs in virtual time.
//
//     ipport::FakeTcpClient tcp;
//     engine.useTcp(&tcp);                 // the engine sets the sink, the host and port, connects ...
//     ASSERT_EQ(tcp.connects().size(), 1u);
//     tcp.fireConnected(0);                // onConnected(0, "OK")
//     tcp.fireReadyToSend();
//     tcp.setSendCapacity(10);             // the next send takes 10 bytes and throws 25036
//     tcp.fireDataIn("HTTP/1.0 200 OK\r\n\r\n");
//     tcp.fireDisconnected(0);
//     EXPECT_EQ(tcp.sent(), expectedRequest);
//
// The fire* calls deliver at once (the test is the event loop) and say nothing when the program has
// closed the connection, as the real control would. failConnect(code) fires the error and the
// connect-complete that carries it.
#pragma once

#include "platform/ipport/TcpClient.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ipport {

class FakeTcpClient : public TcpClient
{
public:
    struct Connect
    {
        std::string host;
        std::string port;
    };

    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override
    {
        if (!enabled) {
            setConnected(false);
        }
        m_enabled = enabled;
    }
    std::string remoteHost() const override { return m_host; }
    void setRemoteHost(const std::string& host) override { m_host = host; }
    std::string remotePort() const override { return m_port; }
    void setRemotePort(const std::string& port) override { m_port = port; }
    bool connected() const override { return m_up; }
    void setConnected(bool connect) override
    {
        if (!connect) {
            if (m_open) {
                ++m_closes;
            }
            m_open = false;
            m_up = false;
            return;
        }
        if (m_nextConnectError) {
            const int number = *m_nextConnectError;
            m_nextConnectError.reset();
            throw Error(number, winsockText(number - kCallErrorOffset));
        }
        if (!m_enabled) {
            throw callError(wsa::NotInitialised);
        }
        if (m_open) {
            throw callError(wsa::IsConnected);
        }
        m_open = true;
        m_up = false;
        m_connects.push_back(Connect{m_host, m_port});
    }
    void send(std::string_view data) override
    {
        m_bytesSent = 0;
        if (!m_up) {
            throw callError(m_open ? wsa::WouldBlock : wsa::NotConnected);
        }
        if (m_sendCapacity && *m_sendCapacity < data.size()) {
            m_bytesSent = *m_sendCapacity;
            m_sendCapacity.reset();
            m_sent.append(data.substr(0, m_bytesSent));
            ++m_wouldBlocks;
            throw callError(wsa::WouldBlock);
        }
        m_sendCapacity.reset();
        m_bytesSent = data.size();
        m_sent.append(data);
    }
    std::size_t bytesSent() const override { return m_bytesSent; }
    void setEventSink(TcpEvents* sink) override { m_sink = sink; }

    // Scripting.
    void setSendCapacity(std::size_t bytes) { m_sendCapacity = bytes; }
    void failNextConnectCall(int number) { m_nextConnectError = number; } // number already +15001

    void fireConnected(int code = 0, const std::string& text = {})
    {
        if (!m_open) {
            return;
        }
        m_up = code == 0;
        if (code != 0) {
            m_open = false;
        }
        if (m_sink != nullptr) {
            m_sink->onConnected(code, text.empty() ? winsockText(code) : text);
        }
    }
    void failConnect(int code)
    {
        if (!m_open) {
            return;
        }
        fireError(code);
        fireConnected(code);
    }
    void fireReadyToSend()
    {
        if (m_open && m_sink != nullptr) {
            m_sink->onReadyToSend();
        }
    }
    void fireDataIn(const std::string& data)
    {
        if (m_open && m_sink != nullptr) {
            m_sink->onDataIn(data);
        }
    }
    void fireDisconnected(int code = 0, const std::string& text = {})
    {
        if (!m_open) {
            return;
        }
        m_open = false;
        m_up = false;
        if (m_sink != nullptr) {
            m_sink->onDisconnected(code, text.empty() ? winsockText(code) : text);
        }
    }
    void fireError(int code, const std::string& text = {})
    {
        if (m_open && m_sink != nullptr) {
            m_sink->onError(code, text.empty() ? winsockText(code) : text);
        }
    }

    // What the program did.
    const std::vector<Connect>& connects() const { return m_connects; }
    const std::string& sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }
    int closes() const { return m_closes; }
    int wouldBlocks() const { return m_wouldBlocks; }
    bool open() const { return m_open; }

private:
    TcpEvents* m_sink = nullptr;
    std::vector<Connect> m_connects;
    std::string m_host;
    std::string m_port;
    std::string m_sent;
    std::optional<std::size_t> m_sendCapacity;
    std::optional<int> m_nextConnectError;
    std::size_t m_bytesSent = 0;
    int m_closes = 0;
    int m_wouldBlocks = 0;
    bool m_enabled = false;
    bool m_open = false; // an attempt or a connection the program has not closed
    bool m_up = false;   // connected
};

} // namespace ipport
