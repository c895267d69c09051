#include "engine/rect_math.h"

#include <gtest/gtest.h>

namespace {

using kelo::Rect;

void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-4f);
    EXPECT_NEAR(r.y, y, 1e-4f);
    EXPECT_NEAR(r.width, w, 1e-4f);
    EXPECT_NEAR(r.height, h, 1e-4f);
}

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kMove[9] = {1, 0, 0, 0, 1, 0, 10, 20, 1};
const float kRotate90[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
const float kScaleFlip[9] = {-2, 0, 0, 0, 3, 0, 0, 0, 1};

TEST(RectMath, TransformRectGivesAxisAlignedBox) {
    struct Case {
        const float* m;
        Rect in;
        Rect out;
    } cases[] = {
        {kIdentity, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {kMove, {1, 2, 3, 4}, {11, 22, 3, 4}},
        {kRotate90, {0, 0, 10, 5}, {-5, 0, 5, 10}},
        {kScaleFlip, {1, 1, 2, 2}, {-6, 3, 4, 6}},
        // Only one extent needs to be positive.
        {kMove, {0, 0, 5, 0}, {10, 20, 5, 0}},
        {kMove, {0, 0, 0, 5}, {10, 20, 0, 5}},
    };
    for (const Case& c : cases) {
        ExpectRect(kelo::TransformRect(c.m, c.in), c.out.x, c.out.y, c.out.width, c.out.height);
    }
}

TEST(RectMath, TransformRectWithoutExtentIsTheTranslation) {
    ExpectRect(kelo::TransformRect(kMove, 3, 4, 0, 0), 10, 20, 0, 0);
    ExpectRect(kelo::TransformRect(kMove, 3, 4, -1, -2), 10, 20, 0, 0);
}

TEST(RectMath, TransformBoxHasNoSpecialCase) {
    ExpectRect(kelo::TransformBox(kMove, 3, 4, 3, 4), 13, 24, 0, 0);
    ExpectRect(kelo::TransformBox(kRotate90, 0, 0, 10, 5), -5, 0, 5, 10);
    // Corners given the wrong way round still give a positive box.
    ExpectRect(kelo::TransformBox(kIdentity, 5, 5, 1, 2), 1, 2, 4, 3);
}

TEST(RectMath, UnionGrowsAndReportsChange) {
    struct Case {
        Rect a, b, out;
        bool changed;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}, true},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}, false},
        {{0, 0, 10, 10}, {-5, 0, 1, 1}, {-5, 0, 15, 10}, true},
        // An empty rectangle is a point like any other.
        {{0, 0, 10, 10}, {20, 20, 0, 0}, {0, 0, 20, 20}, true},
        {{100000, 100000, -200000, -200000}, {1, 2, 3, 4}, {1, 2, 3, 4}, true},
    };
    for (const Case& c : cases) {
        Rect a = c.a;
        EXPECT_EQ(kelo::UnionRect(a, c.b), c.changed);
        ExpectRect(a, c.out.x, c.out.y, c.out.width, c.out.height);
    }
}

}  // namespace
