#include "linktest/engine/AttributeReader.h"

#include <gtest/gtest.h>

using namespace linktest;

TEST(AttributeReader, ValuesCodesAndMessages)
{
    struct Case
    {
        std::string name;
        std::string tag;
        int code;
        std::string value;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"href", "<a href=\"b.htm\">", 0, "b.htm", ""},
        {"href", "<A HREF=\"b.htm\">", 0, "b.htm", ""},
        {"href", "<a href = \"b.htm\" >", 0, "b.htm", ""},
        {"href", "<a href='b.htm'>", 0, "b.htm", ""},
        {"href", "<a title='it\"s' href=\"b.htm\">", 0, "b.htm", ""},
        {"href", "<a href=b.htm>", 3008, "b.htm", "href is missing opening and closing quote"},
        {"href", "<a href=b.htm target=x>", 3008, "b.htm", "href is missing opening and closing quote"},
        {"href", "<a href=\" b.htm\">", 3010, "b.htm", "href content starts with a space"},
        {"href", "<a href=\" a\\b\">", 3010, "a\\b", "href content starts with a space"},
        {"href", "<a href=\"\">", 3009, "", "href does not contain anything"},
        {"href", "<a href=''>", 3009, "", "href does not contain anything"},
        {"href", "<a href=\"   \">", 3009, "", "href does not contain anything"},
        {"href", "<a href=>", 3009, "", "href does not contain anything"},
        {"href", "<a href=   >", 3009, "", "href does not contain anything"},
        {"href", "<a href=\"a\\b.htm\">", 3015, "a\\b.htm", "href contains a '\\' - should be '/'"},
        {"href", "<a href=\"b.htm>", 3007, "", "href is missing the closing quote"},
        {"href", "<a href='b.htm>", 3007, "", "href is missing the closing quote"},
        {"href", "<a href=b.htm\">", 3006, "", "href is missing the opening quote"},
        {"href", "<a href>", 3005, "", "href is missing the '=' sign"},
        {"href", "<a href target=\"_top\">", 3005, "", "href is missing the '=' sign"},
        {"href", "<a name=x>", 0, "", ""},
        // Whole names only.
        {"href", "<link hreflang=en href=\"x.css\">", 0, "x.css", ""},
        {"href", "<link hreflang=en>", 0, "", ""},
        {"src", "<img srcset=\"a.png 2x\" src=\"b.png\">", 0, "b.png", ""},
        {"name", "<a href=\"x\" names=y>", 0, "", ""},
        // Names inside quoted values are not attributes.
        {"href", "<a title=\"see href=x.htm\">", 0, "", ""},
        {"href", "<a title='see href=x.htm'>", 0, "", ""},
        {"href", "<a title=\"unclosed href=\"x\">", 0, "", ""},
        // An apostrophe inside unquoted text is not a quote.
        {"href", "<a title=don't href=\"x.htm\">", 0, "x.htm", ""},
        {"href", "<a\thref=\"t.htm\">", 0, "t.htm", ""},
        {"href", "<a href=\"x\"", 0, "x", ""}, // a tag cut at the page's end has no ">"
    };
    for (const Case& c : cases) {
        std::string value = "stale", message = "stale";
        EXPECT_EQ(GetAttributeValue(c.name, c.tag, value, message), c.code) << c.tag;
        EXPECT_EQ(value, c.value) << c.tag;
        EXPECT_EQ(message, c.message) << c.tag;
    }
}
