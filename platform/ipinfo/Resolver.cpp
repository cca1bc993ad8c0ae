#include "platform/ipinfo/Resolver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netdb.h>
#include <sys/socket.h>

namespace ipinfo {

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

LookupResult failure(int code)
{
    return LookupResult{code, lookupErrorText(code), {}};
}

LookupResult found(const std::string& address)
{
    return LookupResult{0, "OK", address};
}

// A name the resolver could never find: empty, longer than a DNS name can be, or holding blanks,
// control bytes or a NUL that would cut it short on its way to the C library.
bool isImpossibleName(const std::string& host)
{
    if (host.empty() || host.size() > 255) {
        return true;
    }
    return std::any_of(host.begin(), host.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

std::mutex& defaultMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Resolver>& defaultSlot()
{
    static std::shared_ptr<Resolver> slot = std::make_shared<SystemResolver>();
    return slot;
}

} // namespace

std::string lookupErrorText(int code)
{
    switch (code) {
    case kHostNotFound:
        return "Host not found";
    case kTryAgain:
        return "Host not found, or no answer in time";
    case kNoRecovery:
        return "The name server failed";
    case kNoData:
        return "No address record for the name";
    case kNoBuffers:
        return "No buffer space is available";
    default:
        return {};
    }
}

bool isDottedAddress(const std::string& text)
{
    if (text.empty() || text.size() > 15) {
        return false;
    }
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

LookupResult SystemResolver::resolve(const std::string& host)
{
    if (isImpossibleName(host)) {
        return failure(kHostNotFound);
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        switch (rc) {
        case EAI_NONAME:
            return failure(kHostNotFound);
        case EAI_AGAIN:
            return failure(kTryAgain);
#ifdef EAI_NODATA
        case EAI_NODATA:
            return failure(kNoData);
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
            return failure(kNoData);
#endif
        case EAI_MEMORY:
            return failure(kNoBuffers);
        default:
            return failure(kNoRecovery);
        }
    }
    std::string address;
    for (const addrinfo* item = list; item != nullptr; item = item->ai_next) {
        if (item->ai_family == AF_INET && item->ai_addr != nullptr) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(item->ai_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
                address = text;
                break;
            }
        }
    }
    freeaddrinfo(list);
    return address.empty() ? failure(kNoData) : found(address);
}

void FixtureResolver::addHost(const std::string& name, const std::string& address,
                              std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_entries[lowerCase(name)] = Entry{found(address), delay};
}

void FixtureResolver::addFailure(const std::string& name, int code, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_entries[lowerCase(name)] = Entry{failure(code), delay};
}

void FixtureResolver::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_isReleased = true;
    }
    m_released.notify_all();
}

int FixtureResolver::queries(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_queries.find(lowerCase(name));
    return it == m_queries.end() ? 0 : it->second;
}

LookupResult FixtureResolver::resolve(const std::string& host)
{
    std::unique_lock lock(m_mutex);
    const std::string key = lowerCase(host);
    ++m_queries[key];
    const auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        return isDottedAddress(host) ? found(host) : failure(kHostNotFound);
    }
    const Entry entry = it->second;
    if (entry.delay.count() > 0) {
        m_released.wait_for(lock, entry.delay, [this] { return m_isReleased; });
    }
    return entry.result;
}

std::shared_ptr<Resolver> defaultResolver()
{
    std::lock_guard lock(defaultMutex());
    return defaultSlot();
}

void setDefaultResolver(std::shared_ptr<Resolver> resolver)
{
    std::lock_guard lock(defaultMutex());
    defaultSlot() = resolver ? std::move(resolver) : std::make_shared<SystemResolver>();
}

} // namespace ipinfo
