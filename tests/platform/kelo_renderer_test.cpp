// The frame renderer: the clip stack (with the unbounded push), the untextured batches and their order, textured
// polygons into the batch, and what reaches the screen on ES2 and ES1.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/render/skeleton_batch.h"
#include "tests/support/render_fixture.h"

namespace kelo {
namespace {

using spine::SkeletonBatch;

bool SameRect(const Rect* r, const Rect& e) {
    return r && r->x == e.x && r->y == e.y && r->width == e.width && r->height == e.height;
}

using KeloRendererTest = RenderTest;

TEST_P(KeloRendererTest, PushClipRectCases) {
    const Rect enclosing{10, 10, 30, 30};
    struct Case {
        const char* name;
        bool withEnclosing;
        Rect rect;
        bool intersect;
        bool result;
        size_t depthAdded;
        bool clipped;  // a clip is in force afterwards
        Rect top;
    } cases[] = {
        {"unbounded on empty", false, {0, 0, 20000, 20000}, true, true, 1, false, {}},
        {"unbounded keeps the enclosing clip", true, {-5, -5, 20000, 20000}, true, true, 1, true, enclosing},
        {"wide but short is pushed, cut", true, {0, 0, 20000, 5000}, true, true, 1, true, enclosing},
        {"wide but short without intersect", true, {0, 0, 20000, 5000}, false, true, 1, true, {0, 0, 20000, 5000}},
        {"wholly right, intersect", true, {50, 10, 10, 10}, true, false, 0, true, enclosing},
        {"wholly right, as given", true, {50, 10, 10, 10}, false, true, 1, true, {50, 10, 10, 10}},
        {"partly inside is cut", true, {0, 20, 20, 100}, true, true, 1, true, {10, 20, 10, 20}},
        {"intersect on empty stack", false, {1, 2, 3, 4}, true, true, 1, true, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        KeloRenderer r(nullptr);
        if (c.withEnclosing) {
            ASSERT_TRUE(r.PushClipRect(enclosing, false));
        }
        const size_t before = r.ClipDepth();
        EXPECT_EQ(r.PushClipRect(c.rect, c.intersect), c.result) << c.name;
        EXPECT_EQ(r.ClipDepth() - before, c.depthAdded) << c.name;
        if (c.clipped) {
            EXPECT_TRUE(SameRect(r.TopClip(), c.top)) << c.name;
        } else {
            EXPECT_EQ(r.TopClip(), nullptr) << c.name;
        }
        // The pop that matches a successful push restores exactly what was there before.
        if (c.result) {
            r.PopClipRect();
            if (c.withEnclosing) {
                EXPECT_TRUE(SameRect(r.TopClip(), enclosing)) << c.name;
            } else {
                EXPECT_EQ(r.TopClip(), nullptr) << c.name;
            }
        }
        r.PopClipRect();
        r.PopClipRect();  // popping an empty stack does nothing
        EXPECT_EQ(r.ClipDepth(), 0u);
    }
}

TEST_P(KeloRendererTest, ClipToTopCases) {
    KeloRenderer r(nullptr);
    Rect zero;
    EXPECT_TRUE(r.ClipToTop(zero));
    EXPECT_TRUE(zero.x == 0 && zero.y == 0 && zero.width == 0 && zero.height == 0);
    ASSERT_TRUE(r.PushClipRect(Rect{10, 10, 30, 30}, true));
    struct Case {
        Rect in;
        bool result;
        Rect out;
    } cases[] = {
        {{0, 0, 0, 0}, true, {10, 10, 30, 30}},  // asks for the current clip
        {{50, 20, 10, 10}, false, {}},           // overlaps vertically, wholly to the right
        {{0, 0, 20, 20}, true, {10, 10, 10, 10}},
        {{15, 15, 5, 5}, true, {15, 15, 5, 5}},
    };
    for (const Case& c : cases) {
        Rect rect = c.in;
        EXPECT_EQ(r.ClipToTop(rect), c.result);
        if (c.result) {
            EXPECT_TRUE(SameRect(&rect, c.out)) << rect.x << "," << rect.y << "," << rect.width;
        }
    }
}

TEST_P(KeloRendererTest, UntexturedBatchesKeepCallOrder) {
    const Point strip[3] = {{0.5f, 0.5f}, {10.5f, 0.5f}, {10.5f, 10.5f}};
    renderer_->DrawLineStrip(strip, 1, 0xFFFFFFFFu);
    EXPECT_EQ(renderer_->LineVertexCount(), 0u);
    renderer_->DrawLineStrip(strip, 3, 0xFFFFFFFFu);
    EXPECT_EQ(renderer_->LineVertexCount(), 4u);
    const Point tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    renderer_->FillTriangle(tri, 0xFF00FF00u);  // flushes the lines
    EXPECT_EQ(renderer_->LineVertexCount(), 0u);
    renderer_->DrawLineStrip(strip, 2, 0xFFFFFFFFu);  // flushes the triangle
    renderer_->Flush();
    ASSERT_EQ(engine_->calls.size(), 3u);
    EXPECT_EQ(engine_->calls[0].kind, CountingEngine::kLines);
    EXPECT_EQ(engine_->calls[0].count, 2);
    EXPECT_EQ(engine_->calls[1].kind, CountingEngine::kTriangles);
    EXPECT_EQ(engine_->calls[1].count, 1);
    EXPECT_EQ(engine_->calls[2].kind, CountingEngine::kLines);
    EXPECT_EQ(engine_->calls[2].count, 1);
}

TEST_P(KeloRendererTest, QuadStripCounts) {
    const Point points[5] = {{0, 0}, {0, 10}, {10, 0}, {10, 10}, {20, 0}};
    const Point line[2] = {{0, 0}, {5, 5}};
    struct Case {
        int32_t count;
        size_t triangleVertices;
        bool flushesLines;
    } cases[] = {{0, 0, false}, {1, 0, false}, {2, 0, true}, {3, 0, true}, {4, 6, true}, {5, 6, true}};
    for (const Case& c : cases) {
        renderer_->DrawLineStrip(line, 2, 0xFFFFFFFFu);
        renderer_->DrawQuadStrip(points, c.count, 0xFFFFFFFFu);
        EXPECT_EQ(renderer_->TriangleVertexCount(), c.triangleVertices) << c.count;
        EXPECT_EQ(renderer_->LineVertexCount(), c.flushesLines ? 0u : 2u) << c.count;
        renderer_->Flush();
    }
}

TEST_P(KeloRendererTest, TexturedPolygonsQueueIntoTheBatch) {
    TestTexture white = MakeTestTexture(4, 4, std::vector<Rgba>(16, Rgba{255, 255, 255, 255}), true);
    SkeletonBatch* batch = SkeletonBatch::Instance();
    const Point quad[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Point uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Point line[2] = {{0, 0}, {5, 5}};

    // Invisible colour or no texture: nothing queued and nothing flushed.
    renderer_->DrawLineStrip(line, 2, 0xFFFFFFFFu);
    renderer_->DrawTexturedPolygon(&white.record, quad, uv, 0x00FFFFFFu, 0, 0, 4);
    renderer_->DrawTexturedPolygon(nullptr, quad, uv, 0xFFFFFFFFu, 0, 0, 4);
    EXPECT_EQ(batch->CommandCount(), 0u);
    EXPECT_EQ(renderer_->LineVertexCount(), 2u);

    // Wholly outside the clip: dropped, after the untextured batches were flushed.
    ASSERT_TRUE(renderer_->PushClipRect(Rect{20, 20, 10, 10}, true));
    renderer_->DrawTexturedPolygon(&white.record, quad, uv, 0xFFFFFFFFu, 0, 0, 4);
    EXPECT_EQ(batch->CommandCount(), 0u);
    EXPECT_EQ(renderer_->LineVertexCount(), 0u);

    // Inside: one command with the clip as its scissor; premultiplied colour and the single-tint bit.
    const Point inside[4] = {{20, 20}, {25, 20}, {25, 25}, {20, 25}};
    renderer_->DrawTexturedPolygon(&white.record, inside, uv, 0x80FF0000u, 0x1, 0, 4);
    ASSERT_EQ(batch->CommandCount(), 1u);
    const SkeletonBatch::Command* c = batch->CommandAt(0);
    EXPECT_EQ(c->geometry.vertexCount, 4);
    EXPECT_EQ(c->geometry.indexCount, 6);
    EXPECT_EQ(c->clip.x, 20.0f);
    EXPECT_EQ(c->clip.width, 10.0f);
    EXPECT_EQ(c->state.blendType, 0x1u | 0x800u);
    EXPECT_EQ(c->geometry.vertices[0].colour[0], 0x80);  // 255 x 128 / 255
    EXPECT_EQ(c->geometry.vertices[0].colour[3], 0x80);
    renderer_->PopClipRect();

    // Two-colour gradient: vertices 2 and later take the dark colour with alpha = the AND of the two alphas.
    const Point tri[6] = {{0, 0}, {5, 0}, {5, 5}, {0, 0}, {5, 5}, {0, 5}};
    renderer_->DrawTexturedPolygon(&white.record, tri, tri, 0xF0FFFFFFu, 0x20, 0x0F102030u, 6);
    ASSERT_EQ(batch->CommandCount(), 2u);
    const SkeletonBatch::Vertex* v = batch->CommandAt(1)->geometry.vertices;
    EXPECT_EQ(v[1].colour[3], 0xF0);
    EXPECT_EQ(v[2].colour[3], 0xF0 & 0x0F);
    const uint8_t near[4] = {0xF0, 0xF0, 0xF0, 0xF0};  // premultiplied: 255 x 240 / 255
    const uint8_t far[4] = {0x10 * 15 / 255, 0x20 * 15 / 255, 0x30 * 15 / 255, 0xF0 & 0x0F};
    EXPECT_EQ(std::memcmp(v[1].colour, near, 4), 0);
    EXPECT_EQ(std::memcmp(v[2].colour, far, 4), 0);
    EXPECT_EQ(std::memcmp(v[5].colour, far, 4), 0);
    // Counts that are neither a quad nor a triangle list draw nothing.
    renderer_->DrawTexturedPolygon(&white.record, tri, tri, 0xFFFFFFFFu, 0, 0, 5);
    EXPECT_EQ(batch->CommandCount(), 2u);

    // Equal quads one after another: the second continues the first's command, its indices raised past the first's
    // vertices, its own positions, texture coordinates and colour pair (dark premultiplied by its alpha).
    const Point next[4] = {{30, 30}, {40, 30}, {40, 40}, {30, 40}};
    renderer_->DrawTexturedPolygon(&white.record, quad, uv, 0xFF204060u, 0, 0x80FF8000u, 4);
    renderer_->DrawTexturedPolygon(&white.record, next, uv, 0xFF204060u, 0, 0x80FF8000u, 4);
    ASSERT_EQ(batch->CommandCount(), 3u);
    EXPECT_EQ(batch->PushCount(), 4u);
    const SkeletonBatch::Geometry& g = batch->CommandAt(2)->geometry;
    ASSERT_EQ(g.vertexCount, 8);
    ASSERT_EQ(g.indexCount, 12);
    EXPECT_EQ(std::vector<uint16_t>(g.indices, g.indices + 12),
              (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    const uint8_t pair[8] = {0x20, 0x40, 0x60, 0xFF, 0xFF * 0x80 / 255, 0x80 * 0x80 / 255, 0, 0x80};
    for (int k = 0; k < 8; ++k) {
        const SkeletonBatch::Vertex& w = g.vertices[k];
        const Point& p = k < 4 ? quad[k] : next[k - 4];
        EXPECT_EQ(w.x, p.x) << k;
        EXPECT_EQ(w.y, p.y) << k;
        EXPECT_EQ(w.u, uv[k % 4].x) << k;
        EXPECT_EQ(w.v, uv[k % 4].y) << k;
        EXPECT_EQ(std::memcmp(w.colour, pair, 4), 0) << k;
        EXPECT_EQ(std::memcmp(w.dark, pair + 4, 4), 0) << k;
    }
    renderer_->Flush();
}

TEST_P(KeloRendererTest, FilledShapesAndLinesReachTheScreen) {
    const Point quad[4] = {{8, 8}, {24, 8}, {24, 24}, {8, 24}};
    renderer_->FillQuad(quad, 0xFFFF0000u);
    const Point line[2] = {{0, 40.5f}, {64, 40.5f}};
    renderer_->DrawLineStrip(line, 2, 0xFF00FF00u);
    renderer_->EndFrame();
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(16, 16), Rgba{255, 0, 0, 255}, 1));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(30, 16), Rgba{0, 0, 0, 0}, 1));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(32, 40), Rgba{0, 255, 0, 255}, 1));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(32, 44), Rgba{0, 0, 0, 0}, 1));
}

// Textured drawing is scissored by the clip in force; an unbounded push inside a clip leaves that clip in force
// for the drawing after its pop.
TEST_P(KeloRendererTest, ClipRectanglesScissorTexturedDrawing) {
    TestTexture white = MakeTestTexture(4, 4, std::vector<Rgba>(16, Rgba{255, 255, 255, 255}), true);
    const Point full[4] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    const Point uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_TRUE(renderer_->PushClipRect(Rect{0, 0, 32, 64}, true));
    ASSERT_TRUE(renderer_->PushClipRect(Rect{-100, -100, 50000, 50000}, true));
    renderer_->PopClipRect();
    renderer_->DrawTexturedPolygon(&white.record, full, uv, 0xFFFFFFFFu, 0, 0, 4);
    renderer_->PopClipRect();
    renderer_->EndFrame();
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(16, 32), Rgba{255, 255, 255, 255}, 1));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(31, 32), Rgba{255, 255, 255, 255}, 1));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(32, 32), Rgba{0, 0, 0, 0}, 1));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(60, 5), Rgba{0, 0, 0, 0}, 1));
}

// Untextured fills, bands and lines are scissored by the clip in force when they were queued, as textured drawing
// is: a quad queued under a clip stays cut after the pop, the one queued after it is whole.
TEST_P(KeloRendererTest, ClipRectanglesScissorUntexturedDrawing) {
    const Point left[4] = {{0, 0}, {64, 0}, {64, 16}, {0, 16}};     // rows 0-15, red
    const Point band[4] = {{0, 24}, {0, 40}, {64, 24}, {64, 40}};   // rows 24-39, green (left/right pairs)
    const Point line[2] = {{0, 44.5f}, {64, 44.5f}};                // row 44, blue
    const Point whole[4] = {{0, 52}, {64, 52}, {64, 60}, {0, 60}};  // rows 52-59, white, no clip
    ASSERT_TRUE(renderer_->PushClipRect(Rect{0, 0, 32, 64}, true));
    renderer_->FillQuad(left, 0xFFFF0000u);
    ASSERT_TRUE(renderer_->PushClipRect(Rect{8, 0, 16, 64}, true));
    renderer_->DrawQuadStrip(band, 4, 0xFF00FF00u);  // the same batch, a new clip
    renderer_->DrawLineStrip(line, 2, 0xFF0000FFu);
    renderer_->PopClipRect();
    renderer_->PopClipRect();
    renderer_->FillQuad(whole, 0xFFFFFFFFu);
    renderer_->EndFrame();
    const struct {
        int x, y;
        Rgba want;
    } probes[] = {
        {16, 8, {255, 0, 0, 255}},  {31, 8, {255, 0, 0, 255}},      {32, 8, {0, 0, 0, 0}},
        {60, 8, {0, 0, 0, 0}},      {4, 32, {0, 0, 0, 0}},          {8, 32, {0, 255, 0, 255}},
        {23, 32, {0, 255, 0, 255}}, {24, 32, {0, 0, 0, 0}},         {16, 44, {0, 0, 255, 255}},
        {4, 44, {0, 0, 0, 0}},      {40, 44, {0, 0, 0, 0}},         {4, 56, {255, 255, 255, 255}},
        {60, 56, {255, 255, 255, 255}},
    };
    for (const auto& p : probes) {
        EXPECT_TRUE(NearRgba(gl_.ReadPixel(p.x, p.y), p.want, 1)) << p.x << "," << p.y;
    }
}

// A clip that leaves nothing drops untextured drawing, as it drops textured drawing.
TEST_P(KeloRendererTest, EmptyClipDropsUntexturedDrawing) {
    const Point quad[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Point line[2] = {{0, 0}, {5, 5}};
    ASSERT_TRUE(renderer_->PushClipRect(Rect{5, 5, 0, 10}, false));
    renderer_->FillQuad(quad, 0xFFFFFFFFu);
    renderer_->FillTriangle(quad, 0xFFFFFFFFu);
    renderer_->DrawQuadStrip(quad, 4, 0xFFFFFFFFu);
    renderer_->DrawLineStrip(line, 2, 0xFFFFFFFFu);
    EXPECT_EQ(renderer_->TriangleVertexCount(), 0u);
    EXPECT_EQ(renderer_->LineVertexCount(), 0u);
    renderer_->PopClipRect();
}

INSTANTIATE_TEST_SUITE_P(Api, KeloRendererTest, ::testing::Values(GlApi::kES2, GlApi::kES1),
                         [](const ::testing::TestParamInfo<GlApi>& info) { return GlApiName(info.param); });

}  // namespace
}  // namespace kelo
