#include "platform/files/FileTimes.h"

#include <time.h>

namespace files {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil-date algorithms).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr FileTime kMaxFileTime = 0x7FFF35F4F06C7FFFLL; // 30827-12-31 23:59:59.999

} // namespace

bool calendarToFileTime(const CalendarTime& c, FileTime& out)
{
    if (c.year < 1601 || c.year > 30827 || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > daysInMonth(c.year, c.month) || c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 ||
        c.second < 0 || c.second > 59 || c.millisecond < 0 || c.millisecond > 999)
        return false;
    const int64_t days = daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day));
    const int64_t secs = days * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
    out = kUnixEpochFileTime + secs * kTicksPerSecond + c.millisecond * 10000LL;
    return true;
}

bool fileTimeToCalendar(FileTime t, CalendarTime& out)
{
    if (t < 0 || t > kMaxFileTime)
        return false;
    const int64_t rel = t - kUnixEpochFileTime;
    const int64_t secs = floorDiv(rel, kTicksPerSecond);
    const int64_t ticks = rel - secs * kTicksPerSecond;
    const int64_t days = floorDiv(secs, 86400);
    const int64_t daySecs = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    out.year = static_cast<int>(y);
    out.month = static_cast<int>(m);
    out.day = static_cast<int>(d);
    out.hour = static_cast<int>(daySecs / 3600);
    out.minute = static_cast<int>(daySecs / 60 % 60);
    out.second = static_cast<int>(daySecs % 60);
    out.millisecond = static_cast<int>(ticks / 10000);
    out.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    return true;
}

FileTime fileTimeFromTimespec(const timespec& ts)
{
    return kUnixEpochFileTime + static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

timespec timespecFromFileTime(FileTime t)
{
    const int64_t rel = t - kUnixEpochFileTime;
    const int64_t secs = floorDiv(rel, kTicksPerSecond);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(secs);
    ts.tv_nsec = static_cast<long>((rel - secs * kTicksPerSecond) * 100);
    return ts;
}

FileTime utcToLocal(FileTime utc)
{
    const int64_t secs = floorDiv(utc - kUnixEpochFileTime, kTicksPerSecond);
    const auto tt = static_cast<time_t>(secs);
    struct tm local
    {
    };
    if (!localtime_r(&tt, &local))
        return utc;
    return utc + static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

FileTime localToUtc(FileTime local)
{
    const int64_t rel = local - kUnixEpochFileTime;
    const int64_t secs = floorDiv(rel, kTicksPerSecond);
    const int64_t ticks = rel - secs * kTicksPerSecond;
    // The local calendar second, read as if it were UTC, then asked of the zone rules.
    const auto asUtc = static_cast<time_t>(secs);
    struct tm fields
    {
    };
    if (!gmtime_r(&asUtc, &fields))
        return local;
    fields.tm_isdst = -1;
    const time_t utcSecs = mktime(&fields);
    if (utcSecs == static_cast<time_t>(-1) && fields.tm_year == 69)
        return local;
    return kUnixEpochFileTime + static_cast<int64_t>(utcSecs) * kTicksPerSecond + ticks;
}

FileTime nowUtc()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return fileTimeFromTimespec(ts);
}

} // namespace files
