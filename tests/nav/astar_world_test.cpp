// Clearance path finding: who may pass, the exact target point, the closest-cell search and shortcuts.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "modules/nav/astar_world.h"

namespace kelo {
namespace {

// Path points are 1-based: PointAt runs from 1 to length.
std::vector<std::pair<double, double>> Points(const AstarWorld& world, int unit) {
    std::vector<std::pair<double, double>> out;
    const NavUnitPath* path = world.Unit(unit);
    for (int i = 1; i <= path->length; ++i) {
        NavPoint p;
        EXPECT_TRUE(path->PointAt(i, p));
        out.push_back({p.x, p.y});
    }
    return out;
}

using Pts = std::vector<std::pair<double, double>>;

// Start and target share a cell, so the path is just the exact target point, and with
// kNoExactTarget it is found but holds no point at all.
TEST(AstarWorld, StartAndTargetInOneCell) {
    AstarWorld world;
    ASSERT_TRUE(world.Init(4, 4, 1, 1.0, 0));
    ASSERT_TRUE(world.Goto(0, {1.2, 1.3}, {1.7, 1.9}, 0));
    EXPECT_EQ(Points(world, 0), (Pts{{1.7, 1.9}}));
    ASSERT_TRUE(world.Init(4, 4, 1, 1.0, AstarWorld::kNoExactTarget));
    ASSERT_TRUE(world.Goto(0, {1.2, 1.3}, {1.7, 1.9}, 0));
    EXPECT_EQ(world.Unit(0)->status, kNavPathFound);
    EXPECT_FALSE(world.Unit(0)->HasNext());
    NavPoint p;
    EXPECT_FALSE(world.Unit(0)->Last(p));  // no point to hand out: the binding answers (0, 0)
}

TEST(AstarWorld, ThePathEndsAtTheExactTargetUnlessFlag4) {
    AstarWorld world;
    ASSERT_TRUE(world.Init(5, 1, 1, 1.0, 0));
    ASSERT_TRUE(world.Goto(0, {0.2, 0.2}, {4.7, 0.3}, 0));
    // Cell centres after the start cell, then the exact target appended; kNoExactTarget drops only
    // that last point.
    EXPECT_EQ(Points(world, 0), (Pts{{1.5, 0.5}, {2.5, 0.5}, {3.5, 0.5}, {4.5, 0.5}, {4.7, 0.3}}));
    ASSERT_TRUE(world.Init(5, 1, 1, 1.0, AstarWorld::kNoExactTarget));
    ASSERT_TRUE(world.Goto(0, {0.2, 0.2}, {4.7, 0.3}, 0));
    EXPECT_EQ(Points(world, 0), (Pts{{1.5, 0.5}, {2.5, 0.5}, {3.5, 0.5}, {4.5, 0.5}}));
}

TEST(AstarWorld, UnitsPassCellsOfGreaterClearance) {
    // A wall across a 7x3 grid with one gap of clearance 1: units of size 0 pass, size 1 does not.
    AstarWorld world;
    ASSERT_TRUE(world.Init(7, 3, 1, 1.0, 0));
    // The whole grid becomes clearance 3, column 3 is walled with 0, and the gap (3,1) gets 1,
    // which passes size 0 but not size 1.
    world.SetWalkability(0, 0, 7, 3, 3, 0);
    world.SetWalkability(3, 0, 4, 3, 0, 0);
    world.SetWalkabilityPoint(3.5, 1.5, 1, 0);
    EXPECT_TRUE(world.Goto(0, {0.5, 1.5}, {6.5, 1.5}, 0));
    EXPECT_EQ(Points(world, 0)[2], (std::pair<double, double>{3.5, 1.5}));
    EXPECT_FALSE(world.Goto(0, {0.5, 1.5}, {6.5, 1.5}, 1));
    EXPECT_EQ(world.Unit(0)->status, kNavNoPath);
    // A failed search leaves the unit with no points.
    EXPECT_EQ(world.Unit(0)->length, 0);
    // A target whose clearance equals the size is refused before any search.
    EXPECT_FALSE(world.Goto(0, {0.5, 1.5}, {3.5, 1.5}, 1));
    // An off-grid target fails Goto outright, unlike GotoCircleArea.
    EXPECT_FALSE(world.Goto(0, {0.5, 1.5}, {9.5, 1.5}, 0));
    EXPECT_EQ(world.Unit(0)->status, kNavNoPath);
    EXPECT_TRUE(world.CanGoto({0.5, 1.5}, {6.5, 1.5}, 0));
    EXPECT_FALSE(world.CanGoto({0.5, 1.5}, {6.5, 1.5}, 1));
    EXPECT_FALSE(world.CanGoto({0.5, 0.5}, {6.5, 0.5}, 0));
}

TEST(AstarWorld, DiagonalsNeedBothSidesAndFlag1ForbidsThem) {
    AstarWorld world;
    ASSERT_TRUE(world.Init(2, 2, 1, 1.0, AstarWorld::kNoExactTarget));
    ASSERT_TRUE(world.Goto(0, {0.5, 0.5}, {1.5, 1.5}, 0));
    EXPECT_EQ(Points(world, 0), (Pts{{1.5, 1.5}}));
    // With (1,0) blocked, the diagonal lacks one side cell, so the path detours through (0,1).
    world.SetWalkabilityPoint(1.5, 0.5, 0, 0);
    ASSERT_TRUE(world.Goto(0, {0.5, 0.5}, {1.5, 1.5}, 0));
    EXPECT_EQ(Points(world, 0), (Pts{{0.5, 1.5}, {1.5, 1.5}}));
    EXPECT_FALSE(world.CanGoto({0.5, 0.5}, {1.5, 1.5}, 0));  // the corner step needs both side cells
    ASSERT_TRUE(world.Init(2, 2, 1, 1.0, AstarWorld::kNoExactTarget | AstarWorld::kNoDiagonal));
    ASSERT_TRUE(world.Goto(0, {0.5, 0.5}, {1.5, 1.5}, 0));
    EXPECT_EQ(world.Unit(0)->length, 2);
}

TEST(AstarWorld, CircleAreaSettlesForTheClosestReachableCell) {
    AstarWorld world;
    ASSERT_TRUE(world.Init(5, 1, 1, 1.0, 0));
    world.SetWalkabilityPoint(4.5, 0.5, 0, 0);
    EXPECT_FALSE(world.Goto(0, {0.5, 0.5}, {4.5, 0.5}, 0));
    // The blocked target is never reached, so the path stops at the centre of (3,0) with no exact
    // point; the off-grid target below settles on the same cell.
    ASSERT_TRUE(world.GotoCircleArea(0, {0.5, 0.5}, {4.5, 0.5}, 0));
    EXPECT_EQ(Points(world, 0), (Pts{{1.5, 0.5}, {2.5, 0.5}, {3.5, 0.5}}));
    ASSERT_TRUE(world.GotoCircleArea(0, {0.5, 0.5}, {9.5, 0.5}, 0));
    EXPECT_EQ(world.Unit(0)->length, 3);
    ASSERT_TRUE(world.GotoCircleArea(0, {0.5, 0.5}, {0.9, 0.1}, 0));
    EXPECT_EQ(Points(world, 0), (Pts{{0.9, 0.1}}));
    // Nothing closer than the start: no path. A start that cannot be stood on leaves the unit alone.
    world.SetWalkabilityPoint(1.5, 0.5, 0, 0);
    EXPECT_FALSE(world.GotoCircleArea(0, {0.5, 0.5}, {4.5, 0.5}, 0));
    EXPECT_EQ(world.Unit(0)->status, kNavNoPath);
    // Gives unit 0 a two-point path, so the two failures that follow can be seen to leave it
    // untouched.
    ASSERT_TRUE(world.Goto(0, {2.5, 0.5}, {3.5, 0.5}, 0));
    EXPECT_FALSE(world.GotoCircleArea(0, {1.5, 0.5}, {3.5, 0.5}, 0));
    EXPECT_FALSE(world.GotoCircleArea(0, {std::numeric_limits<double>::quiet_NaN(), 0.5}, {3.5, 0.5}, 0));
    EXPECT_EQ(world.Unit(0)->status, kNavPathFound);
    EXPECT_EQ(world.Unit(0)->length, 2);
}

TEST(AstarWorld, ShortcutsSkipPointsReachableInAStraightLine) {
    // An L-shaped corridor: (0,0) (1,0) (2,0) (2,1) (2,2).
    for (int32_t flags : {0, AstarWorld::kShortcuts}) {
        SCOPED_TRACE(flags);
        AstarWorld world;
        ASSERT_TRUE(world.Init(3, 3, 1, 1.0, flags));
        world.SetWalkability(0, 1, 2, 3, 0, 0);
        ASSERT_TRUE(world.Goto(0, {0.5, 0.5}, {2.2, 2.8}, 0));
        ASSERT_EQ(Points(world, 0), (Pts{{1.5, 0.5}, {2.5, 0.5}, {2.5, 1.5}, {2.5, 2.5}, {2.2, 2.8}}));
        NavPoint next;
        std::vector<std::pair<double, double>> handed;
        NavPoint current{0.5, 0.5};
        // Each point handed out is fed back as the current position.
        while (world.GetNextPos(0, current, 0, next)) {
            handed.push_back({next.x, next.y});
            current = next;
        }
        // Shortcuts hand out only the corner (2,5, 0.5) and the exact target, yet position still
        // ends at 5, past every stored point.
        if (flags)
            EXPECT_EQ(handed, (Pts{{2.5, 0.5}, {2.2, 2.8}}));
        else
            EXPECT_EQ(handed, Points(world, 0));
        EXPECT_EQ(world.Unit(0)->position, 5);
        EXPECT_FALSE(world.GetNextPos(0, current, 0, next));
    }
}

// Before Init, every call answers false or does nothing.
TEST(AstarWorld, UnitIndexesAndUnusedWorlds) {
    AstarWorld world;
    NavPoint next;
    EXPECT_FALSE(world.Goto(0, {0.5, 0.5}, {1.5, 0.5}, 0));
    EXPECT_FALSE(world.GetNextPos(0, {0, 0}, 0, next));
    EXPECT_FALSE(world.CanGoto({0.5, 0.5}, {1.5, 0.5}, 0));
    world.CalcWalkability(5, false);
    world.SetWalkability(0, 0, 10, 10, 1, 3);
    world.SetWalkabilityPoint(0, 0, 1, 3);
    EXPECT_FALSE(world.GetWalkabilityPoint(0, 0, 0));
    ASSERT_TRUE(world.Init(3, 1, 2, 1.0, 0));
    // Two units are valid (0 and 1), so -1, 2 and a huge index are all refused.
    for (int64_t unit : {int64_t(-1), int64_t(2), int64_t(1) << 40}) {
        EXPECT_FALSE(world.Goto(unit, {0.5, 0.5}, {2.5, 0.5}, 0));
        EXPECT_FALSE(world.GotoCircleArea(unit, {0.5, 0.5}, {2.5, 0.5}, 0));
        EXPECT_FALSE(world.GetNextPos(unit, {0, 0}, 0, next));
        EXPECT_EQ(world.Unit(unit), nullptr);
    }
    // A zero height fails Init and leaves the world with no units and clearance 0.
    EXPECT_FALSE(world.Init(3, 0, 2, 1.0, 0));
    EXPECT_EQ(world.Unit(0), nullptr);
    EXPECT_EQ(world.ClearanceAt(0, 0), 0);
}

}  // namespace
}  // namespace kelo
