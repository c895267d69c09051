// Thick polylines: left/right pairs, square open ends, mitred joints and closed starts, and bounded offsets where a
// polyline turns back on itself.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/thick_polyline.h"

namespace kelo {
namespace {

std::vector<Point> Thick(const std::vector<Point>& points, float width) {
    std::vector<Point> out(2 * points.size() + 2, Point{-7.0f, -7.0f});  // two sentinels past the end
    ComputeThickPolyline(points.data(), static_cast<int32_t>(points.size()), out.data(), width);
    return out;
}

void ExpectPoints(const std::vector<Point>& actual, const std::vector<Point>& expected) {
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4f) << "point " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4f) << "point " << i;
    }
}

TEST(ThickPolyline, FewerThanTwoPointsWriteNothing) {
    for (size_t n : {0u, 1u}) {
        const std::vector<Point> points(n, Point{3, 4});
        const std::vector<Point> out = Thick(points, 4.0f);
        for (const Point& p : out) EXPECT_EQ(p.x, -7.0f) << n;
    }
    ComputeThickPolyline(nullptr, 3, nullptr, 1.0f);  // nothing to read or write
}

TEST(ThickPolyline, OpenEndsAreSquareAndJointsMitred) {
    const std::vector<Point> out = Thick({{0, 0}, {10, 0}, {10, 10}}, 2.0f);
    ExpectPoints(out, {{0, 1}, {0, -1}, {9, 1}, {11, -1}, {9, 10}, {11, 10}});
    EXPECT_EQ(out[6].x, -7.0f);  // nothing past 2n points
}

TEST(ThickPolyline, ClosedPolylineIsMitredAtItsFirstPoint) {
    const std::vector<Point> out = Thick({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 2.0f);
    ExpectPoints(out, {{1, 1}, {-1, -1}, {9, 1}, {11, -1}, {9, 9}, {11, 11}, {1, 9}, {-1, 11}, {1, 1}, {-1, -1}});
}

TEST(ThickPolyline, ReversingSegmentsStayFiniteAndBounded) {
    const float width = 2.0f;
    const std::vector<std::vector<Point>> cases = {
        {{0, 0}, {10, 0}, {5, 0}},           // straight back
        {{0, 0}, {10, 0}, {0, 0.001f}},      // almost straight back
        {{0, 0}, {0, 0}, {5, 0}},            // repeated point
        {{0, 0}, {10, 0}, {0, 0}, {10, 0}},  // back and forth
        {{5, 5}, {5, 5}},                    // one point twice (closed, no direction)
    };
    for (const auto& points : cases) {
        const std::vector<Point> out = Thick(points, width);
        for (size_t i = 0; i < 2 * points.size(); ++i) {
            const Point& p = points[i / 2];
            ASSERT_TRUE(std::isfinite(out[i].x) && std::isfinite(out[i].y)) << i;
            EXPECT_LE(std::hypot(out[i].x - p.x, out[i].y - p.y), kMaxMitreRatio * width * 0.5f + 1e-3f) << i;
        }
        EXPECT_EQ(out[2 * points.size()].x, -7.0f);
    }
    // Straight back ends square: the offset is the half width along the new direction's normal.
    ExpectPoints(Thick({{0, 0}, {10, 0}, {5, 0}}, width), {{0, 1}, {0, -1}, {10, -1}, {10, 1}});
}

}  // namespace
}  // namespace kelo
