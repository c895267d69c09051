// A skeleton posed with a negative skeleton scale is the mirror image of the same skeleton posed with a positive
// one: every bone and every drawn vertex, in every animation of every rig, with and without each skin. The engine
// poses every skeleton with scaleY = -1, so constraints that ignore the reflection show up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/rigs.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

// This is the allowed per-coordinate miss, in world units, between a flipped point and the
// mirrored upright point.
constexpr float kPixelTol = 0.01f;

// The scales given to the flipped skeleton. The expected point is the upright point multiplied by
// (sx, sy).
struct Flip {
    float sx, sy;
};

// World positions that a pose is judged by: bone origins and axis ends, then every attachment vertex.
std::vector<float> PosePoints(spSkeleton* sk, std::string* labels) {
    // Flat x, y pairs. When labels is given, it gets one line per pair in the same order, so the
    // caller can split it on '\n' to name the k-th pair.
    std::vector<float> out;
    auto add = [&](float x, float y, const std::string& what) {
        out.push_back(x);
        out.push_back(y);
        if (labels) *labels += what + "\n";
    };
    for (int i = 0; i < sk->bonesCount; ++i) {
        spBone* b = sk->bones[i];
        // Both skeletons wear the same skin, so the same bones are active and the point counts
        // stay equal, which the test asserts.
        if (!b->active) continue;
        float x, y;
        add(b->worldX, b->worldY, std::string("bone ") + b->data->name);
        // The axis ends sit 10 units out, so a wrong rotation or scale moves them by more than the
        // tolerance.
        spBone_localToWorld(b, 10, 0, &x, &y);
        add(x, y, std::string("bone x axis ") + b->data->name);
        spBone_localToWorld(b, 0, 10, &x, &y);
        add(x, y, std::string("bone y axis ") + b->data->name);
    }
    std::vector<float> verts;
    for (int i = 0; i < sk->slotsCount; ++i) {
        spSlot* slot = sk->slots[i];
        spAttachment* a = slot->attachment;
        if (!a || !slot->bone->active) continue;
        int n = 0;
        if (a->type == SP_ATTACHMENT_REGION) {
            // A region has four corners, so eight floats.
            verts.assign(8, 0);
            spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(a), slot, verts.data(), 0,
                                                    2);
            n = 8;
        } else if (a->type == SP_ATTACHMENT_MESH || a->type == SP_ATTACHMENT_LINKED_MESH) {
            auto* v = reinterpret_cast<spVertexAttachment*>(a);
            n = v->worldVerticesLength;
            verts.assign(n, 0);
            spVertexAttachment_computeWorldVertices(v, slot, 0, n, verts.data(), 0, 2);
        }
        // Any other attachment type leaves n at 0 and adds no points.
        for (int k = 0; k < n; k += 2) add(verts[k], verts[k + 1], std::string("vertex of slot ") + slot->data->name);
    }
    return out;
}

// Resets to the setup pose first, so no keyed value carries over from the previous sample. It then
// advances both skeletons by the same 1/60 s before the world transform.
void Pose(spSkeleton* sk, const spAnimation* anim, float time) {
    spSkeleton_setToSetupPose(sk);
    if (anim) spAnimation_apply(anim, sk, -1, time, 0, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
    spSkeleton_update(sk, 1 / 60.f);
    spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
}

TEST(SpineMirror, EveryRigPosedFlippedIsTheMirrorImage) {
    const std::vector<spine::writer::Rig> rigs = spine::writer::Rigs();
    ASSERT_FALSE(rigs.empty());
    // Flips y only, x only, and both. The upright skeleton keeps scale 1 throughout.
    const Flip flips[] = {{1, -1}, {-1, 1}, {-1, -1}};
    for (const auto& rig : rigs) {
        kelo_test::TempDir dir;
        spine_test::Loaded l;
        spine_test::Load(l, dir, rig.json, rig.atlas);
        ASSERT_NE(l.data, nullptr) << rig.name << ": " << l.error;
        EXPECT_GT(l.data->animationsCount, 0) << rig.name;
        // The leading nullptr poses the skeleton with no skin.
        std::vector<spSkin*> skins{nullptr};
        for (int i = 0; i < l.data->skinsCount; ++i) skins.push_back(l.data->skins[i]);
        for (spSkin* skin : skins) {
            const std::string skinName = skin ? skin->name : "(none)";
            for (const Flip& flip : flips) {
                spSkeleton* up = spSkeleton_create(l.data);
                spSkeleton* down = spSkeleton_create(l.data);
                down->scaleX = flip.sx;
                down->scaleY = flip.sy;
                spSkeleton_setSkin(up, skin);
                spSkeleton_setSkin(down, skin);
                // a = -1 is the setup pose. Its duration of 0 makes every sampled t equal 0.
                for (int a = -1; a < l.data->animationsCount; ++a) {
                    const spAnimation* anim = a < 0 ? nullptr : l.data->animations[a];
                    const float duration = anim ? anim->duration : 0;
                    for (float f : {0.f, 0.13f, 0.37f, 0.5f, 0.71f, 0.9f, 1.f}) {
                        const float t = f * duration;
                        Pose(up, anim, t);
                        Pose(down, anim, t);
                        std::string labels;
                        const std::vector<float> p = PosePoints(up, &labels);
                        const std::vector<float> q = PosePoints(down, nullptr);
                        ASSERT_EQ(p.size(), q.size()) << rig.name;
                        // The worst point of this pose, by name.
                        float worst = 0;
                        std::string worstWhat;
                        size_t pos = 0;
                        // Walks the labels in step with the pairs: each '\n' ends the name of pair
                        // k / 2.
                        for (size_t k = 0; k < p.size(); k += 2) {
                            const size_t end = labels.find('\n', pos);
                            const std::string what = labels.substr(pos, end - pos);
                            pos = end + 1;
                            ASSERT_TRUE(std::isfinite(p[k]) && std::isfinite(p[k + 1])) << rig.name << " " << what;
                            // For flip (1, -1), p = (3, 4) and q = (3, -4), off is max(0, |-4 -
                            // (-4)|) = 0.
                            const float off = std::max(std::fabs(q[k] - p[k] * flip.sx),
                                                       std::fabs(q[k + 1] - p[k + 1] * flip.sy));
                            // A NaN in q makes off NaN. It is recorded as worst, so the EXPECT_LE
                            // below fails.
                            if (!(off <= worst)) {
                                worst = off;
                                worstWhat = what;
                            }
                        }
                        EXPECT_LE(worst, kPixelTol)
                            << rig.name << ", skin " << skinName << ", " << (anim ? anim->name : "setup") << " at "
                            << t << ", flip " << flip.sx << " " << flip.sy << ": " << worstWhat;
                    }
                }
                // Each flip gets its own pair of skeletons, which are disposed here after every
                // animation has been checked.
                spSkeleton_dispose(up);
                spSkeleton_dispose(down);
            }
        }
    }
}

}  // namespace
