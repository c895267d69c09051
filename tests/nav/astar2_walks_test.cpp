// Straight walks of the tile grid: the boundary walk between world points and the cell walk between cells.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "modules/nav/astar2_world.h"

namespace kelo {
namespace {

std::vector<std::pair<int64_t, int64_t>> Pairs(const std::vector<NavCell>& cells) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const NavCell& c : cells) out.push_back({c.x, c.y});
    return out;
}

using Cells = std::vector<std::pair<int64_t, int64_t>>;

class Astar2Walks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.Init(6, 4, 1, 1.0, 0)); }
    void Opaque(int x, int y) { world.SetVisibility(x + 0.5, y + 0.5, 1); }
    Astar2World world;
};

TEST_F(Astar2Walks, BothWalksTakeTheCellsNearestTheLine) {
    std::vector<NavCell> cells;
    // Boundary walk: the corner of (1,0) and (2,1) is crossed exactly, a diagonal step.
    ASSERT_TRUE(world.Gotolist({0.5, 0.5}, {3.5, 1.5}, cells));
    EXPECT_EQ(Pairs(cells), (Cells{{1, 0}, {2, 1}, {3, 1}}));
    // Cell walk: |cross| against half the length, x first, then y, else both.
    world.Raylist({0, 0}, {3, 1}, cells);
    EXPECT_EQ(Pairs(cells), (Cells{{1, 0}, {2, 1}, {3, 1}}));
    world.Raylist({5, 3}, {0, 1}, cells);
    EXPECT_EQ(Pairs(cells), (Cells{{4, 3}, {3, 2}, {2, 2}, {1, 1}, {0, 1}}));
    world.Raylist({2, 0}, {2, 3}, cells);
    EXPECT_EQ(Pairs(cells), (Cells{{2, 1}, {2, 2}, {2, 3}}));
}

TEST_F(Astar2Walks, ListsStopAtTheGridEdgeAndAreEmptyForOneCell) {
    std::vector<NavCell> cells;
    EXPECT_FALSE(world.Gotolist({0.2, 0.2}, {0.7, 0.9}, cells));
    EXPECT_TRUE(cells.empty());
    world.Raylist({1, 1}, {1, 1}, cells);
    EXPECT_TRUE(cells.empty());
    world.Raylist({3, 1}, {9, 1}, cells);
    EXPECT_EQ(Pairs(cells), (Cells{{4, 1}, {5, 1}}));
    ASSERT_TRUE(world.Gotolist({3.5, 1.5}, {9.5, 1.5}, cells));
    EXPECT_EQ(Pairs(cells), (Cells{{4, 1}, {5, 1}}));
}

TEST_F(Astar2Walks, SightEndsAtAnOpaqueCellUnlessItIsTheTarget) {
    Opaque(3, 1);
    EXPECT_TRUE(world.Raycast({0, 1}, {3, 1}));
    EXPECT_FALSE(world.Raycast({0, 1}, {5, 1}));
    EXPECT_TRUE(world.CanVisible({0.5, 1.5}, {3.5, 1.5}));
    EXPECT_FALSE(world.CanVisible({0.5, 1.5}, {5.5, 1.5}));
    EXPECT_FALSE(world.Raycast({0, 1}, {9, 1}));
    EXPECT_FALSE(world.CanVisible({0.5, 1.5}, {9.5, 1.5}));
}

TEST_F(Astar2Walks, SightThroughACornerNeedsOneClearSide) {
    // The walk from (1,0) to (2,1) passes the corner between (1,1) and (2,0).
    Opaque(1, 1);
    EXPECT_TRUE(world.CanVisible({0.5, 0.5}, {3.5, 1.5}));
    Opaque(2, 0);
    EXPECT_FALSE(world.CanVisible({0.5, 0.5}, {3.5, 1.5}));
}

TEST_F(Astar2Walks, WalkingReadsTheLineWallColumn) {
    struct Case {
        int x, y, walls;
        bool walkable;
    };
    // A +x walk from (0,1) to (3,1): it must not leave a cell with 4 nor enter one with 1.
    const Case cases[] = {{1, 1, 4, false}, {1, 1, 1, false}, {0, 1, 4, false}, {0, 1, 1, true},
                          {1, 1, 2, true},  {3, 1, 4, true},  {3, 1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " walls " << c.walls);
        world.SetBlock(c.x + 0.5, c.y + 0.5, c.walls);
        EXPECT_EQ(world.CanGoto({0.5, 1.5}, {3.5, 1.5}, 0), c.walkable);
        EXPECT_EQ(world.Raywalk({0, 1}, {3, 1}, 0), c.walkable);
        world.SetBlock(c.x + 0.5, c.y + 0.5, 0);
    }
}

TEST_F(Astar2Walks, ThrowsMayEndOnARefusedTarget) {
    world.SetWalkability(3.5, 1.5, 2);
    EXPECT_FALSE(world.Raywalk({0, 1}, {3, 1}, 0));
    EXPECT_TRUE(world.Raythrow({0, 1}, {3, 1}, 0));
    EXPECT_TRUE(world.Raywalk({0, 1}, {3, 1}, 2));
    EXPECT_FALSE(world.Raythrow({0, 1}, {5, 1}, 0));
    EXPECT_FALSE(world.CanGoto({0.5, 1.5}, {3.5, 1.5}, 0));
    // A diagonal throw checks only the cell left and the cell entered, never the sides.
    world.SetWalkability(1.5, 0.5, 1);
    world.SetWalkability(0.5, 1.5, 1);
    EXPECT_TRUE(world.Raythrow({0, 0}, {1, 1}, 0));
    EXPECT_FALSE(world.Raywalk({0, 0}, {1, 1}, 0));
}

TEST_F(Astar2Walks, SingleStepReadsTheSearchWallColumn) {
    // Flag 1 is the east wall: it refuses both ways across it and nothing else.
    world.SetBlock(0.5, 0.5, 1);
    EXPECT_FALSE(world.CanWalkabilityTo(0.5, 0.5, 1.5, 0.5, 0));
    EXPECT_FALSE(world.CanWalkabilityTo(1.5, 0.5, 0.5, 0.5, 0));
    EXPECT_TRUE(world.CanWalkabilityTo(0.5, 1.5, 0.5, 0.5, 0));
    // Diagonal: through (0,1) works, since (0,0) lacks the +y leave flag 2.
    EXPECT_TRUE(world.CanWalkabilityTo(0.5, 0.5, 1.5, 1.5, 0));
    world.SetBlock(0.5, 0.5, 1 | 2);
    EXPECT_FALSE(world.CanWalkabilityTo(0.5, 0.5, 1.5, 1.5, 0));
    world.SetWalkability(1.5, 1.5, 8);
    EXPECT_FALSE(world.CanWalkabilityTo(2.5, 1.5, 1.5, 1.5, 0));
    EXPECT_TRUE(world.CanWalkabilityTo(2.5, 1.5, 1.5, 1.5, 8));
    EXPECT_FALSE(world.CanWalkabilityTo(2.5, 1.5, 6.5, 1.5, 0));
}

TEST_F(Astar2Walks, NonFiniteAndFarPointsEndAtOnce) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<NavCell> cells;
    for (NavPoint bad : {NavPoint{nan, 1}, NavPoint{1, inf}, NavPoint{-inf, -inf}}) {
        EXPECT_FALSE(world.CanVisible({0.5, 0.5}, bad));
        EXPECT_FALSE(world.CanVisible(bad, {0.5, 0.5}));
        EXPECT_FALSE(world.CanGoto({0.5, 0.5}, bad, 0));
        EXPECT_FALSE(world.Gotolist(bad, {0.5, 0.5}, cells));
        EXPECT_TRUE(cells.empty());
        EXPECT_FALSE(world.CanWalkabilityTo(0.5, 0.5, bad.x, bad.y, 0));
    }
    EXPECT_FALSE(world.CanGoto({0.5, 0.5}, {1e300, -1e300}, 0));
    EXPECT_FALSE(world.CanGoto({1e300, 0.5}, {0.5, 0.5}, 0));
    ASSERT_TRUE(world.Gotolist({0.5, 0.5}, {1e300, 0.5}, cells));
    EXPECT_EQ(cells.size(), 5u);
    EXPECT_FALSE(world.Raycast({0, 0}, {int64_t(1) << 40, -(int64_t(1) << 40)}));
    world.Raylist({-(int64_t(1) << 40), 0}, {int64_t(1) << 40, 3}, cells);
    EXPECT_TRUE(cells.empty());
}

}  // namespace
}  // namespace kelo
