#include "linktest/testdb/RunCounters.h"

#include <cstdio>

namespace linktest {

RunCounters& runCounters()
{
    static RunCounters counters;
    return counters;
}

ElapsedTime& elapsedTime()
{
    static ElapsedTime elapsed;
    return elapsed;
}

namespace {
CounterDisplay* g_display = nullptr;
}

CounterDisplay* setCounterDisplay(CounterDisplay* display)
{
    CounterDisplay* previous = g_display;
    g_display = display;
    return previous;
}

std::vector<std::pair<std::string, std::string>> counterLabelTexts(const RunCounters& c, const ElapsedTime& e)
{
    char time[32];
    std::snprintf(time, sizeof time, "%02u:%02u", static_cast<unsigned>(e.hours),
                  static_cast<unsigned>(e.minutes));
    return {
        {"lblLeft", std::to_string(c.LeftCount)},       {"lblChecked", std::to_string(c.CheckedCount)},
        {"lblUnique", std::to_string(c.UniqueCount)},   {"lblGood", std::to_string(c.GoodCount)},
        {"lblSkipped", std::to_string(c.SkippedCount)}, {"lblBroken", std::to_string(c.BrokenCount)},
        {"lblCant", std::to_string(c.CantCount)},       {"lblWarn", std::to_string(c.WarnCount)},
        {"lblRetry", std::to_string(c.RetryCount)},     {"lblElapsedTime", time},
    };
}

void ShowCounters()
{
    if (!g_display)
        return;
    for (const auto& [label, text] : counterLabelTexts(runCounters(), elapsedTime()))
        g_display->setLabelText(label, text);
}

} // namespace linktest
