// Reading particle configurations: units, modes, blend pair, texture paths, and the files that are refused.
#include <cmath>
#include <memory>
#include <string>

#include "tests/spine_particle/particle_fixture.h"

namespace particle_test {
namespace {

using spine::Emitter;

TEST_F(ParticleTest, AnglesAndSpinsComeInDegrees) {
    std::unique_ptr<Emitter> e(
        Make({{"angle", "90"}, {"angleVariance", "180"}, {"rotationStart", "-45"}, {"rotationEndVariance", "360"}}));
    ASSERT_TRUE(e);
    EXPECT_FLOAT_EQ(e->getAngle(), 3.1415927f / 2);
    EXPECT_FLOAT_EQ(e->getAngleVar(), 3.1415927f);
    EXPECT_FLOAT_EQ(e->getStartSpin(), -3.1415927f / 4);
    EXPECT_FLOAT_EQ(e->getEndSpinVar(), 2 * 3.1415927f);
    // 100 particles over 2 s of life.
    EXPECT_FLOAT_EQ(e->getEmissionRate(), 50.0f);
    EXPECT_EQ(e->getTotalParticles(), 100u);
    EXPECT_EQ(e->PoolSize(), 100u);
    // Built to draw in the engine's y-up frame.
    EXPECT_EQ(e->scaleX, 1.0f);
    EXPECT_EQ(e->scaleY, -1.0f);
}

TEST_F(ParticleTest, EmitterTypeChoosesTheKeysRead) {
    std::unique_ptr<Emitter> radius(Make({{"emitterType", "1"}, {"gravityx", "5"}, {"maxRadius", "30"}}));
    ASSERT_TRUE(radius);
    EXPECT_EQ(radius->getEmitterType(), 1);
    EXPECT_EQ(radius->Gravity()[0], 0.0f);  // gravity keys are not read in radius mode

    std::unique_ptr<Emitter> gravity(Make({{"gravityx", "5"}, {"gravityy", "-3"}}));
    ASSERT_TRUE(gravity);
    EXPECT_EQ(gravity->Gravity()[0], 5.0f);
    EXPECT_EQ(gravity->Gravity()[1], -3.0f);

    // Absent emitterType reads as gravity mode.
    std::unique_ptr<Emitter> absent(Make({{"emitterType", ""}}));
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->getEmitterType(), 0);
}

TEST_F(ParticleTest, BlendPairMakesTheNodeAdditiveOnlyForSrcAlphaOne) {
    const struct {
        const char* source;
        const char* destination;
        int32_t blendType;
    } cases[] = {{"770", "1", 1}, {"1", "771", 0}, {"770", "771", 0}, {"1", "1", 0}, {"", "", 0}, {"770", "", 0}};
    for (const auto& c : cases) {
        std::unique_ptr<Emitter> e(Make({{"blendFuncSource", c.source}, {"blendFuncDestination", c.destination}}));
        ASSERT_TRUE(e) << c.source << "/" << c.destination;
        EXPECT_EQ(e->blendType, c.blendType) << c.source << "/" << c.destination;
    }
}

TEST_F(ParticleTest, RotationIsDirOnlyForTheJsonValueTrue) {
    std::unique_ptr<Emitter> yes(Make({{"rotationIsDir", "true"}}));
    std::unique_ptr<Emitter> one(Make({{"rotationIsDir", "1"}}));
    ASSERT_TRUE(yes && one);
    EXPECT_TRUE(yes->RotationIsDirection());
    EXPECT_FALSE(one->RotationIsDirection());
}

TEST_F(ParticleTest, SourcePositionPlacesTheNode) {
    std::unique_ptr<Emitter> e(Make({{"sourcePositionx", "12"}, {"sourcePositiony", "-4"}}));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->x, 12.0f);
    EXPECT_EQ(e->y, -4.0f);
}

TEST_F(ParticleTest, BadConfigurationsAreRefused) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"emitter type 2", ConfigText({{"emitterType", "2"}})},
        {"negative pool", ConfigText({{"maxParticles", "-1"}})},
        {"pool past the limit", ConfigText({{"maxParticles", "65537"}})},
        {"huge pool", ConfigText({{"maxParticles", "1e30"}})},
        {"not JSON", "{\"maxParticles\": "},
        {"an array", "[1, 2, 3]"},
        {"a number", "42"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const std::string path = "bad/" + std::string(c.what) + ".json";
        dir_.Write(path, c.text);
        EXPECT_EQ(Emitter::Create(path.c_str(), false), nullptr) << c.what;
    }
    EXPECT_EQ(Emitter::Create("bad/missing.json", false), nullptr);
    EXPECT_EQ(Emitter::Create(nullptr, false), nullptr);
    EXPECT_EQ(Emitter::LiveCount(), 0u);
}

TEST_F(ParticleTest, PoolSizeIsTruncatedAndTheLimitItselfLoads) {
    std::unique_ptr<Emitter> e(Make({{"maxParticles", "10.9"}}));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->PoolSize(), 10u);
    std::unique_ptr<Emitter> limit(Make({{"maxParticles", "65536"}}));
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->PoolSize(), Emitter::kMaxParticles);
    // A refused size keeps the pool there was.
    EXPECT_FALSE(e->SetTotalParticles(std::nan("")));
    EXPECT_FALSE(e->SetTotalParticles(-1.0));
    EXPECT_FALSE(e->SetTotalParticles(1e12));
    EXPECT_EQ(e->PoolSize(), 10u);
}

TEST_F(ParticleTest, TexturePathsAndKinds) {
    // A PNG in any letter case is a texture; anything else names a configuration for sub-emitters.
    std::unique_ptr<Emitter> png(Make({{"textureFileName", "\"Spark.PNG\""}}));
    ASSERT_TRUE(png);
    EXPECT_NE(png->getTexture(), 0u);
    EXPECT_FALSE(png->HasSubEmitters());
    EXPECT_EQ(png->TexturePath(), "fx/Spark.PNG");

    std::unique_ptr<Emitter> nested(Make({{"textureFileName", "\"inner.json\""}}));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->getTexture(), 0u);
    EXPECT_TRUE(nested->HasSubEmitters());
    EXPECT_EQ(nested->TexturePath(), "fx/inner.json");

    // An empty name means neither.
    std::unique_ptr<Emitter> none(Make({{"textureFileName", "\"\""}}));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getTexture(), 0u);
    EXPECT_FALSE(none->HasSubEmitters());

    // Without a folder the whole configuration path is the folder; a backslash also cuts.
    dir_.Write("flat.json", ConfigText({{"textureFileName", "\"a.png\""}}));
    std::unique_ptr<Emitter> flat(Emitter::Create("flat.json", false));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->TexturePath(), "flat.json/a.png");
    dir_.Write("win\\dows.json", ConfigText({{"textureFileName", "\"a.png\""}}));
    std::unique_ptr<Emitter> windows(Emitter::Create("win\\dows.json", false));
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->TexturePath(), "win/a.png");
}

TEST_F(ParticleTest, LongNamesAreKeptWhole) {
    const std::string folder(1500, 'd');
    const std::string file(3000, 'f');
    dir_.Write(folder.substr(0, 200) + "/c.json", ConfigText({{"textureFileName", "\"" + file + ".png\""}}));
    std::unique_ptr<Emitter> e(Emitter::Create((folder.substr(0, 200) + "/c.json").c_str(), false));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->TexturePath(), folder.substr(0, 200) + "/" + file + ".png");
    // A configuration path far past 1 KB is handled as well (the file does not exist).
    EXPECT_EQ(Emitter::Create((folder + "/" + file + ".json").c_str(), true), nullptr);
}

TEST_F(ParticleTest, CheckTextureFollowsNestedConfigurations) {
    Write("fx/leaf.json", {{"textureFileName", "\"\""}});
    Write("fx/mid.json", {{"textureFileName", "\"leaf.json\""}});
    Write("fx/top.json", {{"textureFileName", "\"mid.json\""}});
    Write("fx/broken.json", {{"textureFileName", "\"missing.json\""}});
    // An empty texture name has nothing to check: it fails, and so does every configuration that nests it.
    for (const char* path : {"fx/leaf.json", "fx/mid.json", "fx/top.json"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Emitter::Create(path, true), nullptr);
        std::unique_ptr<Emitter> unchecked(Emitter::Create(path, false));
        EXPECT_TRUE(unchecked);
    }
    // As does an absent name.
    EXPECT_EQ(Make({}, true), nullptr);
    EXPECT_EQ(Emitter::Create("fx/broken.json", true), nullptr);
    // Without the check a missing nested file only shows when particles are made (they carry nothing).
    std::unique_ptr<Emitter> unchecked(Emitter::Create("fx/broken.json", false));
    EXPECT_TRUE(unchecked);
}

TEST_F(ParticleTest, SelfReferencesAndCyclesAreRefused) {
    Write("fx/self.json", {{"textureFileName", "\"self.json\""}});
    Write("fx/a.json", {{"textureFileName", "\"b.json\""}});
    Write("fx/b.json", {{"textureFileName", "\"a.json\""}});
    EXPECT_EQ(Emitter::Create("fx/self.json", true), nullptr);
    EXPECT_EQ(Emitter::Create("fx/a.json", true), nullptr);

    // Unchecked, the cycle only stops the particles from carrying emitters of their own.
    std::unique_ptr<Emitter> self(Emitter::Create("fx/self.json", false));
    ASSERT_TRUE(self);
    self->update(0.1f);
    ASSERT_GT(self->getParticleCount(), 0u);
    for (uint32_t i = 0; i < self->getParticleCount(); ++i) EXPECT_EQ(self->Particles()[i].subEmitter, nullptr);

    std::unique_ptr<Emitter> a(Emitter::Create("fx/a.json", false));
    ASSERT_TRUE(a);
    a->update(0.1f);
    ASSERT_GT(a->getParticleCount(), 0u);
    const Emitter* b = a->Particles()[0].subEmitter;
    ASSERT_NE(b, nullptr);
    const_cast<Emitter*>(b)->update(0.1f);
    ASSERT_GT(b->getParticleCount(), 0u);
    EXPECT_EQ(b->Particles()[0].subEmitter, nullptr);  // b's particles would be a again
}

TEST_F(ParticleTest, NestingIsCapped) {
    // A chain of distinct configurations deeper than the cap; a particle every second, living 2 s.
    const int chain = Emitter::kMaxNesting + 3;
    for (int i = 0; i < chain; ++i) {
        Write("deep/c" + std::to_string(i) + ".json",
              {{"maxParticles", "2"}, {"textureFileName", "\"c" + std::to_string(i + 1) + ".json\""}});
    }
    Write("deep/c" + std::to_string(chain) + ".json", {{"maxParticles", "2"}, {"textureFileName", "\"\""}});
    // With the texture check (which needs a leaf whose texture loads) the cap is shown by the render tests.
    std::unique_ptr<Emitter> top(Emitter::Create("deep/c0.json", false));
    ASSERT_TRUE(top);
    int depth = 0;
    for (Emitter* e = top.get(); e; ++depth) {
        e->update(1.5f);
        e = e->getParticleCount() ? e->Particles()[0].subEmitter : nullptr;
    }
    EXPECT_EQ(depth, Emitter::kMaxNesting + 1);
}

TEST_F(ParticleTest, SubEmitterPoolsAreBoundedByTheirTree) {
    Write("big/inner.json", {{"maxParticles", "65536"}, {"textureFileName", "\"\""}});
    Write("big/outer.json", {{"maxParticles", "64"}, {"textureFileName", "\"inner.json\""}});
    // 64 x 65,536 particles in one tree is past the bound.
    EXPECT_EQ(Emitter::Create("big/outer.json", true), nullptr);
    std::unique_ptr<Emitter> outer(Emitter::Create("big/outer.json", false));
    ASSERT_TRUE(outer);
    outer->update(0.5f);
    ASSERT_GT(outer->getParticleCount(), 0u);
    EXPECT_EQ(outer->Particles()[0].subEmitter, nullptr);
    EXPECT_EQ(Emitter::LiveCount(), 1u);
}

}  // namespace
}  // namespace particle_test
