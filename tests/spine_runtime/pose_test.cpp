#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/spine/skeleton_writer/atlas_writer.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

using spine::writer::SkeletonWriter;
using V = std::vector<double>;

constexpr float kPoseTol = 1e-4f;

void ExpectMatrix(const spBone* b, float a, float bb, float c, float d, const std::string& what) {
    EXPECT_NEAR(b->a, a, kPoseTol) << what;
    EXPECT_NEAR(b->b, bb, kPoseTol) << what;
    EXPECT_NEAR(b->c, c, kPoseTol) << what;
    EXPECT_NEAR(b->d, d, kPoseTol) << what;
}

TEST(SpinePose, TwoBoneArmRotatedAndScaledGivesTheWorkedOutWorldPositions) {
    SkeletonWriter w;
    w.bone("root").bone("upper", "root", {{"x", 5.0}, {"rotation", 90.0}, {"scaleX", 2.0}, {"length", 10.0}});
    w.bone("lower", "upper", {{"x", 10.0}, {"rotation", -90.0}, {"length", 10.0}});
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, w.text(), spine_test::AtlasWith({}));
    ASSERT_NE(l.data, nullptr) << l.error;
    spSkeleton* sk = spSkeleton_create(l.data);
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
    spBone* upper = spSkeleton_findBone(sk, "upper");
    spBone* lower = spSkeleton_findBone(sk, "lower");
    // upper: x axis turned to +y and doubled; its y axis turned to -x.
    EXPECT_NEAR(upper->worldX, 5, kPoseTol);
    EXPECT_NEAR(upper->worldY, 0, kPoseTol);
    ExpectMatrix(upper, 0, -1, 2, 0, "upper");
    // lower starts 10 along upper's (doubled) x axis: (5, 20); turning back -90 points it along +x, with
    // upper's doubling now on its y axis.
    EXPECT_NEAR(lower->worldX, 5, kPoseTol);
    EXPECT_NEAR(lower->worldY, 20, kPoseTol);
    ExpectMatrix(lower, 1, 0, 0, 2, "lower");
    float tx, ty;
    spBone_localToWorld(lower, 10, 0, &tx, &ty);
    EXPECT_NEAR(tx, 15, kPoseTol);
    EXPECT_NEAR(ty, 20, kPoseTol);

    // Straighten the upper arm: the lower arm now starts at (25, 0) and points down.
    upper->rotation = 0;
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
    spBone_localToWorld(lower, 10, 0, &tx, &ty);
    EXPECT_NEAR(lower->worldX, 25, kPoseTol);
    EXPECT_NEAR(lower->worldY, 0, kPoseTol);
    EXPECT_NEAR(tx, 25, kPoseTol);
    EXPECT_NEAR(ty, -10, kPoseTol);
    float lx, ly;
    spBone_worldToLocal(lower, 25, -10, &lx, &ly);
    EXPECT_NEAR(lx, 10, kPoseTol);
    EXPECT_NEAR(ly, 0, kPoseTol);

    // A flipped skeleton mirrors every world y.
    sk->scaleY = -1;
    sk->x = 100;
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
    spBone_localToWorld(lower, 10, 0, &tx, &ty);
    EXPECT_NEAR(tx, 125, kPoseTol);
    EXPECT_NEAR(ty, 10, kPoseTol);
    spSkeleton_dispose(sk);
}

TEST(SpinePose, AppliedTransformIsRecoveredFromTheWorldTransform) {
    SkeletonWriter w;
    w.bone("root").bone("parent", "root", {{"rotation", 30.0}, {"scaleX", 2.0}, {"x", 3.0}});
    w.bone("child", "parent");
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, w.text(), spine_test::AtlasWith({}));
    ASSERT_NE(l.data, nullptr) << l.error;
    spSkeleton* sk = spSkeleton_create(l.data);
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
    spBone* child = spSkeleton_findBone(sk, "child");
    struct Pose {
        float x, y, rotation, scaleX, scaleY, shearY;
    };
    const Pose poses[] = {{1, 2, 40, 1.5f, 0.5f, 0}, {-3, 0, -120, 1, -2, 0}, {0, 5, 10, 2, 3, 25}};
    for (const Pose& p : poses) {
        spBone_updateWorldTransformWith(child, p.x, p.y, p.rotation, p.scaleX, p.scaleY, 0, p.shearY);
        spBone_updateAppliedTransform(child);
        EXPECT_NEAR(child->ax, p.x, kPoseTol);
        EXPECT_NEAR(child->ay, p.y, kPoseTol);
        EXPECT_NEAR(child->arotation, p.rotation, kPoseTol);
        EXPECT_NEAR(child->ascaleX, p.scaleX, kPoseTol);
        EXPECT_NEAR(child->ascaleY, p.scaleY, kPoseTol);
        EXPECT_NEAR(child->ashearY, p.shearY, kPoseTol);
    }
    spSkeleton_dispose(sk);
}

struct InheritCase {
    const char* mode;
    float parentScaleY;
    float a, b, c, d;
};

TEST(SpinePose, EveryInheritModeTakesTheWorkedOutPartOfTheParent) {
    // Parent turned 90 degrees and scaled 2 (scaleY 2, or -1 to reflect it); the child sits 10 along its x axis.
    const InheritCase cases[] = {
        {"normal", 2, 0, -2, 2, 0},
        {"onlyTranslation", 2, 1, 0, 0, 1},
        {"noRotationOrReflection", 2, 2, 0, 0, 2},
        {"noScale", 2, 0, -1, 1, 0},
        {"noScaleOrReflection", 2, 0, -1, 1, 0},
        {"normal", -1, 0, 1, 2, 0},
        {"onlyTranslation", -1, 1, 0, 0, 1},
        {"noRotationOrReflection", -1, 2, 0, 0, 1},
        {"noScale", -1, 0, 1, 1, 0},
        {"noScaleOrReflection", -1, 0, -1, 1, 0},
    };
    for (const InheritCase& c : cases) {
        SkeletonWriter w;
        w.bone("root").bone("parent", "root",
                            {{"rotation", 90.0}, {"scaleX", 2.0}, {"scaleY", double(c.parentScaleY)}});
        w.bone("child", "parent", {{"x", 10.0}, {"inherit", std::string(c.mode)}});
        kelo_test::TempDir dir;
        spine_test::Loaded l;
        spine_test::Load(l, dir, w.text(), spine_test::AtlasWith({}));
        ASSERT_NE(l.data, nullptr) << l.error;
        spSkeleton* sk = spSkeleton_create(l.data);
        spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
        spBone* child = spSkeleton_findBone(sk, "child");
        const std::string what = std::string(c.mode) + " scaleY " + std::to_string(c.parentScaleY);
        EXPECT_NEAR(child->worldX, 0, kPoseTol) << what;
        EXPECT_NEAR(child->worldY, 20, kPoseTol) << what;
        ExpectMatrix(child, c.a, c.b, c.c, c.d, what);
        spSkeleton_dispose(sk);
    }
}

class SpineAttachmentPose : public ::testing::Test {
protected:
    void SetUp() override {
        SkeletonWriter w;
        w.bone("root")
            .bone("b1", "root")
            .bone("b2", "root", {{"x", 10.0}, {"rotation", 90.0}})
            .bone("scaled", "root", {{"x", 10.0}, {"scaleX", 2.0}, {"scaleY", 2.0}})
            .bone("turned", "root", {{"x", 10.0}, {"y", 20.0}, {"rotation", 90.0}});
        w.slot("region", "turned", {{"attachment", std::string("r")}})
            .slot("trimmed", "root", {{"attachment", std::string("t")}})
            .slot("mesh", "scaled", {{"attachment", std::string("m")}})
            .slot("weighted", "root", {{"attachment", std::string("w")}})
            .slot("point", "b2", {{"attachment", std::string("p")}});
        w.attachment("default", "region", "r", {{"width", 20.0}, {"height", 10.0}});
        w.attachment("default", "trimmed", "t", {{"width", 20.0}, {"height", 10.0}});
        w.attachment("default", "mesh", "m",
                     {{"type", std::string("mesh")},
                      {"path", std::string("r")},
                      {"uvs", V{0, 0, 1, 0, 1, 1}},
                      {"triangles", V{0, 1, 2}},
                      {"vertices", V{0, 0, 1, 0, 1, 1}}});
        w.attachment("default", "weighted", "w",
                     {{"type", std::string("mesh")},
                      {"path", std::string("r")},
                      {"uvs", V{0, 0, 1, 0}},
                      {"vertices", V{1, 1, 1, 1, 1, 2, 1, 2, 0, 0.5, 2, 2, 0, 0.5}}});
        w.attachment("default", "point", "p",
                     {{"type", std::string("point")}, {"x", 3.0}, {"y", 4.0}, {"rotation", 30.0}});
        spine::writer::AtlasWriter atlas;
        atlas.page("page.png", 64, 64);
        atlas.region({"r", 0, 0, 20, 10});
        spine::writer::AtlasRegionLayout t{"t", 20, 0, 16, 8};
        t.offsetX = 2;
        t.offsetY = 1;
        t.originalWidth = 20;
        t.originalHeight = 10;
        atlas.region(t);
        spine_test::Load(l_, dir_, w.text(), atlas.text());
        ASSERT_NE(l_.data, nullptr) << l_.error;
        sk_ = spSkeleton_create(l_.data);
        spSkeleton_updateWorldTransform(sk_, SP_PHYSICS_UPDATE);
    }
    void TearDown() override { spSkeleton_dispose(sk_); }

    void ExpectPoints(const float* got, const std::vector<float>& want, const char* what) {
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], kPoseTol) << what << " " << i;
    }

    kelo_test::TempDir dir_;
    spine_test::Loaded l_;
    spSkeleton* sk_ = nullptr;
};

TEST_F(SpineAttachmentPose, RegionCornersFollowTheBoneAndTrimmedWhitespace) {
    spSlot* slot = spSkeleton_findSlot(sk_, "region");
    float out[8];
    spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(slot->attachment), slot, out, 0, 2);
    // Corners (-10,-5) (-10,5) (10,5) (10,-5) turned 90 degrees about the bone at (10, 20).
    ExpectPoints(out, {15, 10, 5, 10, 5, 30, 15, 30}, "region");

    spSlot* trimmed = spSkeleton_findSlot(sk_, "trimmed");
    float strided[16];
    spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(trimmed->attachment), trimmed,
                                            strided, 1, 4);
    // 2 pixels trimmed on the left and 1 at the bottom of a 20 x 10 image packed as 16 x 8.
    const float want[8] = {-8, -4, -8, 4, 8, 4, 8, -4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(strided[1 + i * 4], want[i * 2], kPoseTol);
        EXPECT_NEAR(strided[2 + i * 4], want[i * 2 + 1], kPoseTol);
    }
}

TEST_F(SpineAttachmentPose, MeshVerticesHonourWeightsAndSlotDeform) {
    spSlot* mesh = spSkeleton_findSlot(sk_, "mesh");
    auto* m = reinterpret_cast<spVertexAttachment*>(mesh->attachment);
    float out[6];
    spVertexAttachment_computeWorldVertices(m, mesh, 0, m->worldVerticesLength, out, 0, 2);
    ExpectPoints(out, {10, 0, 12, 0, 12, 2}, "unweighted");
    float deform[6] = {0, 0, 2, 0, 2, 2};  // unweighted deform replaces the vertices
    mesh->deform = static_cast<float*>(std::malloc(sizeof deform));
    std::memcpy(mesh->deform, deform, sizeof deform);
    mesh->deformCapacity = mesh->deformCount = 6;
    spVertexAttachment_computeWorldVertices(m, mesh, 2, 4, out, 0, 2);
    ExpectPoints(out, {14, 0, 14, 4}, "deformed, from the second vertex");

    spSlot* weighted = spSkeleton_findSlot(sk_, "weighted");
    auto* w = reinterpret_cast<spVertexAttachment*>(weighted->attachment);
    spVertexAttachment_computeWorldVertices(w, weighted, 0, 4, out, 0, 2);
    // Vertex 1 is half (2, 0) on b1 and half (2, 0) on b2, which is turned 90 degrees at (10, 0): (10, 2).
    ExpectPoints(out, {1, 1, 6, 1}, "weighted");
    float offsets[6] = {1, 0, 0, 0, 0, 1};  // weighted deform offsets each bone entry
    weighted->deform = static_cast<float*>(std::malloc(sizeof offsets));
    std::memcpy(weighted->deform, offsets, sizeof offsets);
    weighted->deformCapacity = weighted->deformCount = 6;
    spVertexAttachment_computeWorldVertices(w, weighted, 0, 4, out, 0, 2);
    ExpectPoints(out, {2, 1, 5.5f, 1}, "weighted and deformed");
    spVertexAttachment_computeWorldVertices(w, weighted, 2, 2, out, 0, 2);
    ExpectPoints(out, {5.5f, 1}, "weighted from the second vertex");
}

TEST_F(SpineAttachmentPose, PointAttachmentWorldPositionAndRotation) {
    spSlot* slot = spSkeleton_findSlot(sk_, "point");
    auto* p = reinterpret_cast<spPointAttachment*>(slot->attachment);
    float x, y;
    spPointAttachment_computeWorldPosition(p, slot->bone, &x, &y);
    EXPECT_NEAR(x, 6, kPoseTol);  // (3, 4) turned 90 degrees: (-4, 3), plus the bone at (10, 0)
    EXPECT_NEAR(y, 3, kPoseTol);
    EXPECT_NEAR(spPointAttachment_computeWorldRotation(p, slot->bone), 120, kPoseTol);
}

TEST(SpinePose, SkinsAttachmentsAndSkinBones) {
    SkeletonWriter w;
    w.bone("root").bone("cape", "root", {{"skin", true}});
    w.slot("body", "root",
           {{"attachment", std::string("body")}, {"color", std::string("ff800040")}, {"dark", std::string("102030")}})
        .slot("hat", "cape", {{"attachment", std::string("hat")}});
    w.attachment("default", "body", "body", {{"width", 16.0}});
    w.attachment("red", "body", "body", {{"width", 8.0}});
    w.attachment("red", "hat", "hat", {{"width", 2.0}});
    w.attachment("blue", "body", "body", {{"width", 4.0}});
    w.skinBones("red", {"cape"});
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, w.text(), spine_test::AtlasWith({"body", "hat"}));
    ASSERT_NE(l.data, nullptr) << l.error;
    spSkeleton* sk = spSkeleton_create(l.data);
    spSlot* body = sk->slots[0];
    spSlot* hat = sk->slots[1];
    auto width = [](spSlot* s) { return reinterpret_cast<spRegionAttachment*>(s->attachment)->width; };

    EXPECT_NEAR(body->color.g, 128 / 255.f, 1e-6);
    EXPECT_NEAR(body->color.a, 64 / 255.f, 1e-6);
    ASSERT_NE(body->darkColor, nullptr);
    EXPECT_NEAR(body->darkColor->b, 48 / 255.f, 1e-6);
    EXPECT_EQ(hat->darkColor, nullptr);
    EXPECT_FLOAT_EQ(sk->color.a, 1);

    EXPECT_FLOAT_EQ(width(body), 16);  // setup attachment from the default skin
    EXPECT_EQ(hat->attachment, nullptr);
    EXPECT_FALSE(spSkeleton_findBone(sk, "cape")->active);

    EXPECT_TRUE(spSkeleton_setSkinByName(sk, "red"));
    EXPECT_FLOAT_EQ(width(body), 8);
    EXPECT_FLOAT_EQ(width(hat), 2);
    EXPECT_TRUE(spSkeleton_findBone(sk, "cape")->active);

    EXPECT_TRUE(spSkeleton_setSkinByName(sk, "blue"));  // showing attachments swap by name
    EXPECT_FLOAT_EQ(width(body), 4);
    EXPECT_FLOAT_EQ(width(hat), 2);  // blue has no hat: red's stays
    EXPECT_FALSE(spSkeleton_findBone(sk, "cape")->active);

    EXPECT_FALSE(spSkeleton_setSkinByName(sk, "green"));
    EXPECT_EQ(sk->skin, spSkeletonData_findSkin(l.data, "blue"));
    EXPECT_TRUE(spSkeleton_setSkinByName(sk, nullptr));
    EXPECT_EQ(sk->skin, nullptr);
    sk->skin = spSkeletonData_findSkin(l.data, "red");  // written directly, then cleared by name
    EXPECT_TRUE(spSkeleton_setSkinByName(sk, "red"));
    EXPECT_TRUE(spSkeleton_findBone(sk, "cape")->active);
    sk->skin = nullptr;
    EXPECT_TRUE(spSkeleton_setSkinByName(sk, nullptr));
    EXPECT_FALSE(spSkeleton_findBone(sk, "cape")->active);

    EXPECT_EQ(spSkeleton_getAttachmentForSlotName(sk, "body", "body"),
              spSkin_getAttachment(l.data->defaultSkin, 0, "body"));
    EXPECT_TRUE(spSkeleton_setAttachment(sk, "body", nullptr));
    EXPECT_EQ(body->attachment, nullptr);
    EXPECT_TRUE(spSkeleton_setAttachment(sk, "body", "body"));
    EXPECT_FLOAT_EQ(width(body), 16);
    EXPECT_FALSE(spSkeleton_setAttachment(sk, "body", "cloak"));
    EXPECT_FALSE(spSkeleton_setAttachment(sk, "tail", "body"));
    EXPECT_FALSE(spSkeleton_setAttachment(sk, nullptr, "body"));
    spSkeleton_dispose(sk);
}

}  // namespace
