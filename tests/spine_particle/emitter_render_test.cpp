// What an emitter puts into the textured batch: quads placed by the position types, colours, blend factors, depth
// flags, mirrored slots, commands split for 16-bit indices, and the particles' own emitters.
#include <GLES2/gl2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/spine/particle/emitter.h"
#include "modules/spine/particle/slot_children.h"
#include "modules/spine/runtime/spine_runtime.h"
#include "platform/media/json_manager.h"
#include "platform/render/skeleton_batch.h"
#include "platform/render/texture_manager.h"
#include "tests/spine_particle/particle_fixture.h"
#include "tests/support/render_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"

namespace particle_test {
namespace {

using spine::Emitter;
using spine::SkeletonBatch;

class EmitterRender : public kelo::RenderTest {
protected:
    void SetUp() override {
        kelo::RenderTest::SetUp();
        if (IsSkipped()) return;
        platform_.resourceDir = dir_.path();
        json_ = std::make_unique<JsonMgr>(64);
        textures_ = std::make_unique<TextureMgr>(64);
        std::vector<uint8_t> white(8 * 8 * 4, 255);
        dir_.Write("fx/dot.png", kelo_test::EncodePng(8, 8, white));
    }
    void TearDown() override {
        // Queued commands point at the emitters' texture records: draw them before the emitters go.
        SkeletonBatch::Instance()->Flush();
        owned_.clear();
        textures_.reset();
        json_.reset();
        kelo::RenderTest::TearDown();
    }

    // A motionless emitter of 8 px opaque white particles (one a second unless overridden), updated by dt; it lives
    // until the test's commands are drawn.
    Emitter* Ready(Keys keys, float dt) {
        keys.emplace("textureFileName", "\"dot.png\"");
        keys.emplace("maxParticles", "10");
        keys.emplace("particleLifespan", "10");
        dir_.Write("fx/e" + std::to_string(made_) + ".json", ConfigText(keys));
        Emitter* e = Emitter::Create(("fx/e" + std::to_string(made_++) + ".json").c_str(), true);
        if (e) {
            e->update(dt);
            owned_.emplace_back(e);
        }
        return e;
    }

    const SkeletonBatch::Command* Draw(Emitter& e, const kelo::RenderState& parent, const kelo::RenderState& own,
                                       int32_t zBase = 0) {
        SkeletonBatch* batch = SkeletonBatch::Instance();
        const uint32_t before = batch->CommandCount();
        e.Visit(parent, own, renderer_.get(), zBase, 0);
        return batch->CommandCount() > before ? batch->CommandAt(before) : nullptr;
    }

    // Centre of quad k of a command.
    static void Centre(const SkeletonBatch::Command& c, int k, float& x, float& y) {
        const SkeletonBatch::Vertex* v = c.geometry.vertices + 4 * k;
        x = (v[0].x + v[2].x) / 2;
        y = (v[0].y + v[2].y) / 2;
    }

    kelo_test::TempDir dir_;
    std::unique_ptr<JsonMgr> json_;
    std::unique_ptr<TextureMgr> textures_;
    std::vector<std::unique_ptr<Emitter>> owned_;
    int made_ = 0;
};

TEST_P(EmitterRender, OneCommandOfQuadsCentredOnTheParticlesAndFinalPositions) {
    auto e = Ready({{"sourcePositionVariancex", ""}}, 2.5f);  // two particles at the centre
    ASSERT_TRUE(e);
    e->setPosition(10, 20);
    const kelo::RenderState own = kelo::ScaledState(2, 2, 5, 7);  // the item: twice the size, moved
    const SkeletonBatch::Command* c = Draw(*e, kelo::RenderState(), own);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->geometry.vertexCount, 8);
    EXPECT_EQ(c->geometry.indexCount, 12);
    EXPECT_EQ(c->flags, SkeletonBatch::kFinalPositions | SkeletonBatch::kVertexColours | SkeletonBatch::kSameDepth);
    EXPECT_EQ(c->sourceFactor, static_cast<uint32_t>(GL_ONE));
    EXPECT_EQ(c->destinationFactor, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    float x, y;
    Centre(*c, 0, x, y);
    EXPECT_NEAR(x, 5 + 2 * 10, 1e-4f);
    EXPECT_NEAR(y, 7 + 2 * 20, 1e-4f);
    // 8 px in the emitter's frame, twice that on screen.
    const SkeletonBatch::Vertex* v = c->geometry.vertices;
    EXPECT_NEAR(std::fabs(v[2].x - v[0].x), 16.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(v[2].y - v[0].y), 16.0f, 1e-4f);
    EXPECT_EQ(v[0].colour[0], 255);
    EXPECT_EQ(v[0].colour[3], 255);
    EXPECT_EQ(v[0].dark[0], 0);
    const uint16_t quad[6] = {4, 5, 6, 6, 7, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c->geometry.indices[6 + i], quad[i]);
}

TEST_P(EmitterRender, BlendPairAndDepthFlags) {
    auto additive = Ready({{"blendFuncSource", "770"}, {"blendFuncDestination", "1"}}, 1.5f);
    ASSERT_TRUE(additive);
    const SkeletonBatch::Command* c = Draw(*additive, kelo::RenderState(), kelo::RenderState());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sourceFactor, static_cast<uint32_t>(GL_ONE));
    EXPECT_EQ(c->destinationFactor, static_cast<uint32_t>(GL_ONE));
    additive->setZOrder(3);
    c = Draw(*additive, kelo::RenderState(), kelo::RenderState(), 5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flags & SkeletonBatch::kSameDepth, 0u);
    EXPECT_EQ(c->z, 8);
}

TEST_P(EmitterRender, SmoothStartFadesParticlesInOverHalfTheirLifeAtTwo) {
    // One particle, 10 s of life: at 2.5 s it is a quarter through, at 5.5 s past half.
    auto e = Ready({}, 1.5f);
    ASSERT_TRUE(e);
    e->setEmissionRate(0.0f);
    e->setSmoothStart(2.0f);
    e->update(1.0f);  // 2.5 s old
    const SkeletonBatch::Command* c = Draw(*e, kelo::RenderState(), kelo::RenderState());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->geometry.vertices[0].colour[3], 127);  // 255 x 2 x 2.5 / 10, truncated
    e->update(3.0f);
    c = Draw(*e, kelo::RenderState(), kelo::RenderState());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->geometry.vertices[0].colour[3], 255);
}

TEST_P(EmitterRender, PositionTypesKeepParticlesWhereTheirSpaceSays) {
    const kelo::RenderState parent = kelo::ScaledState(1, 1, 100, 0);
    kelo::RenderState at = kelo::ScaledState(1, 1, 110, 0);  // the item, 10 px into its parent
    kelo::RenderState moved = kelo::ScaledState(1, 1, 150, 0);
    const int types[] = {0, 1, 2};
    // Where the particle born before the item moved is drawn after: types 0 and 1 go with the item (1 only ignores
    // the emitter's own moves), type 2 stays in the parent's space.
    const float expected[] = {150, 150, 110};
    for (int t = 0; t < 3; ++t) {
        auto e = Ready({}, 1.5f);
        ASSERT_TRUE(e);
        e->setPositionType(types[t]);
        ASSERT_NE(Draw(*e, parent, at), nullptr);
        const SkeletonBatch::Command* c = Draw(*e, parent, moved);
        ASSERT_NE(c, nullptr);
        float x, y;
        Centre(*c, 0, x, y);
        EXPECT_NEAR(x, expected[t], 1e-3f) << "position type " << types[t];
    }
}

TEST_P(EmitterRender, SingularParentInPositionTypeTwoGivesFiniteVertices) {
    auto e = Ready({}, 1.5f);
    ASSERT_TRUE(e);
    e->setPositionType(2);
    const kelo::RenderState collapsed = kelo::ScaledState(0, 0, 30, 40);  // scaled to nothing
    const kelo::RenderState own = kelo::ScaledState(1, 1, 60, 70);
    const SkeletonBatch::Command* c = Draw(*e, collapsed, own);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < c->geometry.vertexCount; ++i) {
        EXPECT_TRUE(std::isfinite(c->geometry.vertices[i].x) && std::isfinite(c->geometry.vertices[i].y)) << i;
    }
}

TEST_P(EmitterRender, ManyParticlesAreSplitIntoCommandsOf16BitIndices) {
    auto e = Ready({{"maxParticles", "20000"}}, 0.0f);
    ASSERT_TRUE(e);
    e->setEmissionRate(1e9f);
    e->update(0.5f);
    ASSERT_EQ(e->getParticleCount(), 20000u);
    SkeletonBatch* batch = SkeletonBatch::Instance();
    const uint32_t before = batch->CommandCount();
    e->Visit(kelo::RenderState(), kelo::RenderState(), renderer_.get(), 0, 0);
    ASSERT_EQ(batch->CommandCount(), before + 2);
    EXPECT_EQ(batch->CommandAt(before)->geometry.vertexCount, 4 * 16384);
    EXPECT_EQ(batch->CommandAt(before + 1)->geometry.vertexCount, 4 * (20000 - 16384));
    EXPECT_EQ(batch->CommandAt(before + 1)->geometry.indices[0], 0);
    engine_->calls.clear();
    batch->Flush();
    EXPECT_EQ(engine_->calls.size(), 2u);
}

TEST_P(EmitterRender, MirroredSkeletonFlipsItsChildrensParticles) {
    spSkeleton skeleton{};
    skeleton.scaleX = -1.0f;
    spine::SlotChildren children(&skeleton, 1);
    auto e = Ready({}, 1.5f);
    ASSERT_TRUE(e);
    e->setRotation(0.0f);
    const SkeletonBatch::Command* plain = Draw(*e, kelo::RenderState(), kelo::RenderState());
    ASSERT_NE(plain, nullptr);
    const float plainWidth = plain->geometry.vertices[1].x - plain->geometry.vertices[0].x;
    owned_.back().release();  // the list owns it now
    Emitter* child = e;
    children.Add(0, "k", child);
    const SkeletonBatch::Command* mirrored = Draw(*child, kelo::RenderState(), kelo::RenderState());
    ASSERT_NE(mirrored, nullptr);
    EXPECT_NEAR(mirrored->geometry.vertices[1].x - mirrored->geometry.vertices[0].x, -plainWidth, 1e-4f);
    SkeletonBatch::Instance()->Flush();  // before the list and its child go
}

TEST_P(EmitterRender, ParticlesDrawTheirOwnEmittersInTheirPlace) {
    dir_.Write("fx/inner.json",
               ConfigText({{"textureFileName", "\"dot.png\""}, {"maxParticles", "10"}, {"particleLifespan", "10"}}));
    auto outer = Ready({{"textureFileName", "\"inner.json\""}, {"sourcePositionVariancex", "0"}}, 2.5f);
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->getParticleCount(), 2u);
    outer->update(0.0f);
    SkeletonBatch* batch = SkeletonBatch::Instance();
    const uint32_t before = batch->CommandCount();
    outer->Visit(kelo::RenderState(), kelo::ScaledState(1, 1, 50, 60), renderer_.get(), 0, 0);
    // Each particle's emitter has particles of its own (born in the update that made it): one command each.
    ASSERT_EQ(batch->CommandCount(), before + 2);
    float x, y;
    Centre(*batch->CommandAt(before), 0, x, y);
    EXPECT_NEAR(x, 50.0f, 1e-3f);
    EXPECT_NEAR(y, 60.0f, 1e-3f);
}

// The texture check follows nested configurations down to a texture, and no deeper than the nesting cap; an empty
// texture name has nothing to check and fails.
TEST_P(EmitterRender, TextureCheckFollowsNestingToATextureWithinTheCap) {
    const int chain = Emitter::kMaxNesting + 3;
    for (int i = 0; i < chain; ++i) {
        dir_.Write("deep/c" + std::to_string(i) + ".json",
                   ConfigText({{"maxParticles", "2"}, {"textureFileName", "\"c" + std::to_string(i + 1) + ".json\""}}));
    }
    std::vector<uint8_t> white(8 * 8 * 4, 255);
    dir_.Write("deep/dot.png", kelo_test::EncodePng(8, 8, white));
    dir_.Write("deep/c" + std::to_string(chain) + ".json",
               ConfigText({{"maxParticles", "2"}, {"textureFileName", "\"dot.png\""}}));
    dir_.Write("deep/empty.json", ConfigText({{"maxParticles", "2"}, {"textureFileName", "\"\""}}));
    dir_.Write("deep/to_empty.json", ConfigText({{"maxParticles", "2"}, {"textureFileName", "\"empty.json\""}}));

    EXPECT_EQ(Emitter::Create("deep/c0.json", true), nullptr) << "deeper than the cap";
    std::unique_ptr<Emitter> within(
        Emitter::Create(("deep/c" + std::to_string(chain - Emitter::kMaxNesting) + ".json").c_str(), true));
    EXPECT_TRUE(within);
    EXPECT_EQ(Emitter::Create("deep/empty.json", true), nullptr);
    EXPECT_EQ(Emitter::Create("deep/to_empty.json", true), nullptr);
    std::unique_ptr<Emitter> unchecked(Emitter::Create("deep/to_empty.json", false));
    EXPECT_TRUE(unchecked);
}

INSTANTIATE_TEST_SUITE_P(Api, EmitterRender, ::testing::Values(kelo::GlApi::kES2),
                         [](const ::testing::TestParamInfo<kelo::GlApi>& info) {
                             return std::string(kelo::GlApiName(info.param));
                         });

}  // namespace
}  // namespace particle_test
