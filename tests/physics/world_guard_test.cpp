// The callback guard: while a world is inside a callback scope, creates are refused and destroys wait for the end of
// the outermost scope; objects of another world or body are refused.
#include <cmath>
#include <gtest/gtest.h>

#include "modules/physics/physics_body.h"
#include "modules/physics/physics_fixture.h"
#include "modules/physics/physics_world.h"

using namespace kelo::physics;

namespace {

// Type 2 is dynamic, so the fixture's density gives the body mass.
BodySpec dynamicBody() {
    BodySpec spec;
    spec.type = 2;
    return spec;
}

FixtureSpec boxFixture() {
    FixtureSpec spec;
    spec.shape.type = b2Shape::e_polygon;
    spec.shape.polygon.SetAsBox(0.5f, 0.5f);
    spec.shape.usable = true;
    spec.def.density = 1.0f;
    return spec;
}

// Scopes nest: two enters need two leaves. While busy, destroys are queued; creates, Step and
// Release are refused. Release frees the world itself once it answers Now.
TEST(WorldGuard, DestroysWaitForTheOutermostScope) {
    World* world = new World;
    Body* a = world->CreateBody(dynamicBody());
    Body* b = world->CreateBody(dynamicBody());
    ASSERT_TRUE(a && b);
    Fixture* fa = a->CreateFixture(boxFixture());
    Fixture* fb = b->CreateFixture(boxFixture());
    ASSERT_TRUE(fa && fb);

    world->enter(nullptr);
    world->enter(nullptr);
    EXPECT_TRUE(world->busy());
    world->DestroyFixture(nullptr, a, fa);
    world->DestroyBody(nullptr, b);
    world->DestroyBody(nullptr, b);  // a second request is ignored
    EXPECT_EQ(world->CreateBody(dynamicBody()), nullptr);
    EXPECT_EQ(a->CreateFixture(boxFixture()), nullptr);
    EXPECT_FALSE(world->Step(nullptr, 1.0f / 60, 8, 3));
    EXPECT_EQ(World::Release(nullptr, world), World::Released::Refused);
    world->leave();
    // After the inner leave the world is still busy, so nothing has been applied.
    EXPECT_EQ(world->world()->GetBodyCount(), 2);  // still inside the outer scope
    EXPECT_EQ(a->body()->GetFixtureList(), fa->fixture());
    // Leaving the outermost scope applies the queue: body b goes and fa leaves a.
    world->leave();
    EXPECT_FALSE(world->busy());
    EXPECT_EQ(world->world()->GetBodyCount(), 1);
    EXPECT_EQ(a->body()->GetFixtureList(), nullptr);
    EXPECT_TRUE(world->Step(nullptr, 1.0f / 60, 8, 3));
    EXPECT_EQ(World::Release(nullptr, world), World::Released::Now);
}

// After the body is destroyed, f1 and f2 point to freed fixtures and must not be touched.
TEST(WorldGuard, QueuedFixtureOfAQueuedBodyGoesWithItsBody) {
    World* world = new World;
    Body* a = world->CreateBody(dynamicBody());
    Fixture* f1 = a->CreateFixture(boxFixture());
    Fixture* f2 = a->CreateFixture(boxFixture());
    world->enter(nullptr);
    world->DestroyBody(nullptr, a);
    world->DestroyFixture(nullptr, a, f1);  // its body is on its way out: nothing more to queue
    world->leave();
    EXPECT_EQ(world->world()->GetBodyCount(), 0);

    Body* b = world->CreateBody(dynamicBody());
    f1 = b->CreateFixture(boxFixture());
    f2 = b->CreateFixture(boxFixture());
    world->enter(nullptr);
    world->DestroyFixture(nullptr, b, f2);
    world->DestroyBody(nullptr, b);  // deletes f2 with the body; the queue forgets it
    world->leave();
    EXPECT_EQ(world->world()->GetBodyCount(), 0);
    (void)f1;
    delete world;
}

// A world refuses a body it does not own, and a body refuses a fixture of another body; both leave
// Box2D unchanged.
TEST(WorldGuard, ObjectsOfAnotherWorldOrBodyAreRefused) {
    World* w1 = new World;
    World* w2 = new World;
    Body* a = w1->CreateBody(dynamicBody());
    Body* b = w1->CreateBody(dynamicBody());
    Fixture* fb = b->CreateFixture(boxFixture());
    w2->DestroyBody(nullptr, a);
    EXPECT_EQ(w1->world()->GetBodyCount(), 2);
    w1->DestroyFixture(nullptr, a, fb);  // b's fixture through a
    EXPECT_EQ(b->body()->GetFixtureList(), fb->fixture());
    w1->DestroyFixture(nullptr, b, fb);
    EXPECT_EQ(b->body()->GetFixtureList(), nullptr);
    delete w2;
    delete w1;
}

// These setters refuse inputs that Box2D would assert on. While busy, transform, enabled and type
// changes are dropped rather than queued: after the leave, a keeps its old values.
TEST(WorldGuard, BodyCallsBox2DAssertsOnAreRefused) {
    World* world = new World;
    Body* a = world->CreateBody(dynamicBody());
    a->CreateFixture(boxFixture());
    const float beforeMass = a->body()->GetMass();
    // With mass 1 and centre (1, 0), an inertia of 1 leaves zero inertia about the centre.
    b2MassData impossible{1.0f, {1.0f, 0.0f}, 1.0f};
    a->SetMassData(impossible);
    EXPECT_EQ(a->body()->GetMass(), beforeMass);
    a->SetType(nullptr, 7);
    EXPECT_EQ(a->body()->GetType(), b2_dynamicBody);
    a->SetTransform(b2Vec2(std::nanf(""), 0.0f), 0.0f);
    EXPECT_EQ(a->body()->GetPosition(), b2Vec2(0.0f, 0.0f));
    world->enter(nullptr);
    a->SetTransform(b2Vec2(1.0f, 1.0f), 0.0f);
    a->SetEnabled(nullptr, false);
    a->SetType(nullptr, 0);
    world->leave();
    EXPECT_EQ(a->body()->GetPosition(), b2Vec2(0.0f, 0.0f));
    EXPECT_TRUE(a->body()->IsEnabled());
    EXPECT_EQ(a->body()->GetType(), b2_dynamicBody);
    BodySpec bad = dynamicBody();
    bad.def.angularDamping = -1.0f;
    EXPECT_EQ(world->CreateBody(bad), nullptr);
    FixtureSpec noShape = boxFixture();
    noShape.shape.type = -1;
    EXPECT_EQ(a->CreateFixture(noShape), nullptr);
    FixtureSpec negative = boxFixture();
    negative.def.density = -1.0f;
    EXPECT_EQ(a->CreateFixture(negative), nullptr);
    delete world;
}

}  // namespace
