#include "linktest/testdb/Base64.h"
#include "linktest/testdb/Prompter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace linktest;

namespace {

struct RecordingPrompter : Prompter
{
    struct Box
    {
        std::string text, title;
        MsgIcon icon;
        MsgButtons buttons;
    };
    std::vector<Box> boxes;
    MsgAnswer ask(const std::string& text, MsgIcon icon, MsgButtons buttons, const std::string& title,
                  MsgAnswer defaultAnswer) override
    {
        boxes.push_back({text, title, icon, buttons});
        return defaultAnswer;
    }
};

struct PrompterGuard
{
    RecordingPrompter fake;
    Prompter* previous = setPrompter(&fake);
    ~PrompterGuard() { setPrompter(previous); }
};

} // namespace

TEST(Base64, KnownVectorsAndRoundTrips)
{
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xe9\xff\x00\x80", 4), "6f8AgA=="},
    };
    for (const auto& [plain, coded] : vectors) {
        std::string out = "stale";
        Base64Encode(plain, out);
        EXPECT_EQ(out, coded);
        std::string back = "stale";
        EXPECT_TRUE(Base64Decode(coded, back));
        EXPECT_EQ(back, plain);
    }
    // Every byte value survives.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    std::string coded, back;
    Base64Encode(all, coded);
    EXPECT_EQ(coded.find('\n'), std::string::npos);
    EXPECT_TRUE(Base64Decode(coded, back));
    EXPECT_EQ(back, all);
}

TEST(Base64, BasicCredentials)
{
    std::string out;
    BasicCredentials("Aladdin", "open sesame", out);
    EXPECT_EQ(out, "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    BasicCredentials("user", "", out);
    EXPECT_EQ(out, "dXNlcjo=");
}

TEST(Base64, WrongLengthShowsTheUntitledBox)
{
    PrompterGuard guard;
    std::string out = "stale";
    EXPECT_FALSE(Base64Decode("Zm9vYmF", out));
    EXPECT_EQ(out, "");
    ASSERT_EQ(guard.fake.boxes.size(), 1u);
    const auto& box = guard.fake.boxes[0];
    EXPECT_EQ(box.text, "The input string for decoding is an incorrect length (must be a multiple of "
                        "4)\r\nString length is 7");
    EXPECT_EQ(box.icon, MsgIcon::None);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    EXPECT_EQ(box.title, "Tessaron21");
}

TEST(Base64, TextThatIsNotBase64GivesNothingAndNoBox)
{
    PrompterGuard guard;
    for (const char* bad : {"Zm9v!mFy", "Zg==Zm9v", "=Zg=", "Z===", "\xff\xff\xff\xff"}) {
        std::string out = "stale";
        EXPECT_FALSE(Base64Decode(bad, out)) << bad;
        EXPECT_EQ(out, "") << bad;
    }
    EXPECT_TRUE(guard.fake.boxes.empty());
    // The fourth character after a "=" in third place is not looked at.
    std::string out;
    EXPECT_TRUE(Base64Decode("Zg=x", out));
    EXPECT_EQ(out, "f");
}
