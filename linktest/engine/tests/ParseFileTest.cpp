#include "linktest/engine/ParseFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

using namespace linktest;

namespace {

std::string makePage(std::size_t size)
{
    std::string page(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        page[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    }
    return page;
}

// The parse file must show exactly the window a MemoryPageWindow over the same bytes shows, whatever
// mix of small and large consumes and refills the readers make: the window keeps its consumed bytes
// in front of it between compactions, and none of that may leak into text() or the counts.
TEST(ParseFileTest, WindowMatchesMemoryWindowAcrossConsumesAndRefills)
{
    const std::string path = (std::filesystem::temp_directory_path() / "parse.tmp").string();
    for (const std::size_t size :
         {std::size_t(0), std::size_t(1), PageWindow::kCapacity - 1, PageWindow::kCapacity,
          PageWindow::kCapacity + 1, std::size_t(3 * PageWindow::kCapacity + 17), std::size_t(200000)}) {
        SCOPED_TRACE(size);
        const std::string page = makePage(size);
        ParseFile parse(path);
        ASSERT_TRUE(parse.startWriting());
        ASSERT_TRUE(parse.append(page));
        parse.close();
        ASSERT_TRUE(parse.OpenParseBuffer());
        MemoryPageWindow memory(page);
        ASSERT_TRUE(memory.refill());

        std::mt19937 rng(static_cast<unsigned>(size));
        int steps = 0;
        while (!memory.exhausted() && steps < 200000) {
            ++steps;
            ASSERT_EQ(parse.text(), memory.text());
            ASSERT_EQ(parse.windowLength(), memory.text().size());
            ASSERT_EQ(parse.charactersLeft(), memory.charactersLeft());
            const std::size_t length = memory.text().size();
            const unsigned pick = rng() % 10;
            const std::size_t n = pick == 0 ? length : pick < 3 ? rng() % (length + 1) : rng() % 8;
            parse.consume(n);
            memory.consume(n);
            if (rng() % 4 != 0) {
                ASSERT_TRUE(parse.refill());
                ASSERT_TRUE(memory.refill());
            }
        }
        EXPECT_TRUE(parse.exhausted());
        EXPECT_EQ(parse.text(), memory.text());
    }
}

TEST(ParseFileTest, ReadParseTextAndFindSeeTheSameBytesAfterManySmallSteps)
{
    const std::string path = (std::filesystem::temp_directory_path() / "parse.tmp").string();
    std::string page = makePage(25000) + "<TITLE>x" + makePage(30000);
    ParseFile parse(path);
    ASSERT_TRUE(parse.startWriting());
    ASSERT_TRUE(parse.append(page));
    parse.close();
    ASSERT_TRUE(parse.OpenParseBuffer());
    for (std::size_t consumed = 0; consumed < 24000; consumed += 3) {
        parse.consume(3);
        ASSERT_TRUE(parse.refill());
    }
    std::string text;
    ASSERT_TRUE(parse.ReadParseText(text));
    EXPECT_EQ(text, page.substr(24000, PageWindow::kCapacity));
    int position = 0;
    ASSERT_TRUE(parse.FindInParseBuffer("<title>", position));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(parse.text().substr(0, 8), "<TITLE>x");
    EXPECT_EQ(parse.bytesToRead(), page.size() - 25000);
}

} // namespace
