#include "rigs.h"

#include "atlas_writer.h"
#include "skeleton_writer.h"

namespace spine::writer {

namespace {

using S = std::string;
using V = std::vector<double>;
using N = std::vector<std::string>;

// A quad mesh of w x h centred on its bone's x axis, from x0 along it.
Fields QuadMesh(double x0, double w, double h) {
    return {{"type", S("mesh")},
            {"path", S("c")},
            {"uvs", V{0, 1, 1, 1, 1, 0, 0, 0}},
            {"triangles", V{0, 1, 2, 2, 3, 0}},
            {"vertices", V{x0, -h / 2, x0 + w, -h / 2, x0 + w, h / 2, x0, h / 2}},
            {"hull", 4.0},
            {"width", w},
            {"height", h}};
}

// Two legs with two-bone IK bending each way; one soft, one stretching; a weighted mesh skins the right leg.
Rig Legs() {
    SkeletonWriter w;
    w.bone("root").bone("hip", "root", {{"y", 100.0}, {"rotation", 5.0}});
    // Bone indices 2..5 are used by the weighted mesh below.
    w.bone("thighL", "hip", {{"x", -20.0}, {"rotation", -100.0}, {"length", 50.0}});
    w.bone("shinL", "thighL", {{"x", 50.0}, {"rotation", 15.0}, {"length", 45.0}, {"scaleY", 1.2}});
    w.bone("thighR", "hip", {{"x", 20.0}, {"rotation", -80.0}, {"length", 50.0}, {"shearY", 8.0}});
    w.bone("shinR", "thighR", {{"x", 50.0}, {"rotation", -20.0}, {"length", 50.0}});
    w.bone("footL", "root", {{"x", -40.0}, {"y", 20.0}});
    w.bone("footR", "root", {{"x", 30.0}, {"y", 10.0}});
    w.ik("legL", {{"bones", N{"thighL", "shinL"}}, {"target", S("footL")}, {"bendPositive", true}, {"softness", 6.0}});
    w.ik("legR", {{"bones", N{"thighR", "shinR"}},
                  {"target", S("footR")},
                  {"bendPositive", false},
                  {"stretch", true},
                  {"mix", 0.9}});
    w.slot("thighL", "thighL", {{"attachment", S("a")}}).slot("shinL", "shinL", {{"attachment", S("b")}});
    w.slot("legR", "thighR", {{"attachment", S("skin")}});
    w.attachment("default", "thighL", "a", {{"x", 25.0}, {"rotation", -90.0}, {"width", 12.0}, {"height", 50.0}});
    w.attachment("default", "shinL", "b", {{"x", 22.0}, {"y", 3.0}, {"width", 45.0}, {"height", 10.0}});
    // Four vertices: two on the thigh alone, two shared between thigh and shin.
    w.attachment("default", "legR", "skin",
                 {{"type", S("mesh")},
                  {"path", S("c")},
                  {"uvs", V{0, 1, 1, 1, 1, 0, 0, 0}},
                  {"triangles", V{0, 1, 2, 2, 3, 0}},
                  {"vertices", V{1, 4, 0, -6, 1,                      //
                                 2, 4, 50, -6, 0.5, 5, 0, -6, 0.5,  //
                                 2, 4, 50, 6, 0.3, 5, 0, 6, 0.7,    //
                                 1, 4, 0, 6, 1}},
                  {"hull", 4.0},
                  {"width", 12.0},
                  {"height", 100.0}});
    // "walk": the feet travel in and out of reach; the IK keys swap the bend, soften and compress.
    w.boneKey("walk", "footL", "translate", {{"time", 0.0}, {"x", 0.0}, {"y", 0.0}});
    w.boneKey("walk", "footL", "translate", {{"time", 0.5}, {"x", 40.0}, {"y", 50.0}});
    w.boneKey("walk", "footL", "translate", {{"time", 1.0}, {"x", -10.0}, {"y", -60.0}});
    w.boneKey("walk", "footR", "translate", {{"time", 0.0}, {"x", 0.0}, {"y", 0.0}});
    w.boneKey("walk", "footR", "translate", {{"time", 0.6}, {"x", 20.0}, {"y", -70.0}});
    w.boneKey("walk", "footR", "translate", {{"time", 1.0}, {"x", -30.0}, {"y", 60.0}});
    w.boneKey("walk", "hip", "rotate", {{"time", 0.0}, {"value", 5.0}});
    w.boneKey("walk", "hip", "rotate", {{"time", 1.0}, {"value", -25.0}});
    w.ikKey("walk", "legL", {{"time", 0.0}, {"mix", 1.0}, {"softness", 6.0}});
    w.ikKey("walk", "legL", {{"time", 0.5}, {"mix", 0.6}, {"softness", 20.0}, {"bendPositive", false}});
    w.ikKey("walk", "legR", {{"time", 0.0}, {"mix", 0.9}, {"bendPositive", false}, {"stretch", true}});
    w.ikKey("walk", "legR", {{"time", 0.7}, {"mix", 1.0}, {"compress", true}});
    // "kneel": the hip drops so the knees fold deeply.
    w.boneKey("kneel", "hip", "translate", {{"time", 0.0}, {"y", 0.0}});
    w.boneKey("kneel", "hip", "translate", {{"time", 1.0}, {"y", -60.0}, {"x", 15.0}});
    w.boneKey("kneel", "root", "rotate", {{"time", 0.0}, {"value", 0.0}});
    w.boneKey("kneel", "root", "rotate", {{"time", 1.0}, {"value", 30.0}});
    return {"legs", w.text(), RigAtlas()};
}

// One-bone IK: aiming, compressing and stretching, with and without uniform scale, under a non-uniform parent.
Rig Arms() {
    SkeletonWriter w;
    w.bone("root").bone("body", "root", {{"y", 60.0}, {"scaleX", 1.3}, {"rotation", 12.0}});
    w.bone("armA", "body", {{"x", 10.0}, {"length", 40.0}, {"rotation", 30.0}});
    w.bone("handA", "armA", {{"x", 40.0}, {"inherit", S("noScale")}, {"length", 10.0}});
    w.bone("armB", "body", {{"x", -10.0}, {"length", 40.0}, {"rotation", 150.0}, {"scaleY", 0.7}});
    w.bone("targetA", "root", {{"x", 60.0}, {"y", 90.0}});
    w.bone("targetB", "root", {{"x", -30.0}, {"y", 70.0}});
    w.ik("aimA", {{"bones", N{"armA"}}, {"target", S("targetA")}, {"compress", true}, {"stretch", true},
                  {"uniform", true}});
    w.ik("aimB", {{"bones", N{"armB"}}, {"target", S("targetB")}, {"compress", true}, {"stretch", true},
                  {"mix", 0.75}});
    w.slot("armA", "armA", {{"attachment", S("a")}}).slot("handA", "handA", {{"attachment", S("b")}});
    w.slot("armB", "armB", {{"attachment", S("arm")}});
    w.attachment("default", "armA", "a", {{"x", 20.0}, {"width", 40.0}, {"height", 8.0}});
    w.attachment("default", "handA", "b", {{"x", 5.0}, {"y", 2.0}, {"rotation", 20.0}, {"width", 10.0}, {"height", 10.0}});
    w.attachment("default", "armB", "arm", QuadMesh(0, 40, 8));
    w.boneKey("reach", "targetA", "translate", {{"time", 0.0}, {"x", 0.0}, {"y", 0.0}});
    w.boneKey("reach", "targetA", "translate", {{"time", 0.5}, {"x", -55.0}, {"y", -20.0}});  // close: compress
    w.boneKey("reach", "targetA", "translate", {{"time", 1.0}, {"x", 80.0}, {"y", 40.0}});    // far: stretch
    w.boneKey("reach", "targetB", "translate", {{"time", 0.0}, {"x", 0.0}, {"y", 0.0}});
    w.boneKey("reach", "targetB", "translate", {{"time", 1.0}, {"x", -70.0}, {"y", -75.0}});
    w.ikKey("reach", "aimB", {{"time", 0.0}, {"mix", 0.75}, {"compress", true}, {"stretch", true}});
    w.ikKey("reach", "aimB", {{"time", 0.8}, {"mix", 0.3}, {"stretch", true}});
    return {"arms", w.text(), RigAtlas()};
}

// Transform constraints in all four forms (world or local, absolute or relative) with every offset and mix.
Rig Transforms() {
    SkeletonWriter w;
    w.bone("root").bone("head", "root", {{"y", 80.0}, {"rotation", 20.0}});
    w.bone("target", "head", {{"x", 30.0}, {"y", 10.0}, {"rotation", 35.0}, {"scaleX", 1.4}, {"scaleY", 0.8},
                               {"shearY", 12.0}, {"length", 20.0}});
    const char* forms[] = {"worldAbs", "worldRel", "localAbs", "localRel"};
    double x = -60;
    for (const char* form : forms) {
        const S f(form);
        w.bone(f, "root", {{"x", x}, {"y", 20.0}, {"rotation", 70.0}, {"length", 25.0}, {"shearX", 5.0}});
        w.bone(f + "Tip", f, {{"x", 25.0}, {"rotation", -30.0}, {"length", 15.0}});
        w.slot(f, f, {{"attachment", S("a")}}).slot(f + "Tip", f + "Tip", {{"attachment", S("b")}});
        w.attachment("default", f, "a", {{"x", 12.0}, {"width", 25.0}, {"height", 6.0}});
        w.attachment("default", f + "Tip", "b", {{"x", 7.0}, {"y", 3.0}, {"width", 15.0}, {"height", 6.0}});
        const bool local = f.rfind("local", 0) == 0, relative = f.find("Rel") != S::npos;
        w.transform(f, {{"bones", N{f}},
                        {"target", S("target")},
                        {"local", local},
                        {"relative", relative},
                        {"rotation", 25.0},
                        {"x", 8.0},
                        {"y", -5.0},
                        {"scaleX", 0.3},
                        {"scaleY", -0.2},
                        {"shearY", 9.0},
                        {"mixRotate", 0.8},
                        {"mixX", 0.7},
                        {"mixY", 0.6},
                        {"mixScaleX", 0.5},
                        {"mixScaleY", 0.9},
                        {"mixShearY", 0.65}});
        w.transformKey("look", f, {{"time", 0.0}, {"mixRotate", 0.8}, {"mixX", 0.7}, {"mixY", 0.6},
                                   {"mixScaleX", 0.5}, {"mixScaleY", 0.9}, {"mixShearY", 0.65}});
        w.transformKey("look", f, {{"time", 1.0}, {"mixRotate", 1.0}, {"mixX", 0.2}, {"mixY", 1.0},
                                   {"mixScaleX", 1.0}, {"mixScaleY", 0.4}, {"mixShearY", 1.0}});
        x += 40;
    }
    w.slot("target", "target", {{"attachment", S("c")}});
    w.attachment("default", "target", "c", {{"x", 10.0}, {"width", 20.0}, {"height", 20.0}});
    w.boneKey("look", "target", "rotate", {{"time", 0.0}, {"value", 35.0}});
    w.boneKey("look", "target", "rotate", {{"time", 1.0}, {"value", 200.0}});
    w.boneKey("look", "target", "translate", {{"time", 0.0}, {"x", 30.0}, {"y", 10.0}});
    w.boneKey("look", "target", "translate", {{"time", 1.0}, {"x", -20.0}, {"y", 40.0}});
    w.boneKey("look", "target", "scale", {{"time", 0.0}, {"x", 1.4}, {"y", 0.8}});
    w.boneKey("look", "target", "scale", {{"time", 1.0}, {"x", 0.6}, {"y", 1.5}});
    w.boneKey("look", "target", "shear", {{"time", 0.0}, {"y", 12.0}});
    w.boneKey("look", "target", "shear", {{"time", 1.0}, {"x", 10.0}, {"y", -20.0}});
    w.boneKey("look", "head", "rotate", {{"time", 0.0}, {"value", 20.0}});
    w.boneKey("look", "head", "rotate", {{"time", 1.0}, {"value", -70.0}});
    return {"transforms", w.text(), RigAtlas()};
}

// Negative scales and every inherit mode, with a two-bone IK chain under a reflected bone.
Rig Inherit() {
    SkeletonWriter w;
    w.bone("root").bone("flip", "root", {{"x", 20.0}, {"y", 40.0}, {"scaleX", -1.0}, {"rotation", 10.0}});
    const char* modes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"};
    double y = 0;
    for (const char* mode : modes) {
        const S m(mode);
        w.bone(m, "flip", {{"x", 30.0}, {"y", y}, {"rotation", 25.0}, {"inherit", m}, {"length", 20.0},
                           {"scaleX", 1.2}, {"scaleY", 0.8}});
        w.slot(m, m, {{"attachment", S("a")}});
        w.attachment("default", m, "a", {{"x", 10.0}, {"y", 2.0}, {"width", 20.0}, {"height", 6.0}});
        y += 15;
    }
    w.bone("upper", "flip", {{"x", -10.0}, {"rotation", -60.0}, {"length", 30.0}});
    w.bone("lower", "upper", {{"x", 30.0}, {"rotation", 40.0}, {"length", 30.0}, {"scaleY", -1.0}});
    w.bone("goal", "root", {{"x", -10.0}, {"y", 80.0}});
    w.ik("chain", {{"bones", N{"upper", "lower"}}, {"target", S("goal")}, {"bendPositive", true}});
    w.slot("upper", "upper", {{"attachment", S("b")}}).slot("lower", "lower", {{"attachment", S("c")}});
    w.attachment("default", "upper", "b", {{"x", 15.0}, {"width", 30.0}, {"height", 8.0}});
    w.attachment("default", "lower", "c", QuadMesh(0, 30, 6));
    w.boneKey("turn", "flip", "rotate", {{"time", 0.0}, {"value", 10.0}});
    w.boneKey("turn", "flip", "rotate", {{"time", 1.0}, {"value", 130.0}});
    w.boneKey("turn", "flip", "scale", {{"time", 0.0}, {"x", -1.0}, {"y", 1.0}});
    w.boneKey("turn", "flip", "scale", {{"time", 1.0}, {"x", -1.5}, {"y", 0.7}});
    w.boneKey("turn", "goal", "translate", {{"time", 0.0}, {"x", -10.0}, {"y", 80.0}});
    w.boneKey("turn", "goal", "translate", {{"time", 1.0}, {"x", -60.0}, {"y", 10.0}});
    return {"inherit", w.text(), RigAtlas()};
}

// Skin-required bones and constraints: the "armed" skin brings a sword bone, its IK and its transform constraint.
Rig Skins() {
    SkeletonWriter w;
    w.bone("root").bone("hand", "root", {{"x", 20.0}, {"y", 50.0}, {"rotation", 30.0}, {"length", 10.0}});
    w.bone("sword", "hand", {{"x", 10.0}, {"length", 60.0}, {"skin", true}});
    w.bone("tip", "sword", {{"x", 60.0}, {"skin", true}});
    w.bone("aim", "root", {{"x", 70.0}, {"y", 90.0}});
    w.bone("glow", "root", {{"x", -20.0}, {"y", 30.0}});
    w.ik("swordAim", {{"bones", N{"sword"}}, {"target", S("aim")}, {"skin", true}, {"mix", 0.8}});
    w.transform("glowFollow", {{"bones", N{"glow"}},
                               {"target", S("tip")},
                               {"skin", true},
                               {"rotation", 15.0},
                               {"x", 4.0},
                               {"mixRotate", 1.0},
                               {"mixX", 0.5},
                               {"mixScaleX", 0.0},
                               {"mixShearY", 0.0}});
    w.slot("hand", "hand", {{"attachment", S("a")}}).slot("sword", "sword", {{"attachment", S("blade")}});
    w.slot("glow", "glow", {{"attachment", S("c")}});
    w.attachment("default", "hand", "a", {{"width", 12.0}, {"height", 12.0}});
    w.attachment("default", "glow", "c", {{"x", 3.0}, {"width", 10.0}, {"height", 10.0}});
    w.attachment("armed", "sword", "blade", {{"path", S("b")}, {"x", 30.0}, {"width", 60.0}, {"height", 6.0}});
    w.skinBones("armed", {"sword", "tip"});
    w.skinConstraints("armed", "ik", {"swordAim"});
    w.skinConstraints("armed", "transform", {"glowFollow"});
    w.skin("bare");
    w.boneKey("swing", "aim", "translate", {{"time", 0.0}, {"x", 0.0}, {"y", 0.0}});
    w.boneKey("swing", "aim", "translate", {{"time", 1.0}, {"x", -100.0}, {"y", -50.0}});
    w.boneKey("swing", "hand", "rotate", {{"time", 0.0}, {"value", 30.0}});
    w.boneKey("swing", "hand", "rotate", {{"time", 1.0}, {"value", -40.0}});
    return {"skins", w.text(), RigAtlas()};
}

// Sequences on a region and on a mesh, played forwards and backwards while their bone turns.
Rig Sequences() {
    SkeletonWriter w;
    w.bone("root").bone("flag", "root", {{"x", 10.0}, {"y", 50.0}, {"rotation", 20.0}, {"length", 30.0}});
    w.slot("flame", "flag", {{"attachment", S("flame")}}).slot("cloth", "flag", {{"attachment", S("cloth")}});
    w.attachment("default", "flame", "flame",
                 {{"path", S("seq")}, {"x", 8.0}, {"y", 4.0}, {"rotation", 15.0}, {"width", 24.0}, {"height", 16.0}});
    w.sequence("default", "flame", "flame", 4, 1, 0, 1);
    Fields cloth = QuadMesh(2, 28, 12);
    cloth[1] = {"path", S("seq")};
    w.attachment("default", "cloth", "cloth", cloth);
    w.sequence("default", "cloth", "cloth", 4);
    w.sequenceKey("flutter", "default", "flame", "flame", {{"time", 0.0}, {"mode", S("pingpong")}, {"delay", 0.1}});
    w.sequenceKey("flutter", "default", "flame", "flame",
                  {{"time", 0.6}, {"mode", S("onceReverse")}, {"index", 2.0}, {"delay", 0.05}});
    w.sequenceKey("flutter", "default", "cloth", "cloth", {{"time", 0.0}, {"mode", S("loop")}, {"delay", 0.2}});
    w.boneKey("flutter", "flag", "rotate", {{"time", 0.0}, {"value", 20.0}});
    w.boneKey("flutter", "flag", "rotate", {{"time", 1.0}, {"value", -40.0}});
    return {"sequences", w.text(), RigAtlas()};
}

// A chain of three on a weighted closed path (every rotate mode across the rig: chain scale here) and a tail on an
// open path that does not run at constant speed, with position, spacing and mix keys while the root turns.
Rig Paths() {
    SkeletonWriter w;
    w.bone("root").bone("hub", "root", {{"x", 20.0}, {"y", 60.0}, {"rotation", 10.0}});
    w.bone("edge", "hub", {{"x", 50.0}});  // moves one side of the loop
    w.bone("c0", "root", {{"length", 20.0}}).bone("c1", "c0", {{"x", 20.0}, {"length", 30.0}});
    w.bone("c2", "c1", {{"x", 30.0}, {"length", 10.0}});
    w.bone("t0", "root", {{"length", 15.0}}).bone("t1", "t0", {{"x", 15.0}, {"length", 15.0}});
    w.slot("loop", "hub", {{"attachment", S("loop")}}).slot("rail", "root", {{"attachment", S("rail")}});
    for (const char* b : {"c0", "c1", "c2", "t0", "t1"}) {
        w.slot(b, b, {{"attachment", S("a")}});
        w.attachment("default", b, "a", {{"x", 8.0}, {"width", 16.0}, {"height", 8.0}});
    }
    // Two points: the first on the hub (bone 1), the second on the edge (bone 2), each with handles 25 either side.
    V loop;
    const double ys[6] = {-25, 0, 25, 25, 0, -25};
    for (int i = 0; i < 6; ++i)
        for (double v : {1.0, i < 3 ? 1.0 : 2.0, 0.0, ys[i], 1.0}) loop.push_back(v);
    w.attachment("default", "loop", "loop",
                 {{"type", S("path")},
                  {"closed", true},
                  {"vertexCount", 6.0},
                  {"lengths", V{90, 180}},
                  {"vertices", loop}});
    w.attachment("default", "rail", "rail",
                 {{"type", S("path")},
                  {"constantSpeed", false},
                  {"vertexCount", 9.0},
                  {"lengths", V{60, 130}},
                  {"vertices", V{-80, -10, -60, 0, -40, 10, -20, 30, 0, 30, 20, 30, 30, 0, 40, -20, 50, -40}}});
    w.path("ring", {{"bones", N{"c0", "c1", "c2"}},
                    {"target", S("loop")},
                    {"spacingMode", S("proportional")},
                    {"spacing", 0.8},
                    {"rotateMode", S("chainScale")},
                    {"rotation", 12.0}});
    w.path("tail", {{"bones", N{"t0", "t1"}},
                    {"target", S("rail")},
                    {"positionMode", S("fixed")},
                    {"position", 10.0},
                    {"spacingMode", S("fixed")},
                    {"spacing", 25.0},
                    {"rotateMode", S("tangent")},
                    {"rotation", -20.0},
                    {"mixX", 0.8}});
    w.pathKey("travel", "ring", "position", {{"time", 0.0}, {"value", 0.0}});
    w.pathKey("travel", "ring", "position", {{"time", 1.0}, {"value", 1.25}});
    w.pathKey("travel", "tail", "spacing", {{"time", 0.0}, {"value", 25.0}});
    w.pathKey("travel", "tail", "spacing", {{"time", 1.0}, {"value", 60.0}});
    w.pathKey("travel", "tail", "mix", {{"time", 0.5}, {"mixRotate", 0.5}, {"mixX", 1.0}, {"mixY", 0.3}});
    w.boneKey("travel", "root", "rotate", {{"time", 0.0}, {"value", 0.0}});
    w.boneKey("travel", "root", "rotate", {{"time", 1.0}, {"value", 60.0}});
    w.boneKey("travel", "edge", "translate", {{"time", 0.0}, {"x", 0.0}});
    w.boneKey("travel", "edge", "translate", {{"time", 1.0}, {"x", 30.0}, {"y", -10.0}});
    return {"paths", w.text(), RigAtlas()};
}

// A tail swaying on every physics channel under gravity and wind while the root runs and turns; a floppy tip on a
// skin-required constraint; a reset key and keyed wind (global) and mass.
Rig Physics() {
    SkeletonWriter w;
    w.skeletonField("referenceScale", 80.0);
    w.bone("root").bone("tail", "root", {{"y", 40.0}, {"rotation", 30.0}, {"length", 40.0}});
    w.bone("tip", "tail", {{"x", 40.0}, {"length", 20.0}});
    w.slot("tail", "tail", {{"attachment", S("tail")}}).slot("tip", "tip", {{"attachment", S("b")}});
    w.attachment("default", "tail", "tail", QuadMesh(0, 40, 10));
    w.attachment("default", "tip", "b", {{"x", 10.0}, {"width", 20.0}, {"height", 6.0}});
    w.physics("sway", {{"bone", S("tail")}, {"x", 0.5}, {"y", 1.0}, {"rotate", 1.0}, {"scaleX", 0.3},
                       {"shearX", 0.4}, {"strength", 60.0}, {"damping", 0.95}, {"gravity", 3.0}, {"wind", 1.0},
                       {"windGlobal", true}, {"fps", 30.0}});
    w.physics("flop", {{"bone", S("tip")},
                       {"rotate", 1.0},
                       {"gravity", 8.0},
                       {"strength", 5.0},
                       {"damping", 0.92},
                       {"skin", true}});
    w.skinConstraints("floppy", "physics", N{"flop"});
    for (double t : {0.0, 0.3, 0.6, 0.9}) {
        w.boneKey("run", "root", "translate", {{"time", t}, {"x", t * 60}, {"y", t == 0.3 ? 25.0 : 0.0}});
        w.boneKey("run", "root", "rotate", {{"time", t}, {"value", t == 0.6 ? 40.0 : 0.0}});
    }
    w.physicsKey("run", "", "wind", {{"time", 0.0}, {"value", 0.0}});
    w.physicsKey("run", "", "wind", {{"time", 0.9}, {"value", 4.0}});
    w.physicsKey("run", "sway", "mass", {{"time", 0.0}, {"value", 1.0}});
    w.physicsKey("run", "sway", "mass", {{"time", 0.9}, {"value", 3.0}});
    w.physicsKey("run", "sway", "reset", {{"time", 0.7}});
    return {"physics", w.text(), RigAtlas()};
}

// Two skins that link across each other: red owns the body mesh and links its arm to green's, green owns the arm
// mesh (weighted to a bone only green requires) and links its body to red's, inheriting red's deform keys.
Rig LinkedSkins() {
    SkeletonWriter w;
    w.bone("root").bone("body", "root", {{"y", 40.0}, {"rotation", 10.0}, {"length", 30.0}});
    w.bone("arm", "body", {{"x", 15.0}, {"y", 5.0}, {"rotation", -40.0}, {"length", 30.0}, {"skin", true}});
    w.slot("body", "body", {{"attachment", S("body")}}).slot("arm", "body", {{"attachment", S("arm")}});
    w.attachment("red", "body", "body", QuadMesh(-15, 30, 24));
    w.attachment("red", "arm", "arm",
                 {{"type", S("linkedmesh")}, {"skin", S("green")}, {"parent", S("arm")}, {"path", S("a")}});
    // The first vertex is shared with the body; the rest ride on the arm (bone 2).
    w.attachment("green", "arm", "arm",
                 {{"type", S("mesh")},
                  {"path", S("b")},
                  {"uvs", V{0, 1, 1, 1, 1, 0, 0, 0}},
                  {"triangles", V{0, 1, 2, 2, 3, 0}},
                  {"vertices", V{2, 1, 15, 0, 0.5, 2, 0, -5, 0.5,  //
                                 1, 2, 30, -5, 1,                  //
                                 1, 2, 30, 5, 1,                   //
                                 1, 2, 0, 5, 1}},
                  {"hull", 4.0},
                  {"width", 30.0},
                  {"height", 10.0}});
    w.attachment(
        "green", "body", "body",
        {{"type", S("linkedmesh")}, {"skin", S("red")}, {"parent", S("body")}, {"path", S("a")}, {"timelines", true}});
    w.skinBones("green", {"arm"});
    w.boneKey("wave", "arm", "rotate", {{"time", 0.0}, {"value", -40.0}});
    w.boneKey("wave", "arm", "rotate", {{"time", 1.0}, {"value", 30.0}});
    w.boneKey("wave", "body", "rotate", {{"time", 0.0}, {"value", 10.0}});
    w.boneKey("wave", "body", "rotate", {{"time", 1.0}, {"value", -20.0}});
    w.deformKey("wave", "red", "body", "body", {{"time", 0.0}});
    w.deformKey("wave", "red", "body", "body", {{"time", 1.0}, {"offset", 4.0}, {"vertices", V{6, 3, 6, -3}}});
    w.deformKey("wave", "green", "arm", "arm", {{"time", 0.0}});
    w.deformKey("wave", "green", "arm", "arm", {{"time", 1.0}, {"offset", 4.0}, {"vertices", V{4, 2}}});
    return {"linked", w.text(), RigAtlas()};
}

}  // namespace

std::string RigAtlas() {
    AtlasWriter a;
    a.page("rigs.png", 256, 256);
    int x = 0;
    for (const char* name : {"a", "b", "c"}) {
        a.region({name, x, 0, 32, 32});
        x += 32;
    }
    for (int i = 1; i <= 4; ++i) {
        AtlasRegionLayout r{"seq" + std::to_string(i), (i - 1) * 32, 32, 32, 32};
        a.region(r);
    }
    return a.text();
}

std::vector<Rig> Rigs() {
    return {Legs(), Arms(), Transforms(), Inherit(), Skins(), Sequences(), Paths(), Physics(), LinkedSkins()};
}

}  // namespace spine::writer
