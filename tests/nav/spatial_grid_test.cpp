#include "modules/nav/spatial_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

using kelo::GridHit;
using kelo::GridObject;
using kelo::SpatialGrid;

std::map<int64_t, double> Table(const std::vector<GridHit>& hits) {
    std::map<int64_t, double> t;
    for (const GridHit& h : hits) t[h.id] = h.value;
    return t;
}
std::map<int64_t, double> Table(const GridHit& hit) {
    std::map<int64_t, double> t;
    if (hit.object) t[hit.id] = hit.value;
    return t;
}
using T = std::map<int64_t, double>;

// A 100 x 100 world in cells of 10 (11 x 11 cells):
//   A id 1 (15, 15) r 2 mask 01    B id 2 (25, 15) r 2 mask 10    C id 3 (15, 25) r 1 mask 11
//   D id 4 (0, 0) r 0              E id 5 (50, 50) r 5, 20 above  F id 6 (52, 50) r 5, 25 above, 3 below
class SpatialGridScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(grid.Init(100, 100, 10));
        grid.SetObject(a, 1, 15, 15, 2, 0, 0, 1);
        grid.SetObject(b, 2, 25, 15, 2, 0, 0, 2);
        grid.SetObject(c, 3, 15, 25, 1, 0, 0, 3);
        grid.SetObject(d, 4, 0, 0, 0, 0, 0, 0);
        grid.SetObject(e, 5, 50, 50, 5, 20, 0, 4);
        grid.SetObject(f, 6, 52, 50, 5, 25, 3, 4);
    }
    // Objects outlive the grid that links them, as the anchors see to in scripts.
    GridObject a, b, c, d, e, f, g;
    SpatialGrid grid;
};

TEST_F(SpatialGridScene, CoveredRectangles) {
    EXPECT_EQ(grid.CellsX(), 11);
    EXPECT_EQ(grid.CellsY(), 11);
    // The object at the origin covers cell (0, 0) and is linked there.
    EXPECT_TRUE(d.CoversCells());
    EXPECT_EQ(d.x0, 0);
    EXPECT_EQ(d.x1, 0);
    EXPECT_EQ(d.y0, 0);
    EXPECT_EQ(d.y1, 0);
    EXPECT_EQ(grid.CellAt(0, 0)->count, 1);
    // extA grows the rectangle towards larger y only: rows 4 (45) to 7 (70), columns 4 (45) to 5 (55).
    EXPECT_EQ(e.x0, 4);
    EXPECT_EQ(e.x1, 5);
    EXPECT_EQ(e.y0, 4);
    EXPECT_EQ(e.y1, 7);
    EXPECT_EQ(f.y0, 4);
    EXPECT_EQ(f.y1, 7);  // 47 and 75
    GridObject& corner = g;
    grid.SetObject(corner, 9, 30, 40, 0, 0, 0, 0);  // r = 0 at a cell corner: one cell
    EXPECT_EQ(corner.x0, 3);
    EXPECT_EQ(corner.x1, 3);
    EXPECT_EQ(corner.y0, 4);
    EXPECT_EQ(corner.y1, 4);
    grid.RemoveObject(corner);
    EXPECT_FALSE(corner.CoversCells());
    EXPECT_EQ(grid.CellAt(3, 4)->count, 0);
}

TEST_F(SpatialGridScene, CircleQueriesWithFilters) {
    struct Case {
        const char* what;
        const GridObject* skip;
        double r;
        int64_t require, exclude;
        T want;
    } cases[] = {
        // From (20, 20): A and B at d^2 50 within (6 + 2)^2; C at 50 is not within (6 + 1)^2 = 49.
        {"all", nullptr, 6, 0, 0, {{1, 50}, {2, 50}}},
        {"require 10", nullptr, 6, 2, 0, {{2, 50}}},
        {"exclude 01", nullptr, 6, 0, 1, {{2, 50}}},
        {"skip A", &a, 6, 0, 0, {{2, 50}}},
        {"wider", nullptr, 8, 0, 0, {{1, 50}, {2, 50}, {3, 50}}},
        {"require 11", nullptr, 8, 3, 0, {{3, 50}}},
        {"none", nullptr, 2, 0, 0, {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Table(grid.QueryObjects(k.skip, 20, 20, k.r, k.require, k.exclude)), k.want) << k.what;
    EXPECT_EQ(Table(grid.QueryObjects(nullptr, 1, 1, 5, 0, 0)), (T{{4, 2}}));
}

TEST_F(SpatialGridScene, NearestTakesTheFirstMetOnTies) {
    // A (row 1, column 1) is met before B (row 1, column 2) and C (row 2).
    EXPECT_EQ(Table(grid.QueryNearest(nullptr, 20, 20, 8, 0, 0)), (T{{1, 50}}));
    EXPECT_EQ(Table(grid.QueryNearest(&a, 20, 20, 8, 0, 0)), (T{{2, 50}}));
    EXPECT_EQ(Table(grid.QueryNearest(nullptr, 24, 16, 8, 0, 0)), (T{{2, 2}}));
    EXPECT_EQ(Table(grid.QueryNearest(nullptr, 20, 20, 8, 8, 0)), T{});
}

TEST_F(SpatialGridScene, PriorityClasses) {
    // Class 1 holds mask1 completely, else class 2 mask2, else class 3 mask3.
    EXPECT_EQ(Table(grid.QueryNearestPriority(nullptr, 20, 20, 8, 3, 2, 1)), (T{{3, 50}}));
    EXPECT_EQ(Table(grid.QueryNearestPriority(nullptr, 20, 20, 8, 4, 2, 1)), (T{{2, 50}}));  // B before C
    EXPECT_EQ(Table(grid.QueryNearestPriority(nullptr, 20, 20, 8, 4, 8, 1)), (T{{1, 50}}));
    EXPECT_EQ(Table(grid.QueryNearestPriority(nullptr, 20, 20, 8, 0, 8, 8)), (T{{1, 50}}));  // mask1 0: all class 1
    EXPECT_EQ(Table(grid.QueryNearestPriority(&c, 20, 20, 8, 3, 2, 1)), (T{{2, 50}}));
    EXPECT_EQ(Table(grid.QueryNearestPriority(nullptr, 20, 20, 8, 8, 8, 8)), T{});
}

TEST_F(SpatialGridScene, SectorBetweenTwoVectors) {
    // a = (0, -10), b = (-10, 0): 10 dx <= 0 and -10 dy > 0, so only objects up and left; cells of (10..20)^2.
    EXPECT_EQ(Table(grid.QueryNearestSector(nullptr, 20, 20, 8, 0, -10, -10, 0, 0, 0)), (T{{1, 50}}));
    EXPECT_EQ(Table(grid.QueryNearestSector(nullptr, 20, 20, 8, 0, -10, -10, 0, 0, 1)), T{});
    // a = (10, 0), b = (0, -10): dy <= 0 and dx > 0: B.
    EXPECT_EQ(Table(grid.QueryNearestSector(nullptr, 20, 20, 8, 10, 0, 0, -10, 0, 0)), (T{{2, 50}}));
    // The edge along a is inside (<= 0): A lies exactly on a = (-1, -1) * 10.
    EXPECT_EQ(Table(grid.QueryNearestSector(nullptr, 20, 20, 8, -10, -10, -10, 10, 0, 0)), (T{{1, 50}}));
    // ... and the edge along b is outside (> 0): A lies on b = (-1, -1) * 10, B on a = (1, -1) * 10.
    EXPECT_EQ(Table(grid.QueryNearestSector(nullptr, 20, 20, 8, 10, -10, -10, -10, 1, 0)), T{});
    EXPECT_EQ(Table(grid.QueryNearestSector(nullptr, 20, 20, 8, 10, -10, -10, -10, 0, 0)), (T{{2, 50}}));
}

TEST_F(SpatialGridScene, BoxesWithTheirEdgeRules) {
    struct Case {
        double x, y, r;
        int64_t exclude;
        T want;
    } cases[] = {
        {50, 69.9, 0, 0, {{6, 75}}},                             // in both boxes: the larger top wins
        {50, 72, 0, 0, {{6, 75}}},   {56, 60, 0, 0, {{6, 75}}},  // only F's box: [47, 57)
        {57, 60, 0, 0, T{}},                                     // x == ox + r is outside
        {57, 60, 1, 0, {{6, 75}}},                               // the grown box holds it
        {50, 75, 0, 0, T{}},                                     // y == oy + extA is outside
        {50, 46.9, 0, 0, T{}},                                   // F reaches down to 47 only
        {50, 47, 0, 0, {{6, 75}}},                               // lower edges are inside
        {50, 60, 0, 4, T{}},                                     // filtered
    };
    for (const Case& k : cases)
        EXPECT_EQ(Table(grid.QueryNearestAABB(nullptr, k.x, k.y, k.r, 0, k.exclude)), k.want) << k.x << "," << k.y;
    EXPECT_EQ(Table(grid.QueryNearestAABB(&f, 50, 60, 0, 0, 0)), (T{{5, 70}}));
    // Negative coordinates query cell (0, 0); a point beyond the last cell answers nothing.
    grid.SetObject(g, 7, 2, 2, 5, 5, 5, 0);
    EXPECT_EQ(Table(grid.QueryNearestAABB(nullptr, -1, 3, 0, 0, 0)), (T{{7, 7}}));
    EXPECT_EQ(Table(grid.QueryNearestAABB(nullptr, 200, 3, 50, 0, 0)), T{});
}

TEST(SpatialGrid, LinkOrderSurvivesMovesWithinTheSameCells) {
    GridObject x, y;
    SpatialGrid grid;
    grid.Init(100, 100, 10);
    grid.SetObject(x, 1, 12, 12, 1, 0, 0, 0);
    grid.SetObject(y, 2, 18, 12, 1, 0, 0, 0);
    EXPECT_EQ(Table(grid.QueryNearest(nullptr, 15, 12, 5, 0, 0)), (T{{1, 9}}));
    grid.SetObject(x, 1, 12.5, 12, 1, 0, 0, 0);  // same cell: keeps its place
    grid.SetObject(x, 1, 12, 12, 1, 0, 0, 0);
    EXPECT_EQ(Table(grid.QueryNearest(nullptr, 15, 12, 5, 0, 0)), (T{{1, 9}}));
    grid.SetObject(x, 1, 32, 12, 1, 0, 0, 0);  // out and back: now linked after y
    grid.SetObject(x, 1, 12, 12, 1, 0, 0, 0);
    EXPECT_EQ(Table(grid.QueryNearest(nullptr, 15, 12, 5, 0, 0)), (T{{2, 9}}));
}

TEST(SpatialGrid, ObjectsBelongToOneGrid) {
    GridObject o;
    SpatialGrid one, two;
    one.Init(100, 100, 10);
    two.Init(50, 50, 5);
    one.SetObject(o, 1, 40, 40, 3, 0, 0, 0);
    two.RemoveObject(o);  // not two's: nothing happens
    EXPECT_EQ(o.grid, &one);
    EXPECT_EQ(Table(one.QueryObjects(nullptr, 40, 40, 1, 0, 0)), (T{{1, 0}}));
    two.SetObject(o, 1, 40, 40, 3, 0, 0, 0);  // moves: one keeps no link to it
    EXPECT_EQ(o.grid, &two);
    EXPECT_EQ(Table(one.QueryObjects(nullptr, 40, 40, 1, 0, 0)), T{});
    EXPECT_EQ(one.CellAt(4, 4)->count, 0);
    EXPECT_EQ(Table(two.QueryObjects(nullptr, 40, 40, 1, 0, 0)), (T{{1, 0}}));
    two.Reset();
    EXPECT_FALSE(o.CoversCells());
    EXPECT_EQ(two.CellsX(), 11);
    EXPECT_EQ(Table(two.QueryObjects(nullptr, 40, 40, 1, 0, 0)), T{});
}

TEST(SpatialGrid, BadSizesAndCoordinatesLinkNothing) {
    const double inf = INFINITY, nan = NAN;
    const double sizes[][3] = {{100, 100, 0},  {100, 100, -1}, {-5, 100, 10},     {nan, 100, 10},
                               {100, inf, 10}, {1e9, 1e9, 1},  {100, 100, 1e-300}};
    for (const auto& s : sizes) {
        GridObject o;
        SpatialGrid grid;
        EXPECT_FALSE(grid.Init(s[0], s[1], s[2]));
        EXPECT_EQ(grid.CellsX(), 0);
        grid.SetObject(o, 1, 5, 5, 1, 0, 0, 0);
        EXPECT_FALSE(o.CoversCells());
        EXPECT_EQ(Table(grid.QueryObjects(nullptr, 5, 5, 10, 0, 0)), T{});
        EXPECT_EQ(Table(grid.QueryNearestAABB(nullptr, 5, 5, 10, 0, 0)), T{});
    }
    GridObject o;
    SpatialGrid grid;
    ASSERT_TRUE(grid.Init(0, 0, 1));  // one cell
    for (double bad : {nan, inf, -inf}) {
        grid.SetObject(o, 1, bad, 0, 1, 0, 0, 0);
        EXPECT_FALSE(o.CoversCells());
        EXPECT_EQ(o.x1, -1);
    }
    grid.SetObject(o, 1, -30, -30, 2, 0, 0, 0);  // wholly outside
    EXPECT_FALSE(o.CoversCells());
    grid.SetObject(o, 1, 0.5, 0.5, 1e300, 0, 0, 0);  // covers everything there is
    EXPECT_TRUE(o.CoversCells());
    EXPECT_EQ(Table(grid.QueryObjects(nullptr, nan, 0, 1, 0, 0)), T{});
    ASSERT_TRUE(grid.Init(10, 10, 1));  // drops every link
    EXPECT_FALSE(o.CoversCells());
}

}  // namespace
