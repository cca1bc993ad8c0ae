// The texts every page is made of: encoding, live links, marker values and the run date forms.
#include "linktest/reports/ReportText.h"
#include "platform/locale/Locale.h"

#include <gtest/gtest.h>

using namespace linktest;

TEST(ReportText, OutsideTextNeverBecomesMarkup)
{
    EXPECT_EQ(HTMLEncode("<script>alert(\"x\")</script> & more"),
              "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; more");
    const struct
    {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://h.test/a?b=\"c\"&d=<e>", "<a "
                                          "href=\"http://h.test/a?b=&quot;c&quot;&amp;d=&lt;e&gt;\">http://"
                                          "h.test/a?b=&quot;c&quot;&amp;d=&lt;e&gt;</a>"},
        {"HTTPS://h.test/", "<a href=\"HTTPS://h.test/\">HTTPS://h.test/</a>"},
        {"ftp://h.test/f", "<a href=\"ftp://h.test/f\">ftp://h.test/f</a>"},
        {"mailto:me@h.test", "<a href=\"mailto:me@h.test\">mailto:me@h.test</a>"},
        // Other schemes are shown, never followed.
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"data:text/html,<b>", "data:text/html,&lt;b&gt;"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"page.htm", "page.htm"},
        {"", ""},
        // A password in a URL never reaches a page.
        {"http://me:secret@h.test/", "<a href=\"http://me:***@h.test/\">http://me:***@h.test/</a>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkOrText(c.url), c.shown) << c.url;
}

TEST(ReportText, MarkerValuesCannotCloseTheirCommentAndReadBackWhole)
{
    const char* values[] = {"plain text, Sorted by Page URL",
                            "a title --> <script>alert(1)</script>",
                            "--->--!>",
                            "R&D <b> & &amp; &#45; literally",
                            "two\r\nlines",
                            "-",
                            "a - b"};
    for (const char* v : values) {
        const std::string m = MarkerValue(v);
        EXPECT_EQ(m.find("--"), std::string::npos) << v;
        EXPECT_EQ(m.find('>'), std::string::npos) << v;
        EXPECT_EQ(m.find('<'), std::string::npos) << v;
        EXPECT_EQ(m.find('\n'), std::string::npos) << v;
        EXPECT_EQ(DecodeMarkerValue(m), v);
    }
    // Ordinary values are written as they stand.
    EXPECT_EQ(MarkerValue("Broken, Warnings, etc. separated, Sorted by Page URL"),
              "Broken, Warnings, etc. separated, Sorted by Page URL");
}

TEST(ReportText, RunTimesInEitherStoredFormShowInTheLocalesForm)
{
    loc::setLocale("en_US");
    const std::string general = GeneralDateText(std::chrono::system_clock::from_time_t(0));
    EXPECT_FALSE(general.empty());
    EXPECT_EQ(RunTimeText("2026-12-21 15:04:05"),
              loc::formatDate(2026, 12, 21) + " " + loc::formatTime(15, 4, 5));
    EXPECT_EQ(RunTimeText("12/21/2026 3:04:05 PM"), "12/21/2026 3:04:05 PM");
    EXPECT_EQ(RunTimeText("2026-13-21 15:04:05"), "2026-13-21 15:04:05") << "not a date: kept";
    EXPECT_EQ(RunTimeText(""), "");
    loc::setLocale("");
}
