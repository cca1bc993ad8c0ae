// PrintBlock against the recording printer: where each piece of a line lands, in which type, and on
// which page. Positions follow from the fake's metrics (RecordingPrinter.h): at 10 points a character
// is 100 twips (110 bold) and a line 240; the body runs from the left margin 1,080 to the right margin
// 10,440 (93 characters), continuation lines start 720 further in, the centre is 5,760.
#include "linktest/reports/PrintedReport.h"
#include "linktest/reports/tests/RecordingPrinter.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/tests/RecordingPrompter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace linktest::testing {
namespace {

using Kind = PrintEvent::Kind;

class PrintBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testSettings().TestName = "Fixture Site";
        report.setPrinterSource([this] { return std::make_unique<RecordingPrinter>(log); });
        ASSERT_TRUE(report.SetupPrintedReport("Detail"));
    }

    // Prints one block and gives the texts it printed (the blank line after a heading left out).
    std::vector<PrintEvent> printBlock(const std::vector<PrintLine>& lines)
    {
        const size_t before = log->events.size();
        report.ClearPrintBuffer();
        for (const PrintLine& l : lines)
            report.AddPrintLine(l.style, l.level, l.text);
        EXPECT_TRUE(report.PrintBlock());
        std::vector<PrintEvent> out;
        for (size_t i = before; i < log->events.size(); ++i)
            if (log->events[i].kind == Kind::Text && log->events[i].y >= kBodyTop &&
                log->events[i].text != " " && log->events[i].font.size == 10)
                out.push_back(log->events[i]);
        return out;
    }

    // The heading ends with its rule at 2,304 and 2,340 on the fake's metrics.
    static constexpr double kBodyTop = 2340;

    std::shared_ptr<PrintLog> log = std::make_shared<PrintLog>();
    RecordingPrompter prompter;
    PrintedReport report;
};

struct Piece
{
    std::string text;
    double x;
    bool italic = false;
    bool bold = false;
};

// `lengths` characters at a time from `text`: the first piece at `x`, the rest continuation lines at
// `cx` in italics.
std::vector<Piece> pieces(const std::string& text, const std::vector<size_t>& lengths, double x, double cx)
{
    std::vector<Piece> out;
    size_t at = 0;
    for (size_t n : lengths) {
        const std::string part(FirstCharacters(std::string_view(text).substr(at), n));
        out.push_back({part, out.empty() ? x : cx, !out.empty()});
        at += part.size();
    }
    return out;
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST_F(PrintBlockTest, PlacesWrapsAndStylesEachLine)
{
    const std::string url = "http://www.example.test/" + repeat("abcdefghij/", 8); // "/" at 90, 101, 112
    std::string word;
    for (int i = 0; i < 60; ++i)
        word += static_cast<char>('a' + i % 26);
    const std::string wide = repeat("\xC3\xA9", 100); // 100 two-byte characters, no break character
    const std::string words = repeat("word ", 30);

    struct Case
    {
        const char* name;
        PrintLine line;
        std::vector<Piece> expected;
    };
    const std::vector<Case> cases = {
        {"plain at the margin", {"N", 0, "Hello"}, {{"Hello", 1080}}},
        {"level 2 is two indent units in", {"N", 2, "Indented"}, {{"Indented", 1800}}},
        {"a level above 99 is the margin", {"N", 150, "Deep"}, {{"Deep", 1080}}},
        {"level 99 is centred", {"N", 99, "Centre"}, {{"Centre", 5460}}},
        {"style letters anywhere", {"xBx", 0, "Bold"}, {{"Bold", 1080, false, true}}},
        {"italic style", {"I", 0, "Slanted"}, {{"Slanted", 1080, true}}},
        // 93 characters fit; the last break character among them is the "/" at 90.
        {"a long URL wraps after its last / that fits",
         {"N", 0, url},
         {{url.substr(0, 90), 1080}, {url.substr(90), 1800, true}}},
        // At level 16 36 characters fit, continuation lines hold 28: each cut falls after the fifth
        // character, until the 25 left fit.
        {"a word without break characters is cut after its fifth character",
         {"N", 16, word},
         pieces(word, {5, 5, 5, 5, 5, 5, 5, 25}, 6840, 7560)},
        {"a break character at the sixth character is a cut",
         {"N", 0, "abcde/" + repeat("x", 100)},
         pieces("abcde/" + repeat("x", 100), {6, 5, 5, 5, 85}, 1080, 1800)},
        {"a break character before the sixth is not",
         {"N", 0, "ab/cd" + repeat("x", 100)},
         pieces("ab/cd" + repeat("x", 100), {5, 5, 5, 5, 85}, 1080, 1800)},
        {"characters, not bytes, are counted and cut",
         {"N", 0, wide},
         pieces(wide, {5, 5, 5, 85}, 1080, 1800)},
        // Half of 93 characters fits each side of the centre; each piece is centred on its own.
        {"a centred line wraps into centred pieces",
         {"N", 99, words},
         {{repeat("word ", 18), 5760 - 4500}, {repeat("word ", 12), 5760 - 3000, true}}},
        // Nothing fits at level 98: five characters a line, and a rest of five or fewer stays whole.
        {"a level where nothing fits still makes progress",
         {"N", 98, "abcdefghijkl"},
         {{"abcde", 36360}, {"fghij", 37080, true}, {"kl", 37080, true}}},
        {"a short text where nothing fits is printed once", {"N", 98, "abc"}, {{"abc", 36360}}},
        {"a result label prints its rest in italics",
         {"N", 1, "- Broken link:  404 Not Found"},
         {{"- Broken link:", 1440}, {"  404 Not Found", 1440 + 1400, true}}},
        {"the writers' can't check label too",
         {"N", 1, "- Can't Check URL: 2001 No connection"},
         {{"- Can't Check URL:", 1440}, {" 2001 No connection", 1440 + 1800, true}}},
        {"the writers' warning label too",
         {"B", 1, "- Warning message: 3005 No title"},
         {{"- Warning message:", 1440, false, true}, {" 3005 No title", 1440 + 1980, true, true}}},
        // Centred by its plain width (33 characters); the label then prints bold (110 a character).
        {"a time label prints in bold, its rest without",
         {"N", 99, "Test started: 12/27/2026 10:00:00"},
         {{"Test started:", 5760 - 1650, false, true}, {" 12/27/2026 10:00:00", 5760 - 1650 + 1430}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PrintEvent> printed = printBlock({c.line});
        ASSERT_EQ(printed.size(), c.expected.size());
        for (size_t i = 0; i < printed.size(); ++i) {
            SCOPED_TRACE("piece " + std::to_string(i));
            EXPECT_EQ(printed[i].text, c.expected[i].text);
            EXPECT_DOUBLE_EQ(printed[i].x, c.expected[i].x);
            EXPECT_EQ(printed[i].font.italic, c.expected[i].italic);
            EXPECT_EQ(printed[i].font.bold, c.expected[i].bold);
        }
    }
}

TEST_F(PrintBlockTest, KeepsTheWrappedLinesInTheBuffer)
{
    const std::string url = "http://www.example.test/" + repeat("abcdefghij/", 8);
    printBlock({{"B", 150, url}});
    const std::vector<PrintLine>& lines = report.buffer().lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text + lines[1].text, url);
    EXPECT_FALSE(lines[0].continuation);
    EXPECT_TRUE(lines[1].continuation);
    EXPECT_EQ(lines[1].style, "B");
    EXPECT_EQ(lines[0].level, 0);

    // The next block starts afresh: nothing of this one is printed again.
    const std::vector<PrintEvent> next = printBlock({{"N", 0, "Next"}});
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].text, "Next");
}

TEST_F(PrintBlockTest, AnEmptyBufferPrintsNothing)
{
    report.ClearPrintBuffer();
    EXPECT_TRUE(report.PrintBlock());
    EXPECT_EQ(log->count(Kind::Text), 0);
    EXPECT_TRUE(report.headingDue());
}

// Each case prints blocks one after another and says where the first line of the last block lands.
TEST_F(PrintBlockTest, PagePositions)
{
    struct Case
    {
        const char* name;
        std::vector<int> blocks; // lines per block, printed in order
        bool firstLineBlank;     // of every block
        int page;                // of the last block's first line
        double y;
    };
    // The body starts at 2,340; an empty line after the heading is 14 points (336 twips) high. 48 lines
    // of 240 fit above the body limit 14,040 when the first line is blank, 47 when it is not.
    const std::vector<Case> cases = {
        {"the first block after the heading follows an empty line", {3}, false, 1, kBodyTop + 336},
        {"a block beginning with a blank line needs none", {3}, true, 1, kBodyTop},
        {"a block that still fits stays on the page", {40, 8}, true, 1, kBodyTop + 40 * 240},
        {"a block that does not fit moves whole to the next page", {40, 9}, true, 2, kBodyTop},
        {"so does one after a block that filled the page", {48, 2}, true, 2, kBodyTop},
        {"a block taller than a page body starts on a fresh page", {10, 60}, false, 2, kBodyTop + 336},
        {"and at the top of the first page, on the first page", {60}, false, 1, kBodyTop + 336},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->events.clear();
        ASSERT_TRUE(report.SetupPrintedReport("Detail"));
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            report.ClearPrintBuffer();
            for (int i = 0; i < c.blocks[b]; ++i)
                report.AddPrintLine("N", 0, (c.firstLineBlank && i == 0) ? "" : "line " + std::to_string(i));
            const size_t before = log->events.size();
            ASSERT_TRUE(report.PrintBlock());
            if (b + 1 < c.blocks.size())
                continue;
            // The block's second line, one line below its first (a blank first line draws nothing).
            const auto second =
                std::find_if(log->events.begin() + static_cast<std::ptrdiff_t>(before), log->events.end(),
                             [](const PrintEvent& e) { return e.text == "line 1"; });
            ASSERT_NE(second, log->events.end());
            EXPECT_EQ(second->page, c.page);
            EXPECT_DOUBLE_EQ(second->y, c.y + 240);
        }
        // Nothing runs below the body limit but the footing, and every page has its heading.
        int lastPage = 0;
        for (const PrintEvent& e : log->texts()) {
            if (e.font.size == 10) {
                EXPECT_LE(e.y + 240, 14040) << e.text;
            }
            lastPage = std::max(lastPage, e.page);
        }
        for (int page = 1; page <= lastPage; ++page) {
            int headings = 0;
            for (const PrintEvent& e : log->texts())
                headings += e.page == page && e.text == "Quendal Software";
            EXPECT_EQ(headings, 1) << "page " << page;
        }
        ASSERT_TRUE(report.EndPrintedReport());
    }
}

TEST_F(PrintBlockTest, AFailedLineEndsTheDocument)
{
    log->fail = [](const PrintEvent& e) {
        if (e.text == "line 2")
            throw PrinterError(482, "Printer error");
    };
    report.ClearPrintBuffer();
    for (int i = 0; i < 4; ++i)
        report.AddPrintLine("N", 0, "line " + std::to_string(i));
    EXPECT_FALSE(report.PrintBlock());
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Printer error doing page details: 482 Printer error");
    EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::None);
    EXPECT_EQ(log->count(Kind::KillDoc), 1);
    EXPECT_EQ(log->count(Kind::EndDoc), 0);

    // The document is gone: what follows fails without a second box.
    EXPECT_FALSE(report.PrintBlock());
    EXPECT_FALSE(report.EndPrintedReport());
    EXPECT_EQ(prompter.boxes.size(), 1u);
}

} // namespace
} // namespace linktest::testing
