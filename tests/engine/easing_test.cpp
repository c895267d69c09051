/*
 * Checks the easing functions in three ways: on a unit curve at chosen points, at their endpoints
 * with other start, change and duration values, and through lookup by index with
 * GetEasingFunction. Each function takes (t, b, c, d), and every expected unit value here scales
 * to b + c * value. Indices 0 and 2, and any index from 33 up, map to nullptr.
 */
#include "engine/easing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kelo::EasingFunction;

// index is the position at which GetEasingFunction must return fn; one function can appear more
// than once with different t.
struct EaseCase {
    const char* name;
    uint32_t index;
    EasingFunction fn;
    float t;
    float expected;  // with b = 0, c = 1, d = 1
};

const EaseCase kCases[] = {
    {"Linear", 1, kelo::EaseLinear, 0.5f, 0.5f},
    {"QuadIn", 3, kelo::EaseQuadIn, 0.5f, 0.25f},
    {"QuadOut", 4, kelo::EaseQuadOut, 0.5f, 0.75f},
    {"QuadInOut", 5, kelo::EaseQuadInOut, 0.25f, 0.125f},
    {"QuadInOut", 5, kelo::EaseQuadInOut, 0.75f, 0.875f},
    {"QuartIn", 6, kelo::EaseQuartIn, 0.5f, 0.0625f},
    {"QuartOut", 7, kelo::EaseQuartOut, 0.5f, 0.9375f},
    {"QuartInOut", 8, kelo::EaseQuartInOut, 0.25f, 0.03125f},
    {"QuartInOut", 8, kelo::EaseQuartInOut, 0.75f, 0.96875f},
    {"QuintIn", 9, kelo::EaseQuintIn, 0.5f, 0.03125f},
    {"QuintOut", 10, kelo::EaseQuintOut, 0.5f, 0.96875f},
    {"QuintInOut", 11, kelo::EaseQuintInOut, 0.25f, 0.015625f},
    {"QuintInOut", 11, kelo::EaseQuintInOut, 0.75f, 0.984375f},
    {"SineIn", 12, kelo::EaseSineIn, 0.5f, 0.29289322f},
    {"SineOut", 13, kelo::EaseSineOut, 0.5f, 0.70710678f},
    {"SineInOut", 14, kelo::EaseSineInOut, 0.25f, 0.14644661f},
    {"SineInOut", 14, kelo::EaseSineInOut, 0.5f, 0.5f},
    {"ExpoIn", 15, kelo::EaseExpoIn, 0.5f, 0.03125f},
    {"ExpoOut", 16, kelo::EaseExpoOut, 0.5f, 0.96875f},
    {"ExpoInOut", 17, kelo::EaseExpoInOut, 0.25f, 0.015625f},
    {"ExpoInOut", 17, kelo::EaseExpoInOut, 0.75f, 0.984375f},
    {"ElasticIn", 18, kelo::EaseElasticIn, 0.5f, -0.015625f},
    {"ElasticOut", 19, kelo::EaseElasticOut, 0.5f, 1.015625f},
    {"ElasticInOut", 20, kelo::EaseElasticInOut, 0.25f, 0.01196944f},
    {"ElasticInOut", 20, kelo::EaseElasticInOut, 0.75f, 0.98803056f},
    {"CubicIn", 21, kelo::EaseCubicIn, 0.5f, 0.125f},
    {"CubicOut", 22, kelo::EaseCubicOut, 0.5f, 0.875f},
    {"CubicInOut", 23, kelo::EaseCubicInOut, 0.25f, 0.0625f},
    {"CubicInOut", 23, kelo::EaseCubicInOut, 0.75f, 0.9375f},
    {"CircIn", 24, kelo::EaseCircIn, 0.5f, 0.13397460f},
    {"CircOut", 25, kelo::EaseCircOut, 0.5f, 0.86602540f},
    {"CircInOut", 26, kelo::EaseCircInOut, 0.5f, 0.5f},  // continuous at the midpoint
    {"CircInOut", 26, kelo::EaseCircInOut, 0.25f, 0.06698730f},
    {"BounceIn", 27, kelo::EaseBounceIn, 0.5f, 0.234375f},
    {"BounceOut", 28, kelo::EaseBounceOut, 0.2f, 0.3025f},
    {"BounceOut", 28, kelo::EaseBounceOut, 0.5f, 0.765625f},
    {"BounceOut", 28, kelo::EaseBounceOut, 0.8f, 0.94f},
    {"BounceOut", 28, kelo::EaseBounceOut, 0.95f, 0.98453125f},
    {"BounceInOut", 29, kelo::EaseBounceInOut, 0.25f, 0.1171875f},
    {"BounceInOut", 29, kelo::EaseBounceInOut, 0.75f, 0.8828125f},
    {"BackIn", 30, kelo::EaseBackIn, 0.5f, -0.0876975f},
    {"BackOut", 31, kelo::EaseBackOut, 0.5f, 1.0876975f},
    {"BackInOut", 32, kelo::EaseBackInOut, 0.25f, -0.09968184f},
    {"BackInOut", 32, kelo::EaseBackInOut, 0.75f, 1.09968184f},
};

// The 2e-6 tolerance allows for float rounding in the trigonometric and power curves.
TEST(Easing, ValuesAtInteriorPoints) {
    for (const EaseCase& c : kCases) {
        EXPECT_NEAR(c.fn(c.t, 0.0f, 1.0f, 1.0f), c.expected, 2e-6f) << c.name << " t=" << c.t;
    }
}

// Some curves overshoot between their ends (ElasticIn gives -0.015625 at t = 0.5). Even so, every
// function present must give b at t = 0 and b + c at t = d, within 1e-3.
TEST(Easing, EveryFunctionStartsAtBAndEndsAtBPlusC) {
    for (uint32_t i = 0; i < kelo::kEasingCount; ++i) {
        EasingFunction fn = kelo::GetEasingFunction(i);
        // These two indices are expected to have no function, so the endpoint checks skip them.
        if (i == 0 || i == 2) {
            EXPECT_EQ(fn, nullptr) << i;
            continue;
        }
        ASSERT_NE(fn, nullptr) << i;
        EXPECT_NEAR(fn(0.0f, 10.0f, 20.0f, 4.0f), 10.0f, 1e-3f) << "index " << i;
        EXPECT_NEAR(fn(4.0f, 10.0f, 20.0f, 4.0f), 30.0f, 1e-3f) << "index " << i;
    }
}

TEST(Easing, ScalesWithStartChangeAndDuration) {
    // t/d = 0.5 with b = 10, c = 20, d = 4 is 10 + 20 * the unit value.
    for (const EaseCase& c : kCases) {
        // Only cases at t = 0.5 are checked, because t = 2 over d = 4 maps to that point; for
        // example, QuadIn gives 10 + 20 × 0.25 = 15. The 1e-4 tolerance is wider because errors
        // scale by c = 20.
        if (c.t != 0.5f) continue;
        EXPECT_NEAR(c.fn(2.0f, 10.0f, 20.0f, 4.0f), 10.0f + 20.0f * c.expected, 1e-4f) << c.name;
    }
}

TEST(Easing, TableOrderMatchesTweenTypes) {
    for (const EaseCase& c : kCases) {
        EXPECT_EQ(kelo::GetEasingFunction(c.index), c.fn) << c.name;
    }
}

// Values just past the table, and the largest uint32_t, must all yield nullptr.
TEST(Easing, IndexPastTheTableHasNoFunction) {
    for (uint32_t index : {33u, 34u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(kelo::GetEasingFunction(index), nullptr) << index;
    }
}

}  // namespace
