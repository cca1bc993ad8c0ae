/*
 * Checks the helpers that decode and add backslash escapes, find unescaped characters and bracket
 * groups, fold case byte by byte, and read strings with a length in front. The inputs are fixed
 * and the results exact, down to the index or the count returned. The tests share no state and can
 * run in any order. Helpers that edit their argument get a fresh string for each check.
 */
#include "searchtool/engine/base/TextEscapes.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace searchtool;

TEST(TextEscapes, DecodeEscapes)
{
    // The digits after a backslash choose the base: \65 is decimal, \0101 octal, \0x41
    // hexadecimal, all giving A. Hexadecimal stops after two digits, so \0x4142 gives A42. Decimal
    // takes up to four and keeps the low byte: 1234 - 4 * 256 = 210, which is 0xD2, and the 5
    // stays as text.
    struct Case
    {
        std::string in, out;
    } cases[] = {
        {"a\\tb\\\\c\\", std::string("a\tb\\c")},
        {"\\65", "A"},
        {"\\0101", "A"},
        {"\\0x41", "A"},
        {"\\0x4142", "A42"},
        {"\\12345", std::string("\xD2") + "5"},
        {"\\q", "q"},
        {"\\x41", "x41"},
        {"\\a\\b\\f\\n\\r\\t\\v", "\a\b\f\n\r\t\v"},
        {"\\?\\'\\\"\\\\", "?'\"\\"},
        {"\\0", std::string(1, '\0')},
        {"\\09", std::string(1, '\0') + "9"},
        {"\\\\n", "\\n"}, // a decoded backslash is not decoded again
        {"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        // Decoding works in place, so a copy is decoded and the input is kept for the failure
        // message.
        std::string s = c.in;
        DecodeEscapes(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(TextEscapes, FindingUnescapedCharacters)
{
    EXPECT_EQ(FindUnescapedAny("a\\*b*", "*"), 4);
    EXPECT_EQ(FindUnescapedAny("a\\\\*", "*"), 3);
    EXPECT_EQ(FindUnescapedAny("", "*"), -1);
    EXPECT_EQ(FindUnescapedAny("abc", ""), -1);
    EXPECT_EQ(FindUnescapedAny("x\\[y(", "[("), 4);
    EXPECT_EQ(FindUnescaped("\\%%", '%'), 2);
    // Of three backslashes the first two pair up and the third escapes the percent sign, so
    // nothing is found.
    EXPECT_EQ(FindUnescaped("\\\\\\%", '%'), -1);
    EXPECT_EQ(FindChar("abc", 'c'), 2);
    EXPECT_EQ(FindChar("abc", 'd'), -1);

    EXPECT_FALSE(IsEscaped("*", 0));
    EXPECT_TRUE(IsEscaped("\\*", 1));
    EXPECT_FALSE(IsEscaped("\\\\*", 2));
    EXPECT_TRUE(IsEscaped("\\\\\\*", 3));

    // A long run of backslashes is one linear pass.
    const std::string many = std::string(200000, '\\') + "*";
    // The run is even, so it pairs off completely and leaves the star unescaped.
    EXPECT_EQ(FindUnescapedAny(many, "*"), 200000);
}

TEST(TextEscapes, Groups)
{
    // The end is the index just after the closing bracket: in x(a) the bracket is at 3, so 4. An
    // unclosed group gives -1. Text with no group gives 0 for abc, but -1 for the single character
    // a.
    struct Case
    {
        std::string in;
        std::int64_t end;
    } cases[] = {
        {"[a\\]b]c", 6}, {"*[0-9]x", 6}, {"(ab", -1},  {"a", -1},       {"abc", 0},
        {"x(a)", 4},     {"((a)b)c", 6}, {"[[a]]", 5}, {"?(a\\)b)", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindGroupEnd(c.in), c.end) << c.in;

    std::int64_t start, end;
    FindGroupMatch("x(a(b)c)d", '(', ')', start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 8);
    // One opening bracket stays unclosed, so both positions become -1 and no half result is left.
    FindGroupMatch("x(a(b)c", '(', ')', start, end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    FindGroupMatch(")x(", '(', ')', start, end);
    EXPECT_EQ(end, -1);
}

TEST(TextEscapes, EscapeCharAndChars)
{
    std::string s = "a\\nb\\qc";
    // With true the call only counts: it returns 1 and leaves the text as it was. A doubled
    // backslash counts as none.
    EXPECT_EQ(EscapeChar(s, '\\', true), 1);
    EXPECT_EQ(s, "a\\nb\\qc");
    s = "a\\\\b";
    EXPECT_EQ(EscapeChar(s, '\\', true), 0);
    s = "\\1\\0";
    EXPECT_EQ(EscapeChar(s, '\\', true), 1);

    s = "a*b*";
    EXPECT_EQ(EscapeChar(s, '*', false), 2);
    EXPECT_EQ(s, "a\\*b\\*");

    s = "a+b\\";
    // The backslash put before the plus sign is not escaped again, although the backslash is in
    // the set.
    EXPECT_EQ(EscapeChars(s, "\\+*?[]()!|-$^"), 2);
    EXPECT_EQ(s, "a\\+b\\\\");
    s = "50%<x>";
    EXPECT_EQ(EscapeChars(s, "\\%<>"), 3);
    EXPECT_EQ(s, "50\\%\\<x\\>");
}

TEST(TextEscapes, CaseRules)
{
    EXPECT_EQ(upperByte('a'), 'A');
    EXPECT_EQ(upperByte('z'), 'Z');
    EXPECT_EQ(upperByte('['), '[');
    EXPECT_EQ(lowerByte('Q'), 'q');
    // In the C and UTF-8 locales bytes from 0x80 upward have no single-byte case.
    EXPECT_EQ(upperByte(0xE9), 0xE9);

    EXPECT_TRUE(EqualsUpperCased("ABC", "aBc", 3));
    EXPECT_FALSE(EqualsUpperCased("ABC", "abcd", 4));
    EXPECT_FALSE(EqualsUpperCased("abc", "abc", 3)); // the text is expected upper-cased

    std::string s = "Abc abc";
    ReplaceAllNoCase(s, "ABC", "x");
    EXPECT_EQ(s, "x x");
    s = "aaa";
    // The search goes on after the replaced part, so the third a is left over.
    ReplaceAllNoCase(s, "AA", "b");
    EXPECT_EQ(s, "ba");
    s = "Path=%PATH% %path%";
    ReplaceAllNoCase(s, "%path%", "/tmp/a b");
    EXPECT_EQ(s, "Path=/tmp/a b /tmp/a b");
    s = "keep";
    ReplaceAllNoCase(s, "", "x");
    EXPECT_EQ(s, "keep");
}

TEST(TextEscapes, CountedStrings)
{
    std::string out = "old";
    std::size_t pos = 0;
    // The length is two bytes, low byte first. The literal is split because a, b and c would
    // otherwise be read as more digits of \x00.
    const std::string a("\x03\x00"
                        "abc",
                        5);
    EXPECT_TRUE(ReadCountedString(out, a.data(), a.size(), pos));
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(pos, 5u);

    out = "old";
    pos = 0;
    const std::string empty("\x00\x00", 2);
    // A zero length succeeds but leaves the output untouched, so a caller that reuses a string
    // keeps its old text.
    EXPECT_TRUE(ReadCountedString(out, empty.data(), empty.size(), pos));
    EXPECT_EQ(out, "old");

    pos = 0;
    const std::string shortText("\x05\x00"
                                "ab",
                                4);
    EXPECT_FALSE(ReadCountedString(out, shortText.data(), shortText.size(), pos));
    // Five bytes are announced and two are there: the call fails, yet the output holds those two.
    EXPECT_EQ(out, "ab");

    pos = 0;
    EXPECT_FALSE(ReadCountedString(out, "\x01", 1, pos));

    // A length above 32767 is read unsigned.
    std::string big("\x00\x80", 2);
    big += std::string(0x8000, 'z');
    pos = 0;
    EXPECT_TRUE(ReadCountedString(out, big.data(), big.size(), pos));
    EXPECT_EQ(out.size(), 0x8000u);

    std::istringstream in(std::string("\x02\x00hi\x04\x00"
                                      "ab",
                                      8));
    // The stream form goes on where the last read stopped, so the three calls meet a whole string,
    // a cut one and the end.
    EXPECT_TRUE(ReadCountedString(out, in));
    EXPECT_EQ(out, "hi");
    EXPECT_FALSE(ReadCountedString(out, in));
    EXPECT_EQ(out, "ab");
    EXPECT_FALSE(ReadCountedString(out, in));
}
