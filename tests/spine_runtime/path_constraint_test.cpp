#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine_runtime/mirror_pose.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

using spine::writer::Fields;
using spine::writer::SkeletonWriter;
using S = std::vector<std::string>;
using V = std::vector<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadius = 100;
constexpr double kHandle = 0.5522847498 * kRadius;  // handles that make four cubic curves a circle

// An open straight path from (0, 0) to (100, 0), handles a third of the way along (constant speed either way).
V StraightPath() { return {-100 / 3.0, 0, 0, 0, 100 / 3.0, 0, 200 / 3.0, 0, 100, 0, 400 / 3.0, 0}; }

// A closed circle of radius 100 about the origin, starting at (100, 0) and running counter-clockwise.
V CirclePath() {
    V v;
    for (int i = 0; i < 4; ++i) {
        double a = i * kPi / 2, px = kRadius * std::cos(a), py = kRadius * std::sin(a);
        double tx = -std::sin(a) * kHandle, ty = std::cos(a) * kHandle;
        for (double x : {px - tx, py - ty, px, py, px + tx, py + ty}) v.push_back(x);
    }
    return v;
}

// Two bones in a chain, 20 and 60 long, on a path in slot "path" of the root.
SkeletonWriter& PathSkeleton(SkeletonWriter& w, bool closed, const Fields& constraint, bool constantSpeed = true) {
    w.bone("root").bone("b0", "root", {{"length", 20.0}}).bone("b1", "b0", {{"x", 20.0}, {"length", 60.0}});
    w.slot("path", "root", {{"attachment", std::string("line")}});
    w.attachment("default", "path", "line",
                 {{"type", std::string("path")},
                  {"closed", closed},
                  {"constantSpeed", constantSpeed},
                  {"vertexCount", closed ? 12.0 : 6.0},
                  {"lengths", closed ? V{kPi * 50, kPi * 100, kPi * 150, kPi * 200} : V{100}},
                  {"vertices", closed ? CirclePath() : StraightPath()}});
    Fields f = {{"bones", S{"b0", "b1"}}, {"target", std::string("path")}};
    f.insert(f.end(), constraint.begin(), constraint.end());
    w.path("follow", f);
    return w;
}

class Loaded {
public:
    explicit Loaded(const SkeletonWriter& w) {
        spine_test::Load(l_, dir_, w.text(), spine_test::AtlasWith({}));
        if (l_.data) sk_ = spSkeleton_create(l_.data);
        if (sk_) spSkeleton_updateWorldTransform(sk_, SP_PHYSICS_UPDATE);
    }
    ~Loaded() { spSkeleton_dispose(sk_); }
    spSkeleton* skeleton() const { return sk_; }
    spSkeletonData* data() const { return l_.data; }
    const std::string& error() const { return l_.error; }
    spBone* Bone(const char* name) const { return spSkeleton_findBone(sk_, name); }

private:
    kelo_test::TempDir dir_;
    spine_test::Loaded l_;
    spSkeleton* sk_ = nullptr;
};

using spine_test::WorldAngle;
double AngleDiff(double a, double b) { return std::remainder(a - b, 360.0); }
double WorldScaleX(const spBone* b) { return std::hypot(b->a, b->c); }

struct Expected {
    double x, y, angle;
};

// Where the chain lies: both bones' origins and angles and the first bone's world length.
struct PathCase {
    const char* name;
    bool closed;
    double position;  // percent of the path
    std::string spacingMode;
    double spacing;
    std::string rotateMode;
    Expected b0, b1;
    double b0Length;
};

std::vector<PathCase> Cases() {
    std::vector<PathCase> out;
    // Straight path: every bone lies on the x axis pointing along it; the second bone is one space further on and,
    // past the end of the open path, goes on along the line. Spaces: length 20 + 10; fixed 25; 25% of 100;
    // proportional 50% of 100 shared 20 : 60, so 12.5 for the first bone.
    struct Spacing {
        const char* mode;
        double value, space, secondSpace;
    };
    const Spacing spacings[] = {{"length", 10, 30, 70},
                                {"fixed", 25, 25, 25},
                                {"percent", 0.25, 25, 25},
                                {"proportional", 0.5, 12.5, 37.5}};
    for (double p : {0.0, 0.5, 1.0})
        for (const Spacing& s : spacings)
            for (const char* rotate : {"tangent", "chain", "chainScale"}) {
                double x0 = 100 * p, x1 = x0 + s.space;
                double length = std::string(rotate) == "chainScale" ? s.space : 20;
                out.push_back({"straight", false, p, s.mode, s.value, rotate, {x0, 0, 0}, {x1, 0, 0}, length});
            }
    // Circle (628.3 around): at 0% and 100% the first bone is at (100, 0) heading up, at 50% at (-100, 0) heading
    // down. A space of 100 along the circle is 1 radian: the chord to the second bone turns half of that past the
    // tangent and is 2 * 100 * sin(0.5) long. A quarter (percent 0.25, proportional 1 with 20 : 60) ends a
    // quarter round, the chord at 45 degrees past the tangent, sqrt(2) * 100 long.
    const double quarter = kPi * 50;
    const Spacing circleSpacings[] = {{"length", 80, 100, 0},
                                      {"fixed", 100, 100, 0},
                                      {"percent", 0.25, quarter, 0},
                                      {"proportional", 1, quarter, 0}};
    for (double p : {0.0, 0.5, 1.0})
        for (const Spacing& s : circleSpacings)
            for (const char* rotate : {"tangent", "chain", "chainScale"}) {
                double a0 = p == 0.5 ? kPi : 0, a1 = a0 + s.space / kRadius;
                Expected b0{kRadius * std::cos(a0), kRadius * std::sin(a0), a0 * 180 / kPi + 90};
                Expected b1{kRadius * std::cos(a1), kRadius * std::sin(a1), a1 * 180 / kPi + 90};
                double chord = 2 * kRadius * std::sin((a1 - a0) / 2);
                std::string r = rotate;
                if (r != "tangent") b0.angle += (a1 - a0) * 90 / kPi;
                out.push_back({"circle", true, p, s.mode, s.value, rotate, b0, b1, r == "chainScale" ? chord : 20});
            }
    return out;
}

TEST(SpinePathConstraint, BonesOnStraightAndCircularPathsAtEachPositionSpacingAndRotateMode) {
    for (const PathCase& c : Cases()) {
        std::string what = std::string(c.name) + " at " + std::to_string(c.position) + " " + c.spacingMode + " " +
                           c.rotateMode;
        SkeletonWriter w;
        PathSkeleton(w, c.closed,
                     {{"position", c.position},
                      {"spacingMode", c.spacingMode},
                      {"spacing", c.spacing},
                      {"rotateMode", c.rotateMode}});
        Loaded l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        spBone* b0 = l.Bone("b0");
        spBone* b1 = l.Bone("b1");
        const double tol = c.closed ? 0.05 : 1e-3;  // four Bezier curves are a circle to within 0.03 of its radius
        EXPECT_NEAR(b0->worldX, c.b0.x, tol) << what;
        EXPECT_NEAR(b0->worldY, c.b0.y, tol) << what;
        EXPECT_NEAR(b1->worldX, c.b1.x, tol) << what;
        EXPECT_NEAR(b1->worldY, c.b1.y, tol) << what;
        // The curves' tangents stray from the circle's by up to 0.06 degrees between their ends.
        const double angleTol = c.closed ? 0.1 : 1e-3;
        EXPECT_NEAR(AngleDiff(WorldAngle(b0), c.b0.angle), 0, angleTol) << what;
        if (c.rotateMode == "tangent") {
            EXPECT_NEAR(AngleDiff(WorldAngle(b1), c.b1.angle), 0, angleTol) << what;
        }
        EXPECT_NEAR(WorldScaleX(b0) * 20, c.b0Length, tol) << what;
    }
}

TEST(SpinePathConstraint, FixedPositionOffsetRotationAndMixes) {
    // Position 50 units along the straight path; the bones turn 30 degrees past the tangent; with mixes of a half
    // the first bone goes halfway from its own pose (at the origin, unrotated) to the path's.
    SkeletonWriter w;
    PathSkeleton(w, false,
                 {{"positionMode", std::string("fixed")},
                  {"position", 50.0},
                  {"rotation", 30.0},
                  {"mixRotate", 0.5},
                  {"mixX", 0.5},
                  {"mixY", 0.5}});
    Loaded l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    EXPECT_NEAR(l.Bone("b0")->worldX, 25, 1e-3);
    EXPECT_NEAR(l.Bone("b0")->worldY, 0, 1e-3);
    EXPECT_NEAR(WorldAngle(l.Bone("b0")), 15, 1e-3);
}

TEST(SpinePathConstraint, WeightedPathFollowsItsBones) {
    // The path's two points are weighted to bones "start" and "end"; moving "end" up 50 turns the straight path
    // toward it, and the tangent-mode bone at 100% sits on it, heading the way the path leaves its end.
    SkeletonWriter w;
    w.bone("root").bone("b0", "root", {{"length", 20.0}}).bone("b1", "b0", {{"x", 20.0}, {"length", 60.0}});
    w.bone("start", "root").bone("end", "root", {{"x", 100.0}, {"y", 50.0}});
    w.slot("path", "root", {{"attachment", std::string("line")}});
    // Per vertex: bone count, then bone index, x, y, weight (bones: 0 root, 1 b0, 2 b1, 3 start, 4 end).
    V verts;
    const double xs[6] = {-100 / 3.0, 0, 100 / 3.0, -100 / 3.0, 0, 100 / 3.0};
    for (int i = 0; i < 6; ++i) {
        double bone = i < 3 ? 3 : 4;
        for (double x : {1.0, bone, xs[i], 0.0, 1.0}) verts.push_back(x);
    }
    w.attachment("default", "path", "line",
                 {{"type", std::string("path")}, {"vertexCount", 6.0}, {"lengths", V{100}}, {"vertices", verts}});
    w.path("follow", {{"bones", S{"b0", "b1"}}, {"target", std::string("path")}, {"position", 1.0}});
    Loaded l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    EXPECT_NEAR(l.Bone("b0")->worldX, 100, 1e-3);
    EXPECT_NEAR(l.Bone("b0")->worldY, 50, 1e-3);
    // The end's in-handle is a third of the way back along x from it: the path arrives heading along +x.
    EXPECT_NEAR(AngleDiff(WorldAngle(l.Bone("b0")), 0), 0, 1e-2);
}

TEST(SpinePathConstraint, NotConstantSpeedRunsTheCurveParameterEvenly) {
    // A straight path from (0, 0) to (100, 0) with both handles at the end: x(t) = 100 (3 t^2 (1 - t) + t^3), so
    // the curve parameter runs slowly at the start.
    const V bunched = {0, 0, 0, 0, 0, 0, 100, 0, 100, 0, 100, 0};
    for (bool constant : {true, false}) {
        SkeletonWriter w;
        w.bone("root").bone("b0", "root", {{"length", 20.0}});
        w.slot("path", "root", {{"attachment", std::string("line")}});
        w.attachment("default", "path", "line",
                     {{"type", std::string("path")},
                      {"constantSpeed", constant},
                      {"vertexCount", 6.0},
                      {"lengths", V{100}},
                      {"vertices", bunched}});
        w.path("follow", {{"bones", S{"b0"}}, {"target", std::string("path")}, {"position", 0.25}});
        Loaded l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        // Constant speed: 25 along. Otherwise t = 0.25: x = 100 (3 * 0.0625 * 0.75 + 0.015625) = 15.625.
        EXPECT_NEAR(l.Bone("b0")->worldX, constant ? 25 : 15.625, 0.05) << constant;
    }
}

TEST(SpinePathConstraint, TimelinesKeyPositionSpacingAndMix) {
    SkeletonWriter w;
    PathSkeleton(w, false, {{"spacingMode", std::string("fixed")}, {"spacing", 10.0}});
    w.pathKey("move", "follow", "position", {{"time", 0.0}, {"value", 0.0}});
    w.pathKey("move", "follow", "position", {{"time", 1.0}, {"value", 0.8}});
    w.pathKey("move", "follow", "spacing", {{"time", 0.0}, {"value", 10.0}});
    w.pathKey("move", "follow", "spacing", {{"time", 1.0}, {"value", 30.0}});
    w.pathKey("move", "follow", "mix", {{"time", 0.0}, {"mixRotate", 1.0}, {"mixX", 1.0}});
    w.pathKey("move", "follow", "mix", {{"time", 1.0}, {"mixRotate", 1.0}, {"mixX", 0.5}});
    Loaded l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    spAnimation* anim = spSkeletonData_findAnimation(l.data(), "move");
    ASSERT_NE(anim, nullptr);
    spAnimation_apply(anim, l.skeleton(), -1, 0.5f, 0, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
    spSkeleton_updateWorldTransform(l.skeleton(), SP_PHYSICS_UPDATE);
    // At 0.5: position 40%, spacing 20, mixX (and mixY, following it) 0.75 from an unmoved origin.
    EXPECT_NEAR(l.Bone("b0")->worldX, 0.75 * 40, 1e-3);
    spPathConstraint* c = spSkeleton_findPathConstraint(l.skeleton(), "follow");
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->spacing, 20, 1e-4);
    EXPECT_NEAR(c->mixY, 0.75, 1e-4);
}

TEST(SpinePathConstraint, KeyedValuesFadeToTheSetupPoseWhenTheAnimationIsMixedOut) {
    SkeletonWriter w;
    PathSkeleton(w, false, {});
    w.pathKey("far", "follow", "position", {{"time", 0.0}, {"value", 1.0}});
    w.boneKey("still", "root", "rotate", {{"time", 0.0}, {"value", 0.0}});
    Loaded l(w);
    ASSERT_NE(l.skeleton(), nullptr) << l.error();
    spAnimationStateData* mixes = spAnimationStateData_create(l.data());
    mixes->defaultMix = 1;
    spAnimationState* state = spAnimationState_create(mixes);
    spAnimationState_setAnimationByName(state, 0, "far", 1);
    spAnimationState_update(state, 0);
    spAnimationState_apply(state, l.skeleton());
    spPathConstraint* c = spSkeleton_findPathConstraint(l.skeleton(), "follow");
    EXPECT_NEAR(c->position, 1, 1e-5);
    spAnimationState_setAnimationByName(state, 0, "still", 1);
    spAnimationState_update(state, 0.5f);
    spAnimationState_apply(state, l.skeleton());
    EXPECT_NEAR(c->position, 0.5, 1e-5);  // halfway back to the setup position, 0
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(mixes);
}

TEST(SpinePathConstraint, FlippedSkeletonIsTheMirrorImage) {
    for (bool closed : {false, true})
        for (const char* rotate : {"tangent", "chain", "chainScale"}) {
            SkeletonWriter w;
            PathSkeleton(w, closed,
                         {{"rotateMode", std::string(rotate)},
                          {"rotation", 20.0},
                          {"spacingMode", std::string("percent")},
                          {"spacing", 0.2}});
            w.pathKey("run", "follow", "position", {{"time", 0.0}, {"value", -0.2}});
            w.pathKey("run", "follow", "position", {{"time", 1.0}, {"value", 1.3}});
            w.boneKey("run", "root", "rotate", {{"time", 0.0}, {"value", 0.0}});
            w.boneKey("run", "root", "rotate", {{"time", 1.0}, {"value", 75.0}});
            Loaded l(w);
            ASSERT_NE(l.data(), nullptr) << l.error();
            std::string where;
            EXPECT_LT(spine_test::MirrorError(l.data(), "run", 1, &where), 0.01f) << rotate << " " << where;
        }
}

TEST(SpinePathConstraint, BadPathsAreLoadErrors) {
    struct Bad {
        const char* what;
        Fields attachment;
        Fields constraint;
        const char* error;
    };
    const Bad cases[] = {
        {"too few vertices", {{"vertexCount", 3.0}, {"vertices", V{0, 0, 1, 1, 2, 2}}}, {}, "Path needs whole curves"},
        {"not whole points", {{"vertexCount", 7.0}, {"vertices", V(14, 0.0)}}, {}, "Path needs whole curves"},
        {"vertices missing", {{"vertexCount", 6.0}, {"vertices", V{0, 0, 1, 1}}}, {}, "vertex"},
        {"lengths", {{"vertexCount", 9.0}, {"vertices", V(18, 0.0)}, {"lengths", V{1}}}, {}, "Path lengths"},
        {"bad length", {{"vertexCount", 6.0}, {"vertices", V(12, 0.0)}, {"lengths", V{-1}}}, {}, "Bad path length"},
        {"spacing", {}, {{"spacing", 1e39}}, "Value out of range: spacing"},
        {"mix", {}, {{"mixRotate", -1e39}}, "Value out of range: mixRotate"},
        {"position", {}, {{"position", 1e39}}, "Value out of range: position"},
        {"spacing mode", {}, {{"spacingMode", std::string("wide")}}, "Unknown path spacing mode: wide"},
        {"rotate mode", {}, {{"rotateMode", std::string("spin")}}, "Unknown path rotate mode: spin"},
        {"position mode", {}, {{"positionMode", std::string("far")}}, "Unknown path position mode: far"},
        {"target", {}, {{"target", std::string("nowhere")}}, "Path constraint target slot not found: nowhere"},
    };
    for (const Bad& b : cases) {
        SkeletonWriter w;
        w.bone("root").bone("b0", "root", {{"length", 20.0}});
        w.slot("path", "root", {{"attachment", std::string("line")}});
        Fields att = {{"type", std::string("path")}, {"vertexCount", 6.0}, {"vertices", StraightPath()}};
        for (const auto& f : b.attachment) {
            for (auto it = att.begin(); it != att.end(); ++it)
                if (it->first == f.first) {
                    att.erase(it);
                    break;
                }
            att.push_back(f);
        }
        w.attachment("default", "path", "line", att);
        Fields c = {{"bones", S{"b0"}}};
        bool hasTarget = false;
        for (const auto& f : b.constraint) hasTarget = hasTarget || f.first == "target";
        if (!hasTarget) c.push_back({"target", std::string("path")});
        c.insert(c.end(), b.constraint.begin(), b.constraint.end());
        w.path("follow", c);
        Loaded l(w);
        EXPECT_EQ(l.data(), nullptr) << b.what;
        EXPECT_NE(l.error().find(b.error), std::string::npos) << b.what << ": " << l.error();
    }
}

TEST(SpinePathConstraint, BadValuesAtRunTimeGiveAFinitePose) {
    for (bool closed : {false, true}) {
        SkeletonWriter w;
        PathSkeleton(w, closed, {{"rotateMode", std::string("chainScale")}, {"spacingMode", std::string("percent")}});
        Loaded l(w);
        ASSERT_NE(l.skeleton(), nullptr) << l.error();
        spPathConstraint* c = spSkeleton_findPathConstraint(l.skeleton(), "follow");
        const float bad[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f};
        for (float v : bad) {
            c->position = v;
            c->spacing = v;
            c->mixRotate = c->mixX = v == 1e30f ? 1 : v;
            spSkeleton_updateWorldTransform(l.skeleton(), SP_PHYSICS_UPDATE);
            for (int i = 0; i < l.skeleton()->bonesCount; ++i) {
                const spBone* b = l.skeleton()->bones[i];
                for (float f : {b->worldX, b->worldY, b->a, b->b, b->c, b->d})
                    EXPECT_TRUE(std::isfinite(f)) << closed << " " << v << " " << b->data->name;
            }
        }
        // A path shrunk to one point (every vertex deformed onto the origin): bones sit on it, unturned.
        c->position = 0.5f;
        c->spacing = 0.1f;
        c->mixRotate = c->mixX = c->mixY = 1;
        spSlot* slot = spSkeleton_findSlot(l.skeleton(), "path");
        auto* path = reinterpret_cast<spVertexAttachment*>(slot->attachment);
        slot->deform = static_cast<float*>(std::calloc(path->worldVerticesLength, sizeof(float)));
        slot->deformCapacity = slot->deformCount = path->worldVerticesLength;
        spSkeleton_updateWorldTransform(l.skeleton(), SP_PHYSICS_UPDATE);
        for (const char* name : {"b0", "b1"}) {
            const spBone* b = l.Bone(name);
            EXPECT_NEAR(b->worldX, 0, 1e-4) << name;
            EXPECT_NEAR(b->worldY, 0, 1e-4) << name;
            EXPECT_TRUE(std::isfinite(b->a) && std::isfinite(b->c)) << name;
        }
    }
}

}  // namespace
