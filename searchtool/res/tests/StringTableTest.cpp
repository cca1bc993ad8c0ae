#include "searchtool/res/StringTable.h"
#include "searchtool/res/LanguagePack.h"

#include "searchtool/engine/base/EngineText.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace searchtool;

TEST(StringTable, BuiltInTextsKeepTheirBlanksAndEscapes)
{
    StringTable t;
    EXPECT_EQ(t.text(2041), "Please enter a valid path!");
    EXPECT_EQ(t.text(2100), "Processing file : "); // the trailing blank belongs to the text
    EXPECT_EQ(t.text(2150), "Use Script file: ");
    EXPECT_EQ(t.text(2139), "Brenvik Software Inc.");
    EXPECT_EQ(t.text(3000),
              "This search string will not be used\r\nThe replace block will be appended to the file.");
    EXPECT_EQ(t.text(57345), "Ready");
    EXPECT_FALSE(t.find(1).has_value());
    EXPECT_EQ(t.text(1), "");
}

TEST(StringTable, ParserTakesBytesAndSkipsWhatIsNoString)
{
    struct Case
    {
        std::string text;
        StringMap want;
    };
    const Case cases[] = {
        {"1 a\n2 b", {{1, "a"}, {2, "b"}}}, // no final line break
        {"1 a\r\n# 2 b\r\n\r\n3\tc\\td", {{1, "a"}, {3, "c\td"}}},
        {"x 1\n12\n", {{12, ""}}}, // a number alone is an empty text
        {"5 back\\slash \\\\ end\\", {{5, "back\\slash \\ end\\"}}},
        {"7 a\n7 b\n", {{7, "b"}}}, // the later line wins
        {"1234567890123 too long\n", {}},
    };
    for (const auto& c : cases) {
        StringMap got;
        parseStringLines(c.text.data(), c.text.size(), got, nullptr);
        EXPECT_EQ(got, c.want) << c.text;
    }
    // Only the given bytes are read: the "2 b" after the length is not seen.
    const char buf[] = "1 a\n2 b\n";
    StringMap got;
    parseStringLines(buf, 4, got, nullptr);
    EXPECT_EQ(got, (StringMap{{1, "a"}}));
}

TEST(StringTable, OverlayWinsAndFallsBackPerNumber)
{
    StringTable t;
    t.setOverlay({{2041, "Bitte einen Pfad angeben!"}});
    EXPECT_EQ(t.text(2041), "Bitte einen Pfad angeben!");
    EXPECT_EQ(t.text(2042), "Please enter a valid mask!");
    t.installEngineLookup();
    EXPECT_EQ(engineText(2041, "x"), "Bitte einen Pfad angeben!");
    EXPECT_EQ(engineText(99999, "fallback"), "fallback");
    setTextLookup(nullptr);
    t.setOverlay({});
    EXPECT_EQ(t.text(2041), "Please enter a valid path!");
}

TEST(StringTable, FormatFillsNumberedPlacesOnce)
{
    strings().setOverlay({{9000, "between %1 and %2 (%3)"}});
    EXPECT_EQ(formatString(9000, {"%2", "9"}), "between %2 and 9 (%3)");
    EXPECT_EQ(formatString(61715, {"255"}), "Please enter no more than 255 characters.");
    strings().setOverlay({});
}

TEST(LanguagePack, VersionLineAndStrings)
{
    std::string text = "# a pack\nversion 2.1.12.0\n2041 Pfad!\n";
    LanguagePack p = parseLanguagePack(text.data(), text.size());
    ASSERT_TRUE(p.version.has_value());
    EXPECT_EQ(*p.version, "2.1.12.0");
    EXPECT_EQ(p.strings, (StringMap{{2041, "Pfad!"}}));

    std::string noVersion = "2041 Pfad!\n";
    EXPECT_FALSE(parseLanguagePack(noVersion.data(), noVersion.size()).version.has_value());
}

TEST(LanguagePack, FilesThatAreNotPacksCountAsAbsent)
{
    LanguagePack p;
    EXPECT_FALSE(readLanguagePack("no-such-pack.lng", p));
    EXPECT_FALSE(readLanguagePack(".", p)); // a folder
    {
        std::ofstream f("pack.lng", std::ios::binary);
        f << "version 1.0.0.0\r\n3016 Ordner\r\n";
    }
    ASSERT_TRUE(readLanguagePack("pack.lng", p));
    EXPECT_EQ(p.version.value_or(""), "1.0.0.0");
    EXPECT_EQ(p.strings.at(3016), "Ordner");
}
