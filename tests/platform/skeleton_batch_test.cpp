// The textured batch: merging, z groups, storage growth and what reaches the screen.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/render/rendering_engine.h"
#include "platform/render/skeleton_batch.h"
#include "tests/support/gl_test_context.h"

namespace kelo {
namespace {

using spine::SkeletonBatch;
using Vertex = SkeletonBatch::Vertex;

// Forwards to the real engine and keeps what each indexed draw received.
class RecordingEngine : public IRenderingEngine {
public:
    struct Draw {
        uint32_t state;
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        bool scissor;
    };

    explicit RecordingEngine(IRenderingEngine* inner) : inner_(inner) {}
    void Initialize() override { inner_->Initialize(); }
    void ApplyModelView(const float* m) override { inner_->ApplyModelView(m); }
    void SetView(const float* m) override { inner_->SetView(m); }
    void SetProjection(const float* m) override { inner_->SetProjection(m); }
    void SetOrtho2D() override { inner_->SetOrtho2D(); }
    void SetRenderMode(uint32_t state) override {
        state_ = state;
        inner_->SetRenderMode(state);
    }
    void DrawLines(const ColorVertex* v, int32_t n) override { inner_->DrawLines(v, n); }
    void DrawTriangles(const ColorVertex* v, int32_t n) override { inner_->DrawTriangles(v, n); }
    void DrawTexturedTriangles(const void* v, int32_t n) override { inner_->DrawTexturedTriangles(v, n); }
    void DrawIndexedTexturedTriangles(const Vertex* v, const uint16_t* idx, int32_t vertexCount, int32_t first,
                                      int32_t n) override {
        draws.push_back({state_, std::vector<Vertex>(v, v + vertexCount),
                         std::vector<uint16_t>(idx + first, idx + first + 3 * n), glIsEnabled(GL_SCISSOR_TEST) != 0});
        inner_->DrawIndexedTexturedTriangles(v, idx, vertexCount, first, n);
    }
    void DrawSkinned(const float* const* m, int32_t c, int32_t vc, int32_t f, int32_t n) override {
        inner_->DrawSkinned(m, c, vc, f, n);
    }

    std::vector<Draw> draws;

private:
    IRenderingEngine* inner_;
    uint32_t state_ = 0;
};

constexpr uint64_t Blend(uint32_t source, uint32_t destination) {
    return static_cast<uint64_t>(source) | (static_cast<uint64_t>(destination) << 32);
}
const uint64_t kPremultiplied = Blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

class SkeletonBatchTest : public GlApiTest {
protected:
    void SetUp() override {
        GlApiTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        inner_.reset(CreateRenderingEngine());
        inner_->Initialize();
        inner_->SetOrtho2D();
        engine_.reset(new RecordingEngine(inner_.get()));
        white_ = MakeTestTexture(1, 1, {{255, 255, 255, 255}}, true);
        gl_.Clear({0, 0, 0, 255});
    }
    void TearDown() override {
        engine_.reset();
        inner_.reset();
        GlApiTest::TearDown();
    }

    // A quad (x0, y0)-(x1, y1) in the batch's storage, uv over the whole texture, in one vertex colour.
    SkeletonBatch::Geometry Quad(float x0, float y0, float x1, float y1, Rgba c = {255, 255, 255, 255}) {
        SkeletonBatch::Geometry g;
        g.vertices = batch_.AllocVertices(4);
        g.indices = batch_.AllocIndices(6);
        g.vertexCount = 4;
        g.indexCount = 6;
        QuadVertices(g.vertices, x0, y0, x1, y1, c);
        const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
        std::memcpy(g.indices, idx, sizeof(idx));
        return g;
    }
    static void QuadVertices(Vertex* out, float x0, float y0, float x1, float y1, Rgba c) {
        const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1}, us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            Vertex& v = out[i];
            v.x = xs[i];
            v.y = ys[i];
            v.u = us[i];
            v.v = vs[i];
            const uint8_t b[4] = {c.r, c.g, c.b, c.a};
            std::memcpy(v.colour, b, 4);
            std::memset(v.dark, 0, 4);
        }
    }

    SkeletonBatch::Command* Push(const SkeletonBatch::Geometry& g, int32_t z = 0, uint32_t flags = 7,
                                 void* owner = nullptr, SkeletonBatch::ClipRecord clip = {}, uint32_t state = 0x800,
                                 const TextureRecord* texture = nullptr, uint64_t blend = kPremultiplied) {
        RenderState rs;
        rs.blendType = state;
        return batch_.PushCommand(owner, z, 0, texture ? texture : &white_.record, blend, g, rs, flags, clip);
    }

    SkeletonBatch batch_;
    std::unique_ptr<IRenderingEngine> inner_;
    std::unique_ptr<RecordingEngine> engine_;
    TestTexture white_;
};

TEST_P(SkeletonBatchTest, AnEmptyFlushDrawsNothing) {
    batch_.AllocVertices(10);  // reserved but never pushed
    batch_.Flush();
    EXPECT_TRUE(engine_->draws.empty());
    EXPECT_EQ(batch_.UsedVertices(), 0u);
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(5, 5), {0, 0, 0, 255}, 0));
}

TEST_P(SkeletonBatchTest, EqualConsecutiveQuadsMergeIntoOneDrawWithRaisedIndices) {
    Push(Quad(0, 0, 10, 10));
    Push(Quad(20, 20, 30, 30));
    batch_.Flush();
    ASSERT_EQ(engine_->draws.size(), 1u);
    EXPECT_EQ(engine_->draws[0].vertices.size(), 8u);
    EXPECT_EQ(engine_->draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(5, 5), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(25, 25), {255, 255, 255, 255}, 0));
    EXPECT_EQ(batch_.CommandCount(), 0u);
}

TEST_P(SkeletonBatchTest, EachDifferenceStartsANewRun) {
    TestTexture other = MakeTestTexture(1, 1, {{255, 255, 255, 255}}, true);
    SkeletonBatch::ClipRecord clip;
    clip.width = clip.height = 30;
    const struct {
        const char* name;
        SkeletonBatch::ClipRecord clip;
        uint32_t state;
        const TextureRecord* texture;
        uint64_t blend;
    } cases[] = {
        {"scissor", clip, 0x800, nullptr, kPremultiplied},
        {"state word", {}, 0x800 | 0x40, nullptr, kPremultiplied},
        {"texture", {}, 0x800, &other.record, kPremultiplied},
        {"source factor", {}, 0x800, nullptr, Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)},
        {"destination factor", {}, 0x800, nullptr, Blend(GL_ONE, GL_ONE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_->draws.clear();
        Push(Quad(0, 0, 10, 10));
        Push(Quad(20, 20, 30, 30), 0, 7, nullptr, c.clip, c.state, c.texture, c.blend);
        batch_.Flush();
        EXPECT_EQ(engine_->draws.size(), 2u);
    }
}

TEST_P(SkeletonBatchTest, ScissorClipsAndAZeroWidthClipMeansNone) {
    SkeletonBatch::ClipRecord clip;
    clip.x = 10.9f;  // truncated to 10
    clip.y = 10;
    clip.width = 20;
    clip.height = 20;
    Push(Quad(0, 0, 64, 32), 0, 7, nullptr, clip);
    SkeletonBatch::ClipRecord zeroWidth;
    zeroWidth.height = 5;
    Push(Quad(0, 32, 64, 64), 0, 7, nullptr, zeroWidth);
    batch_.Flush();
    ASSERT_EQ(engine_->draws.size(), 2u);
    EXPECT_TRUE(engine_->draws[0].scissor);
    EXPECT_FALSE(engine_->draws[1].scissor);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(10, 10), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(9, 10), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(30, 20), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(5, 50), {255, 255, 255, 255}, 0));
}

intptr_t OwnerTag(const SkeletonBatch::Command* c) { return reinterpret_cast<intptr_t>(c->owner); }

TEST_P(SkeletonBatchTest, InsideAGroupCommandsSortByZAndEqualZKeepsPushOrder) {
    Push(Quad(0, 0, 1, 1), 9, 7, reinterpret_cast<void*>(100));  // before the group: never moves
    batch_.BeginGroup();
    const int32_t zs[4] = {5, 3, 5, 1};
    for (int i = 0; i < 4; ++i) {
        Push(Quad(0, 0, 1, 1), zs[i], 3, reinterpret_cast<void*>(intptr_t{i + 1}));
    }
    ASSERT_EQ(batch_.CommandCount(), 5u);
    const intptr_t order[5] = {100, 4, 2, 1, 3};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(OwnerTag(batch_.CommandAt(i)), order[i]) << i;
    }
    batch_.EndGroup();
    batch_.Flush();

    // Outside a group the push order stands whatever the z.
    for (int i = 0; i < 4; ++i) {
        Push(Quad(0, 0, 1, 1), zs[i], 3, reinterpret_cast<void*>(intptr_t{i + 1}));
    }
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(OwnerTag(batch_.CommandAt(i)), intptr_t(i + 1)) << i;
    }
    batch_.Flush();
}

TEST_P(SkeletonBatchTest, AGroupOpenedOnAnEmptyBatchSortsDownToTheFirstCommand) {
    batch_.BeginGroup();
    EXPECT_EQ(batch_.GroupStart(), 0);
    Push(Quad(0, 0, 64, 64, {255, 0, 0, 255}), 2, 3, reinterpret_cast<void*>(1));
    Push(Quad(0, 0, 64, 64, {0, 0, 255, 255}), -7, 3, reinterpret_cast<void*>(2));
    EXPECT_EQ(OwnerTag(batch_.CommandAt(0)), 2);
    batch_.EndGroup();
    batch_.Flush();
    // The lower z is drawn first: the red quad of z 2 is on top.
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(32, 32), {255, 0, 0, 255}, 0));
}

TEST_P(SkeletonBatchTest, SameDepthFlagFollowsTheLastCommandOnlyWhenOneIsQueued) {
    SkeletonBatch::Command* first =
        batch_.PushCommand(nullptr, 40, 2, &white_.record, kPremultiplied, Quad(0, 0, 1, 1), RenderState(), 7, {});
    EXPECT_EQ(first->zBase, 40);  // nothing queued before it: keeps what it was given
    EXPECT_EQ(first->z, 42);
    batch_.Flush();

    batch_.BeginGroup();
    batch_.PushCommand(nullptr, 10, 5, &white_.record, kPremultiplied, Quad(0, 0, 1, 1), RenderState(), 3, {});
    batch_.EndGroup();  // the group's last command takes z base = its z
    SkeletonBatch::Command* same =
        batch_.PushCommand(nullptr, 99, 7, &white_.record, kPremultiplied, Quad(0, 0, 1, 1), RenderState(), 7, {});
    EXPECT_EQ(same->zBase, 15);
    EXPECT_EQ(same->z, 15);
    batch_.Flush();
}

TEST_P(SkeletonBatchTest, The2049thCommandDoublesThePoolWithFreshStateIds) {
    SkeletonBatch::Geometry g = Quad(0, 0, 1, 1);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 2049; ++i) {
        SkeletonBatch::Command* c =
            batch_.PushCommand(nullptr, 0, 0, &white_.record, kPremultiplied, g, RenderState(), 1 | 2, {});
        ids.push_back(c->state.id);
    }
    EXPECT_EQ(batch_.PoolSize(), 4096u);
    EXPECT_NE(ids[2048], 0u);
    EXPECT_EQ(std::count(ids.begin(), ids.end() - 1, ids[2048]), 0);
    batch_.Flush();
}

TEST_P(SkeletonBatchTest, GrowingTheStorageCarriesQueuedGeometryAlong) {
    SkeletonBatch::Geometry g = Quad(0, 0, 32, 32, {0, 255, 0, 255});
    const uint16_t ownIndices[6] = {0, 1, 2, 2, 3, 0};
    SkeletonBatch::Geometry own = Quad(32, 32, 64, 64, {255, 0, 255, 255});
    own.indices = const_cast<uint16_t*>(ownIndices);
    SkeletonBatch::Command* a = Push(g);
    SkeletonBatch::Command* b = Push(own, 0, 7, nullptr, {}, 0x800 | 0x40);
    batch_.AllocVertices(static_cast<uint32_t>(batch_.VertexCapacity()));  // forces a move
    batch_.AllocIndices(batch_.IndexCapacity());
    EXPECT_NE(a->geometry.vertices, g.vertices);
    EXPECT_EQ(a->geometry.vertices[0].colour[1], 255);
    EXPECT_NE(a->geometry.indices, g.indices);
    EXPECT_EQ(b->geometry.indices, ownIndices);  // the drawer's own memory stays
    // A grown vertex is (0, 0, 0, white, white, 0, 0).
    const Vertex* fresh = batch_.AllocVertices(1);
    EXPECT_EQ(fresh->x, 0.0f);
    EXPECT_EQ(fresh->colour[0], 255);
    EXPECT_EQ(fresh->dark[3], 255);
    batch_.Flush();
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(10, 10), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(50, 50), {255, 0, 255, 255}, 0));
}

TEST_P(SkeletonBatchTest, WithoutVertexColoursTheClipColourPairPaintsEveryVertex) {
    SkeletonBatch::ClipRecord clip;
    const uint8_t colour[4] = {30, 140, 220, 255};
    std::memcpy(clip.colour, colour, 4);
    // Flag 0x1 only: positions final, colours from the clip record.
    Push(Quad(0, 0, 64, 64, {255, 255, 255, 255}), 0, 1, nullptr, clip);
    batch_.Flush();
    ASSERT_EQ(engine_->draws.size(), 1u);
    for (const Vertex& v : engine_->draws[0].vertices) {
        EXPECT_EQ(std::memcmp(v.colour, colour, 4), 0);
    }
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(20, 20), {30, 140, 220, 255}, 0));
}

TEST_P(SkeletonBatchTest, PositionsNotFinalGoThroughTheRenderStateMatrix) {
    RenderState rs;
    rs.blendType = 0x800 | 0x8000;
    // Scale by 2 then move by (10, 20): x' = 2x + 10, y' = 2y + 20.
    rs.matrix[0] = 2;
    rs.matrix[4] = 2;
    rs.matrix[6] = 10;
    rs.matrix[7] = 20;
    batch_.PushCommand(nullptr, 0, 0, &white_.record, kPremultiplied, Quad(0, 0, 5, 5), rs, 2 | 8, {});
    batch_.Flush();
    ASSERT_EQ(engine_->draws.size(), 1u);
    EXPECT_EQ(engine_->draws[0].state, 0x800u | 0x8000u);
    EXPECT_FLOAT_EQ(engine_->draws[0].vertices[2].x, 20);
    EXPECT_FLOAT_EQ(engine_->draws[0].vertices[2].y, 30);
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(15, 25), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(5, 5), {0, 0, 0, 255}, 0));
}

TEST_P(SkeletonBatchTest, AMergedRunNeverAddressesPast65536Vertices) {
    // 16,384 quads (65,536 vertices) in a corner, then one more elsewhere: the last must not wrap onto the first.
    for (int i = 0; i < 16384; ++i) {
        Push(Quad(0, 0, 4, 4, {0, 0, 255, 255}));
    }
    Push(Quad(40, 40, 60, 60, {255, 128, 0, 255}));
    batch_.Flush();
    ASSERT_EQ(engine_->draws.size(), 2u);
    EXPECT_EQ(engine_->draws[0].vertices.size(), 65536u);
    EXPECT_EQ(engine_->draws[1].vertices.size(), 4u);
    EXPECT_EQ(engine_->draws[1].indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(50, 50), {255, 128, 0, 255}, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(2, 2), {0, 0, 255, 255}, 0));
}

TEST_P(SkeletonBatchTest, ACommandWithAnIndexPastItsVerticesIsNotDrawn) {
    SkeletonBatch::Geometry bad = Quad(0, 0, 64, 64, {255, 0, 0, 255});
    bad.indices[5] = 4;
    Push(bad);
    Push(Quad(0, 0, 8, 8));
    batch_.Flush();
    ASSERT_EQ(engine_->draws.size(), 1u);
    EXPECT_EQ(engine_->draws[0].vertices.size(), 4u);
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(40, 40), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(4, 4), {255, 255, 255, 255}, 0));
}

// Every index of a triangle list is checked against its command's vertices, wherever it lies in the list and
// however high it is; a last partial triangle is not drawn, so its indices are not asked about.
TEST_P(SkeletonBatchTest, AnyIndexPastTheVerticesOfATriangleListKeepsItFromBeingDrawn) {
    const struct {
        const char* name;
        int32_t vertices;
        int32_t indices;
        int32_t at;  // where the index below goes (-1: nowhere)
        uint16_t index;
        bool drawn;
    } cases[] = {
        {"all inside", 27, 27, -1, 0, true},
        {"first", 27, 27, 0, 27, false},
        {"last of the first eight", 27, 27, 7, 27, false},
        {"first of the second eight", 27, 27, 8, 30, false},
        {"in the last eight", 27, 27, 20, 65535, false},
        {"among the last three", 27, 27, 26, 28, false},
        {"in a partial triangle", 27, 28, 27, 500, true},
        {"high and inside", 40001, 27, 12, 40000, true},
        {"high and past", 40001, 27, 12, 40001, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_->draws.clear();
        SkeletonBatch::Geometry g;
        g.vertices = batch_.AllocVertices(uint32_t(c.vertices));
        g.indices = batch_.AllocIndices(c.indices);
        g.vertexCount = c.vertices;
        g.indexCount = c.indices;
        for (int32_t i = 0; i < c.indices; ++i) g.indices[i] = uint16_t(i % 27);
        if (c.at >= 0) g.indices[c.at] = c.index;
        Push(g);
        batch_.Flush();
        EXPECT_EQ(engine_->draws.size(), c.drawn ? 1u : 0u);
    }
}

// One step of a queue: a piece, a command, a reservation no command takes, or a group's bounds.
struct Step {
    enum Kind { kPiece, kCommand, kVertices, kIndices, kBegin, kEnd } kind;
    int count = 1;  // of equal steps
    uint32_t state = 0x800;
    bool scissor = false;
    bool otherTexture = false;
    int32_t z = 0;         // of a command
    int32_t vertices = 4;  // of a piece: a quad, or a list of 3 or 6 (whole triangles)
};

// Pieces draw exactly what the same quads pushed as commands of their own draw: every run, vertex and index, in
// every case where a piece may or may not continue the command before it.
TEST_P(SkeletonBatchTest, PiecesDrawWhatACommandEachDraws) {
    TestTexture other = MakeTestTexture(1, 1, {{255, 255, 255, 255}}, true);
    using K = Step;
    const struct {
        const char* name;
        std::vector<Step> steps;
        uint32_t commands;  // queued with pieces
        size_t draws;
    } cases[] = {
        {"equal pieces", {{K::kPiece, 3}}, 1, 1},
        {"triangle lists after a quad",
         {{K::kPiece}, {K::kPiece, 1, 0x800, false, false, 0, 3}, {K::kPiece, 1, 0x800, false, false, 0, 6}},
         1,
         1},
        {"a state word between", {{K::kPiece}, {K::kPiece, 1, 0x840}, {K::kPiece}}, 3, 3},
        {"a scissor between", {{K::kPiece}, {K::kPiece, 1, 0x800, true}, {K::kPiece}}, 3, 3},
        {"a texture between", {{K::kPiece}, {K::kPiece, 1, 0x800, false, true}, {K::kPiece}}, 3, 3},
        {"after a command", {{K::kCommand}, {K::kPiece, 2}}, 2, 1},
        {"a command between", {{K::kPiece}, {K::kCommand}, {K::kPiece, 2}}, 3, 1},
        {"vertices reserved between", {{K::kPiece}, {K::kVertices}, {K::kPiece}}, 2, 1},
        {"indices reserved between", {{K::kPiece}, {K::kIndices}, {K::kPiece}}, 2, 1},
        {"inside a group",
         {{K::kPiece},
          {K::kBegin},
          {K::kCommand, 1, 0x800, false, false, 5},
          {K::kPiece, 2},
          {K::kCommand, 1, 0x800, false, false, -5},
          {K::kEnd},
          {K::kPiece, 2}},
         7,
         1},
        {"65,537 vertices", {{K::kPiece, 16385}}, 2, 2},
        {"the limit counts the command before", {{K::kCommand}, {K::kPiece, 16384}}, 3, 2},
        {"after a group, an unknown run", {{K::kBegin}, {K::kCommand}, {K::kEnd}, {K::kPiece, 16384}}, 16385, 2},
        {"a new run after the limit", {{K::kPiece, 16385}, {K::kPiece, 1, 0x840}, {K::kPiece, 2}}, 4, 4},
    };
    SkeletonBatch::ClipRecord clip;
    clip.width = clip.height = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RecordingEngine::Draw> draws[2];
        for (int asPieces = 0; asPieces < 2; ++asPieces) {
            engine_->draws.clear();
            int n = 0;
            uint32_t pushes = 0;
            for (const Step& step : c.steps) {
                if (step.kind == K::kPiece || step.kind == K::kCommand) pushes += uint32_t(step.count);
                for (int k = 0; k < step.count; ++k, ++n) {
                    const float x = float(n % 50), y = float(n / 50 % 50);
                    const Rgba colour{uint8_t(n), uint8_t(n >> 8), 200, 255};
                    const TextureRecord* texture = step.otherTexture ? &other.record : &white_.record;
                    const SkeletonBatch::ClipRecord scissor = step.scissor ? clip : SkeletonBatch::ClipRecord{};
                    const int32_t indexCount = step.vertices == 4 ? 6 : step.vertices;
                    switch (step.kind) {
                        case K::kPiece: {
                            // A quad's corners, or triangles over them and two more (of a triangle list of six).
                            SkeletonBatch::Geometry g;
                            SkeletonBatch::Piece p;
                            if (asPieces) {
                                ASSERT_TRUE(batch_.PushPiece(texture, kPremultiplied, step.state, scissor,
                                                             step.vertices, indexCount, &p));
                                g.vertices = p.vertices;
                                g.indices = p.indices;
                            } else {
                                g.vertices = batch_.AllocVertices(uint32_t(step.vertices));
                                g.indices = batch_.AllocIndices(indexCount);
                            }
                            Vertex corners[6];
                            QuadVertices(corners, x, y, x + 8, y + 8, colour);
                            corners[4] = corners[0];
                            corners[5] = corners[2];
                            std::copy(corners, corners + step.vertices, g.vertices);
                            const uint16_t quad[6] = {0, 1, 2, 2, 3, 0}, list[6] = {0, 1, 2, 3, 4, 5};
                            for (int32_t i = 0; i < indexCount; ++i) {
                                g.indices[i] = uint16_t(p.base + (step.vertices == 4 ? quad[i] : list[i]));
                            }
                            g.vertexCount = step.vertices;
                            g.indexCount = indexCount;
                            if (!asPieces) Push(g, 0, 7, nullptr, scissor, step.state, texture);
                            break;
                        }
                        case K::kCommand:
                            // A command given a z of its own keeps it: a group sorts it.
                            Push(Quad(x, y, x + 8, y + 8, colour), step.z, step.z != 0 ? 3 : 7, nullptr, scissor,
                                 step.state, texture);
                            break;
                        case K::kVertices:
                            batch_.AllocVertices(1);
                            break;
                        case K::kIndices:
                            batch_.AllocIndices(3);
                            break;
                        case K::kBegin:
                            batch_.BeginGroup();
                            break;
                        case K::kEnd:
                            batch_.EndGroup();
                            break;
                    }
                }
            }
            EXPECT_EQ(batch_.PushCount(), pushes);
            if (asPieces) {
                EXPECT_EQ(batch_.CommandCount(), c.commands);
            }
            batch_.Flush();
            draws[asPieces] = engine_->draws;
        }
        ASSERT_EQ(draws[1].size(), c.draws);
        ASSERT_EQ(draws[0].size(), c.draws);
        for (size_t d = 0; d < c.draws; ++d) {
            const RecordingEngine::Draw &a = draws[0][d], &b = draws[1][d];
            EXPECT_EQ(a.state, b.state) << d;
            EXPECT_EQ(a.scissor, b.scissor) << d;
            EXPECT_EQ(a.indices, b.indices) << d;
            ASSERT_EQ(a.vertices.size(), b.vertices.size()) << d;
            EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(Vertex)), 0) << d;
        }
    }
}

// Texel and blend cases over a known background: premultiplied and straight alpha, additive.
TEST_P(SkeletonBatchTest, BlendFactorsAndTexelColoursReachTheScreen) {
    const Rgba background{20, 60, 100, 255};
    const struct {
        const char* name;
        Rgba texel;
        bool premultiplied;
        uint64_t blend;
        Rgba expected;
    } cases[] = {
        // src + dst x (1 - a), a = 128/255 (alpha too: 128 + 255 x 127/255)
        {"premultiplied", {100, 50, 25, 128}, true, Blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), {110, 80, 75, 255}},
        // src x a + dst x (1 - a), alpha as well: 128 x 128/255 + 127
        {"straight", {200, 100, 50, 128}, false, Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), {110, 80, 75, 191}},
        // src x a + dst
        {"additive", {200, 100, 50, 128}, false, Blend(GL_SRC_ALPHA, GL_ONE), {120, 110, 125, 255}},
        {"opaque", {250, 10, 5, 255}, true, Blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), {250, 10, 5, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gl_.Clear(background);
        TestTexture tex = MakeTestTexture(1, 1, {c.texel}, c.premultiplied);
        Push(Quad(0, 0, 64, 64), 0, 7, nullptr, {}, 0x800, &tex.record, c.blend);
        batch_.Flush();
        EXPECT_TRUE(NearRgba(gl_.ReadPixel(32, 32), c.expected, 2));
    }
}

TEST_P(SkeletonBatchTest, NearestAndRepeatBitsSetTheTextureParameters) {
    // Two texels: red on the left, blue on the right.
    TestTexture tex = MakeTestTexture(2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}}, true);
    const struct {
        const char* name;
        uint32_t state;
        float u1;
        int x;
        Rgba expected;
    } cases[] = {
        {"nearest", 0x800 | 0x40, 1, 20, {255, 0, 0, 255}},
        // u = 32.5 / 64 lies 0.516 of the way from the red texel's centre to the blue one's.
        {"linear blends the texels", 0x800, 1, 32, {124, 0, 131, 255}},
        {"repeat wraps u", 0x800 | 0x40 | 0x1000, 2, 40, {255, 0, 0, 255}},
        {"clamp holds the edge", 0x800 | 0x40, 2, 40, {0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gl_.Clear({0, 0, 0, 255});
        SkeletonBatch::Geometry g = Quad(0, 0, 64, 64);
        g.vertices[1].u = g.vertices[2].u = c.u1;
        Push(g, 0, 7, nullptr, {}, c.state, &tex.record);
        batch_.Flush();
        EXPECT_TRUE(NearRgba(gl_.ReadPixel(c.x, 32), c.expected, 3));
    }
}

INSTANTIATE_TEST_SUITE_P(Api, SkeletonBatchTest, ::testing::Values(GlApi::kES2, GlApi::kES1),
                         [](const ::testing::TestParamInfo<GlApi>& info) { return GlApiName(info.param); });

}  // namespace
}  // namespace kelo
