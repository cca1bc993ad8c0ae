#include "linktest/engine/TagScanner.h"

#include <gtest/gtest.h>

using namespace linktest;

namespace {

struct Scan
{
    ScanStatus status;
    std::string text;
    std::string windowFront; // what the window begins with afterwards (up to 10 characters)
};

Scan scan(PageWindow& w, std::string_view end)
{
    Scan s;
    EXPECT_TRUE(ScanToEndOf(w, end, s.status, s.text));
    w.ensure(10);
    s.windowFront = std::string(w.text().substr(0, 10));
    return s;
}

} // namespace

TEST(TagScanner, FindMovesToTheTextAcrossWindows)
{
    // A small window makes the page cross several windows; the needle straddles one boundary.
    const std::string page = std::string(95, 'x') + "</TiTlE>rest";
    MemoryPageWindow w(page, 100);
    bool found = false;
    ASSERT_TRUE(w.find("</title>", found));
    EXPECT_TRUE(found);
    EXPECT_TRUE(w.text().starts_with("</TiTlE>"));
    ASSERT_TRUE(w.find("<", found));
    EXPECT_TRUE(found);
    w.consume(1);
    ASSERT_TRUE(w.find("<", found));
    EXPECT_FALSE(found);
    EXPECT_TRUE(w.exhausted());
}

TEST(TagScanner, ScanToEndOfCases)
{
    struct Case
    {
        std::string page;
        std::string end;
        ScanStatus status;
        std::string text;
        std::string front;
    };
    const std::string longTag = "<a href=" + std::string(1268, 'x'); // 1,276 characters without ">"
    const std::string exactTag = "<a href=" + std::string(1267, 'x') + ">";
    const std::vector<Case> cases = {
        {"<A\r\n\t HREF=\"x\">after", ">", ScanStatus::Found, "<A  HREF=\"x\">", "after"},
        {"<a\r\n\r\nhref=x>", ">", ScanStatus::Found, "<a href=x>", ""},
        {longTag + ">next", ">", ScanStatus::TooLong, longTag.substr(0, 50), ">next"},
        {exactTag + "z", ">", ScanStatus::Found, exactTag, "z"},
        {"<a hr\x01"
         "ef=x>",
         ">", ScanStatus::Garbage, "<a hr",
         "\x01"
         "ef=x>"},
        {"<a href=x", ">", ScanStatus::EndOfPage, "<a href=x", ""},
        {"Page Title</TITLE>rest", "</title>", ScanStatus::Found, "Page Title</TITLE>", "rest"},
        {"x\x7f\xff\x80-->", "-->", ScanStatus::Found, "x\x7f\xff\x80-->", ""},
        {"var s = '</scr' + 'ipt>';</SCRIPT>", "</script>", ScanStatus::Found,
         "var s = '</scr' + 'ipt>';</SCRIPT>", ""},
    };
    for (const Case& c : cases) {
        MemoryPageWindow w(c.page);
        const Scan s = scan(w, c.end);
        EXPECT_EQ(s.status, c.status) << c.page.substr(0, 40);
        EXPECT_EQ(s.text, c.text) << c.page.substr(0, 40);
        EXPECT_EQ(s.windowFront, c.front.substr(0, 10)) << c.page.substr(0, 40);
    }
}

TEST(TagScanner, LongCommentsAndScriptsKeepOnlyTheirTail)
{
    for (const char* end : {"-->", "</script>"}) {
        const std::string page = "a" + std::string(50000, '-') + "b" + end + "after";
        MemoryPageWindow w(page, 777);
        const Scan s = scan(w, end);
        EXPECT_EQ(s.status, ScanStatus::Found);
        EXPECT_TRUE(s.text.ends_with(std::string("b") + end)) << s.text;
        EXPECT_LE(s.text.size(), kScanLimit + 10);
        EXPECT_EQ(s.windowFront, "after");
    }
}

TEST(TagScanner, TagCutByTheWindowIsCollectedWhole)
{
    const std::string tag = "<a name=\"top\" href=\"" + std::string(300, 'p') + ".htm\">";
    for (std::size_t capacity : {16u, 17u, 64u, 299u}) {
        const std::string page = tag + "tail";
        MemoryPageWindow w(page, capacity);
        const Scan s = scan(w, ">");
        EXPECT_EQ(s.status, ScanStatus::Found) << capacity;
        EXPECT_EQ(s.text, tag) << capacity;
    }
}

TEST(TagScanner, SelectBodyIsKeptWhole)
{
    std::string body;
    for (int i = 0; i < 400; ++i)
        body += "<option value=\"p" + std::to_string(i) + ".htm\">";
    const std::string page = body + "</Select>after";
    MemoryPageWindow w(page, 1000);
    const Scan s = scan(w, "</select>");
    EXPECT_EQ(s.status, ScanStatus::Found);
    EXPECT_EQ(s.text, body + "</Select>");
    EXPECT_EQ(s.windowFront, "after");
}

TEST(TagScanner, ClassifyTag)
{
    struct Case
    {
        std::string tag;
        int code;
        int codeWithSelects;
    };
    const std::vector<Case> cases = {
        {"<>", 34, 34},
        {"<a", 34, 34},
        {"<a>", 0, 0},
        {"<A HREF=x>", 9, 9},
        {"< a href=x>", 0, 0},
        {"<html>", 1, 1},
        {"<HTML lang=en>", 2, 2},
        {"</html>", 3, 3},
        {"<head>", 4, 4},
        {"<head profile=x>", 0, 0},
        {"</head>", 5, 5},
        {"<body>", 6, 6},
        {"<body bgcolor=x>", 7, 7},
        {"</body>", 8, 8},
        {"<img src=x>", 10, 10},
        {"<map name=m>", 11, 11},
        {"<area href=x>", 12, 12},
        {"<!-- x -->", 13, 13},
        {"<!-->", 13, 13},
        {"<!DOCTYPE html>", 14, 14},
        {"<!doctype>", 14, 14},
        {"<base href=x>", 15, 15},
        {"<link href=x>", 16, 16},
        {"<frame>", 17, 17},
        {"<frame src=x>", 18, 18},
        {"<title>", 19, 19},
        {"<frameset>", 20, 20},
        {"<frameset rows=x>", 21, 21},
        {"</frameset>", 22, 22},
        {"<iframe>", 23, 23},
        {"<iframe src=x>", 24, 24},
        {"<meta http-equiv=x>", 25, 25},
        {"<object codebase=x>", 26, 26},
        {"<embed src=x>", 27, 27},
        {"<script>", 28, 28},
        {"<script src=x>", 29, 29},
        {"</script>", 30, 30},
        {"<select>", 0, 31},
        {"<SELECT name=x>", 0, 32},
        {"</select>", 0, 33},
        {"<p>", 0, 0},
        {"</a>", 0, 0},
        {"<?xml version=1?>", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyTag(c.tag, false), c.code) << c.tag;
        EXPECT_EQ(ClassifyTag(c.tag, true), c.codeWithSelects) << c.tag;
    }
}
