#pragma once
// The engine's clock, behind an interface so tests run the engine in virtual time.
//
// Two readings: monotonic whole seconds, for intervals that must not jump when the wall clock is set
// (the per-server request history), and wall time, for the date texts a run stores. The window code
// uses SystemClock; tests use ManualClock and move it themselves.
//
//   linktest::ManualClock clock;
//   linktest::RequestHistory history(&clock);
//   clock.advance(61);                       // a quiet minute passes at once
#include <chrono>
#include <cstdint>

namespace linktest {

class Clock
{
public:
    virtual ~Clock() = default;
    // Seconds on a clock that never goes back; only differences mean anything.
    virtual std::int64_t monotonicSeconds() const = 0;
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
};

class SystemClock : public Clock
{
public:
    std::int64_t monotonicSeconds() const override
    {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::chrono::system_clock::time_point wallNow() const override
    {
        return std::chrono::system_clock::now();
    }
};

// The process-wide system clock (never null).
inline Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}

class ManualClock : public Clock
{
public:
    std::int64_t monotonicSeconds() const override { return m_seconds; }
    std::chrono::system_clock::time_point wallNow() const override
    {
        return m_wallStart + std::chrono::seconds(m_seconds);
    }
    void advance(std::int64_t seconds) { m_seconds += seconds; }
    void setWallStart(std::chrono::system_clock::time_point start) { m_wallStart = start; }

private:
    std::int64_t m_seconds = 1000;
    std::chrono::system_clock::time_point m_wallStart{};
};

} // namespace linktest
