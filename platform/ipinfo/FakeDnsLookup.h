// A DnsLookup for tests of code that uses the DNS control: it records every lookup and answers only when
// the test says so, so the code under test runs in virtual time with no thread and no resolver.
//
//     ipinfo::FakeDnsLookup dns;
//     engine.useDns(&dns);              // the engine calls setEventSink, setHostName ...
//     EXPECT_EQ(dns.lookups().back(), "www.example.invalid");
//     dns.complete("127.0.0.2");        // onRequestComplete(request, 0, "OK") now
//     dns.fail(ipinfo::kHostNotFound);  // or onError(11001, "Host not found")
#pragma once

#include "platform/ipinfo/IPInfo.h"

#include <string>
#include <vector>

namespace ipinfo {

class FakeDnsLookup : public DnsLookup
{
public:
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override
    {
        m_enabled = enabled;
        if (!enabled) {
            m_pending = false;
        }
    }
    int request() const override { return m_request; }
    void setRequest(int request) override { m_request = request; }
    std::string hostName() const override { return m_hostName; }
    void setHostName(const std::string& name) override
    {
        if (!m_enabled) {
            throw Error(kNotEnabledError, "The DNS control is not enabled");
        }
        m_hostName = name;
        m_hostAddress.clear();
        m_pending = true;
        m_lookups.push_back(name);
    }
    std::string hostAddress() const override { return m_hostAddress; }
    void setEventSink(DnsEvents* sink) override { m_sink = sink; }

    // Answers the pending lookup (does nothing when none is pending, as the real control would).
    void complete(const std::string& address, const std::string& text = "OK")
    {
        if (!m_pending) {
            return;
        }
        m_pending = false;
        m_hostAddress = address;
        if (m_sink != nullptr) {
            m_sink->onRequestComplete(m_request, 0, text);
        }
    }
    void fail(int code, const std::string& text = {})
    {
        if (!m_pending) {
            return;
        }
        m_pending = false;
        if (m_sink != nullptr) {
            m_sink->onError(code, text.empty() ? lookupErrorText(code) : text);
        }
    }

    bool pending() const { return m_pending; }
    const std::vector<std::string>& lookups() const { return m_lookups; }

private:
    DnsEvents* m_sink = nullptr;
    std::vector<std::string> m_lookups;
    std::string m_hostName;
    std::string m_hostAddress;
    int m_request = 0;
    bool m_enabled = false;
    bool m_pending = false;
};

} // namespace ipinfo
