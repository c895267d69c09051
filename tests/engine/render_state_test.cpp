#include "engine/render_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using kelo::RenderState;

RenderState Translation(float x, float y) {
    RenderState s;
    s.matrix[6] = x;
    s.matrix[7] = y;
    return s;
}

void MapThrough(const float* m, float x, float y, float& ox, float& oy) {
    ox = x * m[0] + y * m[3] + m[6];
    oy = x * m[1] + y * m[4] + m[7];
}

TEST(RenderState, FreshStateIsIdentityOpaqueWhite) {
    RenderState s;
    s.id = 7;
    s.colour = 0x12345678u;
    s.blendType = 3;
    kelo::ResetRenderState(s);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s.matrix[i], identity[i]);
    EXPECT_EQ(s.id, 0u);
    EXPECT_EQ(s.colour, 0xFFFFFFFFu);
    EXPECT_EQ(s.blendType, 0u);
    EXPECT_EQ(s.blendColour, 0u);
    EXPECT_EQ(s.scaleType, 0u);
    EXPECT_EQ(s.offsetR, 0.0f);
}

TEST(RenderState, IdsIncreaseByOne) {
    const uint32_t first = kelo::NextRenderStateId();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(kelo::NextRenderStateId(), first + 1);
}

TEST(RenderState, MatrixCompositionAppliesLeftOperandFirst) {
    // scale by 2, then translate by (10, 5); and the reverse order.
    const float scale[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    const float move[9] = {1, 0, 0, 0, 1, 0, 10, 5, 1};
    const float rotate90[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // (1, 0) -> (0, 1)
    struct Case {
        const float* a;
        const float* b;
        float px, py, ex, ey;
    } cases[] = {
        {scale, move, 1, 1, 12, 7},     {move, scale, 1, 1, 22, 12},   {rotate90, move, 1, 0, 10, 6},
        {move, rotate90, 1, 0, -5, 11}, {scale, rotate90, 3, 0, 0, 6},
    };
    for (const Case& c : cases) {
        float out[9];
        kelo::MultiplyMatrix3(out, c.a, c.b);
        float x, y;
        MapThrough(out, c.px, c.py, x, y);
        EXPECT_FLOAT_EQ(x, c.ex);
        EXPECT_FLOAT_EQ(y, c.ey);
        EXPECT_EQ(out[2], 0.0f);
        EXPECT_EQ(out[5], 0.0f);
        EXPECT_EQ(out[8], 1.0f);
    }
}

TEST(RenderState, MultiplyMayWriteOverAnOperand) {
    float a[9] = {2, 0, 0, 0, 3, 0, 1, 1, 1};
    const float b[9] = {1, 0, 0, 0, 1, 0, 4, 5, 1};
    kelo::MultiplyMatrix3(a, a, b);
    const float expected[9] = {2, 0, 0, 0, 3, 0, 5, 6, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], expected[i]) << i;
}

TEST(RenderState, ColourProductsFloorPerChannel) {
    struct Case {
        uint32_t a, b, expected;
    } cases[] = {
        {0x80FFFFFFu, 0x80FFFFFFu, 0x40FFFFFFu},  // floor(128*128/255) = 64
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFF000000u, 0xFFFFFFFFu, 0xFF000000u},
        {0x01020304u, 0xFFFFFFFFu, 0x01020304u}, {0xFF808080u, 0xFF7F7F7Fu, 0xFF3F3F3Fu},  // 128*127/255 = 63.75
        {0x12345678u, 0x00000000u, 0x00000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelo::MultiplyColour(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
    }
}

TEST(RenderState, ConcatCombinesChildWithParent) {
    RenderState parent = Translation(100, 200);
    parent.matrix[0] = 2;  // scale x by 2
    parent.colour = 0x80FF8000u;
    parent.blendType = 0x1;
    parent.blendColour = 0x00FF0000u;
    parent.scaleType = 0x4;
    parent.offsetR = 1.5f;
    parent.id = 11;

    RenderState own = Translation(3, 4);
    own.colour = 0x80FFFFFFu;
    own.blendType = 0x100;
    own.blendColour = 0x000000FFu;
    own.scaleType = 0x1;
    own.offsetR = 2.0f;
    own.id = 42;

    RenderState out;
    kelo::ConcatRenderState(&parent, own, out);
    float x, y;
    MapThrough(out.matrix, 1, 1, x, y);
    EXPECT_FLOAT_EQ(x, 108.0f);  // (1 + 3) * 2 + 100
    EXPECT_FLOAT_EQ(y, 205.0f);
    EXPECT_EQ(out.colour, 0x40FF8000u);
    EXPECT_EQ(out.blendType, 0x101u);
    EXPECT_EQ(out.blendColour, 0x00FF00FFu);
    EXPECT_EQ(out.scaleType, 0x5u);
    EXPECT_FLOAT_EQ(out.offsetR, 3.5f);
    EXPECT_EQ(out.id, 42u);

    RenderState alone;
    kelo::ConcatRenderState(nullptr, own, alone);
    EXPECT_EQ(alone.id, 42u);
    EXPECT_EQ(alone.colour, own.colour);
    EXPECT_EQ(alone.matrix[6], 3.0f);

    // Writing over the child's own state gives the same result, every field of it.
    kelo::ConcatRenderState(&parent, own, own);
    EXPECT_EQ(own.colour, 0x40FF8000u);
    EXPECT_FLOAT_EQ(own.matrix[6], 106.0f);
    EXPECT_EQ(std::memcmp(&own, &out, sizeof out), 0);
}

}  // namespace
