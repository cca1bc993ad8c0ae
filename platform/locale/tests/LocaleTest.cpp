#include "platform/locale/Locale.h"

#include <gtest/gtest.h>

TEST(Locale, PicturesNamesAndFormsOfPinnedLocales)
{
    struct Case
    {
        const char* locale;
        const char* date;
        const char* time;
        const char* pm;
        const char* march;
        const char* marchShort;
        const char* monday;
        const char* formattedDate;
        const char* formattedTime;
    };
    const Case cases[] = {
        {"en_US", "M/d/yyyy", "h:mm:ss tt", "PM", "March", "Mar", "Monday", "3/7/2026", "1:05:09 PM"},
        {"de_DE", "dd.MM.yyyy", "HH:mm:ss", "PM", "März", "März", "Montag", "07.03.2026", "13:05:09"},
    };
    for (const auto& c : cases) {
        loc::setLocale(c.locale);
        EXPECT_EQ(loc::shortDatePicture(), c.date) << c.locale;
        EXPECT_EQ(loc::timePicture(), c.time) << c.locale;
        EXPECT_EQ(loc::pmDesignator(), c.pm) << c.locale;
        EXPECT_EQ(loc::monthName(3, false), c.march) << c.locale;
        EXPECT_EQ(loc::monthName(3, true), c.marchShort) << c.locale;
        EXPECT_EQ(loc::dayName(1, false), c.monday) << c.locale;
        EXPECT_EQ(loc::formatDate(2026, 3, 7), c.formattedDate) << c.locale;
        EXPECT_EQ(loc::formatTime(13, 5, 9), c.formattedTime) << c.locale;
    }
    EXPECT_EQ(loc::monthName(13, false), "");
    EXPECT_EQ(loc::dayName(0, true), "");
    loc::setLocale("");
}
