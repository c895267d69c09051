/*
 * Tests kelo::ApplyTween and kelo::InterpolateElement through the Span fixture. Span builds
 * parallel target, start and end holder lists, sets a keyframe's tween type and ease strength, and
 * can pack path entries. It then applies the tween at time t so each test can check the target
 * element's fields. The cases cover ease-strength time warping, per-field and per-colour-channel
 * interpolation, header fields the tween must keep or copy, and list pairing. They also cover null
 * skipping, path lookup and clamping, and non-finite or extreme inputs.
 */
#include "engine/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/easing.h"
#include "engine/movie_data.h"

namespace {

using kelo::Element;
using kelo::ElementHolder;

// Parallel lists of target, start and end holders.
struct Span {
    // Owns every holder the fixture makes, so the raw pointers in the three lists stay valid for
    // the Span's lifetime even after a test resizes, clears or overwrites those lists.
    std::vector<std::unique_ptr<ElementHolder>> owned;
    std::vector<ElementHolder*> targets, starts, ends;
    // Value-initialised, so every keyframe field that Apply does not set stays zero.
    kelo::KeyframeRecord key{};
    // Packed path bytes handed to ApplyTween as is; empty unless AddPath or a test appends to it.
    std::vector<uint8_t> path;

    // Each holder gets a fresh element of the given tag; the endpoint test passes the label tag to
    // build a start record of a different kind from its rectangle target.
    ElementHolder* Holder(uint32_t tag = kelo::kTagRectangle) {
        owned.emplace_back(new ElementHolder());
        owned.back()->element = kelo::NewElement(tag);
        return owned.back().get();
    }
    // Adds one shape tweening x from x0 to x1; returns its index.
    size_t Add(float x0, float x1) {
        targets.push_back(Holder());
        starts.push_back(Holder());
        ends.push_back(Holder());
        // Only x is set here; tests set any other start or end field themselves.
        starts.back()->element->x = x0;
        ends.back()->element->x = x1;
        return targets.size() - 1;
    }
    Element& Target(size_t i) { return *targets[i]->element; }
    void AddPath(std::initializer_list<std::pair<int16_t, int16_t>> entries) {
        for (auto& e : entries) {
            kelo::PathEntry p{e.first, e.second};
            // Each entry is copied byte for byte in host layout, sizeof(PathEntry) bytes apiece,
            // which lets the path tests build whole entries and then append a partial one.
            const auto* b = reinterpret_cast<const uint8_t*>(&p);
            path.insert(path.end(), b, b + sizeof(p));
        }
    }
    // Sets only the tween type and ease strength on the shared keyframe before each call, so the
    // same Span can be applied again with other values.
    void Apply(uint32_t type, int32_t strength, float t) {
        key.tweenType = type;
        key.easeStrength = strength;
        kelo::ApplyTween(key, targets, starts, ends, path, t);
    }
};

// Strength warps t before easing: type 1 at 0.5 gives 75 with strength 100 and 25 with -100. Type
// 3 squares t, so 0.5 gives 25 at strength 0, and with strength 100 the warped 0.75 squares to
// 0.5625, hence 56.25. At t = 1 the warp still leaves the end value, 100.
TEST(Tween, EaseStrengthWarpsTime) {
    struct Case {
        uint32_t type;
        int32_t strength;
        float t, expected;
    } cases[] = {
        {1, 0, 0.5f, 50},       {1, 100, 0.5f, 75}, {1, -100, 0.5f, 25}, {2, 0, 0.5f, 50},  // empty path: linear only
        {3, 0, 0.5f, 25},                                                                   // QuadIn
        {3, 100, 0.5f, 56.25f}, {1, 0, 0.0f, 0},    {1, 0, 1.0f, 100},   {1, 50, 1.0f, 100},
    };
    for (const Case& c : cases) {
        Span s;
        // Start x 0 and end x 100, so the expected x is the eased fraction times 100.
        s.Add(0, 100);
        s.Apply(c.type, c.strength, c.t);
        EXPECT_NEAR(s.Target(0).x, c.expected, 1e-4f)
            << "type " << c.type << " strength " << c.strength << " t " << c.t;
    }
}

TEST(Tween, InterpolatesEveryTransformField) {
    Span s;
    s.Add(0, 100);
    Element& a = *s.starts[0]->element;
    Element& b = *s.ends[0]->element;
    a.y = 10;
    b.y = 10;  // equal: taken as is
    a.scaleX = 1;
    b.scaleX = 3;
    a.scaleY = 2;
    b.scaleY = 0;
    a.shearX = 0;
    b.shearX = 1;
    a.shearY = -1;
    b.shearY = 1;
    a.rotation = 0;
    b.rotation = 90;
    // Linear at 0.25, each field becomes a + 0.25 * (b - a): scaleY 2 to 0 gives 1.5, shearY -1 to
    // 1 gives -0.5, rotation 0 to 90 gives 22.5.
    s.Apply(1, 0, 0.25f);
    const Element& t = s.Target(0);
    EXPECT_FLOAT_EQ(t.x, 25);
    EXPECT_FLOAT_EQ(t.y, 10);
    EXPECT_FLOAT_EQ(t.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(t.scaleY, 1.5f);
    EXPECT_FLOAT_EQ(t.shearX, 0.25f);
    EXPECT_FLOAT_EQ(t.shearY, -0.5f);
    EXPECT_FLOAT_EQ(t.rotation, 22.5f);
}

// Each 8-bit channel is interpolated and truncated on its own: 0xFF102030 from zero at 0.5 gives
// channels 0x7F, 0x08, 0x10 and 0x18, with no carry from one channel into the next.
TEST(Tween, ColourChannelsTruncateEachOnItsOwn) {
    struct Case {
        uint32_t type;
        uint32_t from, to;
        float t;
        uint32_t expected;
    } cases[] = {
        {1, 0xFFFFFFFFu, 0x00FFFFFFu, 0.5f, 0x7FFFFFFFu},  // 127.5 -> 127
        {1, 0x00000000u, 0xFF102030u, 0.5f, 0x7F081018u},
        {1, 0x12345678u, 0x12345678u, 0.3f, 0x12345678u},
        {3, 0x00000000u, 0x000000FFu, 0.5f, 0x0000003Fu},  // QuadIn 63.75
        // Back easing overshoots below 0: the low 8 bits are kept.
        {30, 0x00000000u, 0x000000FFu, 0.2f, 0x000000F5u},
    };
    for (const Case& c : cases) {
        Span s;
        // x stays 0 at both ends so only the colours vary.
        s.Add(0, 0);
        s.starts[0]->element->color = c.from;
        s.ends[0]->element->color = c.to;
        // blendColor gets the same endpoints, so one expected value checks both colour fields.
        s.starts[0]->element->blendColor = c.from;
        s.ends[0]->element->blendColor = c.to;
        s.Apply(c.type, 0, c.t);
        EXPECT_EQ(s.Target(0).color, c.expected) << std::hex << c.from << " " << c.to;
        EXPECT_EQ(s.Target(0).blendColor, c.expected) << std::hex << c.from << " " << c.to;
    }
}

TEST(Tween, OtherHeaderFieldsAreLeftAlone) {
    Span s;
    s.Add(0, 100);
    Element& t = s.Target(0);
    t.display = 3;
    t.originX = 7;
    t.offsetR = 1.5f;
    std::strcpy(t.name, "mine");
    s.starts[0]->element->display = 1;
    std::strcpy(s.starts[0]->element->name, "start");
    // The target's display, originX, offsetR and name are set beforehand and must survive even
    // though the start record carries another display and name.
    s.Apply(1, 0, 0.5f);
    EXPECT_EQ(t.display, 3u);
    EXPECT_EQ(t.originX, 7.0f);
    EXPECT_EQ(t.offsetR, 1.5f);
    EXPECT_STREQ(t.name, "mine");
}

// At t = 0, types 0 and 1 both copy the start header into the target, so x becomes 5 from a label
// record. The target still keeps its own tag, record length and extraBytes of 0. At t = 1, type 1
// copies the end header, display included.
TEST(Tween, EndpointsAndTypeZeroCopyTheHeaderButKeepTheTargetsStorage) {
    for (uint32_t type : {0u, 1u}) {
        Span s;
        s.Add(0, 100);
        s.starts[0]->element->display = 1;
        std::strcpy(s.starts[0]->element->name, "start");
        s.targets[0]->element->extraBytes = 0;
        s.starts[0]->element->extraBytes = 12;
        // A start record of another tag must not change what the target's record is.
        ElementHolder* other = s.Holder(kelo::kTagLabel);
        other->element->x = 5;
        other->element->extraBytes = 40;
        // Replaces the start pointer only; the first start holder is still owned by the Span.
        s.starts[0] = other;
        s.Apply(type, 0, 0.0f);
        const Element& t = s.Target(0);
        EXPECT_EQ(t.x, 5.0f) << type;
        EXPECT_EQ(t.tag, static_cast<uint32_t>(kelo::kTagRectangle)) << type;
        EXPECT_EQ(t.length, sizeof(kelo::ElementRectangle)) << type;
        EXPECT_EQ(t.extraBytes, 0u) << type;
    }
    Span s;
    s.Add(0, 100);
    s.ends[0]->element->display = 1;
    s.Apply(1, 0, 1.0f);
    EXPECT_EQ(s.Target(0).x, 100.0f);
    EXPECT_EQ(s.Target(0).display, 1u);
}

TEST(Tween, TypeZeroIgnoresTheEndList) {
    Span s;
    s.Add(3, 100);
    // With type 0, an empty end list still lets the target take the start's x, 3, at t = 0.5; the
    // pairing test shows that type 1 touches nothing when the end list is empty.
    s.ends.clear();
    s.Apply(0, 0, 0.5f);
    EXPECT_EQ(s.Target(0).x, 3.0f);
}

TEST(Tween, TypesPastTheEasingTableEaseLinearly) {
    // Types 33 and up, including the largest uint32, all give 50 at t = 0.5, the linear value.
    for (uint32_t type : {33u, 34u, 1000u, 0xFFFFFFFFu}) {
        Span s;
        s.Add(0, 100);
        s.Apply(type, 0, 0.5f);
        EXPECT_FLOAT_EQ(s.Target(0).x, 50.0f) << type;
    }
    // Direct interpolation with an empty table entry eases linearly too.
    Span s;
    s.Add(0, 100);
    // Type 2 passed straight to InterpolateElement, with no path involved, also gives the linear
    // 50.
    kelo::InterpolateElement(s.Target(0), *s.starts[0]->element, *s.ends[0]->element, 2, 0.5f);
    EXPECT_FLOAT_EQ(s.Target(0).x, 50.0f);
}

TEST(Tween, ListsPairByIndexUpToTheShortest) {
    struct Case {
        size_t targets, starts, ends;
        size_t touched;
    } cases[] = {{3, 3, 3, 3}, {3, 2, 3, 2}, {3, 3, 1, 1}, {1, 3, 3, 1}, {2, 2, 0, 0}};
    for (const Case& c : cases) {
        Span s;
        for (int i = 0; i < 3; ++i) s.Add(0, 100);
        // Shrinking the lists leaves the holders owned, so Target(i) for i below c.targets stays
        // valid.
        s.targets.resize(c.targets);
        s.starts.resize(c.starts);
        s.ends.resize(c.ends);
        s.Apply(1, 0, 0.5f);
        for (size_t i = 0; i < c.targets; ++i) {
            EXPECT_EQ(s.Target(i).x, i < c.touched ? 50.0f : 0.0f) << c.targets << c.starts << c.ends;
        }
    }
}

TEST(Tween, NullHoldersAndRecordsAreSkipped) {
    Span s;
    s.Add(0, 100);
    s.Add(0, 100);
    s.Add(0, 100);
    // Index 0 has a null start holder and index 1 an end holder whose element is freed and nulled;
    // both targets keep x 0 while index 2 still reaches 50.
    s.starts[0] = nullptr;
    kelo::FreeElement(s.ends[1]->element);
    s.ends[1]->element = nullptr;
    s.Apply(1, 0, 0.5f);
    EXPECT_EQ(s.Target(0).x, 0.0f);
    EXPECT_EQ(s.Target(1).x, 0.0f);
    EXPECT_EQ(s.Target(2).x, 50.0f);
}

// Type 2 puts the target at the start position plus one path entry, picked by floor(t' * 4) and
// clamped to 0..3; the end record's 100 and 50 play no part. At t = 0.3 the index is 1, so x = 1 +
// 10 = 11 and y = 2 + 5 = 7.
TEST(Tween, PathGivesPositionFromStart) {
    struct Case {
        int32_t strength;
        float t;
        float ex, ey;
    } cases[] = {
        {0, 0.0f, 1, 2},       // entry 0
        {0, 0.3f, 11, 7},      // floor(0.3 * 4) = 1
        {0, 0.5f, 21, 12},     // entry 2
        {0, 0.99f, 31, 17},    // entry 3
        {0, 1.0f, 31, 17},     // index 4 is past the path: held at the last entry
        {200, 0.75f, 31, 17},  // t' = 1.125
        {-300, 0.3f, 1, 2},    // t' = -0.33: held at the first entry
    };
    for (const Case& c : cases) {
        Span s;
        s.Add(1, 100);
        s.starts[0]->element->y = 2;
        s.ends[0]->element->y = 50;
        s.AddPath({{0, 0}, {10, 5}, {20, 10}, {30, 15}});
        s.Apply(2, c.strength, c.t);
        EXPECT_FLOAT_EQ(s.Target(0).x, c.ex) << c.strength << " " << c.t;
        EXPECT_FLOAT_EQ(s.Target(0).y, c.ey) << c.strength << " " << c.t;
    }
}

TEST(Tween, PathWithAPartialEntryUsesWholeEntriesOnly) {
    Span s;
    s.Add(0, 100);
    s.AddPath({{7, 8}});
    // PathEntry holds two int16, so five bytes make one whole entry. At t = 0.9, floor(0.9 * 1) =
    // 0 picks it, and with the start at 0 the target lands on (7, 8).
    s.path.push_back(0xFF);  // 5 bytes: one entry
    s.Apply(2, 0, 0.9f);
    EXPECT_FLOAT_EQ(s.Target(0).x, 7);
    EXPECT_FLOAT_EQ(s.Target(0).y, 8);
}

TEST(Tween, NonFiniteTimesAndValuesDoNotFault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float t : {nan, inf, -inf}) {
        for (int32_t strength : {0, 100, 2147483647, -2147483647 - 1}) {
            Span s;
            s.Add(4, 100);
            s.starts[0]->element->color = 0x00000000u;
            s.ends[0]->element->color = 0xFFFFFFFFu;
            s.AddPath({{1, 1}, {2, 2}});
            s.Apply(2, strength, t);
            const float x = s.Target(0).x;
            // With the start x at 4 and entries (1,1) and (2,2), every non-finite time and extreme
            // strength must still pick one of the two entries, so x is 5 or 6.
            EXPECT_TRUE(x == 5.0f || x == 6.0f) << t << " " << strength << " x " << x;
        }
    }
    // Extreme values in the records themselves.
    for (uint32_t type = 1; type < kelo::kEasingCount; ++type) {
        Span s;
        s.Add(nan, inf);
        s.starts[0]->element->rotation = -inf;
        s.ends[0]->element->rotation = 3e38f;
        s.starts[0]->element->color = 0x00000000u;
        s.ends[0]->element->color = 0xFFFFFFFFu;
        s.Apply(type, 1000000, 0.5f);
        s.Apply(type, -1000000, 0.001f);
    }
}

}  // namespace
