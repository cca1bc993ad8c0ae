/*
 * Runs ShowCounters against a map in place of a window and checks the exact text each label
 * receives. Counters, elapsed time and the current display are program-wide, so a test puts the
 * earlier display back and resets what it changed. A display left installed after its test would
 * point at a destroyed local object.
 */
#include "linktest/testdb/RunCounters.h"

#include <gtest/gtest.h>

#include <map>

using namespace linktest;

namespace {
struct RecordingDisplay : CounterDisplay
{
    std::map<std::string, std::string> labels;
    void setLabelText(const std::string& label, const std::string& text) override { labels[label] = text; }
};
} // namespace

TEST(RunCounters, ShowCountersWritesEveryLabel)
{
    RecordingDisplay display;
    CounterDisplay* previous = setCounterDisplay(&display);
    runCounters() = {};
    runCounters().LeftCount = 1234567;
    // The largest 32-bit unsigned value; a signed conversion on the way to text would show -1.
    runCounters().CheckedCount = 4294967295u;
    runCounters().WarnCount = 3;
    runCounters().RetryCount = 2;
    elapsedTime() = {1, 5};
    ShowCounters();
    setCounterDisplay(previous);

    const std::map<std::string, std::string> expected = {
        {"lblLeft", "1234567"}, {"lblChecked", "4294967295"}, {"lblUnique", "0"}, {"lblGood", "0"},
        {"lblSkipped", "0"},    {"lblBroken", "0"},           {"lblCant", "0"},   {"lblWarn", "3"},
        {"lblRetry", "2"},      {"lblElapsedTime", "01:05"},
    };
    EXPECT_EQ(display.labels, expected);
    runCounters() = {};
    elapsedTime() = {};
}

TEST(RunCounters, ElapsedTimeFormat)
{
    const auto timeText = [](std::uint32_t h, std::uint32_t m) {
        // The time is taken as the last entry of the list, so its place in counterLabelTexts
        // matters here.
        return counterLabelTexts(RunCounters{}, ElapsedTime{h, m}).back().second;
    };
    EXPECT_EQ(timeText(0, 0), "00:00");
    EXPECT_EQ(timeText(23, 59), "23:59");
    // Hours are not folded into days: 27 stays 27, and 100 takes a third digit.
    EXPECT_EQ(timeText(27, 3), "27:03");
    EXPECT_EQ(timeText(100, 10), "100:10");
}

TEST(RunCounters, NoDisplayWritesNowhere)
{
    // A display taken away (its window closed) hears of no later change.
    RecordingDisplay closed;
    CounterDisplay* previous = setCounterDisplay(&closed);
    EXPECT_EQ(setCounterDisplay(nullptr), &closed);
    runCounters().BrokenCount = 7;
    ShowCounters();
    EXPECT_TRUE(closed.labels.empty());
    EXPECT_EQ(runCounters().BrokenCount, 7u);
    EXPECT_EQ(setCounterDisplay(previous), nullptr);
    runCounters() = {};
}
