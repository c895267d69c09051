// Skeleton drawing as commands of the textured batch, read before the flush: flags, depth, blend factors, colours
// and the clip records, with a real GL context so page textures load.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/spine/skeleton.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/skeleton_batch.h"
#include "platform/render/texture_manager.h"
#include "tests/spine/spine_test_data.h"
#include "tests/support/counting_engine.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

namespace {

using spine::SkeletonBatch;

class SkeletonDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!gl_.Create(kelo::GlApi::kES2, 64, 64, &reason)) GTEST_SKIP() << reason;
        platform_.resourceDir = dir_.path();
        scope_.reset(new kelo::ScopedContext(&platform_));
        for (const auto& [path, contents] : spine_test::HeroFiles("")) dir_.Write(path, contents);
        textures_.reset(new TextureMgr());
        engine_ = kelo::CountingEngine::Create();
        renderer_.reset(new KeloRenderer(engine_));
        renderer_->BeginFrame();
    }
    void TearDown() override {
        // Queued commands point at the skeletons' page textures: draw them before the data goes.
        if (renderer_) renderer_->Flush();
        for (spine::Skeleton* s : skeletons_) spine::Skeleton::Destroy(s);
        renderer_.reset();
        textures_.reset();
        scope_.reset();
    }

    spine::Skeleton* Load(const std::string& json = "hero.json", const std::string& atlas = "hero.atlas") {
        auto* s = new spine::Skeleton;
        char error[1024];
        if (!s->Load(json.c_str(), atlas.c_str(), error, sizeof error)) {
            ADD_FAILURE() << error;
            delete s;
            return nullptr;
        }
        s->Update(0);
        skeletons_.push_back(s);
        return s;
    }

    // Draws with a state scaling by (1, d) around (32, 32) and returns the commands pushed.
    std::vector<SkeletonBatch::Command> Draw(spine::Skeleton* s, float d = 1, uint32_t blendColour = 0) {
        SkeletonBatch* batch = SkeletonBatch::Instance();
        batch->Flush();
        kelo::RenderState state;
        state.id = kelo::NextRenderStateId();
        state.matrix[4] = d;
        state.matrix[6] = 32;
        state.matrix[7] = 32;
        state.blendColour = blendColour;
        s->Draw(state, state, renderer_.get());
        std::vector<SkeletonBatch::Command> out;
        for (uint32_t i = 0; i < batch->CommandCount(); ++i) out.push_back(*batch->CommandAt(i));
        return out;
    }

    kelo::GlTestContext gl_;
    kelo_test::TempDir dir_;
    kelo::TestContext platform_;
    std::unique_ptr<kelo::ScopedContext> scope_;
    std::unique_ptr<TextureMgr> textures_;
    kelo::CountingEngine* engine_ = nullptr;
    std::unique_ptr<KeloRenderer> renderer_;
    std::vector<spine::Skeleton*> skeletons_;
};

TEST_F(SkeletonDrawingTest, SlotsBecomeCommandsWithFlagsDepthAndPremultipliedColour) {
    spine::Skeleton* s = Load();
    ASSERT_NE(s, nullptr);
    auto commands = Draw(s);
    ASSERT_EQ(commands.size(), 2u) << "body and arm; the point attachment draws nothing";
    for (const auto& c : commands) {
        EXPECT_EQ(c.flags, SkeletonBatch::kSameDepth | SkeletonBatch::kSingleTint) << "z base 0, no dark tint";
        EXPECT_NE(c.texture, nullptr);
        EXPECT_EQ(c.geometry.vertexCount, 4);
        EXPECT_EQ(c.geometry.indexCount, 6);
        EXPECT_EQ(c.sourceFactor, uint32_t(GL_ONE));
        EXPECT_EQ(c.destinationFactor, uint32_t(GL_ONE_MINUS_SRC_ALPHA));
        EXPECT_EQ(c.owner, renderer_.get());
    }
    // The body's corners in the skeleton's space (the batch applies the state at flush).
    EXPECT_FLOAT_EQ(commands[0].geometry.vertices[0].x, -8);
    EXPECT_FLOAT_EQ(commands[1].geometry.vertices[0].x, 32);

    // Slot colour half-alpha red: premultiplied bytes; a dark colour (0, 0, 1) is a two-colour tint.
    ASSERT_TRUE(s->SetSlotColor("body", 0x80FF0000));
    ASSERT_TRUE(s->SetSlotDarkColor("arm", 0xFF000001));
    s->SetSlotZ(0, 5);
    s->SetSlotZ(1, 2);
    commands = Draw(s);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].clip.colour[0], 128);
    EXPECT_EQ(commands[0].clip.colour[1], 0);
    EXPECT_EQ(commands[0].clip.colour[3], 128);
    EXPECT_EQ(commands[0].z, 7) << "z base 5 + slot z 2";
    EXPECT_EQ(commands[0].flags, SkeletonBatch::kSingleTint);
    EXPECT_EQ(commands[1].z, 5);
    EXPECT_EQ(commands[1].flags, 0u);
    EXPECT_EQ(commands[1].clip.dark[2], 1);
    EXPECT_EQ(commands[1].clip.dark[3], 255);
    // The state's blend colour ORs into the dark bytes.
    commands = Draw(s, 1, 0x00102030);
    EXPECT_EQ(commands[0].clip.dark[0], 0x10);
    EXPECT_EQ(commands[1].clip.dark[2], 0x31);
    EXPECT_EQ(commands[0].flags, 0u);
    // An unknown skin clears the one that is on; the attachments showing stay.
    ASSERT_TRUE(s->SetSkin("blue"));
    ASSERT_NE(s->RuntimeSkeleton()->skin, nullptr);
    EXPECT_FALSE(s->SetSkin("nothing"));
    EXPECT_EQ(s->RuntimeSkeleton()->skin, nullptr);
    EXPECT_EQ(Draw(s).size(), 2u);
    // So removing the skin finds none on and leaves the body showing.
    EXPECT_TRUE(s->SetSkin(nullptr));
    EXPECT_EQ(Draw(s).size(), 2u);
    // With no skin on, the next skin attaches its setup attachments again.
    ASSERT_TRUE(s->SetSkin("blue"));
    EXPECT_STREQ(s->RuntimeSkeleton()->skin->name, "blue");
    EXPECT_EQ(Draw(s).size(), 2u);
    // Alpha 0 draws nothing for that slot.
    s->SetSlotColor("body", 0x00FFFFFF);
    EXPECT_EQ(Draw(s).size(), 1u);
    s->SetSlotColor(nullptr, 0x00FFFFFF);
    EXPECT_EQ(Draw(s).size(), 0u);
}

TEST_F(SkeletonDrawingTest, BlendModesAndPackedFactors) {
    spine::Skeleton* s = Load();
    ASSERT_NE(s, nullptr);
    const struct {
        int32_t mode;
        uint32_t source, destination;
    } cases[] = {
        {0, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {1, GL_ONE, GL_ONE},
        {2, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},
        {3, GL_ONE, GL_ONE_MINUS_SRC_COLOR},
        {4, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {16, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {-3, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {17, GL_ZERO, GL_ZERO},
        {0x26, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {0x126, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {0x56, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {0x9B, GL_DST_COLOR, GL_SRC_ALPHA_SATURATE},
        {0xBC, GL_SRC_ALPHA_SATURATE, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(s->SetSlotBlend("body", c.mode));
        const auto commands = Draw(s);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands[0].sourceFactor, c.source) << c.mode;
        EXPECT_EQ(commands[0].destinationFactor, c.destination) << c.mode;
    }
    s->SetSlotBlend("body", 0);
}

TEST_F(SkeletonDrawingTest, SecondClipRectDrawsEverySlotTwiceAndSlotHeightMovesTheRecords) {
    spine::Skeleton* s = Load();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(renderer_->PushClipRect(kelo::Rect{0, 0, 64, 64}, false));
    s->SetClipRect(1, kelo::Rect{-8, -8, 16, 16});
    s->SetClipColor(1, 0x80FFFFFF);
    s->SetSlotH(1, 10);  // the body's slot
    const auto commands = Draw(s, 2);
    renderer_->PopClipRect();
    ASSERT_EQ(commands.size(), 4u);
    // Body, record 0: the renderer's clip, grown by 10 x d in height.
    EXPECT_FLOAT_EQ(commands[0].clip.height, 64 + 20);
    EXPECT_EQ(commands[0].clip.colour[3], 255);
    // Body, record 1: rect 1 through the state ((-8, -8, 16, 16) scaled by (1, 2) about (32, 32)), moved by 20.
    EXPECT_FLOAT_EQ(commands[1].clip.x, 24);
    EXPECT_FLOAT_EQ(commands[1].clip.y, 16 + 20);
    EXPECT_FLOAT_EQ(commands[1].clip.width, 16);
    EXPECT_FLOAT_EQ(commands[1].clip.height, 32);
    EXPECT_EQ(commands[1].clip.colour[3], 128) << "tinted by clip colour 1";
    EXPECT_EQ(commands[1].geometry.vertices, commands[0].geometry.vertices) << "one vertex range per slot";
    // The arm has no height offset.
    EXPECT_FLOAT_EQ(commands[2].clip.height, 64);
    EXPECT_FLOAT_EQ(commands[3].clip.y, 16);
    // A rect 1 that the renderer's clip cuts away entirely draws nothing.
    ASSERT_TRUE(renderer_->PushClipRect(kelo::Rect{0, 0, 4, 4}, false));
    EXPECT_EQ(Draw(s, 2).size(), 0u);
    renderer_->PopClipRect();
}

TEST_F(SkeletonDrawingTest, PageThatCannotBeLoadedDrawsNothing) {
    dir_.Write("gone.atlas", spine_test::HeroAtlas("gone.png"));
    spine::Skeleton* s = Load("hero.json", "gone.atlas");
    ASSERT_NE(s, nullptr) << "a missing page image still gets a texture entry";
    EXPECT_EQ(Draw(s).size(), 0u) << "no command may carry a null texture";
}

// A mesh of 21,848 triangles inside a clipping polygon: clipped, every triangle keeps its own 3 vertices, 65,544 in
// all, past what 16-bit indices reach: that attachment is skipped. Half as many draw.
std::string BigMeshJson(int columns) {
    using S = std::string;
    using V = std::vector<double>;
    V vertices, uvs, triangles;
    for (int row = 0; row < 2; ++row)
        for (int c = 0; c < columns; ++c) {
            vertices.push_back(-8 + 16.0 * c / (columns - 1));
            vertices.push_back(row ? 8 : -8);
            uvs.push_back(double(c) / (columns - 1));
            uvs.push_back(row ? 0 : 1);
        }
    for (int c = 0; c + 1 < columns; ++c) {
        const double a = c, b = c + 1, d = columns + c, e = columns + c + 1;
        triangles.insert(triangles.end(), {a, b, e, a, e, d});
    }
    spine::writer::SkeletonWriter w;
    w.bone("root");
    w.slot("clip", "root", {{"attachment", S("c")}}).slot("m", "root", {{"attachment", S("m")}});
    w.attachment("default", "clip", "c",
                 {{"type", S("clipping")}, {"vertexCount", 4.0}, {"vertices", V{-20, -20, 20, -20, 20, 20, -20, 20}}});
    w.attachment("default", "m", "m",
                 {{"type", S("mesh")},
                  {"path", S("white")},
                  {"uvs", uvs},
                  {"triangles", triangles},
                  {"vertices", vertices},
                  {"hull", 4.0}});
    return w.text();
}

TEST_F(SkeletonDrawingTest, ClippedOutputPastSixteenBitIndicesIsSkipped) {
    dir_.Write("big.json", BigMeshJson(10925));
    dir_.Write("half.json", BigMeshJson(5463));
    spine::Skeleton* big = Load("big.json");
    spine::Skeleton* half = Load("half.json");
    ASSERT_TRUE(big && half);
    EXPECT_EQ(Draw(big).size(), 0u);
    // Bounds over 10,926 mesh points: the scratch buffer grows instead of being overrun.
    const kelo::Rect bounds = half->GetBounds();
    EXPECT_FLOAT_EQ(bounds.x, -8);
    EXPECT_FLOAT_EQ(bounds.width, 16);
    EXPECT_FLOAT_EQ(bounds.height, 16);
    EXPECT_TRUE(half->HitTest(7.5f, 0) && !half->HitTest(8, 0));
    const auto commands = Draw(half);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].geometry.vertexCount, 5462 * 2 * 3);
}

}  // namespace
