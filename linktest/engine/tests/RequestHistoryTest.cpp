#include "linktest/engine/RequestHistory.h"

#include <gtest/gtest.h>

using namespace linktest;

namespace {

HttpOptions limited(int maxPerMin)
{
    HttpOptions o;
    o.NoSpeedLimit = false;
    o.MaxPerMin = maxPerMin;
    return o;
}

TEST(RequestHistory, PauseIsHalfTheSpacingRoundedHalfToEven)
{
    const std::vector<std::pair<int, int>> cases = {{12, 2500}, {1, 30000}, {7, 4286}, {32, 938},
                                                    {59, 508},  {60, 0},    {100, 0},  {80, 0}};
    for (auto [perMin, pause] : cases) {
        EXPECT_EQ(serverLoadPause(perMin), pause) << perMin;
    }
    EXPECT_EQ(serverLoadPause(48), 625);  // exact
    EXPECT_EQ(serverLoadPause(16), 1875); // exact
}

TEST(RequestHistory, TheFourteenthRequestWithinAMinuteWaits)
{
    ManualClock clock;
    RequestHistory history(&clock);
    const HttpOptions options = limited(12);
    std::int32_t pause = -1;
    for (int i = 1; i <= 13; ++i) {
        EXPECT_FALSE(history.CheckServerLoad(options, "192.0.2.7", pause)) << i;
        EXPECT_EQ(pause, 0);
        EXPECT_FALSE(history.CheckServerLoad(options, "192.0.2.8", pause)) << "another key is not held up";
        clock.advance(2);
    }
    EXPECT_TRUE(history.CheckServerLoad(options, "192.0.2.7", pause));
    EXPECT_EQ(pause, 2500);
    EXPECT_TRUE(history.CheckServerLoad(options, "192.0.2.7", pause)) << "a refused request is not recorded";

    // Once the oldest entries are over 60 seconds old they stop counting.
    clock.advance(60 - 2 * 13 + 2 * 2 + 1);
    EXPECT_FALSE(history.CheckServerLoad(options, "192.0.2.7", pause));
}

TEST(RequestHistory, AfterAQuietMinuteTheFirstRequestPassesUnrecorded)
{
    ManualClock clock;
    RequestHistory history(&clock);
    const HttpOptions options = limited(1);
    std::int32_t pause = 0;
    EXPECT_FALSE(history.CheckServerLoad(options, "a", pause));
    clock.advance(61);
    EXPECT_FALSE(history.CheckServerLoad(options, "a", pause));
    EXPECT_EQ(history.size(), 0u);
    EXPECT_FALSE(history.CheckServerLoad(options, "a", pause));
    EXPECT_FALSE(history.CheckServerLoad(options, "a", pause));
    EXPECT_TRUE(history.CheckServerLoad(options, "a", pause));
    EXPECT_EQ(pause, 30000);
    history.ResetServerLoad();
    EXPECT_FALSE(history.CheckServerLoad(options, "a", pause));
}

TEST(RequestHistory, NoSpeedLimitRecordsNothing)
{
    ManualClock clock;
    RequestHistory history(&clock);
    HttpOptions options = limited(1);
    options.NoSpeedLimit = true;
    std::int32_t pause = 7;
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(history.CheckServerLoad(options, "a", pause));
    }
    EXPECT_EQ(pause, 0);
    EXPECT_EQ(history.size(), 0u);
}

TEST(RequestHistory, ProxiedHostsHaveQuotasOfTheirOwn)
{
    EXPECT_EQ(requestQuotaKey("192.0.2.7", "WWW.Example.TEST"), "192.0.2.7");
    EXPECT_EQ(requestQuotaKey("", "WWW.Example.TEST"), "www.example.test");
    ManualClock clock;
    RequestHistory history(&clock);
    const HttpOptions options = limited(1);
    std::int32_t pause = 0;
    EXPECT_FALSE(history.CheckServerLoad(options, requestQuotaKey("", "a.test"), pause));
    EXPECT_FALSE(history.CheckServerLoad(options, requestQuotaKey("", "A.test"), pause));
    EXPECT_FALSE(history.CheckServerLoad(options, requestQuotaKey("", "b.test"), pause));
    EXPECT_TRUE(history.CheckServerLoad(options, requestQuotaKey("", "a.TEST"), pause));
}

} // namespace
