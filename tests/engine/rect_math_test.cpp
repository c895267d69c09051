#include "engine/rect_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using kelo::Rect;

void ExpectRectIs(const Rect& r, float x, float y, float w, float h) {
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
        ExpectRectIs(kelo::TransformRect(c.m, c.in), c.out.x, c.out.y, c.out.width, c.out.height);
    }
}

TEST(RectMath, TransformRectWithoutExtentIsTheTranslation) {
    ExpectRectIs(kelo::TransformRect(kMove, 3, 4, 0, 0), 10, 20, 0, 0);
    ExpectRectIs(kelo::TransformRect(kMove, 3, 4, -1, -2), 10, 20, 0, 0);
}

TEST(RectMath, TransformBoxHasNoSpecialCase) {
    ExpectRectIs(kelo::TransformBox(kMove, 3, 4, 3, 4), 13, 24, 0, 0);
    ExpectRectIs(kelo::TransformBox(kRotate90, 0, 0, 10, 5), -5, 0, 5, 10);
    // Corners given the wrong way round still give a positive box.
    ExpectRectIs(kelo::TransformBox(kIdentity, 5, 5, 1, 2), 1, 2, 4, 3);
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
        ExpectRectIs(a, c.out.x, c.out.y, c.out.width, c.out.height);
    }
}

// The union, made four lanes at once, gives the bits of one made float by float with std::min and std::max (NaN,
// signed zeros, infinities and sums that overflow included), and says changed exactly when a bit pattern of a
// different value results.
TEST(RectMath, UnionIsTheFloatByFloatOneBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 1e-40f, 3e38f, -3e38f, 16777216, inf, -inf, std::nanf("")};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, int(sizeof(special) / sizeof(special[0])) - 1);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_real_distribution<float> ordinary(-100.0f, 100.0f);
    auto value = [&] { return kind(random) == 0 ? special[pick(random)] : ordinary(random); };
    auto bits = [](const Rect& r) {
        uint32_t w[4];
        std::memcpy(w, &r, sizeof(w));
        return std::vector<uint32_t>(w, w + 4);
    };
    for (int round = 0; round < 20000; ++round) {
        const Rect a{value(), value(), value(), value()};
        const Rect b = kind(random) == 0 ? a : Rect{value(), value(), value(), value()};
        const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
        const float right = std::max(a.x + a.width, b.x + b.width);
        const float bottom = std::max(a.y + a.height, b.y + b.height);
        const Rect want{left, top, right - left, bottom - top};
        const bool wantChanged = want.x != a.x || want.y != a.y || want.width != a.width || want.height != a.height;
        Rect got = a;
        ASSERT_EQ(kelo::UnionRect(got, b), wantChanged) << round;
        ASSERT_EQ(bits(got), bits(want)) << round;
    }
}

// The box of a moved item is its corners' extents under the linear part plus the new translation: the same bits as
// the whole corner loop, over random matrices and boxes and the values that break float sums (signed zeros,
// subnormals, sums that overflow, infinities, NaN), wherever the extents answer.
TEST(RectMath, TranslatedExtentsAreTransformBoxBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {0.0f,  -0.0f,  1.0f,  -1.0f,  0.5f,     0.1f, -2.75f, 1e-40f, -1e-40f,      1e-30f,
                             3e38f, -3e38f, 1e20f, -1e20f, 16777216, 0.3f, inf,    -inf,   std::nanf("")};
    std::mt19937 random(34);
    std::uniform_int_distribution<int> pick(0, int(sizeof(special) / sizeof(special[0])) - 1);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-30, 40);
    std::uniform_int_distribution<int> kind(0, 3);
    // Mostly ordinary numbers of any size, a special one now and then.
    auto value = [&] {
        return kind(random) == 0 ? special[pick(random)] : std::ldexp(mantissa(random), exponent(random));
    };
    auto same = [](const Rect& a, const Rect& b) { return std::memcmp(&a, &b, sizeof(Rect)) == 0; };
    int answered = 0;
    for (int round = 0; round < 20000; ++round) {
        float m[9] = {value(), value(), 0.0f, value(), value(), 0.0f, 0.0f, 0.0f, 1.0f};
        const float left = value(), top = value(), right = value(), bottom = value();
        const kelo::LinearExtents extents = kelo::LinearBoxExtents(m, left, top, right, bottom);
        for (int move = 0; move < 8; ++move) {
            m[6] = value();
            m[7] = value();
            Rect out{};
            const bool finite = std::isfinite(extents.minX) && std::isfinite(extents.maxX) &&
                                std::isfinite(extents.minY) && std::isfinite(extents.maxY) && std::isfinite(m[6]) &&
                                std::isfinite(m[7]);
            ASSERT_EQ(kelo::TranslateExtents(extents, m[6], m[7], out), finite);
            if (!finite) continue;
            ++answered;
            const Rect whole = kelo::TransformBox(m, left, top, right, bottom);
            ASSERT_TRUE(same(out, whole))
                << "matrix " << m[0] << " " << m[1] << " " << m[3] << " " << m[4] << " " << m[6] << " " << m[7]
                << ", box " << left << " " << top << " " << right << " " << bottom;
        }
    }
    EXPECT_GT(answered, 50000) << "most moves take the short way";
}

// An untransformed item's box is its rectangle's edges moved: the same bits as the whole corner loop under the
// identity wherever IdentityBoxBounds answers, over edges and translations among the values that break float sums;
// it declines exactly where an edge or the translation is not finite or an edge is -0.
TEST(RectMath, IdentityBoxBoundsAreTransformRectBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {0.0f,  -0.0f,  1.0f,  -1.0f,  0.5f, -2.75f, 1e-40f, -1e-40f,
                             3e38f, -3e38f, 1e20f, -1e20f, 0.3f, inf,    -inf,   std::nanf("")};
    std::mt19937 random(35);
    std::uniform_int_distribution<int> pick(0, int(sizeof(special) / sizeof(special[0])) - 1);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-30, 40);
    std::uniform_int_distribution<int> kind(0, 2);
    auto value = [&] {
        return kind(random) == 0 ? special[pick(random)] : std::ldexp(mantissa(random), exponent(random));
    };
    auto plain = [](float v) { return std::isfinite(v) && !(v == 0.0f && std::signbit(v)); };
    int answered = 0;
    for (int round = 0; round < 40000; ++round) {
        const Rect r{value(), value(), value(), value()};
        if (r.width <= 0.0f && r.height <= 0.0f) continue;  // the translation alone, before any box
        const float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, value(), value(), 1.0f};
        const bool wanted = plain(r.x) && plain(r.y) && plain(r.x + r.width) && plain(r.y + r.height) &&
                            std::isfinite(m[6]) && std::isfinite(m[7]);
        Rect out{7.0f, 7.0f, 7.0f, 7.0f};
        ASSERT_EQ(kelo::IdentityBoxBounds(r, m[6], m[7], out), wanted) << round;
        if (!wanted) {
            ASSERT_EQ(out.x, 7.0f) << "untouched when declining";
            continue;
        }
        ++answered;
        const Rect whole = kelo::TransformRect(m, r);
        ASSERT_EQ(std::memcmp(&out, &whole, sizeof(Rect)), 0)
            << "box " << r.x << " " << r.y << " " << r.width << " " << r.height << ", move " << m[6] << " " << m[7];
    }
    EXPECT_GT(answered, 10000) << "most boxes take the short way";
}

}  // namespace
