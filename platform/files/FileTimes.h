#pragma once
// 64-bit file times in the classic form: 100-nanosecond steps since 1 January 1601. The same number can hold
// a universal time (what the file system stores) or a local calendar time (what users type and see); the
// conversions between the two follow the time-zone rules of the moment converted, daylight saving included.
//
// Calendar conversion is pure arithmetic on the proleptic Gregorian calendar, without any zone, so a date
// typed by a user becomes the same number on every machine.
//
//   files::FileTime t = 0;
//   files::calendarToFileTime({2026, 12, 21, 23, 59, 59, 0}, t);   // local calendar value
//   files::FileTime utc = files::localToUtc(t);
#include <cstdint>
#include <ctime>

namespace files {

using FileTime = int64_t;

// 1 January 1970 as a file time.
constexpr FileTime kUnixEpochFileTime = 116444736000000000LL;
constexpr FileTime kTicksPerSecond = 10000000LL;

struct CalendarTime
{
    int year = 1601;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 0; // 0 = Sunday; filled by fileTimeToCalendar
};

// False for fields out of range (year 1601..30827, a day the month does not have, 24:00 and so on).
bool calendarToFileTime(const CalendarTime& c, FileTime& out);
// False for a negative time or one past the year 30827.
bool fileTimeToCalendar(FileTime t, CalendarTime& out);

FileTime fileTimeFromTimespec(const timespec& ts);
timespec timespecFromFileTime(FileTime t);

// Between universal time and the local zone's calendar time (the zone of $TZ / the system).
FileTime utcToLocal(FileTime utc);
FileTime localToUtc(FileTime local);

FileTime nowUtc();

} // namespace files
