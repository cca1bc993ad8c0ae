/*
 * Checks how typed dates and times are read, and how a date becomes a file time and turns back
 * into text. The picture parser is tested by itself, while the validating parser is tested for its
 * range checks, its messages and the century it gives a two-digit year. A parsed date then yields
 * the first or the last second of its day as a file time. Everything runs under the en_US locale,
 * since the texts parsed without a picture rely on its month/day/year order.
 */
#include "searchtool/engine/records/DateFields.h"

#include "platform/locale/Locale.h"
#include "searchtool/engine/base/EngineText.h"

#include <gtest/gtest.h>

using namespace searchtool;

namespace {

// Noon leaves twelve hours on either side, so a shift to a nearby time zone still lands on the
// same calendar day.
files::FileTime utcOf(int y, int m, int d)
{
    files::FileTime t = 0;
    files::calendarToFileTime({y, m, d, 12, 0, 0, 0}, t);
    return t;
}

class DateFieldsTest : public ::testing::Test
{
protected:
    // The locale is set through a free function and would outlive the fixture, so TearDown sets it
    // again for the tests that follow.
    void SetUp() override { loc::setLocale("en_US"); }
    void TearDown() override { loc::setLocale(""); }
};

} // namespace

TEST_F(DateFieldsTest, ParseByPicture)
{
    struct Case
    {
        const char* picture;
        const char* text;
        bool ok;
        // Compared for rows with ok set; the numbers in failing rows are not checked.
        int day, month, year;
    };
    // The picture parser adds no century: "01.02.03" gives year 3, whereas the validating parser
    // below turns "1/2/03" into 2003. In the picture 'd'd.M.yyyy the quoted d is a literal letter,
    // so "d1.2.2003" is day 1 of month 2.
    const Case cases[] = {
        {"M/d/yyyy", "2/29/2000", true, 29, 2, 2000},
        {"dd.MM.yy", "01.02.03", true, 1, 2, 3},
        {"M/d/yyyy", "2/29/2000 10:00 PM", true, 29, 2, 2000}, // text after a full date is ignored
        {"MMMM d, yyyy", "mARCH 5, 2026", true, 5, 3, 2026},
        {"MMM d yyyy", "Dec 24 1999", true, 24, 12, 1999},
        {"dddd, MMMM d, yyyy", "thursday, March 5, 2026", true, 5, 3, 2026},
        {"'d'd.M.yyyy", "d1.2.2003", true, 1, 2, 2003},
        {"M/d/yyyy", "2/29", false, 29, 2, 0},
        {"MMM d yyyy", "Foo 5 2026", false, 0, 0, 0},
        {"dddd d.M.yyyy", "Someday 1.2.2003", false, 0, 0, 0},
        {"M/d/yyyy", "2-29-2000", false, 0, 2, 0},
        {"M/d/yyyy", "", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CDateFields d;
        EXPECT_EQ(d.ParseDateByPicture(c.text, c.picture), c.ok) << c.picture << " / " << c.text;
        if (c.ok) {
            EXPECT_EQ(d.m_nDay, c.day) << c.text;
            EXPECT_EQ(d.m_nMonth, c.month) << c.text;
            EXPECT_EQ(d.m_nYear, c.year) << c.text;
        }
    }
}

TEST_F(DateFieldsTest, ValidationMessagesAndTheTwoDigitYearWindow)
{
    struct Case
    {
        const char* text;
        int message; // 0 = valid
        int year;
    };
    // A fixed current date keeps the two-digit years independent of the clock. Seen from 2026, 77
    // becomes 2077, 51 years ahead, while 78 would be 52 ahead and becomes 1978.
    const files::FileTime now = utcOf(2026, 6, 1);
    const Case cases[] = {
        {"2/29/1999", IDS_INVALID_DAY, 0},
        {"2/29/2000", 0, 2000},
        {"2/30/2000", IDS_INVALID_DAY, 0},
        {"4/31/2000", IDS_INVALID_DAY, 0},
        {"13/1/2000", IDS_INVALID_MONTH, 0},
        {"0/1/2000", IDS_INVALID_MONTH, 0},
        {"1/0/2000", IDS_INVALID_DAY, 0},
        {"1/1/1600", IDS_INVALID_YEAR, 0},
        {"12/31/30827", 0, 30827},
        {"1/1/30828", IDS_INVALID_YEAR, 0},
        {"1/2", IDS_INVALID_DATE, 0},
        {"1/2/03", 0, 2003},
        {"1/2/77", 0, 2077},
        {"1/2/78", 0, 1978},
    };
    for (const auto& c : cases) {
        CDateFields d;
        // Set beforehand to show that parsing clears the flag, for refused texts as well as valid
        // ones.
        d.m_bEndOfDay = 1;
        std::string message;
        int id = 0;
        EXPECT_EQ(d.ParseAndValidateDate(c.text, &message, &id, now), c.message == 0) << c.text;
        EXPECT_EQ(id, c.message) << c.text;
        EXPECT_EQ(d.m_bEndOfDay, 0);
        if (c.message) {
            EXPECT_EQ(message, DateMessageText(c.message)) << c.text;
        } else {
            EXPECT_EQ(d.m_nYear, c.year) << c.text;
        }
    }
    // Seen from 1999, 10 lies 11 years ahead as 2010, but 60 would lie 61 ahead and so falls back
    // to 1960. A year that already has four digits passes unchanged.
    EXPECT_EQ(MapTwoDigitYear(10, 1999), 2010);
    EXPECT_EQ(MapTwoDigitYear(60, 1999), 1960);
    EXPECT_EQ(MapTwoDigitYear(1999, 2026), 1999);

    // Without a message text the message goes to the program's handler.
    std::vector<std::string> shown;
    setMessageHandler([&](const std::string& t) { shown.push_back(t); });
    CDateFields d;
    EXPECT_FALSE(d.ParseAndValidateDate("2/29/1999"));
    // The handler holds a reference to the local vector, so it must be removed before the test
    // returns.
    setMessageHandler(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"Invalid day"});
}

TEST_F(DateFieldsTest, FileTimesOfTheDayAndBack)
{
    CDateFields d;
    ASSERT_TRUE(d.ParseAndValidateDate("2/29/2000"));
    files::FileTime start = d.SystemTimeToFileTimeChecked();
    // Set after the parse, which resets it to 0. The two times then differ by 86399 seconds, from
    // 0:00:00 to 23:59:59.
    d.m_bEndOfDay = 1;
    files::FileTime end = d.SystemTimeToFileTimeChecked();
    EXPECT_EQ(end - start, (23 * 3600 + 59 * 60 + 59) * files::kTicksPerSecond);
    files::CalendarTime c;
    ASSERT_TRUE(files::fileTimeToCalendar(start, c));
    EXPECT_EQ(c.hour, 0);
    EXPECT_EQ(FileTimeToDateText(end), "2/29/2000");
    d.m_nMonth = 2;
    // Writing the fields directly bypasses the validation, so the conversion itself has to reject
    // February 30, which it does by returning 0.
    d.m_nDay = 30;
    EXPECT_EQ(d.SystemTimeToFileTimeChecked(), 0);
    EXPECT_FALSE(FileTimeToDateText(0).empty()); // today
}

TEST_F(DateFieldsTest, ParseTime)
{
    struct Case
    {
        const char* format; // nullptr = the locale's ("h:mm:ss tt")
        const char* text;
        bool ok;
        int hour, minute, second;
        const char* message;
    };
    // With a marker, hour 12 is the special one: 12 AM becomes 0 and 12 PM stays 12, while 1 PM
    // becomes 13. A lower-case h refuses 13 and an upper-case H accepts it up to 23. Seconds left
    // out of the text count as 0, as in "1:05 PM".
    const Case cases[] = {
        {"h:mm tt", "12:30 PM", true, 12, 30, 0, ""},
        {"h:mm tt", "12:30 AM", true, 0, 30, 0, ""},
        {"h:mm tt", "1:30 PM", true, 13, 30, 0, ""},
        {"h:mm", "13:00", false, 0, 0, 0, "Invalid hour"},
        {"H:mm", "13:00", true, 13, 0, 0, ""},
        {"HH:mm:ss", "10:61:00", false, 0, 0, 0, "Invalid minute"},
        {"HH:mm:ss", "10:01:60", false, 0, 0, 0, "Invalid second"},
        {"H:mm", "24:00", false, 0, 0, 0, "Invalid hour"},
        {nullptr, "1:05 PM", true, 13, 5, 0, ""},
        {nullptr, "11:59:58 PM", true, 23, 59, 58, ""},
        {"tt h:mm", "PM 1:30", true, 13, 30, 0, ""}, // a marker in front of the time
    };
    for (const auto& c : cases) {
        int h = -1, m = -1, s = -1;
        std::string message;
        // A named string, because the parser takes a pointer to it; a null pointer selects the
        // locale's format.
        const std::string format = c.format ? c.format : "";
        EXPECT_EQ(ParseTimeText(c.text, h, m, s, &message, c.format ? &format : nullptr), c.ok) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
        if (c.ok) {
            EXPECT_EQ(h, c.hour) << c.text;
            EXPECT_EQ(m, c.minute) << c.text;
            EXPECT_EQ(s, c.second) << c.text;
        }
    }
}
