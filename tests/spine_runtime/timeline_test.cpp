#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

using spine::writer::Fields;
using spine::writer::SkeletonWriter;
using V = std::vector<double>;

constexpr float kTimelineTol = 1e-4f;

// Loads a skeleton, poses it with one animation at a time and reads values back.
class SpineTimeline : public ::testing::Test {
protected:
    void Load(SkeletonWriter& w) {
        spine_test::Load(l_, dir_, w.text(), spine_test::AtlasWith({"a", "b"}));
        ASSERT_NE(l_.data, nullptr) << l_.error;
        sk_ = spSkeleton_create(l_.data);
    }
    void TearDown() override { spSkeleton_dispose(sk_); }
    void Pose(const char* animation, float time, float lastTime = -1) {
        spAnimation* anim = spSkeletonData_findAnimation(l_.data, animation);
        ASSERT_NE(anim, nullptr) << animation;
        spSkeleton_setToSetupPose(sk_);  // what one animation does not key stays at the setup pose
        fired_.assign(64, nullptr);
        firedCount_ = 0;
        spAnimation_apply(anim, sk_, lastTime, time, 0, fired_.data(), &firedCount_, 1, SP_MIX_BLEND_SETUP,
                          SP_MIX_DIRECTION_IN);
    }
    spBone* Bone(const char* name) { return spSkeleton_findBone(sk_, name); }
    spSlot* Slot(const char* name) { return spSkeleton_findSlot(sk_, name); }

    kelo_test::TempDir dir_;
    spine_test::Loaded l_;
    spSkeleton* sk_ = nullptr;
    std::vector<spEvent*> fired_;
    int firedCount_ = 0;
};

TEST_F(SpineTimeline, BezierLinearAndSteppedTranslateAtMidTime) {
    SkeletonWriter w;
    w.bone("root").bone("b", "root");
    // Time handles at a third and two thirds keep time linear in the curve parameter, so at t = 0.5 the
    // value is the cubic 3 (1-t) t^2 cy2 + t^3 * 10 with cy1 = cy2 = 0: 10 / 8 = 1.25.
    w.boneKey("bezier", "b", "translate",
              {{"time", 0.0}, {"x", 0.0}, {"curve", V{1 / 3.0, 0, 2 / 3.0, 0, 1 / 3.0, 0, 2 / 3.0, 0}}});
    w.boneKey("bezier", "b", "translate", {{"time", 1.0}, {"x", 10.0}, {"y", 4.0}});
    w.boneKey("linear", "b", "translate", {{"time", 0.0}});
    w.boneKey("linear", "b", "translate", {{"time", 1.0}, {"x", 10.0}, {"y", 4.0}});
    w.boneKey("stepped", "b", "translatex", {{"time", 0.0}, {"value", 0.0}, {"curve", std::string("stepped")}});
    w.boneKey("stepped", "b", "translatex", {{"time", 1.0}, {"value", 10.0}});
    Load(w);
    Pose("bezier", 0.5f);
    EXPECT_NEAR(Bone("b")->x, 1.25f, kTimelineTol);
    EXPECT_NEAR(Bone("b")->y, 0.5f, kTimelineTol);  // 4 / 8
    Pose("linear", 0.5f);
    EXPECT_NEAR(Bone("b")->x, 5, kTimelineTol);
    EXPECT_NEAR(Bone("b")->y, 2, kTimelineTol);
    Pose("stepped", 0.99f);
    EXPECT_NEAR(Bone("b")->x, 0, kTimelineTol);
    Pose("stepped", 1.0f);
    EXPECT_NEAR(Bone("b")->x, 10, kTimelineTol);
}

TEST_F(SpineTimeline, BoneTimelinesAreRelativeToTheSetupPose) {
    SkeletonWriter w;
    w.bone("root").bone("b", "root",
                        {{"x", 1.0},
                         {"y", 2.0},
                         {"rotation", 10.0},
                         {"scaleX", 2.0},
                         {"scaleY", 3.0},
                         {"shearX", 5.0},
                         {"shearY", 6.0}});
    struct Key {
        const char* timeline;
        Fields from, to;
    };
    const std::vector<Key> keys = {
        {"rotate", {{"value", 0.0}}, {{"value", 40.0}}},
        {"translatex", {{"value", 0.0}}, {{"value", 4.0}}},
        {"translatey", {{"value", 0.0}}, {{"value", -4.0}}},
        {"scale", {{"x", 1.0}, {"y", 1.0}}, {{"x", 3.0}, {"y", 0.0}}},
        {"shear", {{"x", 0.0}, {"y", 0.0}}, {{"x", 10.0}, {"y", 20.0}}},
    };
    for (const Key& k : keys) {
        Fields from = k.from, to = k.to;
        to.push_back({"time", 1.0});
        w.boneKey("a", "b", k.timeline, from).boneKey("a", "b", k.timeline, to);
    }
    w.boneKey("axes", "b", "scalex", {{"value", 3.0}}).boneKey("axes", "b", "scaley", {{"value", 0.5}});
    w.boneKey("axes", "b", "shearx", {{"value", 1.0}}).boneKey("axes", "b", "sheary", {{"value", -1.0}});
    w.boneKey("axes", "b", "inherit", {{"time", 0.5}, {"inherit", std::string("noScale")}});
    Load(w);
    Pose("a", 0.5f);
    spBone* b = Bone("b");
    EXPECT_NEAR(b->rotation, 30, kTimelineTol);  // 10 + 20
    EXPECT_NEAR(b->x, 3, kTimelineTol);          // 1 + 2
    EXPECT_NEAR(b->y, 0, kTimelineTol);          // 2 - 2
    EXPECT_NEAR(b->scaleX, 4, kTimelineTol);     // 2 * 2
    EXPECT_NEAR(b->scaleY, 1.5f, kTimelineTol);  // 3 * 0.5
    EXPECT_NEAR(b->shearX, 10, kTimelineTol);    // 5 + 5
    EXPECT_NEAR(b->shearY, 16, kTimelineTol);    // 6 + 10
    Pose("axes", 0.25f);
    EXPECT_NEAR(b->scaleX, 6, kTimelineTol);
    EXPECT_NEAR(b->scaleY, 1.5f, kTimelineTol);
    EXPECT_NEAR(b->shearX, 6, kTimelineTol);
    EXPECT_NEAR(b->shearY, 5, kTimelineTol);
    EXPECT_EQ(b->inherit, SP_INHERIT_NORMAL);  // before its key the setup mode holds
    Pose("axes", 0.5f);
    EXPECT_EQ(b->inherit, SP_INHERIT_NOSCALE);
}

TEST_F(SpineTimeline, SlotColourAttachmentDeformAndDrawOrder) {
    SkeletonWriter w;
    w.bone("root");
    w.slot("s", "root", {{"attachment", std::string("a")}, {"dark", std::string("000000")}})
        .slot("m", "root", {{"attachment", std::string("mesh")}})
        .slot("last", "root");
    w.attachment("default", "s", "a", {});
    w.attachment("default", "s", "b", {});
    w.attachment("default", "m", "mesh",
                 {{"type", std::string("mesh")},
                  {"path", std::string("a")},
                  {"uvs", V{0, 0, 1, 0, 1, 1}},
                  {"triangles", V{0, 1, 2}},
                  {"vertices", V{0, 0, 10, 0, 10, 10}}});
    w.slotKey("rgba", "s", "rgba", {{"color", std::string("ffffffff")}})
        .slotKey("rgba", "s", "rgba", {{"time", 1.0}, {"color", std::string("00000000")}});
    w.slotKey("rgb", "s", "rgb", {{"color", std::string("ff0000")}})
        .slotKey("rgb", "s", "rgb", {{"time", 1.0}, {"color", std::string("0000ff")}});
    w.slotKey("alpha", "s", "alpha", {{"value", 1.0}}).slotKey("alpha", "s", "alpha", {{"time", 1.0}, {"value", 0.0}});
    w.slotKey("two", "s", "rgba2", {{"light", std::string("ffffffff")}, {"dark", std::string("000000")}})
        .slotKey("two", "s", "rgba2",
                 {{"time", 1.0}, {"light", std::string("ffffff00")}, {"dark", std::string("ff00ff")}});
    w.slotKey("two3", "s", "rgb2", {{"light", std::string("000000")}, {"dark", std::string("000000")}})
        .slotKey("two3", "s", "rgb2",
                 {{"time", 1.0}, {"light", std::string("ffffff")}, {"dark", std::string("00ff00")}});
    w.slotKey("swap", "s", "attachment", {{"time", 0.5}, {"name", std::string("b")}})
        .slotKey("swap", "s", "attachment", {{"time", 1.0}});
    w.deformKey("deform", "default", "m", "mesh", {})
        .deformKey("deform", "default", "m", "mesh", {{"time", 1.0}, {"offset", 2.0}, {"vertices", V{2, 4}}});
    w.drawOrderKey("order", 0.5, {{"s", 2}}).drawOrderKey("order", 1.0, {});
    Load(w);
    spSlot* s = Slot("s");
    Pose("rgba", 0.5f);
    EXPECT_NEAR(s->color.r, 0.5f, kTimelineTol);
    EXPECT_NEAR(s->color.a, 0.5f, kTimelineTol);
    Pose("rgb", 0.25f);
    EXPECT_NEAR(s->color.r, 0.75f, kTimelineTol);
    EXPECT_NEAR(s->color.b, 0.25f, kTimelineTol);
    EXPECT_NEAR(s->color.a, 1, kTimelineTol);  // the setup alpha
    Pose("alpha", 0.75f);
    EXPECT_NEAR(s->color.a, 0.25f, kTimelineTol);
    EXPECT_NEAR(s->color.r, 1, kTimelineTol);
    Pose("two", 0.5f);
    EXPECT_NEAR(s->color.a, 0.5f, kTimelineTol);
    EXPECT_NEAR(s->darkColor->r, 0.5f, kTimelineTol);
    EXPECT_NEAR(s->darkColor->g, 0, kTimelineTol);
    Pose("two3", 0.5f);
    EXPECT_NEAR(s->color.g, 0.5f, kTimelineTol);
    EXPECT_NEAR(s->darkColor->g, 0.5f, kTimelineTol);

    spAttachment* a = s->attachment;
    Pose("swap", 0.25f);
    EXPECT_EQ(s->attachment, a);  // before the first key: the setup attachment
    Pose("swap", 0.5f);
    EXPECT_STREQ(s->attachment->name, "b");
    Pose("swap", 1.0f);
    EXPECT_EQ(s->attachment, nullptr);

    spSlot* m = Slot("m");
    Pose("deform", 0.5f);
    ASSERT_EQ(m->deformCount, 6);
    const float shape[6] = {0, 0, 11, 2, 10, 10};  // setup vertices plus half of (2, 4) on the second vertex
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(m->deform[i], shape[i], kTimelineTol) << i;

    Pose("order", 0.5f);
    EXPECT_EQ(sk_->drawOrder[0], Slot("m"));
    EXPECT_EQ(sk_->drawOrder[1], Slot("last"));
    EXPECT_EQ(sk_->drawOrder[2], s);
    Pose("order", 1.0f);
    EXPECT_EQ(sk_->drawOrder[0], s);
}

TEST_F(SpineTimeline, EventsFireOnceEachInTheHalfOpenInterval) {
    SkeletonWriter w;
    w.bone("root").event("e", {{"int", 7.0}});
    for (double t : {0.0, 0.5, 1.0}) w.eventKey("a", "e", {{"time", t}, {"int", t * 10}});
    Load(w);
    struct Step {
        float last, now;
        std::vector<int> ints;
    };
    const Step steps[] = {{-1, 0, {0}},    {0, 0.4f, {}}, {0.4f, 0.5f, {5}},  {0.5f, 0.5f, {}},
                          {0.5f, 1, {10}}, {1, 1, {}},    {-1, 1, {0, 5, 10}}};
    for (const Step& s : steps) {
        Pose("a", s.now, s.last);
        std::vector<int> got;
        for (int i = 0; i < firedCount_; ++i) got.push_back(fired_[i]->intValue);
        EXPECT_EQ(got, s.ints) << "(" << s.last << ", " << s.now << "]";
    }
}

TEST_F(SpineTimeline, ConstraintMixTimelines) {
    SkeletonWriter w;
    w.bone("root").bone("b", "root").bone("t", "root", {{"x", 5.0}});
    w.ik("k", {{"bones", std::vector<std::string>{"b"}}, {"target", std::string("t")}, {"mix", 0.5}});
    w.transform("f", {{"bones", std::vector<std::string>{"b"}}, {"target", std::string("t")}, {"mixX", 0.5}});
    w.ikKey("a", "k", {{"mix", 0.0}, {"bendPositive", false}}).ikKey("a", "k", {{"time", 1.0}, {"mix", 1.0}});
    w.transformKey("a", "f", {{"mixRotate", 0.0}, {"mixX", 0.0}})
        .transformKey("a", "f", {{"time", 1.0}, {"mixRotate", 1.0}, {"mixX", 0.5}, {"mixShearY", 0.0}});
    Load(w);
    Pose("a", 0.25f);
    spIkConstraint* ik = spSkeleton_findIkConstraint(sk_, "k");
    spTransformConstraint* tc = spSkeleton_findTransformConstraint(sk_, "f");
    EXPECT_NEAR(ik->mix, 0.25f, kTimelineTol);
    EXPECT_EQ(ik->bendDirection, -1);
    EXPECT_NEAR(tc->mixRotate, 0.25f, kTimelineTol);
    EXPECT_NEAR(tc->mixX, 0.125f, kTimelineTol);
    EXPECT_NEAR(tc->mixY, 0.125f, kTimelineTol);  // mixY follows mixX when not given
    EXPECT_NEAR(tc->mixShearY, 0.75f, kTimelineTol);
}

}  // namespace
