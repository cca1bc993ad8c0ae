#include "platform/shell/CommandLine.h"

#include <gtest/gtest.h>

using shell::joinCommandLine;
using shell::splitCommandLine;
using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByTheSingleStringRules)
{
    struct Case
    {
        const char* text;
        Args want;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(/p"C:\My Docs\*.txt" /d)", {R"(/pC:\My Docs\*.txt)", "/d"}},
        {R"(a\\b)", {R"(a\\b)"}},       // backslashes not before a quote stay
        {R"(a\"b)", {R"(a"b)"}},        // odd run: literal quote
        {R"("a\\" b)", {R"(a\)", "b"}}, // even run: the quote closes
        {R"("a\\\"b")", {R"(a\"b)"}},
        {R"("say ""hi""")", {R"(say "hi")"}}, // doubled quote inside quotes
        {R"("unterminated stretch)", {"unterminated stretch"}},
        {R"(x"y z"w)", {"xy zw"}},
        {R"("")", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitCommandLine(c.text), c.want) << c.text;
}

TEST(CommandLine, JoinRoundTripsAnyArguments)
{
    const Args cases[] = {
        {"plain", "two words", ""},
        {R"(ends with\)", R"(quote"inside)", R"(\\"\)"},
        {"tab\there", R"(C:\Program Files\)", "/S\"a b\""},
    };
    for (const auto& args : cases)
        EXPECT_EQ(splitCommandLine(joinCommandLine(args)), args) << joinCommandLine(args);
    EXPECT_EQ(joinCommandLine({"a", "b c"}), R"(a "b c")");
}
