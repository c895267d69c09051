// Emission over time, particle motion and life, script controls, sub-emitter ownership and the registry.
#include <cmath>
#include <memory>

#include "modules/spine/particle/emitter_registry.h"
#include "tests/spine_particle/particle_fixture.h"

namespace particle_test {
namespace {

using spine::Emitter;

TEST_F(ParticleTest, EmissionNeedsTheCounterStrictlyAboveTheInterval) {
    std::unique_ptr<Emitter> e(Make());  // 50 per second: one every 0.02 s
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->update(0.05f));
    EXPECT_EQ(e->getParticleCount(), 2u);
    EXPECT_NEAR(e->EmitCounter(), 0.01f, 1e-6f);
}

TEST_F(ParticleTest, DurationStopsEmissionAndElapsedEndsExactlyThere) {
    std::unique_ptr<Emitter> e(Make({{"duration", "1"}}));
    ASSERT_TRUE(e);
    for (int i = 0; i < 3; ++i) e->update(0.3f);
    EXPECT_TRUE(e->IsActive());
    e->update(0.3f);  // elapsed passes 1 here
    EXPECT_FALSE(e->IsActive());
    EXPECT_EQ(e->Elapsed(), 1.0f);
    EXPECT_EQ(e->EmitCounter(), 0.0f);
    // 1.2 s at 50 per second, all still alive (they live 2 s).
    EXPECT_NEAR(static_cast<double>(e->getParticleCount()), 60.0, 1.0);
    const uint32_t before = e->getParticleCount();
    e->update(0.3f);
    EXPECT_EQ(e->getParticleCount(), before);  // no more emission
    // A particle is aged by the whole update it is born in: the last ones, born in the update ending at 1.2 s,
    // were 0.3 s old then and die at 2.9 s.
    EXPECT_TRUE(e->update(1.1f));   // 2.6 s
    EXPECT_FALSE(e->update(0.4f));  // 3.0 s: finished, not active and nothing alive
    EXPECT_EQ(e->getParticleCount(), 0u);
}

TEST_F(ParticleTest, NegativeDurationNeverStops) {
    std::unique_ptr<Emitter> e(Make({{"duration", "-1"}}));
    ASSERT_TRUE(e);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(e->update(0.1f));
    EXPECT_TRUE(e->IsActive());
    // Living 2 s at 50 per second fills the pool of 100 and keeps it near full.
    EXPECT_GE(e->getParticleCount(), 95u);
}

TEST_F(ParticleTest, StopAndReset) {
    std::unique_ptr<Emitter> e(Make({{"duration", "3"}}));
    ASSERT_TRUE(e);
    e->update(0.5f);
    const uint32_t alive = e->getParticleCount();
    ASSERT_GT(alive, 0u);
    e->Stop();
    EXPECT_FALSE(e->IsActive());
    EXPECT_EQ(e->Elapsed(), 3.0f);
    e->update(0.5f);
    EXPECT_EQ(e->getParticleCount(), alive);  // they live on, nothing new
    e->Reset();
    EXPECT_TRUE(e->IsActive());
    EXPECT_EQ(e->Elapsed(), 0.0f);
    e->update(0.0f);  // every live particle dies at the next update
    EXPECT_EQ(e->getParticleCount(), 0u);
    e->update(0.1f);
    EXPECT_GT(e->getParticleCount(), 0u);
}

TEST_F(ParticleTest, ZeroRateNeverEmits) {
    std::unique_ptr<Emitter> e(Make({{"maxParticles", "0"}}));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->update(1.0f));  // active, so still running
    EXPECT_EQ(e->getParticleCount(), 0u);
}

TEST_F(ParticleTest, GravityModeMotionAndColourOverLife) {
    // One particle every 0.5 s living 2 s, falling from the centre, red fading to black.
    std::unique_ptr<Emitter> e(Make({{"maxParticles", "4"}, {"gravityy", "-10"}, {"finishColorRed", "0"}}));
    ASSERT_TRUE(e);
    e->update(0.6f);
    ASSERT_EQ(e->getParticleCount(), 1u);
    const spine::Particle& p = e->Particles()[0];
    // Born this update and moved by it: direction (0, -6), position (0, -3.6).
    EXPECT_NEAR(p.directionY, -6.0f, 1e-5f);
    EXPECT_NEAR(p.y, -3.6f, 1e-5f);
    EXPECT_NEAR(p.colour[0], 0.7f, 1e-5f);  // 1 - 0.5 per second x 0.6 s
    e->update(0.3f);
    EXPECT_NEAR(e->Particles()[0].y, -3.6f - 9.0f * 0.3f, 1e-4f);
}

TEST_F(ParticleTest, RadiusModeCirclesTheCentre) {
    std::unique_ptr<Emitter> e(Make({{"maxParticles", "4"},
                                     {"emitterType", "1"},
                                     {"maxRadius", "10"},
                                     {"minRadius", "10"},
                                     {"rotatePerSecond", "90"}}));
    ASSERT_TRUE(e);
    e->update(0.6f);
    ASSERT_EQ(e->getParticleCount(), 1u);
    // 54 degrees after 0.6 s at 90 degrees per second, on the circle of radius 10.
    EXPECT_NEAR(e->Particles()[0].x, 10.0f * std::cos(0.3f * 3.1415927f), 1e-4f);
    EXPECT_NEAR(e->Particles()[0].y, 10.0f * std::sin(0.3f * 3.1415927f), 1e-4f);
}

TEST_F(ParticleTest, ParticleAtTheCentreGetsNoRadialOrTangentialPush) {
    std::unique_ptr<Emitter> e(Make({{"radialAcceleration", "100"}, {"tangentialAcceleration", "100"}}));
    ASSERT_TRUE(e);
    for (int i = 0; i < 5; ++i) e->update(0.05f);
    ASSERT_GT(e->getParticleCount(), 0u);
    for (uint32_t i = 0; i < e->getParticleCount(); ++i) {
        EXPECT_EQ(e->Particles()[i].x, 0.0f);
        EXPECT_EQ(e->Particles()[i].y, 0.0f);
    }
}

TEST_F(ParticleTest, RotationIsDirFacesTheDirectionOfMotion) {
    std::unique_ptr<Emitter> e(Make({{"rotationIsDir", "true"}, {"speed", "10"}, {"angle", "90"}}));
    ASSERT_TRUE(e);
    e->update(0.05f);
    ASSERT_GT(e->getParticleCount(), 0u);
    EXPECT_NEAR(e->Particles()[0].rotation, -3.1415927f / 2, 1e-5f);
}

TEST_F(ParticleTest, EndSizeMinusOneKeepsTheStartSize) {
    std::unique_ptr<Emitter> e(Make({{"startParticleSize", "12"}, {"finishParticleSize", "-1"}}));
    std::unique_ptr<Emitter> shrinking(Make({{"startParticleSize", "12"}, {"finishParticleSize", "0"}}));
    ASSERT_TRUE(e && shrinking);
    for (int i = 0; i < 10; ++i) {
        e->update(0.1f);
        shrinking->update(0.1f);
    }
    EXPECT_EQ(e->Particles()[0].size, 12.0f);
    // The first particle is 1 s old: half its life, half the way to 0.
    EXPECT_NEAR(shrinking->Particles()[0].size, 6.0f, 1e-4f);
}

TEST_F(ParticleTest, DeadParticleIsReplacedByTheLastWhichMovesInTheSamePass) {
    // One particle every 1/3 s, each living 1 s.
    std::unique_ptr<Emitter> e(Make({{"maxParticles", "3"}, {"particleLifespan", "1"}}));
    ASSERT_TRUE(e);
    e->update(0.4f);  // p0 born
    e->update(0.4f);  // p1 born
    ASSERT_EQ(e->getParticleCount(), 2u);
    e->update(0.3f);  // p2 born at the end, p0 dies: p2 takes slot 0 and is aged in the same pass
    ASSERT_EQ(e->getParticleCount(), 2u);
    EXPECT_NEAR(e->Particles()[0].age, 0.3f, 1e-6f);
    EXPECT_NEAR(e->Particles()[1].age, 0.7f, 1e-6f);
}

TEST_F(ParticleTest, EmissionStaysWithinThePoolWhateverTheMaximum) {
    std::unique_ptr<Emitter> e(Make({{"maxParticles", "10"}}));
    ASSERT_TRUE(e);
    e->setTotalParticles(100000);
    e->setEmissionRate(1000.0f);
    // Ten born at once every fourth update (they live 2 s): the pool is full after the ninth.
    for (int i = 0; i < 9; ++i) {
        e->update(0.5f);
        EXPECT_LE(e->getParticleCount(), 10u);
    }
    EXPECT_EQ(e->getParticleCount(), 10u);
}

TEST_F(ParticleTest, SubEmittersLiveAndDieWithTheirParticles) {
    Write("sub/inner.json", {{"textureFileName", "\"\""}});
    Write("sub/outer.json", {{"maxParticles", "10"}, {"textureFileName", "\"inner.json\""}});
    Emitter* outer = Emitter::Create("sub/outer.json", false);
    ASSERT_NE(outer, nullptr);
    outer->update(1.0f);  // 5 particles, each with an emitter of its own
    const uint32_t n = outer->getParticleCount();
    ASSERT_EQ(n, 4u + 1u);
    EXPECT_EQ(Emitter::LiveCount(), 1u + n);
    const Emitter* sub = outer->Particles()[0].subEmitter;
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->scaleY, -1.0f);
    EXPECT_EQ(sub->getPositionType(), 0);
    outer->update(0.5f);  // each sub-emitter is updated by its particle
    EXPECT_GT(outer->Particles()[0].subEmitter->getParticleCount(), 0u);

    outer->Stop();
    outer->update(2.5f);  // every particle dies, and its emitter with it
    EXPECT_EQ(outer->getParticleCount(), 0u);
    EXPECT_EQ(Emitter::LiveCount(), 1u);

    outer->Reset();
    outer->update(1.0f);
    EXPECT_GT(Emitter::LiveCount(), 1u);
    outer->Release();  // the live sub-emitters go with it
    EXPECT_EQ(Emitter::LiveCount(), 0u);
}

TEST_F(ParticleTest, AutoRemovingEmitterDeletesItselfWhenFinished) {
    Emitter* e = Make({{"duration", "0.1"}, {"particleLifespan", "0.2"}});
    ASSERT_NE(e, nullptr);
    e->autoRemove = 1;
    EXPECT_TRUE(e->update(0.15f));
    EXPECT_EQ(Emitter::LiveCount(), 1u);
    EXPECT_FALSE(e->update(0.3f));
    EXPECT_EQ(Emitter::LiveCount(), 0u);
}

TEST_F(ParticleTest, RegistryUpdatesInOrderAndSkipsNoneWhenOneLeaves) {
    std::vector<spine::BaseEmitter*>& registry = spine::EmitterRegistry();
    ASSERT_TRUE(registry.empty());
    Emitter* first = Make({{"duration", "0.1"}, {"particleLifespan", "0.2"}});
    std::unique_ptr<Emitter> second(Make());
    std::unique_ptr<Emitter> alone(Make());  // updated by hand as second should be
    ASSERT_TRUE(first && second && alone);
    first->autoRemove = 1;
    first->SetRegistered(true);
    second->SetRegistered(true);
    second->SetRegistered(true);  // twice: updated twice per pass
    spine::BaseEmitter::UpdateAll(0.05f);
    alone->update(0.05f);
    alone->update(0.05f);
    EXPECT_EQ(second->getParticleCount(), alone->getParticleCount());
    spine::BaseEmitter::UpdateAll(0.6f);  // first finishes and leaves; second still gets both updates
    alone->update(0.6f);
    alone->update(0.6f);
    EXPECT_EQ(registry.size(), 2u);
    EXPECT_EQ(second->getParticleCount(), alone->getParticleCount());
    EXPECT_GT(second->getParticleCount(), 60u);
    second->SetRegistered(false);
    EXPECT_EQ(registry.size(), 1u);
    second.reset();  // leaves the registry with its destructor
    EXPECT_TRUE(registry.empty());
}

}  // namespace
}  // namespace particle_test
