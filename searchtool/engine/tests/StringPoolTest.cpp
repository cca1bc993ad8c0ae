#include "searchtool/engine/walk/StringPool.h"

#include <gtest/gtest.h>

using searchtool::CStringPool;

TEST(StringPool, AddsReadsAndFindsInOrder)
{
    CStringPool pool;
    std::string s;
    EXPECT_FALSE(pool.Next(s)); // an empty pool reads as empty
    EXPECT_EQ(pool.Find("a"), -1);
    EXPECT_EQ(pool.Add(""), nullptr);
    EXPECT_EQ(pool.Add("", ""), nullptr);
    ASSERT_NE(pool.Add("/data/", "a.txt"), nullptr);
    ASSERT_NE(pool.Add("/data/B.txt"), nullptr);
    EXPECT_EQ(pool.Add(std::string("x\0y", 3)), nullptr); // the separator byte cannot be stored
    EXPECT_EQ(pool.Count(), 2);
    EXPECT_EQ(pool.Find("/data/b.txt"), -1); // case counts
    EXPECT_EQ(pool.Find("/data/B.txt"), 1);
    EXPECT_EQ(pool.Find("/data/a.tx"), -1);
    ASSERT_TRUE(pool.Next(s));
    EXPECT_EQ(s, "/data/a.txt");
    ASSERT_TRUE(pool.Next(s));
    EXPECT_EQ(s, "/data/B.txt");
    EXPECT_FALSE(pool.Next(s));
    EXPECT_FALSE(pool.Next(s)); // and never past the end
    pool.Rewind();
    ASSERT_TRUE(pool.Next(s));
    EXPECT_EQ(s, "/data/a.txt");
}

TEST(StringPool, GrowsInStepsAndKeepsLongStringsWhole)
{
    CStringPool pool;
    const std::string longPath(5000, 'p');
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(pool.Add(longPath + std::to_string(i)), nullptr);
    EXPECT_EQ(pool.Capacity() % CStringPool::kGrowStep, 0u);
    EXPECT_GE(pool.Capacity(), pool.Size() + 1);
    std::string s;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(pool.Next(s));
        EXPECT_EQ(s, longPath + std::to_string(i)); // longer than 1,024 and never cut
    }
    EXPECT_EQ(pool.Find(longPath + "19"), 19);
}

TEST(StringPool, TakeOverCopyAndClear)
{
    CStringPool a, b, c;
    a.Add("one");
    a.Add("two");
    std::string s;
    a.Next(s);
    b.TakeOver(a);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_FALSE(a.Next(s));
    ASSERT_TRUE(b.Next(s)); // reading starts at 0 in the new owner
    EXPECT_EQ(s, "one");
    ASSERT_TRUE(c.CopyFrom(b));
    b.Clear();
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Find("two"), 1);
    c.Add("three"); // a copy can grow on its own
    EXPECT_EQ(c.Find("three"), 2);
}
