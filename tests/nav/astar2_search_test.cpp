// Paths of the tile-grid search on small grids, worked out by hand from the heap and tie rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/nav/astar2_world.h"

namespace kelo {
namespace {

struct Cell {
    int x, y;
};

std::vector<Cell> PathCells(const Astar2World& world, int unit) {
    std::vector<Cell> cells;
    const NavUnitPath* path = world.Unit(unit);
    for (int i = 1; i <= path->length; ++i) {
        NavPoint p;
        EXPECT_TRUE(path->PointAt(i, p));
        cells.push_back({int(std::floor(p.x)), int(std::floor(p.y))});
    }
    return cells;
}

NavPoint At(int cx, int cy) { return {cx + 0.5, cy + 0.5}; }

void ExpectPath(const std::vector<Cell>& got, const std::vector<Cell>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << "point " << i;
        EXPECT_EQ(got[i].y, want[i].y) << "point " << i;
    }
}

struct SearchCase {
    const char* name;
    int width, height, diagonalFlags;
    std::vector<Cell> unwalkable;
    std::vector<std::pair<Cell, int>> walls;
    Cell start, target;
    int mask;
    bool found;
    std::vector<Cell> path;
};

TEST(Astar2Search, PathsFollowTheHeapAndTieRules) {
    const SearchCase cases[] = {
        {"open corridor", 5, 1, 0, {}, {}, {0, 0}, {4, 0}, 0, true, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        // Equal F everywhere: new items pass parents of equal F and the right child wins a tie, so the search goes
        // down the first column before it turns.
        {"orthogonal only, ties", 3, 3, 1, {}, {}, {0, 0}, {2, 2}, 0, true, {{0, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {"diagonals", 3, 3, 0, {}, {}, {0, 0}, {2, 2}, 0, true, {{1, 1}, {2, 2}}},
        {"one open side is enough", 3, 3, 0, {{1, 0}}, {}, {0, 0}, {1, 1}, 0, true, {{1, 1}}},
        {"both sides must be open", 3, 3, 2, {{1, 0}}, {}, {0, 0}, {1, 1}, 0, true, {{0, 1}, {1, 1}}},
        {"mask lets the mover pass", 3, 3, 2, {{1, 0}}, {}, {0, 0}, {1, 1}, 1, true, {{1, 1}}},
        // Wall 1 of the cell left refuses a +x step; nothing else is reachable and no cell is closer than the start.
        {"leave flag", 3, 1, 0, {}, {{{0, 0}, 1}}, {0, 0}, {2, 0}, 0, false, {}},
        {"enter flag", 3, 1, 0, {}, {{{1, 0}, 4}}, {0, 0}, {2, 0}, 0, false, {}},
        // Flag 4 on the cell left is a line-walk flag only.
        {"line-walk flag does not stop the search",
         3,
         1,
         0,
         {},
         {{{0, 0}, 4}},
         {0, 0},
         {2, 0},
         0,
         true,
         {{1, 0}, {2, 0}}},
        // The target cannot be entered: the first of the cells at distance 1 with the smallest G is taken.
        {"closest cell", 3, 3, 1, {{2, 1}}, {}, {0, 1}, {2, 1}, 0, true, {{1, 1}}},
        // Wall 1 of (1,1) faces the target (+1): (2,2) wins over (2,0), whose wall 2 faces the target too.
        {"closest cell with penalties",
         3,
         3,
         1,
         {{2, 1}},
         {{{1, 1}, 1}, {{2, 0}, 2}},
         {0, 1},
         {2, 1},
         0,
         true,
         {{1, 1}, {1, 2}, {2, 2}}},
        // The walled-off neighbour target scores 2 from the start, so an open cell beside the target (score 1) wins.
        {"walled neighbour target", 3, 3, 1, {{2, 1}}, {{{1, 1}, 1}}, {1, 1}, {2, 1}, 0, true, {{1, 2}, {2, 2}}},
        {"target off the grid", 3, 1, 0, {}, {}, {0, 0}, {7, 0}, 0, true, {{1, 0}, {2, 0}}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Astar2World world;
        ASSERT_TRUE(world.Init(c.width, c.height, 2, 1.0, c.diagonalFlags));
        for (const Cell& u : c.unwalkable) world.SetWalkability(u.x + 0.5, u.y + 0.5, 1);
        for (const auto& w : c.walls) world.SetBlock(w.first.x + 0.5, w.first.y + 0.5, w.second);
        EXPECT_EQ(world.Goto(1, At(c.start.x, c.start.y), At(c.target.x, c.target.y), c.mask), c.found);
        const NavUnitPath* path = world.Unit(1);
        EXPECT_EQ(path->status, c.found ? kNavPathFound : kNavNoPath);
        EXPECT_EQ(path->position, 0);
        ExpectPath(PathCells(world, 1), c.path);
        EXPECT_EQ(world.Unit(0)->status, kNavNoSearch);
    }
}

TEST(Astar2Search, StartAndTargetInOneCellGiveTheCentre) {
    Astar2World world;
    ASSERT_TRUE(world.Init(4, 4, 1, 8.0, 0));
    ASSERT_TRUE(world.Goto(0, {9, 10}, {15, 14}, 0));
    NavPoint p;
    ASSERT_TRUE(world.Unit(0)->Last(p));
    EXPECT_EQ(world.Unit(0)->length, 1);
    EXPECT_DOUBLE_EQ(p.x, 12.0);
    EXPECT_DOUBLE_EQ(p.y, 12.0);
}

TEST(Astar2Search, StartOffTheGridLeavesTheUnitAlone) {
    Astar2World world;
    ASSERT_TRUE(world.Init(4, 4, 1, 1.0, 0));
    ASSERT_TRUE(world.Goto(0, At(0, 0), At(3, 0), 0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (NavPoint bad : {NavPoint{-1.5, 0}, NavPoint{nan, 0}, NavPoint{0, inf}, NavPoint{1e300, 0}}) {
        EXPECT_FALSE(world.Goto(0, bad, At(1, 1), 0));
        EXPECT_EQ(world.Unit(0)->status, kNavPathFound);
        EXPECT_EQ(world.Unit(0)->length, 3);
    }
    // Far and non-finite targets: a far one falls back to the closest cell, a non-finite one is refused.
    EXPECT_FALSE(world.Goto(0, At(0, 0), {nan, 1}, 0));
    EXPECT_TRUE(world.Goto(0, At(0, 0), {1e300, 0.5}, 0));
    ExpectPath(PathCells(world, 0), {{1, 0}, {2, 0}, {3, 0}});
    EXPECT_TRUE(world.Goto(0, At(3, 3), {-1e300, -1e300}, 0));
    NavPoint last;
    ASSERT_TRUE(world.Unit(0)->Last(last));
    EXPECT_DOUBLE_EQ(last.x, 0.5);
    EXPECT_DOUBLE_EQ(last.y, 0.5);
}

TEST(Astar2Search, WorldPointsJustLeftOfZeroFallIntoCellZero) {
    Astar2World world;
    ASSERT_TRUE(world.Init(3, 1, 1, 10.0, 0));
    ASSERT_TRUE(world.Goto(0, {-9.9, 5}, {25, 5}, 0));
    NavPoint p;
    ASSERT_EQ(world.Unit(0)->length, 2);
    ASSERT_TRUE(world.Unit(0)->PointAt(1, p));
    EXPECT_DOUBLE_EQ(p.x, 15.0);
    ASSERT_TRUE(world.Unit(0)->PointAt(2, p));
    EXPECT_DOUBLE_EQ(p.x, 25.0);
    EXPECT_DOUBLE_EQ(p.y, 5.0);
}

TEST(Astar2Search, MarkersAreClearedOnceTheCounterPassesItsLimit) {
    Astar2World world;
    ASSERT_TRUE(world.Init(3, 1, 1, 1.0, 0));
    int searches = 0;
    while (world.SearchCounter() <= AstarSearch::kCounterLimit) {
        ASSERT_TRUE(world.Goto(0, At(0, 0), At(2, 0), 0));
        ++searches;
    }
    EXPECT_EQ(searches, (AstarSearch::kCounterLimit - AstarSearch::kCounterStart) / 2 + 1);
    ASSERT_TRUE(world.Goto(0, At(2, 0), At(0, 0), 0));
    EXPECT_EQ(world.SearchCounter(), AstarSearch::kCounterStart + 2);
    ExpectPath(PathCells(world, 0), {{1, 0}, {0, 0}});
}

TEST(Astar2Search, InitRefusesBadSizesAndLeavesAnEmptyUsableWorld) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Sizes {
        int64_t w, h, units;
        double tile;
    };
    for (Sizes s : {Sizes{0, 4, 1, 1}, Sizes{4, -1, 1, 1}, Sizes{4, 4, -1, 1}, Sizes{4, 4, 1, 0}, Sizes{4, 4, 1, -2},
                    Sizes{4, 4, 1, nan}, Sizes{1 << 20, 1 << 20, 1, 1}, Sizes{4, 4, int64_t(1) << 20, 1}}) {
        Astar2World world;
        ASSERT_TRUE(world.Init(4, 4, 1, 1.0, 0));
        world.SetWalkability(0.5, 0.5, 3);
        EXPECT_FALSE(world.Init(s.w, s.h, s.units, s.tile, 0));
        EXPECT_EQ(world.Width(), 0);
        EXPECT_EQ(world.GetWalkability(0.5, 0.5), 0);
        EXPECT_FALSE(world.Goto(0, At(0, 0), At(1, 1), 0));
        EXPECT_EQ(world.Unit(0), nullptr);
        world.ComputeLOS(0, 0, 5, 0);
        EXPECT_FALSE(world.LOS(0, 0));
        EXPECT_TRUE(world.Init(2, 2, 1, 1.0, 0));
        EXPECT_TRUE(world.Goto(0, At(0, 0), At(1, 1), 0));
    }
}

TEST(Astar2Search, NegativeValuesClearBitsAndTheLowestValueClearsBit31) {
    Astar2World world;
    ASSERT_TRUE(world.Init(2, 2, 0, 1.0, 0));
    world.SetWalkability(0.5, 0.5, 0x7);
    world.SetWalkability(0.5, 0.5, -2);
    EXPECT_EQ(world.GetWalkability(0.5, 0.5), 0x5);
    world.SetWalkability(0.5, 0.5, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(world.GetWalkability(0.5, 0.5), 0x5);
    world.SetWalkability(0.5, 0.5, -1);
    EXPECT_EQ(world.GetWalkability(0.5, 0.5), 0x4);
    EXPECT_FALSE(world.CanWalkability(0.5, 0.5, 0));
    EXPECT_TRUE(world.CanWalkability(0.5, 0.5, 4));
}

}  // namespace
}  // namespace kelo
