#pragma once
// The counters of the running test and their display on the control screen.
//
// Many routines change the counters (the URL store, the record routines, the page parser, the quick
// check); after a change they call ShowCounters(), which writes every counter label at once. The labels
// belong to the window, which this library cannot see: the window installs a CounterDisplay, and until
// it does (tests, unattended tools) ShowCounters() writes nowhere.
//
//   linktest::runCounters().BrokenCount += 1;
//   linktest::ShowCounters();   // lblBroken now reads the new count
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace linktest {

struct RunCounters
{
    std::uint32_t LeftCount = 0;
    std::uint32_t CheckedCount = 0;
    std::uint32_t UniqueCount = 0;
    std::uint32_t GoodCount = 0; // a warning result counts here and in WarnCount
    std::uint32_t SkippedCount = 0;
    std::uint32_t BrokenCount = 0;
    std::uint32_t CantCount = 0;
    std::uint32_t WarnCount = 0;
    // Cleared by the set-up together with the counts; nothing else changes it.
    std::uint16_t RetryCount = 0;
};

// The counters of the run in progress (program-wide).
RunCounters& runCounters();

// The elapsed time of the run, kept by the engine's clock tick.
struct ElapsedTime
{
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
};
ElapsedTime& elapsedTime();

// Where ShowCounters() writes: the control screen implements it, tests record it.
class CounterDisplay
{
public:
    virtual ~CounterDisplay() = default;
    // `label` is the control's name ("lblLeft", ..., "lblRetry", "lblElapsedTime").
    virtual void setLabelText(const std::string& label, const std::string& text) = 0;
};

// Installs `display` (not owned; nullptr writes nowhere). Returns the previous one.
CounterDisplay* setCounterDisplay(CounterDisplay* display);

// The label texts ShowCounters() writes, in label order: the eight counts as plain decimal numbers (no
// thousands separators), lblRetry with the retry count, lblElapsedTime as "HH:MM". From 24 hours on the
// hours keep counting ("27:03") rather than wrapping like a time of day would.
std::vector<std::pair<std::string, std::string>> counterLabelTexts(const RunCounters& counters,
                                                                   const ElapsedTime& elapsed);

// Writes runCounters() and elapsedTime() to the installed display.
void ShowCounters();

} // namespace linktest
