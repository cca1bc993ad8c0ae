#include "platform/files/FileTimes.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace files;

TEST(FileTimes, CalendarArithmeticWithoutZone)
{
    struct Case
    {
        CalendarTime c;
        FileTime expected;
    };
    const Case cases[] = {
        {{1601, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 1, 0, 0, 0, 0}, kUnixEpochFileTime},
        {{2000, 2, 29, 23, 59, 59, 999}, 125963423999990000LL},
        {{30827, 12, 31, 23, 59, 59, 999}, 0x7FFF35F4F06C7FFFLL - 9999},
    };
    for (const auto& [c, expected] : cases) {
        FileTime t = -1;
        ASSERT_TRUE(calendarToFileTime(c, t)) << c.year;
        EXPECT_EQ(t, expected) << c.year;
        CalendarTime back;
        ASSERT_TRUE(fileTimeToCalendar(t, back));
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
        EXPECT_EQ(back.hour, c.hour);
        EXPECT_EQ(back.second, c.second);
        EXPECT_EQ(back.millisecond, c.millisecond);
    }
    CalendarTime monday;
    ASSERT_TRUE(fileTimeToCalendar(kUnixEpochFileTime + 4 * 86400 * kTicksPerSecond, monday));
    EXPECT_EQ(monday.dayOfWeek, 1);

    const CalendarTime bad[] = {
        {1600, 12, 31}, {30828, 1, 1}, {1999, 2, 29}, {2026, 4, 31}, {2026, 1, 1, 24}};
    for (const auto& c : bad) {
        FileTime t;
        EXPECT_FALSE(calendarToFileTime(c, t)) << c.year << "-" << c.month << "-" << c.day;
    }
    CalendarTime out;
    EXPECT_FALSE(fileTimeToCalendar(-1, out));
}

TEST(FileTimes, LocalAndUniversalFollowTheZoneOfTheMoment)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    FileTime winter, summer;
    ASSERT_TRUE(calendarToFileTime({2026, 1, 15, 12, 0, 0, 0}, winter));
    ASSERT_TRUE(calendarToFileTime({2026, 7, 15, 12, 0, 0, 0}, summer));
    const FileTime hour = 3600 * kTicksPerSecond;
    EXPECT_EQ(utcToLocal(winter), winter + hour);
    EXPECT_EQ(utcToLocal(summer), summer + 2 * hour);
    const FileTime odd = summer + 1234567; // sub-second steps survive
    EXPECT_EQ(localToUtc(utcToLocal(odd)), odd);
    EXPECT_EQ(localToUtc(winter + hour), winter);

    timespec ts{1700000000, 123456700};
    EXPECT_EQ(timespecFromFileTime(fileTimeFromTimespec(ts)).tv_nsec, ts.tv_nsec);
    EXPECT_EQ(timespecFromFileTime(fileTimeFromTimespec(ts)).tv_sec, ts.tv_sec);
    unsetenv("TZ");
    tzset();
}
