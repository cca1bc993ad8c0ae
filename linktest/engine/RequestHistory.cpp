#include "linktest/engine/RequestHistory.h"

#include <algorithm>
#include <cmath>

namespace linktest {

std::string requestQuotaKey(const std::string& ip, const std::string& host)
{
    if (!ip.empty()) {
        return ip;
    }
    std::string key = host;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return key;
}

std::int32_t serverLoadPause(int maxPerMin)
{
    if (maxPerMin >= 60) {
        return 0;
    }
    if (maxPerMin < 1) {
        maxPerMin = 1;
    }
    const double pause = 60.0 / maxPerMin * 1000.0 / 2.0;
    return static_cast<std::int32_t>(std::nearbyint(pause)); // default rounding mode: halves to even
}

bool RequestHistory::CheckServerLoad(const HttpOptions& options, const std::string& key, std::int32_t& pause)
{
    pause = 0;
    if (options.NoSpeedLimit) {
        return false;
    }
    const std::int64_t now = m_clock->monotonicSeconds();
    if (m_entries.empty()) {
        m_entries.push_back({key, now});
        return false;
    }
    while (now - m_entries.front().seconds > 60) {
        if (m_entries.size() == 1) {
            // A quiet minute: the request goes unrecorded, as the limit has always behaved.
            m_entries.clear();
            return false;
        }
        m_entries.pop_front();
    }
    const int maxPerMin = std::max(options.MaxPerMin, 1);
    const auto n =
        std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; });
    if (n > maxPerMin) {
        pause = serverLoadPause(maxPerMin);
        return true;
    }
    m_entries.push_back({key, now});
    return false;
}

} // namespace linktest
