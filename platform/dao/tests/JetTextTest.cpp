// Jet's text comparison and Like, as the JETTEXT collation and the jetlike function use them.
#include "platform/dao/JetText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JetText, ComparesIgnoringCaseAndTrailingBlanks)
{
    struct Case
    {
        std::string a, b;
        int sign;
    };
    const Case cases[] = {
        {"abc", "ABC", 0},
        {"abc   ", "Abc", 0},
        {" ", "", 0},        // a single-blank page URL equals the empty text
        {"     ", "", 0},    // an empty result code is stored as five blanks
        {" abc", "abc", -1}, // leading blanks count
        {"a b", "ab", -1},   // inner blanks count
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"Zebra", "apple", 1},               // order ignores case too
        {"\xC3\x84rger", "\xC3\xA4RGER", 0}, // Latin-1 letters fold (Ä/ä)
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x82\xC3\x93"
         "D\xC5\xB9",
         0},                                                         // Latin Extended-A
        {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\xBF\xD0\xA0\xD0\x98", 0}, // Cyrillic
        {std::string("a\xFF", 2), std::string("a\xFE", 2), 1},       // stray bytes compare as themselves
        {std::string("a\xC3", 2), "a", 1},                           // cut sequence read inside the buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " | " + c.b);
        const int r = dao::jetTextCompare(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        const int back = dao::jetTextCompare(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
}

TEST(JetText, LikeFollowsJetPatterns)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"image/gif", "image/*", true},
        {"IMAGE/GIF", "image/*", true},
        {"text/html", "image/*", false},
        {"http://a.b/x?y", "http://a.b/x?y", true}, // ? stands for the '?' too
        {"http://a.b/x=y", "http://a.b/x?y", true},
        {"http://a.b/xy", "http://a.b/x?y", false},
        {"abc", "a*c", true},
        {"ac", "a*c", true},
        {"abcbc", "a*bc", true},
        {"abcbd", "a*bc", false},
        {"a1", "a#", true},
        {"ax", "a#", false},
        {"b", "[abc]", true},
        {"d", "[abc]", false},
        {"d", "[!abc]", true},
        {"m", "[a-z]", true},
        {"M", "[a-z]", true},
        {"*", "[*]", true},
        {"x", "[*]", false},
        {"[x", "[x", true},     // an unclosed [ is itself
        {"abc ", "abc", false}, // trailing blanks count in Like
        {"", "*", true},
        {"", "?", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dao::jetLike(c.text, c.pattern), c.match) << c.text << " like " << c.pattern;
}

} // namespace
