// getBonePosition on a skeleton laid out as exports are: most slots show an attachment named after their bone,
// one bone has no slot, and a point attachment marks a spot. Every bone's name answers that bone's position.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/spine/runtime/spine_runtime.h"
#include "modules/spine/skeleton.h"
#include "modules/spine/skeleton_writer/atlas_writer.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "platform/render/texture_manager.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

namespace {

using S = std::string;
using spine::writer::Fields;

struct Part {
    const char* bone;
    const char* parent;
    Fields fields;
    const char* slot;  // null: no slot; its region attachment is named after the bone
};

// A figure in the manner of the usual example character: a hip no slot uses, a torso, a head and limbs, turned and
// scaled so that every bone lies somewhere of its own.
const std::vector<Part>& Parts() {
    static const std::vector<Part> parts = {
        {"root", "", {}, nullptr},
        {"hip", "root", {{"y", 247.0}}, nullptr},
        {"torso", "hip", {{"x", -1.2}, {"y", 0.8}, {"rotation", 94.9}, {"length", 127.0}}, "torso"},
        {"neck", "torso", {{"x", 127.0}, {"y", -0.3}, {"rotation", -7.6}, {"length", 18.0}}, "neck"},
        {"head", "neck", {{"x", 19.0}, {"y", 1.2}, {"rotation", 8.9}, {"length", 54.0}}, "head"},
        {"front-upper-arm",
         "torso",
         {{"x", 93.0}, {"y", 11.0}, {"rotation", -149.0}, {"length", 69.0}},
         "front-upper-arm"},
        {"front-bracer",
         "front-upper-arm",
         {{"x", 68.0}, {"y", 0.3}, {"rotation", 24.6}, {"length", 40.0}},
         "front-bracer"},
        {"front-fist", "front-bracer", {{"x", 40.6}, {"y", -0.1}, {"rotation", 6.3}, {"scaleX", 1.2}}, "front-fist"},
        {"rear-upper-arm",
         "torso",
         {{"x", 87.0}, {"y", -14.0}, {"rotation", -157.0}, {"length", 64.0}},
         "rear-upper-arm"},
        {"rear-bracer", "rear-upper-arm", {{"x", 64.0}, {"rotation", 18.0}, {"length", 34.0}}, "rear-bracer"},
        {"front-thigh", "hip", {{"x", -17.0}, {"y", -25.0}, {"rotation", -95.0}, {"length", 74.0}}, "front-thigh"},
        {"front-shin",
         "front-thigh",
         {{"x", 74.0}, {"rotation", -2.6}, {"length", 84.0}, {"scaleY", 0.9}},
         "front-shin"},
        {"front-foot", "front-shin", {{"x", 84.0}, {"rotation", 98.0}}, "front-foot"},
        {"rear-thigh", "hip", {{"x", 33.0}, {"y", -20.0}, {"rotation", -98.0}, {"length", 80.0}}, "rear-thigh"},
        {"rear-shin", "rear-thigh", {{"x", 80.0}, {"rotation", -1.0}, {"length", 82.0}}, "rear-shin"},
        {"gun", "rear-bracer", {{"x", 34.0}, {"y", 1.5}, {"rotation", 34.0}}, "gun"},
        {"eye", "head", {{"x", 30.0}, {"y", -6.0}}, "eye-slot"},  // the slot has its own name; the bone's is free
        {"crosshair", "root", {{"x", 302.0}, {"y", 569.0}}, nullptr},
    };
    return parts;
}

class BonePositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        spine::writer::SkeletonWriter w;
        spine::writer::AtlasWriter atlas;
        atlas.page("figure.png", 64, 64);
        atlas.region({"part", 0, 0, 16, 16});
        for (const Part& p : Parts()) {
            w.bone(p.bone, p.parent, p.fields);
            if (!p.slot) continue;
            w.slot(p.slot, p.bone, {{"attachment", S(p.bone)}});
            w.attachment("default", p.slot, p.bone, {{"path", S("part")}, {"width", 16.0}, {"height", 16.0}});
        }
        // The gun's muzzle: a point attachment in a slot of its own.
        w.slot("muzzle", "gun", {{"attachment", S("muzzle")}});
        w.attachment("default", "muzzle", "muzzle", {{"type", S("point")}, {"x", 40.0}, {"y", 5.0}});
        dir_.Write("figure.json", w.text());
        dir_.Write("figure.atlas", atlas.text());
        platform_.resourceDir = dir_.path();
        char error[1024] = "";
        ASSERT_TRUE(skeleton_.Load("figure.json", "figure.atlas", error, sizeof error)) << error;
        skeleton_.Update(0);
    }

    kelo_test::TempDir dir_;
    kelo::TestContext platform_;
    kelo::ScopedContext scope_{&platform_};
    TextureMgr textures_;
    spine::Skeleton skeleton_;
};

TEST_F(BonePositionTest, EveryBoneAnswersItsWorldPosition) {
    spSkeleton* sk = skeleton_.RuntimeSkeleton();
    ASSERT_NE(sk, nullptr);
    for (const Part& p : Parts()) {
        const spBone* bone = spSkeleton_findBone(sk, p.bone);
        ASSERT_NE(bone, nullptr) << p.bone;
        const kelo::Point at = skeleton_.GetBonePosition(p.bone);
        EXPECT_FLOAT_EQ(at.x, bone->worldX) << p.bone;
        EXPECT_FLOAT_EQ(at.y, bone->worldY) << p.bone;
        if (std::string(p.bone) != "root") {
            EXPECT_GT(std::abs(at.x) + std::abs(at.y), 1.f) << p.bone;
        }
    }
}

TEST_F(BonePositionTest, SlotsAndPointsAnswerAsBeforeAndUnknownNamesGiveTheOrigin) {
    spSkeleton* sk = skeleton_.RuntimeSkeleton();
    ASSERT_NE(sk, nullptr);
    struct Case {
        const char* name;
        const char* bone;  // whose position answers; null: (0, 0)
        float x, y;        // in that bone's space
    };
    const Case cases[] = {
        {"eye-slot", "eye", 0, 0},  // a slot's name: its bone
        {"muzzle", "gun", 40, 5},   // a point attachment shown in a slot: the point
        {"nothing", nullptr, 0, 0},
        {"", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        float x = 0, y = 0;
        if (c.bone) spBone_localToWorld(spSkeleton_findBone(sk, c.bone), c.x, c.y, &x, &y);
        const kelo::Point at = skeleton_.GetBonePosition(c.name);
        EXPECT_FLOAT_EQ(at.x, x) << c.name;
        EXPECT_FLOAT_EQ(at.y, y) << c.name;
    }
    const kelo::Point none = skeleton_.GetBonePosition(nullptr);
    EXPECT_EQ(none.x, 0.f);
    EXPECT_EQ(none.y, 0.f);
}

}  // namespace
