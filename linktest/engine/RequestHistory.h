#pragma once
// The per-server request limit: remembers the requests of the last 60 seconds (all hosts, oldest first)
// and tells a request starter whether one more request to a server must wait.
//
// Keys are the request IP text, or the lower-case host name when the IP is empty (hosts reached through
// the proxy), so proxied hosts keep separate quotas; requestQuotaKey() builds them. Time is the clock's
// monotonic seconds, so setting the wall clock neither frees nor blocks a server.
//
//   linktest::RequestHistory history(&linktest::systemClock());
//   history.ResetServerLoad();                          // when a run starts or continues
//   std::int32_t pause = 0;
//   if (history.CheckServerLoad(options, requestQuotaKey(ip, host), pause)) {
//       // leave the row queued; next engine step after `pause` ms (20 when 0)
//   }
#include "linktest/engine/Clock.h"
#include "linktest/engine/HttpOptions.h"

#include <cstdint>
#include <deque>
#include <string>

namespace linktest {

// The request IP, or the host name in lower case (ASCII) when the IP is empty.
std::string requestQuotaKey(const std::string& ip, const std::string& host);

// The pause in milliseconds that a refused request waits: 60 / maxPerMin × 1000 / 2, rounded half to
// even; 0 for 60 or more.
std::int32_t serverLoadPause(int maxPerMin);

class RequestHistory
{
public:
    explicit RequestHistory(const Clock* clock = &systemClock()) : m_clock(clock) {}

    // True when the request must wait (nothing recorded, `pause` set); false when it may go (recorded,
    // except when NoSpeedLimit is on or a quiet minute emptied the history). `pause` is 0 on false.
    bool CheckServerLoad(const HttpOptions& options, const std::string& key, std::int32_t& pause);
    void ResetServerLoad() { m_entries.clear(); }

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry
    {
        std::string key;
        std::int64_t seconds;
    };
    const Clock* m_clock;
    std::deque<Entry> m_entries;
};

} // namespace linktest
