// The quad ways into the textured batch (DrawTexturedRect, DrawTexturedQuad, and DrawImageFill's one-quad fills
// through them) queue byte for byte what DrawTexturedPolygon queues for the same four corners: commands, vertices,
// indices, pushes, render-state ids taken and what they flush, over tints, flags, textures, clips, pending
// untextured drawing, continued and new pieces, transforms and non-finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/render_state.h"
#include "platform/render/image_fill.h"
#include "platform/render/skeleton_batch.h"
#include "tests/support/render_fixture.h"

namespace kelo {
namespace {

using spine::SkeletonBatch;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

template <class T>
void Put(std::vector<uint8_t>& out, const T& value) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

TestTexture White(bool premultiplied) {
    return MakeTestTexture(4, 4, std::vector<Rgba>(16, Rgba{255, 255, 255, 255}), premultiplied);
}

class TexturedQuadTest : public RenderTest {
protected:
    // Runs draw after setup on an empty batch and gives everything it left: the queued commands whole (their
    // vertices and indices included), the counts, the ids taken, the untextured batches and the engine's draws. The
    // clips the setup pushed are popped and the batch flushed afterwards.
    template <class Setup, class Draw>
    std::vector<uint8_t> Queued(Setup setup, Draw draw) {
        // Flushing before the engine's draws are cleared keeps anything left by the previous run
        // or case out of this record, so the draw alone decides what follows.
        renderer_->Flush();
        engine_->calls.clear();
        setup();
        // The id is read after setup, so ids that setup's drawing took are not counted; only those
        // taken inside draw are.
        const uint32_t id = NextRenderStateId();
        draw();
        std::vector<uint8_t> out;
        // Only the difference enters the record, so the three runs of a case can match however
        // many ids earlier runs used.
        Put(out, NextRenderStateId() - id);
        SkeletonBatch* batch = SkeletonBatch::Instance();
        Put(out, batch->CommandCount());
        Put(out, batch->PushCount());
        Put(out, batch->UsedVertices());
        Put(out, batch->UsedIndices());
        Put(out, renderer_->LineVertexCount());
        Put(out, renderer_->TriangleVertexCount());
        // Engine draws made during setup or draw are counted, so a draw that flushes pending work
        // one way and not the other makes the records differ.
        Put(out, engine_->calls.size());
        for (uint32_t i = 0; i < batch->CommandCount(); ++i) {
            const SkeletonBatch::Command& c = *batch->CommandAt(i);
            Put(out, c.owner);
            Put(out, c.texture);
            Put(out, c.state);
            Put(out, c.sourceFactor);
            Put(out, c.destinationFactor);
            Put(out, c.flags);
            Put(out, c.clip);
            Put(out, c.zBase);
            Put(out, c.z);
            Put(out, c.geometry.vertexCount);
            Put(out, c.geometry.indexCount);
            // Vertices are copied as raw bytes rather than compared as floats, so a negative zero
            // differs from a positive one and NaN positions still compare equal between runs.
            const uint8_t* v = reinterpret_cast<const uint8_t*>(c.geometry.vertices);
            out.insert(out.end(), v, v + sizeof(SkeletonBatch::Vertex) * size_t(c.geometry.vertexCount));
            for (int32_t k = 0; k < c.geometry.indexCount; ++k) Put(out, c.geometry.indices[k]);
        }
        while (renderer_->ClipDepth() > 0) renderer_->PopClipRect();
        renderer_->Flush();
        return out;
    }
};

// For each case the same setup runs before each of three draws: the general polygon, the rect and
// the quad. The rect and quad records must match the polygon's byte for byte.
TEST_P(TexturedQuadTest, RectAndQuadQueueWhatThePolygonQueues) {
    // The nearest texture has the same premultiplied pixels as the other one; it differs only by
    // having linear cleared.
    TestTexture plain = White(false), premultiplied = White(true), nearest = White(true);
    nearest.record.linear = 0;
    const Point line[2] = {{0, 0}, {5, 5}};
    const Point tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    // Unit square, used both as positions and as texture coordinates by the setups that leave a
    // textured piece pending.
    const Point unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    enum Before { kNothing, kSameQuad, kOtherTexture, kLines, kTriangles, kClipInside, kClipOutside, kUnbounded };
    struct Case {
        const char* name;
        Before before;
        int texture;  // 0 straight alpha, 1 premultiplied, 2 premultiplied and nearest, 3 none
        uint32_t colour, flags, dark;
        float x0, y0, x1, y1;
    } cases[] = {
        {"plain", kNothing, 1, 0xFFFFFFFFu, 0, 0, 10, 20, 42, 52},
        {"continues the quad before", kSameQuad, 1, 0xFFFFFFFFu, 0, 0, 10, 20, 42, 52},
        {"after another texture", kOtherTexture, 1, 0xFFFFFFFFu, 0, 0, 10, 20, 42, 52},
        {"straight alpha, tinted, dark", kSameQuad, 0, 0x80FF4020u, 0, 0x80FF8000u, 1, 2, 3, 4},
        {"premultiplied tint and dark", kSameQuad, 1, 0x80FF4020u, 0, 0x80FF8000u, 1, 2, 3, 4},
        {"black dark stays black", kNothing, 1, 0x80FF4020u, 0, 0x40000000u, 1, 2, 3, 4},
        {"opaque dark", kNothing, 1, 0xFF102030u, 0, 0xFF405060u, 1, 2, 3, 4},
        {"nearest filtering", kSameQuad, 2, 0xFFFFFFFFu, 0, 0, 1, 2, 3, 4},
        {"linear after nearest, the same tint", kSameQuad, 1, 0xFFFFFFFFu, 0, 0, 1, 2, 3, 4},
        {"invisible", kLines, 1, 0x00FFFFFFu, 0, 0, 1, 2, 3, 4},
        {"no texture", kLines, 3, 0xFFFFFFFFu, 0, 0, 1, 2, 3, 4},
        {"additive", kSameQuad, 1, 0xFFFFFFFFu, 0x1, 0, 1, 2, 3, 4},
        {"multiply", kNothing, 1, 0xFFFFFFFFu, 0x100, 0, 1, 2, 3, 4},
        {"screen", kNothing, 1, 0xFFFFFFFFu, 0x200, 0, 1, 2, 3, 4},
        {"all blend bits", kNothing, 0, 0xFFFFFFFFu, 0x301, 0, 1, 2, 3, 4},
        {"gradient", kSameQuad, 1, 0xF0FFFFFFu, 0x20, 0x0F102030u, 1, 2, 3, 4},
        {"grayscale, lighten, mask, repeat", kSameQuad, 1, 0xFFFFFFFFu, 0x2 | 0x10 | 0x2000 | 0x1000, 0, 1, 2, 3, 4},
        {"nearest and single tint asked", kNothing, 1, 0xFFFFFFFFu, 0x40 | 0x800, 0xFF00FF00u, 1, 2, 3, 4},
        {"pending lines", kLines, 1, 0xFFFFFFFFu, 0, 0, 1, 2, 3, 4},
        {"pending triangles", kTriangles, 1, 0xFFFFFFFFu, 0, 0, 1, 2, 3, 4},
        {"inside a clip", kClipInside, 1, 0xFFFFFFFFu, 0, 0, 10, 20, 42, 52},
        {"outside a clip", kClipOutside, 1, 0xFFFFFFFFu, 0, 0, 10, 20, 42, 52},
        {"under an unbounded clip", kUnbounded, 1, 0xFFFFFFFFu, 0, 0, 10, 20, 42, 52},
        {"mirrored", kSameQuad, 1, 0xFFFFFFFFu, 0, 0, 42, 52, 10, 20},
        {"negative zeros", kSameQuad, 1, 0xFFFFFFFFu, 0, 0, -0.0f, -0.0f, 0.0f, -0.0f},
        {"not a number", kSameQuad, 1, 0xFFFFFFFFu, 0, 0, kNaN, 2, 3, kNaN},
        {"infinite", kSameQuad, 1, 0xFFFFFFFFu, 0, 0, -kInf, 2, kInf, 4},
        {"not a number under a clip", kClipInside, 1, 0xFFFFFFFFu, 0, 0, kNaN, 20, 42, 52},
        {"huge", kSameQuad, 1, 0xFFFFFFFFu, 0, 0, -3e38f, 1e30f, 3e38f, 2e30f},
    };
    // Index 3 maps to no texture, so the "no texture" case passes nullptr to all three draws.
    const TextureRecord* textures[4] = {&plain.record, &premultiplied.record, &nearest.record, nullptr};
    for (const Case& c : cases) {
        const TextureRecord* t = textures[c.texture];
        // Corners go top-left, top-right, bottom-right, bottom-left from (x0, y0) to (x1, y1). The
        // rect and quad calls must produce this same order.
        const Point corners[4] = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
        // v1 is NaN in every case, so the bottom row of texture coordinates is never finite. Any
        // path that drops or rewrites it would differ from the polygon.
        const float u0 = 0.125f, v0 = 0.25f, u1 = 0.75f, v1 = kNaN;
        const Point uvs[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        auto setup = [&] {
            switch (c.before) {
                case kNothing:
                    break;
                case kSameQuad:
                    // The tint is made opaque by OR-ing in 0xFF000000, and the case's own texture
                    // is used, falling back to plain when there is none, so a piece of that
                    // texture is pending for the draw to continue.
                    renderer_->DrawTexturedPolygon(t ? t : &plain.record, unit, unit, c.colour | 0xFF000000u, c.flags,
                                                   c.dark, 4);
                    break;
                case kOtherTexture:
                    // Always the straight-alpha texture, so cases that use the premultiplied one
                    // find a different texture pending.
                    renderer_->DrawTexturedPolygon(&plain.record, unit, unit, c.colour, c.flags, c.dark, 4);
                    break;
                case kLines:
                    renderer_->DrawLineStrip(line, 2, 0xFFFFFFFFu);
                    break;
                case kTriangles:
                    renderer_->FillTriangle(tri, 0xFFFFFFFFu);
                    break;
                case kClipInside:
                    ASSERT_TRUE(renderer_->PushClipRect(Rect{0, 0, 30, 30}, true));
                    break;
                case kClipOutside:
                    ASSERT_TRUE(renderer_->PushClipRect(Rect{50, 0, 10, 10}, true));
                    break;
                case kUnbounded:
                    ASSERT_TRUE(renderer_->PushClipRect(Rect{-100, -100, 50000, 50000}, true));
                    break;
            }
        };
        const std::vector<uint8_t> general =
            Queued(setup, [&] { renderer_->DrawTexturedPolygon(t, corners, uvs, c.colour, c.flags, c.dark, 4); });
        const std::vector<uint8_t> rect = Queued(setup, [&] {
            renderer_->DrawTexturedRect(t, c.x0, c.y0, c.x1, c.y1, u0, v0, u1, v1, c.colour, c.flags, c.dark);
        });
        const std::vector<uint8_t> quad =
            Queued(setup, [&] { renderer_->DrawTexturedQuad(t, corners, u0, v0, u1, v1, c.colour, c.flags, c.dark); });
        // Whole-record equality also covers the id count, the untextured vertex counts and the
        // engine draw count written before the commands.
        EXPECT_TRUE(rect == general) << c.name;
        EXPECT_TRUE(quad == general) << c.name;
    }
}

// The one-quad fills (the plain, snapped one and the unsnapped one) against each corner transformed, snapped where
// the fill snaps, and drawn as a polygon.
TEST_P(TexturedQuadTest, OneQuadFillsQueueWhatThePolygonQueues) {
    struct Case {
        const char* name;
        // Laid out below as a 3x3 array, so a transformed point is (a*x + c*y + tx, b*x + d*y +
        // ty).
        std::vector<float> matrix;  // a, b, c, d, tx, ty
        uint32_t colour, blendType, blendColour;
        std::vector<float> source;  // texels x0, y0, x1, y1, or none
        Point offset;
    } cases[] = {
        {"moved", {1, 0, 0, 1, 10.25f, 20.75f}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"on half pixels", {1, 0, 0, 1, 10.5f, -3.5f}, 0xFFFFFFFFu, 0, 0, {}, {0.5f, 0}},
        {"halves below zero", {1, 0, 0, 1, -0.5f, -1.5f}, 0xFFFFFFFFu, 0, 0, {}, {-32.5f, 0}},
        {"just under halves", {1, 0, 0, 1, 0.49999997f, -0.50000006f}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"about 2^23", {1, 0, 0, 1, 8388600.5f, -8388600.5f}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"about 2^31", {1, 0, 0, 1, 2147483520.0f, -2147483904.0f}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"scaled", {2.5f, 0, 0, 0.75f, 3, 4}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"mirrored", {-1, 0, 0, -2, 40.5f, 30.25f}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"negative zeros", {1, -0.0f, -0.0f, 1, -0.0f, -0.0f}, 0xFFFFFFFFu, 0, 0, {}, {-0.0f, -0.0f}},
        {"turned", {0.8f, 0.6f, -0.6f, 0.8f, 3.5f, 4.5f}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"sheared", {1, 0, 0.5f, 1, 2, 3}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"sheared the other way", {1, 0.25f, 0, 1, 2, 3}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"tinted and blended", {1, 0, 0, 1, 5, 5}, 0x80FF4020u, 0x1, 0x80FF8000u, {}, {0, 0}},
        {"gradient", {1, 0, 0, 1, 5, 5}, 0xF0FFFFFFu, 0x20, 0x0F102030u, {}, {0, 0}},
        {"masked", {1, 0, 0, 1, 5, 5}, 0xFFFFFFFFu, 0x2000, 0, {}, {0, 0}},
        {"invisible", {1, 0, 0, 1, 5, 5}, 0x00FFFFFFu, 0, 0, {}, {0, 0}},
        {"a source crop", {1, 0, 0, 1, 5, 5}, 0xFFFFFFFFu, 0, 0, {1, 2, 3.5f, 4}, {0, 0}},
        {"not a number in the translation", {1, 0, 0, 1, kNaN, 5}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"not a number in the turn", {1, kNaN, 0, 1, 5, 5}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"infinite scale", {kInf, 0, 0, 1, 5, 5}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
        {"infinite offset", {1, 0, 0, 1, 5, 5}, 0xFFFFFFFFu, 0, 0, {}, {kInf, 0}},
        {"infinite offset, turned", {0.8f, 0.6f, -0.6f, 0.8f, 3.5f, 4.5f}, 0xFFFFFFFFu, 0, 0, {}, {0, -kInf}},
        {"huge", {1e30f, 0, 0, 1e30f, 3e38f, -3e38f}, 0xFFFFFFFFu, 0, 0, {}, {0, 0}},
    };
    const TestTexture texture = White(true);
    const TextureRecord& t = texture.record;
    for (const Case& c : cases) {
        // Mode 0 is the snapped fill, so the expected corners are rounded. kFillUnsnapped leaves
        // them as transformed.
        for (const uint32_t mode : {0u, uint32_t(kFillUnsnapped)}) {
            RenderState s;
            s.id = 9;
            const float* m = c.matrix.data();
            // Elements 0, 1 and 3, 4 hold the linear part and 6, 7 the translation, matching the
            // indexing in the corner loop below.
            const float layout[9] = {m[0], m[1], 0, m[2], m[3], 0, m[4], m[5], 1};
            std::memcpy(s.matrix, layout, sizeof layout);
            s.colour = c.colour;
            s.blendType = c.blendType;
            s.blendColour = c.blendColour;
            s.scaleType = mode;
            const float* source = c.source.empty() ? nullptr : c.source.data();
            const float L = source ? source[0] : 0.0f, T = source ? source[1] : 0.0f;
            const float R = source ? source[2] : t.width, B = source ? source[3] : t.height;
            // Without a source crop the quad spans the whole texture; with one it spans R - L by B
            // - T from the offset. For "a source crop" (1, 2, 3.5, 4) at offset (0, 0) the corners
            // are (0,0), (2.5,0), (2.5,2) and (0,2).
            const float x0 = c.offset.x, y0 = c.offset.y, x1 = x0 + (R - L), y1 = y0 + (B - T);
            // Scales from texels to texture coordinates, so a texel edge at width maps to maxS.
            const float us = t.maxS / t.width, vs = t.maxT / t.height;
            const Point local[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            Point corners[4];
            for (int k = 0; k < 4; ++k) {
                const float x = local[k].x, y = local[k].y;
                corners[k] = {s.matrix[0] * x + s.matrix[3] * y + s.matrix[6],
                              s.matrix[1] * x + s.matrix[4] * y + s.matrix[7]};
                // Rounds half up as floor(v + 0.5). The crop above translated by (5, 5) gives x =
                // 7.5, which becomes 8, and -1.5 in "halves below zero" becomes -1.
                if (mode == 0) corners[k] = {std::floor(corners[k].x + 0.5f), std::floor(corners[k].y + 0.5f)};
            }
            const Point uvs[4] = {{L * us, T * vs}, {R * us, T * vs}, {R * us, B * vs}, {L * us, B * vs}};
            const std::string name = std::string(c.name) + (mode ? ", unsnapped" : "");
            const std::vector<uint8_t> general = Queued(
                [] {},
                [&] { renderer_->DrawTexturedPolygon(&t, corners, uvs, c.colour, c.blendType, c.blendColour, 4); });
            const std::vector<uint8_t> fill = Queued(
                [] {}, [&] { DrawImageFill(s, &t, nullptr, source, renderer_.get(), &c.offset, nullptr, nullptr, 0); });
            EXPECT_TRUE(fill == general) << name;
        }
    }
}

// Every case runs under both GL APIs, and the test name carries the API name.
INSTANTIATE_TEST_SUITE_P(Api, TexturedQuadTest, ::testing::Values(GlApi::kES2, GlApi::kES1),
                         [](const ::testing::TestParamInfo<GlApi>& info) { return GlApiName(info.param); });

}  // namespace
}  // namespace kelo
