#include "linktest/engine/RobotsTxt.h"
#include "linktest/testdb/tests/RecordingPrompter.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace linktest;

namespace {

using Rules = std::vector<std::string>;

TEST(RobotsTxt, RecordsForStarAndTessaronBecomeRules)
{
    struct Case
    {
        const char* what;
        std::string body;
        Rules rules;
    };
    const std::vector<Case> cases = {
        {"two Disallow lines, file order",
         "User-agent: *\r\nDisallow: /cgi-bin/\r\nDisallow: /tmp/\r\n",
         {"/cgi-bin/", "/tmp/"}},
        {"star then tessaron: tessaron only",
         "User-agent: *\nDisallow: /a/\n\nUser-agent: tessaron\nDisallow: /t/\n",
         {"/t/"}},
        {"tessaron then star: tessaron only",
         "User-agent: Tessaron\nDisallow: /t/\nUser-agent: *\nDisallow: /a/\n",
         {"/t/"}},
        {"another robot adds nothing",
         "User-agent: *\nDisallow: /a/\nUser-agent: otherbot\nDisallow: /o/\n",
         {"/a/"}},
        {"only another robot", "User-agent: otherbot\nDisallow: /\n", {}},
        {"empty Disallow allows everything", "User-agent: *\nDisallow: /a/\nDisallow:\n", {}},
        {"empty Disallow of another robot does not count",
         "User-agent: *\nDisallow: /a/\nUser-agent: x\nDisallow:\n",
         {"/a/"}},
        {"empty Disallow before tessaron's record is dropped with it",
         "User-agent: *\nDisallow:\nUser-agent: tessaron\nDisallow: /t/\n",
         {"/t/"}},
        {"upper case, mixed-case path, trailing comment",
         "USER-AGENT: *\nDISALLOW: /Private/Dir # keep out\n",
         {"/private/dir"}},
        {"blank lines and comments inside a record",
         "User-agent: *\n\n# note\n\nDisallow: /x/\n\n\nDisallow: /y/",
         {"/x/", "/y/"}},
        {"several agents in one record", "User-agent: a\nUser-agent: *\nDisallow: /s/\n", {"/s/"}},
        {"several names on one line, several words in one value",
         "User-agent: a tessaron\tb\nDisallow: /one/\t/two/\n",
         {"/one/", "/two/"}},
        {"lines before any record are ignored",
         "Disallow: /no/\nUser-agent: *\nDisallow: /yes/\n",
         {"/yes/"}},
        {"a name that only starts with ours", "User-agent: tessaron2\nDisallow: /x/\n", {}},
        {"control characters end a line",
         "User-agent: *\x01"
         "Disallow: /c/\n",
         {"/c/"}},
        {"a value too long to store is dropped",
         "User-agent: *\nDisallow: /" + std::string(kMaxRobotRuleLength, 'x') + "\nDisallow: /ok/\n",
         {"/ok/"}},
    };
    for (std::size_t capacity : {std::size_t(16), PageWindow::kCapacity}) {
        for (const Case& c : cases) {
            MemoryPageWindow window(c.body, capacity);
            EXPECT_EQ(collectRobotsRules(window), c.rules) << c.what << " (window " << capacity << ")";
        }
    }
}

// Comment lines of exactly `bytes` characters in all.
std::string padding(std::size_t bytes)
{
    std::string out;
    while (out.size() < bytes) {
        const std::size_t line = std::min<std::size_t>(bytes - out.size(), 100);
        out += line == 1 ? std::string("\n") : "#" + std::string(line - 2, 'x') + "\n";
    }
    return out;
}

TEST(RobotsTxt, OnlyTheFirst500KiBCountAndALineTheLimitCutsIsNotRead)
{
    const std::string head = "User-agent: *\nDisallow: /a/\n";
    struct Case
    {
        const char* what;
        std::string body;
        Rules rules;
        bool cut;
    };
    const std::vector<Case> cases = {
        {"exactly 500 KiB",
         head + padding(kMaxRobotsBytes - head.size() - 12) + "Disallow: /b",
         {"/a/", "/b"},
         false},
        {"a line across the limit and one after it",
         head + padding(kMaxRobotsBytes - head.size() - 5) + "Disallow: /b/\nDisallow: /c/\n",
         {"/a/"},
         true},
        {"a line that ends right at the limit",
         head + padding(kMaxRobotsBytes - head.size() - 14) + "Disallow: /b/\n" + "Disallow: /c/\n",
         {"/a/", "/b/"},
         true},
        {"our own record ends before the limit",
         "User-agent: tessaron\nDisallow: /t/\nUser-agent: *\n" + padding(kMaxRobotsBytes) +
             "Disallow: /x/\n",
         {"/t/"},
         false},
    };
    for (std::size_t capacity : {std::size_t(16), PageWindow::kCapacity}) {
        for (const Case& c : cases) {
            MemoryPageWindow window(c.body, capacity);
            bool cut = !c.cut;
            EXPECT_EQ(collectRobotsRules(window, nullptr, &cut), c.rules)
                << c.what << " (window " << capacity << ")";
            EXPECT_EQ(cut, c.cut) << c.what << " (window " << capacity << ")";
        }
    }
}

TEST(RobotsTxt, ReadRobotsLineSkipsEmptyAndCommentLines)
{
    MemoryPageWindow window("  # only a comment\r\n\r\n\t User-agent:\t* # all\r\nlast");
    std::string line;
    ReadRobotsLine(window, line);
    EXPECT_EQ(line, "User-agent: *");
    ReadRobotsLine(window, line);
    EXPECT_EQ(line, "last");
    ReadRobotsLine(window, line);
    EXPECT_EQ(line, "");
}

TEST(RobotsTxt, KeysNameTheHostAsTheExclusionCheckDoes)
{
    EXPECT_EQ(robotsServiceHostKey("http://", "192.0.2.7", "www.example.test", "80"), "http://192.0.2.7:80");
    EXPECT_EQ(robotsServiceHostKey("http://", "192.0.2.7", "www.example.test", ""), "http://192.0.2.7:80");
    EXPECT_EQ(robotsServiceHostKey("http://", "", "WWW.Example.test", "8080"),
              "http://www.example.test:8080");
}

struct RecordingSink : ExclusionSink
{
    std::vector<std::pair<std::string, std::string>> rules;
    int failAt = -1;
    bool addRobotRule(const std::string& key, const std::string& prefix) override
    {
        if (static_cast<int>(rules.size()) == failAt) {
            return false;
        }
        rules.emplace_back(key, prefix);
        return true;
    }
};

TEST(RobotsTxt, ParseRobotsFileStoresRulesOnlyForA200Answer)
{
    linktest::testing::RecordingPrompter boxes;
    const std::string path = (std::filesystem::temp_directory_path() / "parse-robots.tmp").string();
    ParseFile parseFile(path);
    auto answer = [&](const std::string& bytes) {
        ASSERT_TRUE(parseFile.startWriting());
        ASSERT_TRUE(parseFile.append(bytes));
        parseFile.close();
    };
    const std::string robots = "User-agent: *\r\nDisallow: /a/\r\nDisallow: /b/\r\n";

    RecordingSink sink;
    answer("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + robots);
    EXPECT_TRUE(ParseRobotsFile(parseFile, "http://192.0.2.7:80", sink));
    EXPECT_FALSE(parseFile.reading());
    ASSERT_EQ(sink.rules.size(), 2u);
    EXPECT_EQ(sink.rules[0], std::make_pair(std::string("http://192.0.2.7:80"), std::string("/a/")));
    EXPECT_EQ(sink.rules[1].second, "/b/");

    for (const std::string& other :
         {"HTTP/1.0 404 Not Found\r\n\r\n" + robots, std::string("HTTP/1.0 200 OK\r\n\r\n"), std::string(""),
          "<html>" + robots}) {
        RecordingSink none;
        answer(other);
        EXPECT_TRUE(ParseRobotsFile(parseFile, "k", none));
        EXPECT_TRUE(none.rules.empty()) << other;
        EXPECT_FALSE(parseFile.reading());
    }

    RecordingSink failing;
    failing.failAt = 1;
    answer("HTTP/1.0 200 OK\r\n\r\n" + robots);
    EXPECT_FALSE(ParseRobotsFile(parseFile, "k", failing));
    EXPECT_EQ(failing.rules.size(), 1u);
    EXPECT_TRUE(boxes.boxes.empty());
}

} // namespace
