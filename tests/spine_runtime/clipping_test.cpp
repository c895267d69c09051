/*
 * Tests spSkeletonClipping. ClipScene loads a skeleton whose slot "clip" holds a clipping
 * attachment ending at slot "body", poses it, and owns a clipper. Start begins clipping with that
 * attachment, ClipQuad feeds in a quad as two triangles, and ClippedArea sums the output
 * triangles. The tests check the cut polygon and its interpolated uvs, how a concave polygon
 * splits into convex parts in either winding, and which calls end clipping.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

using spine::writer::SkeletonWriter;
using V = std::vector<double>;

// Allows for float error after intersecting edges.
constexpr float kClipTol = 1e-4f;

// A skeleton whose slot "clip" shows a clipping polygon ending at slot "body", and a clipper.
class ClipScene {
public:
    // The atlas has no regions, since a clipping attachment needs none. If loading fails, sk_ and
    // clipper_ stay null and loaded() reports false, so tests must check loaded() first.
    explicit ClipScene(const V& polygon) {
        SkeletonWriter w;
        w.bone("root");
        w.slot("clip", "root", {{"attachment", std::string("c")}}).slot("body", "root").slot("after", "root");
        w.attachment("default", "clip", "c",
                     {{"type", std::string("clipping")},
                      {"end", std::string("body")},
                      {"vertexCount", double(polygon.size() / 2)},
                      {"vertices", polygon}});
        spine_test::Load(l_, dir_, w.text(), spine_test::AtlasWith({}));
        if (!l_.data) return;
        sk_ = spSkeleton_create(l_.data);
        spSkeleton_updateWorldTransform(sk_, SP_PHYSICS_UPDATE);
        clipper_ = spSkeletonClipping_create();
    }
    ~ClipScene() {
        spSkeletonClipping_dispose(clipper_);
        spSkeleton_dispose(sk_);
    }
    bool loaded() const { return sk_ != nullptr; }
    spSkeletonClipping* clipper() { return clipper_; }
    spSlot* Slot(const char* name) { return spSkeleton_findSlot(sk_, name); }
    int Start() {
        spSlot* slot = Slot("clip");
        // Returns clipStart's result; the tests expect the number of convex parts, and 0 if
        // clipping is already active.
        return spSkeletonClipping_clipStart(clipper_, slot, reinterpret_cast<spClippingAttachment*>(slot->attachment));
    }
    // A quad from (x0, y0) to (x1, y1) as two triangles, uvs running 0..1 across it; stride 4 (x, y, u, v).
    void ClipQuad(float x0, float y0, float x1, float y1) {
        float v[16] = {x0, y0, 0, 1, x1, y0, 1, 1, x1, y1, 1, 0, x0, y1, 0, 0};
        unsigned short tris[6] = {0, 1, 2, 2, 3, 0};
        // The float count is 16, and the uvs are read from v + 2 with the same stride of 4,
        // interleaved with the positions.
        spSkeletonClipping_clipTriangles(clipper_, v, 16, tris, 6, v + 2, 4);
    }
    // Sums each output triangle's signed area as half the cross product of two edges. Clipped
    // vertices have stride 2, and triangles wound counter-clockwise count as positive.
    float ClippedArea() {
        float area = 0;
        const float* p = clipper_->clippedVertices->items;
        const unsigned short* t = clipper_->clippedTriangles->items;
        for (int i = 0; i < clipper_->clippedTriangles->size; i += 3) {
            const float* a = p + t[i] * 2;
            const float* b = p + t[i + 1] * 2;
            const float* c = p + t[i + 2] * 2;
            area += ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
        }
        return area;
    }

private:
    kelo_test::TempDir dir_;
    spine_test::Loaded l_;
    spSkeleton* sk_ = nullptr;
    spSkeletonClipping* clipper_ = nullptr;
};

TEST(SpineClipping, QuadClippedByATriangleGivesTheCutPolygon) {
    ClipScene scene({0, 0, 15, 0, 0, 15});  // cuts the corner x + y > 15 off a 10 x 10 quad
    ASSERT_TRUE(scene.loaded());
    spSkeletonClipping* clipper = scene.clipper();
    EXPECT_EQ(scene.Start(), 1);
    EXPECT_TRUE(spSkeletonClipping_isClipping(clipper));
    scene.ClipQuad(0, 0, 10, 10);
    // Each triangle of the quad becomes a quadrilateral: (0,0) (10,0) (10,5) (7.5,7.5) and
    // (7.5,7.5) (5,10) (0,10) (0,0): together the pentagon (0,0) (10,0) (10,5) (5,10) (0,10).
    const std::vector<std::pair<float, float>> want = {{0, 0},       {10, 0}, {10, 5}, {7.5f, 7.5f},
                                                       {7.5f, 7.5f}, {5, 10}, {0, 10}, {0, 0}};
    // 8 vertices, 2 floats each: two quadrilaterals with their shared points repeated.
    ASSERT_EQ(clipper->clippedVertices->size, 16);
    std::vector<std::pair<float, float>> got;
    for (int i = 0; i < 16; i += 2) {
        float x = clipper->clippedVertices->items[i], y = clipper->clippedVertices->items[i + 1];
        // Rounding to hundredths lets exact pair comparison absorb float error.
        got.push_back({std::round(x * 100) / 100, std::round(y * 100) / 100});
        // uvs follow the position: u = x / 10, v = 1 - y / 10
        EXPECT_NEAR(clipper->clippedUVs->items[i], x / 10, kClipTol);
        EXPECT_NEAR(clipper->clippedUVs->items[i + 1], 1 - y / 10, kClipTol);
    }
    // The vertex order within each output polygon is not fixed, so each half is sorted before
    // comparing.
    std::vector<std::pair<float, float>> first(got.begin(), got.begin() + 4), second(got.begin() + 4, got.end());
    std::vector<std::pair<float, float>> want1(want.begin(), want.begin() + 4), want2(want.begin() + 4, want.end());
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    std::sort(want1.begin(), want1.end());
    std::sort(want2.begin(), want2.end());
    EXPECT_EQ(first, want1);
    EXPECT_EQ(second, want2);
    // Each quadrilateral is fanned into 2 triangles: 2 x 2 x 3 = 12 indices.
    EXPECT_EQ(clipper->clippedTriangles->size, 12);
    EXPECT_NEAR(scene.ClippedArea(), 87.5f, kClipTol);  // 100 less the 5 x 5 corner's half

    spSkeletonClipping_clipEnd(clipper, scene.Slot("after"));
    EXPECT_TRUE(spSkeletonClipping_isClipping(clipper));  // not the end slot
    spSkeletonClipping_clipEnd(clipper, scene.Slot("body"));
    EXPECT_FALSE(spSkeletonClipping_isClipping(clipper));
}

TEST(SpineClipping, ConcavePolygonIsSplitIntoConvexPartsEitherWinding) {
    // An L shape, a 20 x 20 square less its 10 x 10 top-right quarter: area 400 - 100 = 300.
    const V ell = {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20};
    V reversed;
    // Walks the pairs backward so each (x, y) stays together while the winding reverses.
    for (size_t i = ell.size(); i >= 2; i -= 2) {
        reversed.push_back(ell[i - 2]);
        reversed.push_back(ell[i - 1]);
    }
    for (const V& polygon : {ell, reversed}) {
        ClipScene scene(polygon);
        ASSERT_TRUE(scene.loaded());
        spSkeletonClipping* clipper = scene.clipper();
        // The L must be split into 2 convex parts.
        EXPECT_EQ(scene.Start(), 2);
        EXPECT_EQ(scene.Start(), 0);  // already clipping
        // The quad covers the whole L, so the clipped output is the L itself.
        scene.ClipQuad(-5, -5, 25, 25);
        EXPECT_NEAR(scene.ClippedArea(), 300, 1e-2f);  // the L's area
        const float* p = clipper->clippedVertices->items;
        // No output point may fall in the removed quarter where both x and y exceed 10.
        for (int i = 0; i < clipper->clippedVertices->size; i += 2)
            EXPECT_FALSE(p[i] > 10 + kClipTol && p[i + 1] > 10 + kClipTol) << p[i] << ", " << p[i + 1];
        // clipEnd2 ends clipping without naming a slot.
        spSkeletonClipping_clipEnd2(clipper);
        EXPECT_FALSE(spSkeletonClipping_isClipping(clipper));
    }
}

}  // namespace
