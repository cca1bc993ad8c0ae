/*
 * Turns typed dates and times into numeric fields and file times, and file times back into date
 * text, with the locale's pictures as the default formats. ParseAndValidateDate() has
 * ParseDateByPicture() fill the month, day and year members, then expands a short year and checks
 * the ranges; SystemTimeToFileTimeChecked() converts whatever the members then hold, so it belongs
 * after a successful validation. ParseTimeText() touches no members and hands hour, minute and
 * second back through its parameters. Both validating parsers put their error text into the
 * caller's string, or display it when that pointer is null.
 */
#include "searchtool/engine/records/DateFields.h"

#include "platform/locale/Locale.h"
#include "searchtool/engine/base/AsciiChars.h"
#include "searchtool/engine/base/EngineText.h"

#include <climits>

namespace searchtool {
namespace {

using ascii::isDigit;
using ascii::isSpace;
using ascii::upperAscii;

// A decimal number as the C library reads one: leading white space and a sign allowed. Without digits the
// value is 0 and the position stays where it was.
int readNumber(std::string_view text, size_t& pos)
{
    size_t p = pos;
    while (p < text.size() && isSpace(text[p]))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    if (p >= text.size() || !isDigit(text[p]))
        return 0;
    long long v = 0;
    while (p < text.size() && isDigit(text[p])) {
        // Once the value reaches INT_MAX it stops growing, so a long long cannot overflow, yet the
        // remaining digits are still consumed and the position ends after the whole number.
        if (v < INT_MAX)
            v = v * 10 + (text[p] - '0');
        ++p;
    }
    pos = p;
    if (v > INT_MAX)
        v = INT_MAX;
    return static_cast<int>(negative ? -v : v);
}

// The size subtraction is unsigned, so pos must not exceed text.size(). An empty name never
// matches; otherwise an unnamed month would match everywhere.
bool matchesNoCase(std::string_view text, size_t pos, const std::string& name)
{
    if (name.empty() || text.size() - pos < name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (upperAscii(text[pos + i]) != upperAscii(name[i]))
            return false;
    return true;
}

bool leapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

const char* messageFallback(int id)
{
    switch (id) {
    case IDS_INVALID_MONTH:
        return "Invalid month";
    case IDS_INVALID_DAY:
        return "Invalid day";
    case IDS_INVALID_YEAR:
        return "Invalid year";
    case IDS_INVALID_DATE:
        return "Invalid date";
    case IDS_INVALID_HOUR:
        return "Invalid hour";
    case IDS_INVALID_MINUTE:
        return "Invalid minute";
    case IDS_INVALID_SECOND:
        return "Invalid second";
    default:
        return "";
    }
}

// Returns false in every case so that callers can report and leave in one statement.
bool fail(int id, std::string* message, int* messageId)
{
    if (messageId)
        *messageId = id;
    if (message)
        *message = DateMessageText(id);
    else
        showEngineMessage(DateMessageText(id));
    return false;
}

} // namespace

std::string DateMessageText(int id)
{
    return engineText(id, messageFallback(id));
}

// True only when exactly three fields were counted. The members are written as the fields are
// read, so a failed parse can leave some of them changed.
bool CDateFields::ParseDateByPicture(std::string_view text, std::string_view picture)
{
    // Owns the locale's picture, because the view assigned below needs storage that lives until
    // the return.
    std::string own;
    if (picture.empty()) {
        own = loc::shortDatePicture();
        picture = own;
    }
    if (text.empty())
        return false;
    int fields = 0;
    bool quoted = false;
    size_t pi = 0, ti = 0;
    while (ti < text.size()) {
        // Text left over after the picture's end is ignored. With "d.M.yyyy", "5.3.2024 x" still
        // gives day 5, month 3, year 2024.
        if (pi >= picture.size())
            return fields == 3;
        const char c = picture[pi];
        if (c == '\'') {
            quoted = !quoted;
            ++pi;
            continue;
        }
        if (!quoted && (c == 'M' || c == 'd' || c == 'y')) {
            size_t run = 1;
            while (pi + run < picture.size() && picture[pi + run] == c)
                ++run;
            pi += run;
            // Three letters stand for the short name, four or more for the full one. A day name is
            // only stepped over: it sets no member and does not count as a field.
            if (run >= 3 && c != 'y') {
                const bool full = run >= 4;
                bool found = false;
                for (int k = 1; k <= (c == 'M' ? 12 : 7) && !found; ++k) {
                    std::string name = c == 'M' ? loc::monthName(k, !full) : loc::dayName(k, !full);
                    if (matchesNoCase(text, ti, name)) {
                        ti += name.size();
                        found = true;
                        if (c == 'M') {
                            m_nMonth = k;
                            ++fields;
                        }
                    }
                }
                if (!found)
                    return false;
                continue;
            }
            // The run length does not limit the digits read, so "dd" takes "5" as well as "05". A
            // field without digits reads as 0, which the later range checks reject for a month or
            // day.
            const int v = readNumber(text, ti);
            if (c == 'M')
                m_nMonth = v;
            else if (c == 'd')
                m_nDay = v;
            else
                m_nYear = v;
            ++fields;
            continue;
        }
        if (text[ti] != c)
            return false;
        ++pi;
        ++ti;
    }
    return fields == 3;
}

// Picks the century that puts the year within 51 years of currentYear. For 2024, 30 stays 2030,
// while 99 first becomes 2099 and, being 75 ahead, drops to 1999. For 2080, 10 is 70 behind and
// becomes 2110. Years outside 0 to 99 pass unchanged.
int MapTwoDigitYear(int year, int currentYear)
{
    if (year < 0 || year >= 100)
        return year;
    int candidate = year + currentYear / 100 * 100;
    const int f = year - currentYear % 100;
    if (f < -51)
        candidate += 100;
    else if (f > 51)
        candidate -= 100;
    return candidate;
}

bool CDateFields::ParseAndValidateDate(std::string_view text, std::string* message, int* messageId,
                                       files::FileTime nowUtc)
{
    m_bEndOfDay = 0;
    if (!ParseDateByPicture(text))
        return fail(IDS_INVALID_DATE, message, messageId);
    if (m_nMonth < 1 || m_nMonth > 12)
        return fail(IDS_INVALID_MONTH, message, messageId);
    if (m_nDay < 1 || m_nDay > 31 ||
        (m_nDay == 31 &&
         (m_nMonth == 2 || m_nMonth == 4 || m_nMonth == 6 || m_nMonth == 9 || m_nMonth == 11)))
        return fail(IDS_INVALID_DAY, message, messageId);
    // This must precede the range check, which would reject every short year, and the leap day
    // check, which needs the full year. Negative years come back unchanged and fail the range
    // check.
    if (m_nYear < 100) {
        files::CalendarTime now;
        files::fileTimeToCalendar(nowUtc ? nowUtc : files::nowUtc(), now);
        m_nYear = MapTwoDigitYear(m_nYear, now.year);
    }
    // A file time ends in 30827, so later years could not become one.
    if (m_nYear < 1601 || m_nYear > 30827)
        return fail(IDS_INVALID_YEAR, message, messageId);
    if (m_nMonth == 2 && (m_nDay == 30 || (m_nDay == 29 && !leapYear(m_nYear))))
        return fail(IDS_INVALID_DAY, message, messageId);
    return true;
}

// Returns 0 when the conversion fails. The end-of-day flag substitutes 23:59:59 without altering
// the stored time members.
files::FileTime CDateFields::SystemTimeToFileTimeChecked() const
{
    files::CalendarTime c;
    c.year = m_nYear;
    c.month = m_nMonth;
    c.day = m_nDay;
    c.hour = m_bEndOfDay ? 23 : m_nHour;
    c.minute = m_bEndOfDay ? 59 : m_nMinute;
    c.second = m_bEndOfDay ? 59 : m_nSecond;
    files::FileTime t = 0;
    return files::calendarToFileTime(c, t) ? t : 0;
}

// Zero stands for the current local time; any other value is formatted as it is, with no time zone
// conversion. The result is empty if the value has no calendar form.
std::string FileTimeToDateText(files::FileTime t)
{
    if (t == 0)
        t = files::utcToLocal(files::nowUtc());
    files::CalendarTime c;
    if (!files::fileTimeToCalendar(t, c))
        return {};
    return loc::formatDate(c.year, c.month, c.day);
}

// Walks format and text in step, without comparing separators. The outputs are zeroed first and
// may hold rejected values after a failure.
bool ParseTimeText(std::string_view text, int& hour, int& minute, int& second, std::string* message,
                   const std::string* format)
{
    const std::string fmt = format ? *format : loc::timePicture();
    const std::string pm = loc::pmDesignator();
    const std::string am = loc::amDesignator();
    hour = minute = second = 0;
    bool isPm = false, is24 = false;
    size_t fi = 0, ti = 0;
    while (fi < fmt.size() && ti < text.size()) {
        const char c = fmt[fi];
        // A doubled letter counts as one, so "HH" and "H" read the same.
        if (fi + 1 < fmt.size() && fmt[fi + 1] == c)
            ++fi;
        if (c == 't') {
            if (!pm.empty() && text.substr(ti).find(pm) != std::string_view::npos)
                isPm = true;
            // Step over a designator standing here, so a marker in front of the time reads too.
            for (const std::string* d : {&pm, &am}) {
                if (!d->empty() && text.substr(ti, d->size()) == *d) {
                    // Stops on the designator's last character, since the shared increment at the
                    // loop's end takes the final step. The number branch below does the same.
                    ti += d->size() - 1;
                    break;
                }
            }
        }
        int value = 0;
        if (isDigit(text[ti])) {
            size_t p = ti;
            value = readNumber(text, p);
            ti = p - 1;
        }
        switch (c) {
        case '\'':
        case '\\':
            ++fi;
            break;
        case 'H':
            is24 = true;
            hour = value;
            break;
        case 'h':
            hour = value;
            break;
        case 'M':
        case 'm':
            minute = value;
            break;
        case 'S':
        case 's':
            second = value;
            break;
        default:
            break;
        }
        // The text reached a blank early, so the format skips ahead to its own next blank. With
        // "h:mm:ss tt", "3:15 PM" leaves the seconds at 0 and still has its "PM" read by "tt".
        if (text[ti] == ' ' && c != ' ') {
            size_t blank = fmt.find(' ', fi + 1);
            if (blank != std::string::npos)
                fi = blank;
        }
        ++fi;
        ++ti;
    }
    auto failTime = [&](int id) {
        if (message)
            *message = DateMessageText(id);
        else
            showEngineMessage(DateMessageText(id));
        return false;
    };
    // Without an "H" field the hour must be 1 to 12, so empty text, which leaves it at 0, fails
    // here.
    if (hour < 0 || hour > 23 || (!is24 && (hour < 1 || hour > 12)))
        return failTime(IDS_INVALID_HOUR);
    if (minute < 0 || minute > 59)
        return failTime(IDS_INVALID_MINUTE);
    if (second < 0 || second > 59)
        return failTime(IDS_INVALID_SECOND);
    // 3 PM becomes 15 and 12 PM stays 12, while 12 without a PM marker becomes 0 unless an "H"
    // field was read.
    if (isPm && hour < 12)
        hour += 12;
    else if (!isPm && !is24 && hour == 12)
        hour = 0;
    return true;
}

} // namespace searchtool
