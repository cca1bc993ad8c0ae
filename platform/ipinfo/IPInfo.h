// The DNS control: finds the IPv4 address of a host name without blocking the program.
//
// The program holds a DnsLookup (the interface, which tests fake) and sets its host name to start a
// lookup; the answer comes later as exactly one event on its DnsEvents sink, delivered from the event
// loop and never inside the call that started it:
//   - onRequestComplete(request, 0, "OK") when the name was found; hostAddress() then holds the address;
//   - onError(code, text) when it was not: 11001 host not found, 11002 no answer in time (the control's own
//     deadline, 20 s unless set), 11003 resolver failure, 11004 no IPv4 address.
// Codes are the socket library's raw numbers; the program adds 15001 itself. Setting a new host name,
// disabling the control or destroying it abandons a pending lookup, which then reports nothing.
//
//     ipinfo::IPInfo dns;                 // uses ipinfo::defaultResolver()
//     dns.setEventSink(&handlers);
//     if (!dns.enabled()) dns.setEnabled(true);
//     dns.setRequest(0);
//     dns.setHostName("localhost");       // later: handlers.onRequestComplete(0, 0, "OK")
//     std::string ip = dns.hostAddress(); // "127.0.0.1"
#pragma once

#include "platform/ipinfo/LookupRunner.h"
#include "platform/ipinfo/Resolver.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace ipinfo {

// An error raised by a call (as opposed to one reported by an event); its number is already in the
// program's +15001 numbering.
class Error : public std::runtime_error
{
public:
    Error(int number, const std::string& description) : std::runtime_error(description), m_number(number) {}
    int number() const { return m_number; }
    std::string description() const { return what(); }

private:
    int m_number;
};

// 10093 + 15001: a call on a control that is not enabled.
constexpr int kNotEnabledError = 25094;

class DnsEvents
{
public:
    virtual ~DnsEvents() = default;
    virtual void onRequestComplete(int request, int code, const std::string& text) = 0;
    virtual void onError(int code, const std::string& text) = 0;
};

class DnsLookup
{
public:
    virtual ~DnsLookup() = default;

    virtual bool enabled() const = 0;
    // Disabling abandons a pending lookup.
    virtual void setEnabled(bool enabled) = 0;
    // A number the program chooses; it comes back in onRequestComplete.
    virtual int request() const = 0;
    virtual void setRequest(int request) = 0;
    virtual std::string hostName() const = 0;
    // Starts a lookup of name (throws Error kNotEnabledError when the control is not enabled).
    virtual void setHostName(const std::string& name) = 0;
    // The address of the last successful lookup; empty after a failed one or while one is pending.
    virtual std::string hostAddress() const = 0;
    virtual void setEventSink(DnsEvents* sink) = 0;

    // The socket library as the Winsock information window describes it (LocalHostInfo.h).
    virtual std::string description() const;
    virtual std::string systemStatus() const;
};

class IPInfo : public QObject, public DnsLookup
{
public:
    explicit IPInfo(QObject* parent = nullptr);

    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;
    int request() const override { return m_request; }
    void setRequest(int request) override { m_request = request; }
    std::string hostName() const override { return m_hostName; }
    void setHostName(const std::string& name) override;
    std::string hostAddress() const override { return m_hostAddress; }
    void setEventSink(DnsEvents* sink) override { m_sink = sink; }

    // The resolver for later lookups (defaultResolver() when null) and the deadline of each lookup.
    void setResolver(std::shared_ptr<Resolver> resolver) { m_runner.setResolver(std::move(resolver)); }
    void setDeadline(std::chrono::milliseconds deadline) { m_runner.setDeadline(deadline); }

private:
    void finished(const LookupResult& result);

    LookupRunner m_runner;
    DnsEvents* m_sink = nullptr;
    std::string m_hostName;
    std::string m_hostAddress;
    int m_request = 0;
    int m_pendingRequest = 0;
    bool m_enabled = false;
};

} // namespace ipinfo
