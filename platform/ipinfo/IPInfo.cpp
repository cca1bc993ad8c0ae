#include "platform/ipinfo/IPInfo.h"

#include "platform/ipinfo/LocalHostInfo.h"

namespace ipinfo {

std::string DnsLookup::description() const
{
    return socketLibraryDescription();
}

std::string DnsLookup::systemStatus() const
{
    return socketLibraryStatus();
}

IPInfo::IPInfo(QObject* parent) : QObject(parent)
{
    m_runner.setCallback([this](const LookupResult& result) { finished(result); });
}

void IPInfo::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) {
        m_runner.cancel();
    }
}

void IPInfo::setHostName(const std::string& name)
{
    if (!m_enabled) {
        throw Error(kNotEnabledError, "The DNS control is not enabled");
    }
    m_hostName = name;
    m_hostAddress.clear();
    m_pendingRequest = m_request;
    m_runner.start(name);
}

void IPInfo::finished(const LookupResult& result)
{
    if (result.code == 0) {
        m_hostAddress = result.address;
        if (m_sink != nullptr) {
            m_sink->onRequestComplete(m_pendingRequest, 0, result.text);
        }
    } else if (m_sink != nullptr) {
        m_sink->onError(result.code, result.text);
    }
}

} // namespace ipinfo
