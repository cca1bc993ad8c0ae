#pragma once
// The user's locale as the engines need it: the short date picture, the time picture, the AM/PM
// designators and the month and day names, all as UTF-8 byte strings.
//
// Pictures use the classic letters: d dd ddd dddd (day, day names), M MM MMM MMMM (month, month names),
// y yy yyyy (year), h hh (12-hour), H HH (24-hour), m mm, s ss, t tt (the AM/PM marker), text in '...'.
// They come from the locale's own short formats; where its letters differ they are translated (its AM/PM
// letters become "t", an "h" without AM/PM becomes "H", the time zone and milliseconds are dropped, and
// narrow and no-break spaces become plain blanks so that a typed blank fits). A two-digit year in the short
// date form is widened to four digits, so that a date written out and read back keeps its century.
//
// The locale is the system's unless a program or test pins one:
//   loc::setLocale("de_DE");
//   std::string picture = loc::shortDatePicture();   // "dd.MM.yyyy"
//   std::string today = loc::formatDate(2026, 12, 21); // "21.12.2026"
#include <chrono>
#include <string>

namespace loc {

// Pins the locale by name ("en_US", "de_DE"); an empty name goes back to the system's.
void setLocale(const std::string& name);

std::string shortDatePicture();
std::string timePicture();
std::string amDesignator();
std::string pmDesignator();

// month 1..12; the names the locale gives for the first day of each month of 1996.
std::string monthName(int month, bool abbreviated);
// dayOfWeek 1 = Monday .. 7 = Sunday (1..7 January 1996).
std::string dayName(int dayOfWeek, bool abbreviated);

// Calendar values in the short date form and in the time picture.
std::string formatDate(int year, int month, int day);
std::string formatTime(int hour, int minute, int second);
// A moment in local time in the general date-and-time form: the short date, a blank and the time.
std::string formatDateTime(std::chrono::system_clock::time_point when);

} // namespace loc
