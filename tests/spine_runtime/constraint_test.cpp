/*
 * Tests IK constraints, transform constraints and skin-driven activation. Posed loads a writer's
 * skeleton with an empty atlas, then creates and poses it once. The tests read applied
 * (a-prefixed) and world values; some then change a mix, scaleY or the skin and pose again.
 * Wrapped folds angles so that rotations differing by whole turns compare equal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

using spine::writer::Fields;
using spine::writer::SkeletonWriter;
using S = std::vector<std::string>;

constexpr float kConstraintTol = 1e-3f;

// A skeleton loaded from a writer and posed once.
class Posed {
public:
    // On load failure sk_ stays null and error() holds the loader's message.
    explicit Posed(SkeletonWriter& w) {
        spine_test::Load(l_, dir_, w.text(), spine_test::AtlasWith({}));
        if (!l_.data) return;
        sk_ = spSkeleton_create(l_.data);
        spSkeleton_updateWorldTransform(sk_, SP_PHYSICS_UPDATE);
    }
    ~Posed() { spSkeleton_dispose(sk_); }
    spSkeleton* skeleton() { return sk_; }
    const std::string& error() const { return l_.error; }
    spBone* Bone(const char* name) { return spSkeleton_findBone(sk_, name); }

private:
    kelo_test::TempDir dir_;
    spine_test::Loaded l_;
    spSkeleton* sk_ = nullptr;
};

// Maps into [-180, 180): 270 gives 270 - 360 * floor(450 / 360) = -90, and 180 gives -180.
float Wrapped(float degrees) { return degrees - 360 * std::floor((degrees + 180) / 360); }

TEST(SpineConstraint, IkBendsATwoBoneChainToReachTheTarget) {
    // Two 10-long bones from the origin reaching for (10, 10), 14.14 away: the law of cosines gives 45 degrees
    // between the upper bone and the target line, so the elbow lands at (10, 0) bending one way, (0, 10) the other.
    for (bool bendPositive : {true, false}) {
        SkeletonWriter w;
        w.bone("root").bone("upper", "root", {{"length", 10.0}, {"rotation", 30.0}});
        w.bone("lower", "upper", {{"x", 10.0}, {"length", 10.0}}).bone("target", "root", {{"x", 10.0}, {"y", 10.0}});
        w.ik("reach",
             {{"bones", S{"upper", "lower"}}, {"target", std::string("target")}, {"bendPositive", bendPositive}});
        Posed p(w);
        ASSERT_NE(p.skeleton(), nullptr) << p.error();
        spBone* lower = p.Bone("lower");
        float tipX, tipY;
        spBone_localToWorld(lower, 10, 0, &tipX, &tipY);
        EXPECT_NEAR(tipX, 10, kConstraintTol) << bendPositive;
        EXPECT_NEAR(tipY, 10, kConstraintTol) << bendPositive;
        EXPECT_NEAR(lower->worldX, bendPositive ? 10 : 0, kConstraintTol);
        EXPECT_NEAR(lower->worldY, bendPositive ? 0 : 10, kConstraintTol);
        // Bending one way the upper bone lies along x and the lower turns up 90; bending the other
        // way the upper points up at 90 and the lower turns back -90.
        EXPECT_NEAR(Wrapped(p.Bone("upper")->arotation), bendPositive ? 0 : 90, kConstraintTol);
        EXPECT_NEAR(Wrapped(lower->arotation), bendPositive ? 90 : -90, kConstraintTol);
        EXPECT_NEAR(p.Bone("upper")->rotation, 30, kConstraintTol);  // the local pose is left for animations
        // Posed y down, as the engine does, the chain is the mirror image: the same local rotations, the elbow
        // at (10, 0) or (0, -10).
        p.skeleton()->scaleY = -1;
        spSkeleton_updateWorldTransform(p.skeleton(), SP_PHYSICS_UPDATE);
        EXPECT_NEAR(lower->worldX, bendPositive ? 10 : 0, kConstraintTol);
        EXPECT_NEAR(lower->worldY, bendPositive ? 0 : -10, kConstraintTol);
        EXPECT_NEAR(Wrapped(p.Bone("upper")->arotation), bendPositive ? 0 : 90, kConstraintTol);
        EXPECT_NEAR(Wrapped(lower->arotation), bendPositive ? 90 : -90, kConstraintTol);
    }
}

// One reach setup and the x the chain's tip must end at.
struct ReachCase {
    bool stretch;
    double softness;
    float targetX;
    float tipX;  // where the chain's tip ends up, on the line to the target
};

// The first case holds the chain straight at 20; the second scales it by 25 / 20; the third
// reaches the target; the last eases toward 20 within the softness band, using the given formula.
TEST(SpineConstraint, IkSoftnessAndStretchNearFullExtension) {
    // Two 10-long bones along x; the target lies on the x axis.
    const ReachCase cases[] = {
        {false, 0, 25, 20},                              // out of reach: straight
        {true, 0, 25, 25},                               // stretched by 25 / 20
        {false, 5, 12, 12},                              // closer than 20 - 5: reached
        {false, 5, 25, 15 + 5 * (1 - std::exp(-2.0f))},  // eased: 15 + 5 (1 - e^-(10 / 5))
    };
    for (const ReachCase& c : cases) {
        SkeletonWriter w;
        // The upper bone starts at 20 degrees, so the IK must straighten the chain onto the x
        // axis.
        w.bone("root").bone("upper", "root", {{"length", 10.0}, {"rotation", 20.0}});
        w.bone("lower", "upper", {{"x", 10.0}, {"length", 10.0}}).bone("target", "root", {{"x", double(c.targetX)}});
        w.ik("reach", {{"bones", S{"upper", "lower"}},
                       {"target", std::string("target")},
                       {"stretch", c.stretch},
                       {"softness", c.softness}});
        Posed p(w);
        ASSERT_NE(p.skeleton(), nullptr) << p.error();
        float tipX, tipY;
        spBone_localToWorld(p.Bone("lower"), 10, 0, &tipX, &tipY);
        EXPECT_NEAR(tipX, c.tipX, kConstraintTol) << c.stretch << " " << c.softness << " " << c.targetX;
        EXPECT_NEAR(tipY, 0, kConstraintTol) << c.stretch << " " << c.softness << " " << c.targetX;
    }
}

TEST(SpineConstraint, IkOneBoneAimsStretchesAndMixes) {
    SkeletonWriter w;
    w.bone("root").bone("arm", "root", {{"length", 2.0}}).bone("target", "root", {{"y", 5.0}});
    w.ik("aim", {{"bones", S{"arm"}}, {"target", std::string("target")}, {"stretch", true}});
    Posed p(w);
    ASSERT_NE(p.skeleton(), nullptr) << p.error();
    spSkeleton* sk = p.skeleton();
    auto Bone = [&](const char* name) { return p.Bone(name); };
    // The target sits at (0, 5), straight up, so the arm aims at 90 degrees.
    EXPECT_NEAR(Bone("arm")->arotation, 90, kConstraintTol);
    EXPECT_NEAR(Bone("arm")->ascaleX, 2.5f, kConstraintTol);  // 5 / 2
    spSkeleton_findIkConstraint(sk, "aim")->mix = 0.5f;
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
    // A mix of 0.5 blends the rotation from 0 toward 90, giving 45, and the scale from 1 toward
    // 2.5, giving 1.75.
    EXPECT_NEAR(Bone("arm")->arotation, 45, kConstraintTol);
    EXPECT_NEAR(Bone("arm")->ascaleX, 1.75f, kConstraintTol);
    spSkeleton_findIkConstraint(sk, "aim")->mix = 0;
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
    // A mix of 0 leaves the setup rotation unchanged.
    EXPECT_NEAR(Bone("arm")->arotation, 0, kConstraintTol);
}

TEST(SpineConstraint, TransformConstraintPullsTowardTheTarget) {
    SkeletonWriter w;
    w.bone("root").bone("b", "root").bone("child", "b", {{"x", 1.0}});
    // The target t is at x 10, rotated 90 degrees, with scaleX 3.
    w.bone("t", "root", {{"x", 10.0}, {"rotation", 90.0}, {"scaleX", 3.0}});
    w.bone("lb", "root", {{"x", 2.0}});
    // mixRotate is not given, yet the test expects b to take t's full 90 degree rotation;
    // translation and scaleX are pulled halfway.
    w.transform("world", {{"bones", S{"b"}},
                          {"target", std::string("t")},
                          {"mixX", 0.5},
                          {"mixY", 0.5},
                          {"mixScaleX", 0.5},
                          {"mixShearY", 0.0}});
    w.transform("local", {{"bones", S{"lb"}},
                          {"target", std::string("t")},
                          {"local", true},
                          {"rotation", 10.0},
                          {"mixRotate", 0.5},
                          {"mixX", 0.0},
                          {"mixScaleX", 0.0},
                          {"mixShearY", 0.0}});
    Posed p(w);
    ASSERT_NE(p.skeleton(), nullptr) << p.error();
    auto Bone = [&](const char* name) { return p.Bone(name); };
    spBone* b = Bone("b");
    // Halfway from 0 to the target's x of 10.
    EXPECT_NEAR(b->worldX, 5, kConstraintTol);
    EXPECT_NEAR(b->worldY, 0, kConstraintTol);
    EXPECT_NEAR(spBone_getWorldRotationX(b), 90, kConstraintTol);
    EXPECT_NEAR(spBone_getWorldScaleX(b), 2, kConstraintTol);  // halfway from 1 to 3
    // The applied local pose matches the constrained world transform.
    EXPECT_NEAR(b->ax, 5, kConstraintTol);
    EXPECT_NEAR(b->arotation, 90, kConstraintTol);
    EXPECT_NEAR(b->ascaleX, 2, kConstraintTol);
    EXPECT_NEAR(b->ascaleY, 1, kConstraintTol);
    EXPECT_NEAR(b->ashearY, 0, kConstraintTol);
    // The child follows its constrained parent.
    EXPECT_NEAR(Bone("child")->worldX, 5, kConstraintTol);
    // child sits 1 along b's x axis, which points up after the 90 degree turn and is scaled by 2:
    // (5, 0) + (0, 2).
    EXPECT_NEAR(Bone("child")->worldY, 2, kConstraintTol);
    // In local mode the target's 90 plus the offset 10 gives 100, and a mix of 0.5 from 0 gives
    // 50.
    EXPECT_NEAR(Bone("lb")->arotation, 50, kConstraintTol);  // halfway to 90 + 10
    // mixX 0 keeps lb at its setup x of 2.
    EXPECT_NEAR(Bone("lb")->worldX, 2, kConstraintTol);
}

// The sword bone and both constraints are marked skin-only, so they are active only while a skin
// that lists them is set.
TEST(SpineConstraint, ASkinActivatesItsRequiredBonesAndConstraints) {
    SkeletonWriter w;
    w.bone("root").bone("hand", "root", {{"x", 10.0}});
    w.bone("sword", "hand", {{"x", 5.0}, {"skin", true}}).bone("tip", "sword", {{"x", 20.0}});
    w.bone("aim", "root", {{"y", 30.0}}).bone("follower", "root", {{"x", -10.0}});
    w.ik("swordAim", {{"bones", S{"sword"}}, {"target", std::string("aim")}, {"skin", true}});
    w.transform("follow", {{"bones", S{"follower"}}, {"target", std::string("root")}, {"x", 50.0}, {"skin", true},
                           {"mixRotate", 0.0}, {"mixScaleX", 0.0}, {"mixShearY", 0.0}});
    // "armed" lists the sword bone and both constraints; "bare" lists nothing.
    w.skinBones("armed", {"sword"}).skinConstraints("armed", "ik", {"swordAim"});
    w.skinConstraints("armed", "transform", {"follow"});
    w.skin("bare");
    Posed p(w);
    ASSERT_NE(p.skeleton(), nullptr) << p.error();
    spSkeleton* sk = p.skeleton();
    struct Expect {
        const char* skin;
        bool active;
    } steps[] = {{nullptr, false}, {"armed", true}, {"bare", false}, {"armed", true}, {nullptr, false}};
    // Switching among no skin, armed and bare checks that activation turns on and off again.
    for (const Expect& e : steps) {
        spSkeleton_setSkinByName(sk, e.skin);
        spSkeleton_setToSetupPose(sk);
        spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
        const char* name = e.skin ? e.skin : "(none)";
        EXPECT_EQ(p.Bone("sword")->active != 0, e.active) << name;
        EXPECT_EQ(p.Bone("tip")->active != 0, e.active) << name;  // a child of an inactive bone is inactive
        EXPECT_TRUE(p.Bone("hand")->active) << name;
        EXPECT_EQ(spSkeleton_findIkConstraint(sk, "swordAim")->active != 0, e.active) << name;
        EXPECT_EQ(spSkeleton_findTransformConstraint(sk, "follow")->active != 0, e.active) << name;
        // With the skin the IK aims the sword from (15, 0) at the target (0, 30), its 20-long tip on that line;
        // the transform constraint moves the follower to the root's offset.
        if (e.active) {
            // The sword starts at hand x 10 + 5 = 15. The line to the aim bone runs (-15, 30), of
            // length about 33.54, and the tip lies 20 along it.
            const float len = std::sqrt(15.f * 15.f + 30.f * 30.f);
            EXPECT_NEAR(p.Bone("tip")->worldX, 15 - 20 * 15 / len, kConstraintTol) << name;
            EXPECT_NEAR(p.Bone("tip")->worldY, 20 * 30 / len, kConstraintTol) << name;
        }
        // Active, the follower takes the root's x 0 plus the offset 50; inactive, it keeps its
        // setup x of -10.
        EXPECT_NEAR(p.Bone("follower")->worldX, e.active ? 50 : -10, kConstraintTol) << name;
    }
}

}  // namespace
