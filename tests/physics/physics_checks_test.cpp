// Every argument Box2D 2.4.1 asserts on is refused before Box2D sees it; everything it accepts passes.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "modules/physics/physics_checks.h"

using namespace kelo::physics;

namespace {

// NaN and infinity; the checks must refuse each of them wherever a coordinate or scalar appears.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A named point set and whether the check under test must accept it; the name is streamed on
// failure so the failing case can be found.
struct PointsCase {
    const char* name;
    std::vector<b2Vec2> points;
    bool valid;
};

// Point counts are checked on the input rather than the hull: eight points pass, while nine fail
// even though the ninth lies inside the hull. The "interior point" case shows that a hull smaller
// than its input is still accepted.
TEST(PhysicsChecks, PolygonPoints) {
    std::vector<b2Vec2> octagon;
    // Eight points on the unit circle, 45 degrees apart. This is the largest count the cases
    // accept.
    for (int i = 0; i < 8; ++i) octagon.emplace_back(std::cos(i * b2_pi / 4), std::sin(i * b2_pi / 4));
    std::vector<b2Vec2> nine = octagon;
    nine.emplace_back(0.0f, 0.0f);
    const PointsCase cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"clockwise triangle", {{0, 0}, {0, 1}, {1, 0}}, true},  // the hull reorders
        {"octagon", octagon, true},
        {"interior point dropped by the hull", {{0, 0}, {2, 0}, {0, 2}, {0.5f, 0.5f}}, true},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"nine points", nine, false},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"welded to two", {{0, 0}, {1, 0}, {1.001f, 0.001f}}, false},
        {"all one point", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, false},
        {"sliver below Box2D's area", {{0, 0}, {0.01f, 0}, {0, 0.00001f}}, false},
        {"NaN point", {{0, 0}, {1, 0}, {kNaN, 1}}, false},
        {"infinite point", {{0, 0}, {1, 0}, {0, kInf}}, false},
    };
    // Each case goes through validPolygonPoints, with the point count cast to int.
    for (const PointsCase& c : cases)
        EXPECT_EQ(validPolygonPoints(c.points.data(), static_cast<int>(c.points.size())), c.valid) << c.name;
}

// SetAsBox does not look at its half-extents, so a zero, negative or NaN half builds a degenerate
// polygon, and validPolygonShape must refuse it after the fact.
TEST(PhysicsChecks, PolygonBoxes) {
    struct Box {
        float hx, hy;
        bool valid;
    } boxes[] = {{2, 1, true}, {0.01f, 0.01f, true}, {0, 0, false}, {1, 0, false}, {-1, 1, false}, {kNaN, 1, false}};
    for (const Box& b : boxes) {
        b2PolygonShape polygon;
        polygon.SetAsBox(b.hx, b.hy);
        EXPECT_EQ(validPolygonShape(polygon), b.valid) << b.hx << " " << b.hy;
    }
}

// A loop needs three points and also checks the closing pair from last to first. A spacing of
// 0.004 fails and 0.006 passes, so the minimum spacing lies between them.
TEST(PhysicsChecks, ChainPoints) {
    const PointsCase loops[] = {
        {"square loop", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"loop of two", {{0, 0}, {1, 0}}, false},
        {"neighbours 0.004 apart", {{0, 0}, {0.004f, 0}, {1, 1}}, false},
        {"closing pair 0.004 apart", {{0, 0}, {1, 0}, {1, 1}, {0.004f, 0}}, false},
    };
    for (const PointsCase& c : loops)
        EXPECT_EQ(validChainPoints(c.points.data(), static_cast<int>(c.points.size()), true), c.valid) << c.name;
    // An open chain needs only two points. A repeated point is a spacing of zero and is refused.
    const PointsCase chains[] = {
        {"two points", {{0, 0}, {1, 0}}, true}, {"neighbours 0.006 apart", {{0, 0}, {0.006f, 0}}, true},
        {"one point", {{0, 0}}, false},         {"repeated point", {{0, 0}, {1, 0}, {1, 0}, {2, 0}}, false},
        {"NaN", {{0, 0}, {kNaN, 0}}, false},
    };
    for (const PointsCase& c : chains)
        EXPECT_EQ(validChainPoints(c.points.data(), static_cast<int>(c.points.size()), false), c.valid) << c.name;
}

// The inertia given is about the body origin. Moving it to the centre subtracts mass times the
// squared centre distance, and the result must stay positive unless no inertia is given at all.
TEST(PhysicsChecks, MassData) {
    struct Case {
        b2MassData data;
        bool fixedRotation;
        bool valid;
    } cases[] = {
        {{2.0f, {0, 0}, 1.0f}, false, true},
        {{1.0f, {1, 0}, 1.0f}, false, false},  // inertia about the centre would be 1 - 1 * 1 = 0
        {{1.0f, {1, 0}, 1.5f}, false, true},
        {{1.0f, {1, 0}, 1.0f}, true, true},    // Box2D ignores the inertia of a fixed-rotation body
        {{0.0f, {1, 0}, 1.0f}, false, false},  // a zero mass counts as 1
        {{1.0f, {1, 0}, 0.0f}, false, true},   // no inertia given: no rotation
        {{kNaN, {0, 0}, 1.0f}, false, false},
        {{1.0f, {kInf, 0}, 1.0f}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validMassData(c.data, c.fixedRotation), c.valid)
            << c.data.mass << " " << c.data.center.x << " " << c.data.I << " " << c.fixedRotation;
}

// The second argument is the body type: 0 and 2 pass, and -1 and 3 are refused.
TEST(PhysicsChecks, BodyDefinitions) {
    b2BodyDef def;
    EXPECT_TRUE(validBodyDef(def, 0));
    EXPECT_TRUE(validBodyDef(def, 2));
    EXPECT_FALSE(validBodyDef(def, 3));
    EXPECT_FALSE(validBodyDef(def, -1));
    // Each bad definition starts again from the default, so only one field is wrong per check.
    b2BodyDef bad = def;
    bad.position.x = kNaN;
    EXPECT_FALSE(validBodyDef(bad, 2));
    bad = def;
    bad.linearDamping = -0.5f;
    EXPECT_FALSE(validBodyDef(bad, 2));
    bad = def;
    bad.angularVelocity = kInf;
    EXPECT_FALSE(validBodyDef(bad, 2));
}

}  // namespace

namespace {

// Point sets drawn on a coarse grid hit welds, collinear runs and slivers often; every set the check accepts must go
// through Box2D's Set and mass computation without an assert (which would abort this test).
TEST(PhysicsChecks, AcceptedRandomPolygonsPassBox2D) {
    // A fixed seed makes every run draw the same 20000 sets.
    uint32_t seed = 12345;
    // A linear congruential step. The shift drops the low bits, which cycle with short periods in
    // such a generator.
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        // Draws 1 to 9 points, so both too-few and too-many counts occur.
        int count = 1 + static_cast<int>(next() % 9);
        b2Vec2 points[9];
        // Half the rounds use a 0.003 grid, where neighbouring points sit close enough to weld;
        // the others use a grid of 1. Either way, coordinates are 0 to 3 steps.
        float scale = (next() % 2) ? 0.003f : 1.0f;
        for (int i = 0; i < count; ++i)
            points[i].Set(scale * static_cast<float>(next() % 4), scale * static_cast<float>(next() % 4));
        if (!validPolygonPoints(points, count)) continue;
        ++accepted;
        b2PolygonShape polygon;
        // A set the check accepted by mistake would trip an assert inside Set or ComputeMass.
        polygon.Set(points, count);
        ASSERT_TRUE(validPolygonShape(polygon));
        b2MassData mass;
        polygon.ComputeMass(&mass, 1.0f);
        EXPECT_GT(mass.mass, 0.0f);
    }
    // Keeps the test from passing vacuously because the check refuses nearly everything.
    EXPECT_GT(accepted, 1000);
}

}  // namespace
