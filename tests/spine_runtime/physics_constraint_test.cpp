#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine_runtime/mirror_pose.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

using spine::writer::Fields;
using spine::writer::SkeletonWriter;

constexpr float kFrame = 1 / 60.f;

class Simulated {
public:
    explicit Simulated(const SkeletonWriter& w) {
        spine_test::Load(l_, dir_, w.text(), spine_test::AtlasWith({}));
        if (l_.data) sk_ = spSkeleton_create(l_.data);
        if (sk_) spSkeleton_updateWorldTransform(sk_, SP_PHYSICS_UPDATE);
    }
    ~Simulated() { spSkeleton_dispose(sk_); }
    spSkeleton* skeleton() const { return sk_; }
    spSkeletonData* data() const { return l_.data; }
    const std::string& error() const { return l_.error; }
    spBone* Bone(const char* name) const { return spSkeleton_findBone(sk_, name); }

    // Plays `seconds` at 60 frames a second (the animation, when named, from its start), calling each after posing.
    void Play(float seconds, const char* animation = nullptr, const std::function<void(float)>& each = {}) {
        spAnimation* anim = spSkeletonData_findAnimation(l_.data, animation);
        for (int frame = 1; frame * kFrame <= seconds + 1e-4f; ++frame) {
            float t = start_ + frame * kFrame;
            if (anim)
                spAnimation_apply(anim, sk_, t - kFrame, t, 0, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP,
                                  SP_MIX_DIRECTION_IN);
            spSkeleton_update(sk_, kFrame);
            spSkeleton_updateWorldTransform(sk_, SP_PHYSICS_UPDATE);
            if (each) each(t);
        }
        start_ += seconds;
    }

private:
    kelo_test::TempDir dir_;
    spine_test::Loaded l_;
    spSkeleton* sk_ = nullptr;
    float start_ = 0;
};

using spine_test::WorldAngle;

Fields With(Fields base, const Fields& more) {
    for (const auto& f : more) {
        base.erase(std::remove_if(base.begin(), base.end(), [&](const auto& e) { return e.first == f.first; }),
                   base.end());
        base.push_back(f);
    }
    return base;
}

// Damping that keeps 92% of the velocity each 1/60 s: a swing that dies down within seconds.
constexpr double kSettling = 0.92;

// "arm" (50 long, pointing along +x) and "bob" (a point 100 up) under the root.
SkeletonWriter& Rig(SkeletonWriter& w) {
    w.bone("root").bone("arm", "root", {{"length", 50.0}}).bone("bob", "root", {{"y", 100.0}});
    return w;
}

TEST(SpinePhysicsConstraint, APendulumUnderGravitySwingsPastStraightDownAndSettlesThere) {
    // No spring, only gravity: the arm, released level, falls, swings past hanging straight down (-90 degrees)
    // and comes to rest there.
    SkeletonWriter w;
    Rig(w).physics(
        "swing",
        {{"bone", std::string("arm")}, {"rotate", 1.0}, {"strength", 0.0}, {"damping", kSettling}, {"gravity", 10.0}});
    Simulated l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    double lowest = 0;
    l.Play(3, nullptr, [&](float) { lowest = std::min(lowest, WorldAngle(l.Bone("arm"))); });
    EXPECT_LT(lowest, -95);
    double before = WorldAngle(l.Bone("arm"));
    l.Play(7);
    EXPECT_NEAR(WorldAngle(l.Bone("arm")), -90, 0.5);
    EXPECT_NEAR(WorldAngle(l.Bone("arm")), before, 1);
    float tipX, tipY;
    spBone_localToWorld(l.Bone("arm"), 50, 0, &tipX, &tipY);
    EXPECT_NEAR(tipX, 0, 0.5);
    EXPECT_NEAR(tipY, -50, 0.05);
}

TEST(SpinePhysicsConstraint, ASpringUnderGravityOvershootsAndSettlesWhereStrengthBalancesIt) {
    // Translation: gravity g pulls g * referenceScale / mass units per second squared against a spring of
    // strength k / mass per unit, so the bone settles g * referenceScale / k below its own pose.
    struct Case {
        double gravity, strength, mass, referenceScale, drop;
    };
    const Case cases[] = {{10, 100, 1, 100, 10}, {10, 200, 1, 100, 5}, {5, 100, 3, 100, 5}, {10, 100, 1, 50, 5}};
    for (const Case& c : cases) {
        SkeletonWriter w;
        w.skeletonField("referenceScale", c.referenceScale);
        Rig(w).physics("sag", {{"bone", std::string("bob")},
                               {"x", 1.0},
                               {"y", 1.0},
                               {"gravity", c.gravity},
                               {"strength", c.strength},
                               {"damping", kSettling},
                               {"mass", c.mass}});
        Simulated l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        double lowest = 100;
        l.Play(10, nullptr, [&](float) { lowest = std::min<double>(lowest, l.Bone("bob")->worldY); });
        EXPECT_LT(lowest, 100 - c.drop * 1.1) << c.strength;  // overshoot: the spring is underdamped
        EXPECT_NEAR(l.Bone("bob")->worldY, 100 - c.drop, 0.05) << c.strength << " " << c.referenceScale;
        EXPECT_NEAR(l.Bone("bob")->worldX, 0, 1e-4);
    }
}

// A root that jumps 100 along x at 0.1 s, and a bone that lags behind it on an undamped spring.
SkeletonWriter& Jolt(SkeletonWriter& w) {
    Rig(w).physics("lag", {{"bone", std::string("bob")}, {"x", 1.0}, {"damping", 1.0}});
    w.boneKey("jolt", "root", "translate", {{"time", 0.0}, {"x", 0.0}, {"curve", std::string("stepped")}});
    w.boneKey("jolt", "root", "translate", {{"time", 0.1}, {"x", 100.0}});
    return w;
}

TEST(SpinePhysicsConstraint, AResetKeyPutsTheBoneBackOnItsPose) {
    SkeletonWriter w;
    Jolt(w).physicsKey("jolt", "lag", "reset", {{"time", 0.5}});
    Simulated l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    l.Play(0.45f, "jolt");
    spBone* bob = l.Bone("bob");
    EXPECT_GT(std::fabs(bob->worldX - 100), 1);  // still swinging about its pose
    l.Play(0.1f, "jolt");
    EXPECT_NEAR(bob->worldX, 100, 1e-4);
    l.Play(0.5f, "jolt");
    EXPECT_NEAR(bob->worldX, 100, 1e-4);  // nothing moves it after
}

TEST(SpinePhysicsConstraint, PhysicsModesOfUpdateWorldTransform) {
    SkeletonWriter w;
    Jolt(w);
    Simulated l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    spSkeleton* sk = l.skeleton();
    spBone* bob = l.Bone("bob");
    l.Play(0.3f, "jolt");
    const float swung = bob->worldX;
    ASSERT_GT(std::fabs(swung - 100), 1);

    // pose: the last state again, however much time has passed.
    spSkeleton_update(sk, 0.25f);
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_POSE);
    EXPECT_FLOAT_EQ(bob->worldX, swung);
    // none: the bone's own pose.
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_NONE);
    EXPECT_FLOAT_EQ(bob->worldX, 100);
    // update: the quarter second passed is simulated.
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
    EXPECT_GT(std::fabs(bob->worldX - swung), 1e-2);
    // reset: the bone's own pose, and it stays there.
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_RESET);
    EXPECT_FLOAT_EQ(bob->worldX, 100);
    spSkeleton_update(sk, 0.5f);
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
    EXPECT_FLOAT_EQ(bob->worldX, 100);
}

TEST(SpinePhysicsConstraint, TheSimulationStepsAtItsOwnRate) {
    // Gravity moves the bone only once a whole step of 1 / fps has passed.
    struct Case {
        double fps;
        float elapsed;
        bool moved;
    };
    const Case cases[] = {{10, 0.05f, false}, {10, 0.1f, true}, {60, 0.05f, true}, {60, 0.01f, false}};
    for (const Case& c : cases) {
        SkeletonWriter w;
        Rig(w).physics("sag", {{"bone", std::string("bob")}, {"y", 1.0}, {"gravity", 10.0}, {"fps", c.fps}});
        Simulated l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        spSkeleton_update(l.skeleton(), c.elapsed + 1e-4f);
        spSkeleton_updateWorldTransform(l.skeleton(), SP_PHYSICS_UPDATE);
        EXPECT_EQ(l.Bone("bob")->worldY < 100, c.moved) << c.fps << " " << c.elapsed;
    }
}

TEST(SpinePhysicsConstraint, AFarJumpOfTheClockSimulatesTheMostStepsAndDropsTheRest) {
    // 1e12 s at 60 steps a second is more steps than an int counts: the most per update run, nothing stays owed.
    SkeletonWriter w;
    Rig(w).physics("sag", {{"bone", std::string("bob")}, {"y", 1.0}, {"gravity", 10.0}});
    Simulated l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    spPhysicsConstraint* c = spSkeleton_findPhysicsConstraint(l.skeleton(), "sag");
    ASSERT_NE(c, nullptr);
    spSkeleton_updateWorldTransform(l.skeleton(), SP_PHYSICS_UPDATE);
    spSkeleton_update(l.skeleton(), 1e12f);
    spSkeleton_updateWorldTransform(l.skeleton(), SP_PHYSICS_UPDATE);
    EXPECT_EQ(c->remaining, 0.f);
    EXPECT_TRUE(std::isfinite(l.Bone("bob")->worldY));
    EXPECT_LT(l.Bone("bob")->worldY, 100);
}

TEST(SpinePhysicsConstraint, TimelinesKeyOneConstraintOrEveryGlobalOne) {
    // "" keys gravity 20 on every constraint whose gravity is global (a); b keeps 10 but is keyed to strength 200.
    SkeletonWriter w;
    w.bone("root").bone("a", "root", {{"y", 100.0}}).bone("b", "root", {{"y", 100.0}});
    const Fields common = {{"y", 1.0}, {"gravity", 10.0}, {"damping", kSettling}};
    w.physics("pa", With(common, {{"bone", std::string("a")}, {"gravityGlobal", true}}));
    w.physics("pb", With(common, {{"bone", std::string("b")}}));
    w.physicsKey("heavy", "", "gravity", {{"time", 0.0}, {"value", 20.0}});
    w.physicsKey("heavy", "pb", "strength", {{"time", 0.0}, {"value", 200.0}});
    Simulated l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    l.Play(10, "heavy");
    EXPECT_NEAR(l.Bone("a")->worldY, 100 - 20, 0.05);
    EXPECT_NEAR(l.Bone("b")->worldY, 100 - 5, 0.05);
}

TEST(SpinePhysicsConstraint, SkinRequiredConstraintsActOnlyWithASkinThatListsThem) {
    // A sagging physics bone and a bone on a path, both needed by skin "extra" alone.
    SkeletonWriter w;
    Rig(w).physics(
        "sag", {{"bone", std::string("bob")}, {"y", 1.0}, {"gravity", 10.0}, {"damping", kSettling}, {"skin", true}});
    w.bone("rider", "root", {{"length", 10.0}});
    w.slot("rail", "root", {{"attachment", std::string("line")}});
    w.attachment("default", "rail", "line",
                 {{"type", std::string("path")},
                  {"vertexCount", 6.0},
                  {"vertices", std::vector<double>{0, 40, 0, 40, 0, 40, 0, 40, 0, 40, 0, 40}}});
    w.path("ride", {{"bones", std::vector<std::string>{"rider"}}, {"target", std::string("rail")}, {"skin", true}});
    w.skinConstraints("extra", "physics", {"sag"}).skinConstraints("extra", "path", {"ride"});
    w.skinConstraints("plain", "ik", {});
    for (const char* skin : {"plain", "extra"}) {
        Simulated l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        ASSERT_TRUE(spSkeleton_setSkinByName(l.skeleton(), skin));
        l.Play(10);
        const bool on = std::string(skin) == "extra";
        EXPECT_NEAR(l.Bone("bob")->worldY, on ? 90 : 100, 0.05) << skin;
        EXPECT_NEAR(l.Bone("rider")->worldY, on ? 40 : 0, 1e-4) << skin;
    }
}

TEST(SpinePhysicsConstraint, FlippedSkeletonIsTheMirrorImage) {
    SkeletonWriter w;
    w.bone("root").bone("arm", "root", {{"length", 50.0}, {"rotation", 30.0}});
    w.bone("hand", "arm", {{"x", 50.0}, {"length", 20.0}});
    w.physics("sway", {{"bone", std::string("arm")},
                       {"x", 0.5},
                       {"y", 1.0},
                       {"rotate", 1.0},
                       {"scaleX", 0.5},
                       {"shearX", 0.5},
                       {"gravity", 4.0},
                       {"wind", 2.0},
                       {"strength", 50.0}});
    w.physics("flop", {{"bone", std::string("hand")}, {"rotate", 1.0}, {"gravity", 8.0}, {"strength", 5.0}});
    for (double t : {0.0, 0.4, 0.8, 1.2}) {
        w.boneKey("shake", "root", "translate", {{"time", t}, {"x", t * 40}, {"y", std::fmod(t, 0.8) * 60}});
        w.boneKey("shake", "root", "rotate", {{"time", t}, {"value", std::fmod(t, 0.8) * 90}});
    }
    Simulated l(w);
    ASSERT_NE(l.data(), nullptr) << l.error();
    std::string where;
    EXPECT_LT(spine_test::MirrorError(l.data(), "shake", 3, &where), 0.01f) << where;
    EXPECT_LT(spine_test::MirrorError(l.data(), nullptr, 2, &where), 0.01f) << where;
}

TEST(SpinePhysicsConstraint, BadParametersAreLoadErrors) {
    struct Bad {
        const char* key;
        double value;
        const char* error;
    };
    const Bad cases[] = {
        {"fps", 0, "Physics step rate"},        {"fps", -30, "negative: fps"},
        {"mass", 0, "mass must be above 0"},    {"mass", -1, "negative: mass"},
        {"strength", -1, "negative: strength"}, {"damping", -0.5, "negative: damping"},
        {"inertia", 1e39, "out of range: inertia"}, {"damping", 1e7, "out of range: damping"},
        {"gravity", -1e39, "out of range: gravity"}, {"limit", -1, "negative: limit"},
        {"mix", 1e39, "out of range: mix"},     {"rotate", -2, "negative: rotate"},
    };
    for (const Bad& b : cases) {
        SkeletonWriter w;
        Rig(w).physics("p", {{"bone", std::string("arm")}, {b.key, b.value}});
        Simulated l(w);
        EXPECT_EQ(l.data(), nullptr) << b.key << " " << b.value;
        EXPECT_NE(l.error().find(b.error), std::string::npos) << b.key << ": " << l.error();
    }
    struct BadFile {
        const char* what;
        std::function<void(SkeletonWriter&)> make;
        const char* error;
    };
    const BadFile files[] = {
        {"key value", [](SkeletonWriter& w) { w.physicsKey("a", "p", "wind", {{"time", 0.0}, {"value", 1e39}}); },
         "Key value out of range"},
        {"timeline", [](SkeletonWriter& w) { w.physicsKey("a", "p", "spin", {{"time", 0.0}}); },
         "Unknown physics constraint timeline: spin"},
        {"constraint", [](SkeletonWriter& w) { w.physicsKey("a", "q", "reset", {{"time", 0.0}}); },
         "Physics constraint not found: q"},
        {"reference scale", [](SkeletonWriter& w) { w.skeletonField("referenceScale", 0.0); },
         "Reference scale out of range"},
        {"bone", [](SkeletonWriter& w) { w.physics("r", {{"bone", std::string("none")}}); },
         "Physics constraint bone not found: none"},
    };
    for (const BadFile& f : files) {
        SkeletonWriter w;
        Rig(w).physics("p", {{"bone", std::string("arm")}});
        f.make(w);
        Simulated l(w);
        EXPECT_EQ(l.data(), nullptr) << f.what;
        EXPECT_NE(l.error().find(f.error), std::string::npos) << f.what << ": " << l.error();
    }
}

TEST(SpinePhysicsConstraint, BadValuesAtRunTimeGiveAFinitePose) {
    SkeletonWriter w;
    Rig(w).physics("all", {{"bone", std::string("arm")},
                           {"x", 1.0},
                           {"y", 1.0},
                           {"rotate", 1.0},
                           {"scaleX", 1.0},
                           {"shearX", 1.0},
                           {"gravity", 5.0}});
    w.boneKey("move", "root", "translate", {{"time", 0.0}, {"x", 0.0}});
    w.boneKey("move", "root", "translate", {{"time", 1.0}, {"x", 300.0}, {"y", -200.0}});
    Simulated l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    spPhysicsConstraint* c = spSkeleton_findPhysicsConstraint(l.skeleton(), "all");
    ASSERT_NE(c, nullptr);
    const float bad[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0};
    for (float v : bad) {
        for (float* f : {&c->inertia, &c->strength, &c->damping, &c->massInverse, &c->wind, &c->gravity, &c->mix}) {
            spPhysicsConstraint_setToSetupPose(c);
            *f = v;
            spSkeleton_update(l.skeleton(), v);  // a bad delta is ignored
            l.Play(1, "move");
            const spBone* b = l.Bone("arm");
            for (float x : {b->worldX, b->worldY, b->a, b->b, b->c, b->d}) {
                EXPECT_TRUE(std::isfinite(x)) << v;
                EXPECT_LT(std::fabs(x), 2e5f) << v;
            }
        }
    }
    EXPECT_TRUE(std::isfinite(l.skeleton()->time));
}

}  // namespace

TEST(SpinePhysicsConstraint, WithoutASpringGravityAndWindAccelerateTheBoneFreely) {
    // No spring and damping 1 (all velocity kept): the bone falls (and drifts with the wind) as a body under constant
    // acceleration, force * referenceScale / mass, so it has gone a t^2 / 2 after t seconds. Damping only slows it.
    struct Case {
        double gravity, wind, mass, damping;
        float seconds;
    };
    const Case cases[] = {{70, 0, 1, 1, 1}, {70, 0, 1, 1, 2}, {10, 4, 2, 1, 1.5f}, {0, -6, 1, 1, 1}};
    for (const Case& c : cases) {
        SkeletonWriter w;
        Rig(w).physics("drop", {{"bone", std::string("bob")},
                                {"x", 1.0},
                                {"y", 1.0},
                                {"strength", 0.0},
                                {"gravity", c.gravity},
                                {"wind", c.wind},
                                {"mass", c.mass},
                                {"damping", c.damping}});
        Simulated l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        l.Play(c.seconds);
        const double t2 = 0.5 * c.seconds * c.seconds * 100 / c.mass;
        const double wantX = c.wind * t2, wantY = 100 - c.gravity * t2;
        EXPECT_NEAR(l.Bone("bob")->worldX, wantX, 0.03 * std::fabs(wantX) + 1e-3) << c.gravity << " " << c.wind;
        EXPECT_NEAR(l.Bone("bob")->worldY, wantY, 0.03 * std::fabs(100 - wantY) + 1e-3) << c.gravity << " " << c.wind;
    }
    // Damping below 1 holds the fall back without stopping it.
    SkeletonWriter w;
    Rig(w).physics("drop",
                   {{"bone", std::string("bob")}, {"y", 1.0}, {"strength", 0.0}, {"damping", 0.95}, {"gravity", 70.0}});
    Simulated l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    l.Play(1);
    EXPECT_LT(l.Bone("bob")->worldY, 100 - 0.1 * 3500);
    EXPECT_GT(l.Bone("bob")->worldY, 100 - 0.9 * 3500);
}

TEST(SpinePhysicsConstraint, AFallingDropIsSentBackToTheTopByItsResetKeys) {
    // A raindrop: free fall from the top, reset at 1 s, then falling from rest again.
    SkeletonWriter w;
    Rig(w).physics("drop", {{"bone", std::string("bob")},
                            {"x", 1.0},
                            {"y", 1.0},
                            {"strength", 0.0},
                            {"gravity", 70.0},
                            {"mix", 1.0}});
    w.physicsKey("rain", "drop", "reset", {{"time", 1.0}});
    w.physicsKey("rain", "drop", "mix", {{"time", 2.0}, {"value", 1.0}});
    Simulated l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    spBone* drop = l.Bone("bob");
    std::vector<float> y;
    l.Play(2, "rain", [&](float) { y.push_back(drop->worldY); });
    ASSERT_EQ(y.size(), 120u);
    EXPECT_NEAR(y[58], 100 - 0.5 * 7000 * (59 / 60.) * (59 / 60.), 0.03 * 3500);  // just before the key
    EXPECT_FLOAT_EQ(y[59], 100);                                                  // the key's frame
    EXPECT_NEAR(y[119], 100 - 0.5 * 7000, 0.03 * 3500);                           // a second later
}

TEST(SpinePhysicsConstraint, AFallingDropKeepsFallingWhenALaterConstraintMovesItsParent) {
    // A drop under a cloud whose own constraint comes after the drop's (a spring on the cloud, or IK or a transform
    // constraint placing it): the drop is placed again under the cloud's new pose and keeps the fall it had.
    using S = std::vector<std::string>;
    for (const char* kind : {"physics", "ik", "transform"}) {
        SkeletonWriter w;
        w.bone("root").bone("cloud", "root", {{"length", 40.0}}).bone("bob", "cloud", {{"y", 100.0}});
        w.bone("target", "root", {{"x", 40.0}});
        w.physics("drop", {{"bone", std::string("bob")},
                           {"order", 0.0},
                           {"x", 1.0},
                           {"y", 1.0},
                           {"strength", 0.0},
                           {"gravity", 70.0}});
        const Fields later = {{"order", 1.0}, {"bones", S{"cloud"}}, {"target", std::string("target")}};
        if (kind == std::string("physics"))
            w.physics("sway", {{"bone", std::string("cloud")}, {"order", 1.0}, {"rotate", 1.0}});
        else if (kind == std::string("ik"))
            w.ik("aim", later);
        else
            w.transform("follow", later);
        Simulated l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        l.Play(1);
        const spBone* cloud = l.Bone("cloud");
        EXPECT_NEAR(l.Bone("bob")->worldX, cloud->worldX, 1e-3) << kind;
        EXPECT_NEAR(l.Bone("bob")->worldY, cloud->worldY + 100 - 0.5 * 7000, 0.03 * 3500) << kind;
    }
}

TEST(SpinePhysicsConstraint, ARainDropFallsAWholeResetPeriodWithoutLoss) {
    // A drop with no spring and no damping key (all velocity kept), reset at 0.467 s and due again one period (28
    // steps) later: by then 28 steps of free fall have carried it g * referenceScale * h^2 * (1 + 2 + ... + 28),
    // every frame after the reset one step further than the last.
    struct Case {
        double gravity, referenceScale, period;  // the fall over one period without loss
    };
    const Case cases[] = {{70, 100, 789.4}, {70, 50, 394.7}, {35, 100, 394.7}};
    for (const Case& c : cases) {
        SkeletonWriter w;
        w.skeletonField("referenceScale", c.referenceScale);
        Rig(w).physics("rain", {{"bone", std::string("bob")}, {"y", 1.0}, {"strength", 0.0}, {"gravity", c.gravity}});
        w.physicsKey("rain", "rain", "reset", {{"time", 0.467}});
        Simulated l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        const double stepFall = c.gravity * c.referenceScale * kFrame * kFrame;
        std::vector<double> fall;  // below the top, each frame
        l.Play(1, "rain", [&](float) { fall.push_back(100 - l.Bone("bob")->worldY); });
        size_t reset = 0;  // the key's frame: back at the top
        for (size_t i = 1; i < fall.size() && !reset; ++i)
            if (fall[i] == 0 && fall[i - 1] > 0) reset = i;
        ASSERT_EQ(reset, 28u) << c.gravity;  // the frame at 29/60 s, the first past the key
        for (size_t n = 1; n <= 28; ++n)
            EXPECT_NEAR(fall[reset + n], stepFall * n * (n + 1) / 2, 1e-3 * c.period) << "step " << n;
        EXPECT_NEAR(fall[reset + 28], c.period, 0.03 * c.period) << c.gravity << " " << c.referenceScale;
    }
}

// Where a bone hanging on a damped spring is, n steps after it is let go at its own pose, by the closed form of the
// step: each 1/60 s the velocity gains (gravity - k x) h and keeps `damping` of itself, then moves the bone h of it.
// About the rest point x* = gravity / k the state (x - x*, h v) is multiplied by a fixed matrix M each step, whose
// eigenvalues l1, l2 (complex for a spring that swings) give x_n - x* = (l1^n (e1 - l2 e0) - l2^n (e1 - l1 e0)) /
// (l1 - l2) from the first two offsets e0, e1. Their product is the determinant of M, which is damping.
double DampedSpringOffset(double gravity, double k, double damping, int n) {
    using C = std::complex<double>;
    const double h = 1 / 60.0, kh2 = k * h * h, rest = gravity / k;
    const double m00 = 1 - damping * kh2;  // rows (1 - d k h^2, d) and (-d k h^2, d)
    const double trace = m00 + damping;
    const C root = std::sqrt(C(trace * trace - 4 * damping));
    const C l1 = (trace + root) / 2.0, l2 = (trace - root) / 2.0;
    const double e0 = -rest, e1 = m00 * e0;  // at rest on the pose
    const C en = (std::pow(l1, n) * (e1 - l2 * e0) - std::pow(l2, n) * (e1 - l1 * e0)) / (l1 - l2);
    return rest + en.real();
}

TEST(SpinePhysicsConstraint, ADampedSpringSettlesAsTheClosedFormOfTheStepSays) {
    // Damping keeps that share of the velocity per 1/60 s, so a swing about the rest point shrinks by sqrt(damping)
    // each step: strength 150 with damping 0.8 overshoots by a tenth and is within 1% of rest after 43 steps (0.72 s).
    // Weaker springs or less damping creep to the rest point without swinging.
    struct Case {
        double damping, strength;
        int settled, swinging;  // steps: from the first it stays within 1% of its rest point; at the second not yet
    };
    const Case cases[] = {{0.8, 150, 44, 41}, {0.61, 135, 72, 68}, {0.94, 172, 150, 136}, {0.8, 40, 85, 80},
                          {0.3, 150, 260, 248}};
    for (const Case& c : cases) {
        SkeletonWriter w;
        Rig(w).physics("spring", {{"bone", std::string("bob")},
                                  {"y", 1.0},
                                  {"strength", c.strength},
                                  {"damping", c.damping},
                                  {"gravity", 10.0}});
        Simulated l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        const double gravity = 10 * 100, rest = gravity / c.strength;
        int n = 0, late = 0;
        double far = 0;  // from rest at the step still swinging
        l.Play(4.5f, nullptr, [&](float) {
            const double at = 100 - l.Bone("bob")->worldY;
            ++n;
            EXPECT_NEAR(at, DampedSpringOffset(gravity, c.strength, c.damping, n), 1e-3 * rest)
                << c.damping << " " << c.strength << " step " << n;
            if (n >= c.settled && std::fabs(at - rest) > 0.01 * rest) ++late;
            if (n == c.swinging) far = std::fabs(at - rest);
        });
        ASSERT_EQ(n, 270);
        EXPECT_EQ(late, 0) << c.damping << " " << c.strength;
        EXPECT_GT(far, 0.01 * rest) << c.damping << " " << c.strength;
    }
    // Damping 0 stops the motion every step: the bone never leaves its pose; 1 keeps the swing going undiminished.
    for (double damping : {0.0, 1.0}) {
        SkeletonWriter w;
        Rig(w).physics("spring", {{"bone", std::string("bob")},
                                  {"y", 1.0},
                                  {"strength", 150.0},
                                  {"damping", damping},
                                  {"gravity", 10.0}});
        Simulated l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        double lowest = 100;
        l.Play(4, nullptr, [&](float t) {
            if (t > 3) lowest = std::min<double>(lowest, l.Bone("bob")->worldY);
        });
        if (damping == 0) {
            EXPECT_FLOAT_EQ(lowest, 100);
        } else {
            EXPECT_LT(lowest, 100 - 1.9 * 1000 / 150);  // still reaching twice the rest point's depth
        }
    }
}

TEST(SpinePhysicsConstraint, ASteadyClockTakesItsStepsEveryUpdateWithoutFallingBehind) {
    // Updates of a fixed delta: after each, the steps taken are exactly the whole steps the clock has advanced, so a
    // delta of one step takes exactly one step every update, over 600 updates. A free-falling bone counts its steps
    // in its velocity: each step adds gravity * referenceScale * h.
    struct Case {
        double fps;
        float delta;
        int stepsPerTwoUpdates;
    };
    const Case cases[] = {{60, 1 / 60.f, 2}, {30, 1 / 30.f, 2}, {120, 1 / 60.f, 4}, {30, 1 / 60.f, 1}};
    for (const Case& c : cases) {
        SkeletonWriter w;
        Rig(w).physics("drop", {{"bone", std::string("bob")},
                                {"y", 1.0},
                                {"strength", 0.0},
                                {"gravity", 0.1},
                                {"fps", c.fps}});
        Simulated l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        spPhysicsConstraint* drop = spSkeleton_findPhysicsConstraint(l.skeleton(), "drop");
        ASSERT_NE(drop, nullptr);
        const double perStep = 0.1 * 100 / c.fps;
        int wrong = 0;
        for (int u = 1; u <= 600; ++u) {
            spSkeleton_update(l.skeleton(), c.delta);
            spSkeleton_updateWorldTransform(l.skeleton(), SP_PHYSICS_UPDATE);
            const int want = u * c.stepsPerTwoUpdates / 2;
            const double taken = -drop->yVelocity / perStep;
            if (std::fabs(taken - want) > 0.25 && ++wrong <= 3)
                ADD_FAILURE() << c.fps << " fps, update " << u << ": " << taken << " steps, not " << want;
        }
        EXPECT_EQ(wrong, 0) << c.fps << " fps";
    }
}
