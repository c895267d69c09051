// The bounded memory of lines: a line seen again is kept as the most recent, past the count the least recent goes.
#include <gtest/gtest.h>

#include "engine/recent_lines.h"

namespace kelo {
namespace {

TEST(RecentLines, ForgetsTheLeastRecentlySeenLinePastItsCount) {
    RecentLines lines(3);
    EXPECT_TRUE(lines.Insert("a"));
    EXPECT_TRUE(lines.Insert("b"));
    EXPECT_TRUE(lines.Insert("c"));
    EXPECT_FALSE(lines.Insert("a"));  // now the most recent: b goes first
    EXPECT_FALSE(lines.Overflowed());
    EXPECT_TRUE(lines.Insert("d"));
    EXPECT_TRUE(lines.Overflowed());
    EXPECT_EQ(lines.Size(), 3u);
    EXPECT_FALSE(lines.Insert("a"));
    EXPECT_FALSE(lines.Insert("c"));
    EXPECT_FALSE(lines.Insert("d"));
    EXPECT_TRUE(lines.Insert("b"));  // forgotten, so new again; a goes
    EXPECT_TRUE(lines.Insert("a"));
    EXPECT_EQ(lines.Size(), 3u);
    // Lines differ by every byte, an embedded zero included.
    EXPECT_TRUE(lines.Insert(std::string_view("x\0y", 3)));
    EXPECT_TRUE(lines.Insert(std::string_view("x\0z", 3)));
}

TEST(RecentLines, ManyDistinctLinesKeepTheCount) {
    RecentLines lines(100);
    for (int i = 0; i < 100000; ++i) ASSERT_TRUE(lines.Insert("line " + std::to_string(i)));
    EXPECT_EQ(lines.Size(), 100u);
    EXPECT_FALSE(lines.Insert("line 99999"));
    EXPECT_TRUE(lines.Insert("line 0"));
}

}  // namespace
}  // namespace kelo
