// Field of view of the tile grid around a pillar, worked out octant by octant.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "modules/nav/astar2_world.h"

namespace kelo {
namespace {

std::set<std::pair<int, int>> Hidden(const Astar2World& world) {
    std::set<std::pair<int, int>> hidden;
    for (int y = 0; y < world.Height(); ++y)
        for (int x = 0; x < world.Width(); ++x)
            if (!world.LOS(x, y)) hidden.insert({x, y});
    return hidden;
}

TEST(Astar2FieldOfView, APillarHidesTheCellsBehindIt) {
    Astar2World world;
    ASSERT_TRUE(world.Init(7, 7, 0, 1.0, 0));
    world.SetVisibility(4.5, 3.5, 1);
    world.ComputeLOS(3, 3, 3, 0);
    // East of the origin: octants 0 and 7 lower their bottom slope to 1/2 behind the pillar, so the row behind it
    // and, at the edge, the cells one row off it stay dark; the pillar itself is seen.
    EXPECT_EQ(Hidden(world), (std::set<std::pair<int, int>>{{5, 3}, {6, 3}, {6, 2}, {6, 4}}));
    EXPECT_TRUE(world.LOS(4, 3));
    // The same pillar seen from the other side hides the mirrored cells.
    world.SetVisibility(4.5, 3.5, -1);
    world.SetVisibility(2.5, 3.5, 1);
    world.ComputeLOS(3, 3, 3, 0);
    EXPECT_EQ(Hidden(world), (std::set<std::pair<int, int>>{{1, 3}, {0, 3}, {0, 2}, {0, 4}}));
    // A mask bit makes the pillar transparent, opacity bytes being sign-extended first.
    world.SetVisibility(2.5, 3.5, 0x80);
    world.ComputeLOS(3, 3, 3, 1);
    EXPECT_FALSE(world.LOS(0, 3));
    world.ComputeLOS(3, 3, 3, ~0);
    EXPECT_TRUE(Hidden(world).empty());
}

TEST(Astar2FieldOfView, RadiusLimitsTheViewAndEachComputationStartsClear) {
    Astar2World world;
    ASSERT_TRUE(world.Init(9, 9, 0, 1.0, 0));
    world.ComputeLOS(4, 4, 2, 0);
    EXPECT_EQ(Hidden(world).size(), size_t(81 - 25));
    EXPECT_TRUE(world.LOS(6, 2));
    EXPECT_FALSE(world.LOS(7, 4));
    world.ComputeLOS(1, 1, 0, 0);
    EXPECT_EQ(Hidden(world).size(), size_t(80));
    EXPECT_TRUE(world.LOS(1, 1));
    world.ComputeLOS(1, 1, -5, 0);
    EXPECT_EQ(Hidden(world).size(), size_t(80));
    world.ComputeLOS(4, 4, 1000000000, 0);
    EXPECT_TRUE(Hidden(world).empty());
    // An origin off the grid sees nothing; reads off the grid see nothing.
    world.ComputeLOS(-1, 4, 3, 0);
    EXPECT_EQ(Hidden(world).size(), size_t(81));
    EXPECT_FALSE(world.LOS(9, 0));
    EXPECT_FALSE(world.LOS(-1, -1));
}

TEST(Astar2FieldOfView, WallsOfOpaqueCellsCastShadowsAlongACorridor) {
    // A corridor one cell high: only the corridor and the walls beside it are seen.
    Astar2World world;
    ASSERT_TRUE(world.Init(8, 3, 0, 1.0, 0));
    for (int x = 0; x < 8; ++x) {
        world.SetVisibility(x + 0.5, 0.5, 1);
        world.SetVisibility(x + 0.5, 2.5, 1);
    }
    world.ComputeLOS(0, 1, 10, 0);
    EXPECT_TRUE(Hidden(world).empty());
    world.SetVisibility(3.5, 1.5, 1);
    world.ComputeLOS(0, 1, 10, 0);
    std::set<std::pair<int, int>> hidden;
    for (int x = 4; x < 8; ++x)
        for (int y = 0; y < 3; ++y) hidden.insert({x, y});
    EXPECT_EQ(Hidden(world), hidden);
}

}  // namespace
}  // namespace kelo
