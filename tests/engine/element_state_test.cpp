/*
 * Checks how an element's position, scale, shear, rotation and origin become a 3×3 matrix in a
 * RenderState, and which other fields ComputeElementMatrix copies alongside it. It also checks how
 * ComputeElementState combines that result with a parent state and gives each result a new id.
 * Points are mapped through the matrix and compared with expected positions.
 */
#include "engine/element_state.h"

#include <gtest/gtest.h>

#include "engine/movie_data.h"

namespace {

using kelo::Element;
using kelo::RenderState;

// Creates a rectangle element and frees it when the record leaves scope, so each case starts from
// a fresh default element.
struct ElementRecord {
    Element* e = kelo::NewElement(kelo::kTagRectangle);
    ~ElementRecord() { kelo::FreeElement(e); }
};

// Reads the matrix column by column: entries 0, 1, 3 and 4 hold the linear part, and 6 and 7 hold
// the translation.
void MapPoint(const float* m, float x, float y, float& ox, float& oy) {
    ox = x * m[0] + y * m[3] + m[6];
    oy = x * m[1] + y * m[4] + m[7];
}

struct MatrixCase {
    const char* name;
    float x, y, sx, sy, hx, hy, rotation, ox, oy;
    float px, py;  // point in the element's space
    float ex, ey;  // where it lands
};

// For example, in "scale about origin" the origin is (5, 10) and the scale (2, 3), so point (0, 0)
// goes to ((0 − 5) × 2 + 5, (0 − 10) × 3 + 10) = (−5, −20). In "scale then rotate", (1, 0) scales
// to (2, 0), turns to (0, 2), then moves by (1, 1) to (1, 3).
const MatrixCase kMatrixCases[] = {
    {"translation only", 10, 20, 1, 1, 0, 0, 0, 5, 7, 1, 2, 11, 22},
    {"origin under rotation", 10, 20, 1, 1, 0, 0, 90, 5, 0, 5, 0, 15, 20},
    {"rotation 90 turns +x to +y", 10, 20, 1, 1, 0, 0, 90, 5, 0, 6, 0, 15, 21},
    {"rotation 180 about origin", 0, 0, 1, 1, 0, 0, 180, 2, 2, 0, 0, 4, 4},
    {"scale about origin", 0, 0, 2, 3, 0, 0, 0, 5, 10, 0, 0, -5, -20},
    {"scale keeps origin fixed", 0, 0, 2, 3, 0, 0, 0, 5, 10, 5, 10, 5, 10},
    {"shear x", 0, 0, 1, 1, 0.5f, 0, 0, 0, 0, 0, 2, 1, 2},
    {"shear y", 0, 0, 1, 1, 0, 0.5f, 0, 0, 0, 2, 0, 2, 1},
    {"scale then rotate", 1, 1, 2, 1, 0, 0, 90, 0, 0, 1, 0, 1, 3},
};

TEST(ElementState, MatrixPlacesPointsByPositionScaleShearRotationAndOrigin) {
    for (const MatrixCase& c : kMatrixCases) {
        ElementRecord r;
        r.e->x = c.x;
        r.e->y = c.y;
        r.e->scaleX = c.sx;
        r.e->scaleY = c.sy;
        r.e->shearX = c.hx;
        r.e->shearY = c.hy;
        r.e->rotation = c.rotation;
        r.e->originX = c.ox;
        r.e->originY = c.oy;
        RenderState s;
        s.id = 99;
        kelo::ComputeElementMatrix(*r.e, s);
        float x, y;
        MapPoint(s.matrix, c.px, c.py, x, y);
        EXPECT_NEAR(x, c.ex, 1e-4f) << c.name;
        EXPECT_NEAR(y, c.ey, 1e-4f) << c.name;
        // The last row must stay 0, 0, 1, and the id must be left as the test set it.
        EXPECT_EQ(s.matrix[2], 0.0f) << c.name;
        EXPECT_EQ(s.matrix[5], 0.0f) << c.name;
        EXPECT_EQ(s.matrix[8], 1.0f) << c.name;
        EXPECT_EQ(s.id, 99u) << c.name;
    }
}

TEST(ElementState, UntransformedElementIsAnExactTranslation) {
    ElementRecord r;
    r.e->x = 0.1f;
    r.e->y = 1e7f;
    r.e->originX = 123.456f;  // would lose bits through x + ox - ox
    RenderState s;
    kelo::ComputeElementMatrix(*r.e, s);
    const float expected[9] = {1, 0, 0, 0, 1, 0, 0.1f, 1e7f, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s.matrix[i], expected[i]) << i;
}

TEST(ElementState, CopiesColourBlendScaleTypeAndOffset) {
    ElementRecord r;
    r.e->color = 0x80112233u;
    r.e->blendType = 0x100;
    r.e->blendColor = 0x00FF0000u;
    r.e->scaleType = 6;
    r.e->offsetR = 2.5f;
    RenderState s;
    kelo::ComputeElementMatrix(*r.e, s);
    EXPECT_EQ(s.colour, 0x80112233u);
    EXPECT_EQ(s.blendType, 0x100u);
    EXPECT_EQ(s.blendColour, 0x00FF0000u);
    EXPECT_EQ(s.scaleType, 6u);
    EXPECT_EQ(s.offsetR, 2.5f);
}

TEST(ElementState, StateTakesNewIdAndCombinesWithParent) {
    ElementRecord r;
    r.e->x = 3;
    r.e->y = 4;
    r.e->color = 0x80FFFFFFu;
    RenderState parent;
    parent.matrix[0] = 2;
    parent.matrix[4] = 2;
    parent.matrix[6] = 100;
    parent.colour = 0x80FFFFFFu;
    parent.id = 5;

    RenderState a, b;
    kelo::ComputeElementState(&parent, *r.e, a);
    kelo::ComputeElementState(nullptr, *r.e, b);
    // Each call draws a fresh id, one above the previous, rather than reusing the parent's.
    EXPECT_EQ(b.id, a.id + 1);
    EXPECT_NE(a.id, parent.id);
    float x, y;
    MapPoint(a.matrix, 1, 1, x, y);
    EXPECT_FLOAT_EQ(x, 108);  // (1 + 3) * 2 + 100
    EXPECT_FLOAT_EQ(y, 10);
    // Alpha multiplies, so 0x80 × 0x80 gives 0x40, while the white RGB stays white.
    EXPECT_EQ(a.colour, 0x40FFFFFFu);
    // Without a parent, the result is just the element's own translation and colour.
    EXPECT_EQ(b.matrix[6], 3.0f);
    EXPECT_EQ(b.colour, 0x80FFFFFFu);
}

}  // namespace
