#pragma once
// Dates and times typed in the user's locale form: the date filters of the options and the Touch dialog.
//
// A date text is read against the locale's short date picture (platform/locale: d, dd, M, MM, MMM, MMMM, y..
// yyyy, ddd/dddd day names, quoted literals), checked with fixed messages, and turned into a 64-bit file
// time of the local calendar values, without any time-zone conversion (the start of the day, or 23:59:59
// when the end-of-day flag is set). Two-digit years land within 51 years of the current year (UTC clock).
// Years run 1601..30827, the range a file time can hold.
//
// Messages are strings 2119-2126 ("Invalid month", "Invalid day", "Invalid year", "Invalid date",
// "Invalid hour", "Invalid minute", "Invalid second"); a caller that passes a message text gets the text
// there, otherwise it is shown through showEngineMessage().
//
//   searchtool::CDateFields d;
//   if (d.ParseAndValidateDate("2/29/2000")) { d.m_bEndOfDay = 1; files::FileTime t =
//   d.SystemTimeToFileTimeChecked(); } int h, m, s; searchtool::ParseTimeText("12:30 PM", h, m, s);      //
//   12, 30, 0
#include "platform/files/FileTimes.h"

#include <string>
#include <string_view>

namespace searchtool {

enum DateMessageId {
    IDS_INVALID_MONTH = 2119,
    IDS_INVALID_DAY = 2120,
    IDS_INVALID_YEAR = 2121,
    IDS_INVALID_DATE = 2122,
    IDS_INVALID_HOUR = 2124,
    IDS_INVALID_MINUTE = 2125,
    IDS_INVALID_SECOND = 2126,
};

// The table text of one of the messages above.
std::string DateMessageText(int id);

class CDateFields
{
public:
    int m_nDay = 0;
    int m_nMonth = 0;
    int m_nYear = 0;
    int m_bEndOfDay = 0; // the date stands for 23:59:59 of its day
    int m_nHour = 0;
    int m_nMinute = 0;
    int m_nSecond = 0;

    // True when the text yields a day, a month and a year (unchecked). An empty picture means the locale's
    // short date picture. Text after a complete date is ignored.
    bool ParseDateByPicture(std::string_view text, std::string_view picture = {});

    // Parses with the locale's picture and checks the date; clears the end-of-day flag first. On failure
    // the message goes to *message when given (and its number to *messageId), else it is shown.
    // `nowUtc` pins the clock for the two-digit-year window (0 = the system clock).
    bool ParseAndValidateDate(std::string_view text, std::string* message = nullptr, int* messageId = nullptr,
                              files::FileTime nowUtc = 0);

    // The file time of the fields; 0 when they name no valid moment.
    files::FileTime SystemTimeToFileTimeChecked() const;
};

// A two-digit year mapped into the window around `currentYear`; other years unchanged.
int MapTwoDigitYear(int year, int currentYear);

// The date of a (local calendar) file time in the locale's short date form; 0 means today.
std::string FileTimeToDateText(files::FileTime t);

// Reads a time against `format` (nullptr = the locale's time picture). On failure the message goes to
// *message when given, else it is shown; the result is false.
bool ParseTimeText(std::string_view text, int& hour, int& minute, int& second, std::string* message = nullptr,
                   const std::string* format = nullptr);

} // namespace searchtool
