/*
 * Steps two skeletons built from the same data, one with scaleY set to -1, through the animation
 * at 1/60 s frames from 0 to `seconds`. Keys from the previous frame's time are applied, and
 * physics advances by the step. At each bone's origin and the ends of its unit axes, the flipped
 * point should be the upright one with y negated. The largest miss is returned, and `where` names
 * that bone and time.
 */
#include "tests/spine_runtime/mirror_pose.h"

#include <cmath>

namespace spine_test {

float MirrorError(spSkeletonData* data, const char* animation, float seconds, std::string* where) {
    spSkeleton* up = spSkeleton_create(data);
    spSkeleton* down = spSkeleton_create(data);
    down->scaleY = -1;
    spAnimation* anim = spSkeletonData_findAnimation(data, animation);
    const float dt = 1 / 60.f;
    float worst = 0, last = -1;
    for (int frame = 0; frame * dt <= seconds; ++frame) {
        float t = frame * dt;
        for (spSkeleton* sk : {up, down}) {
            if (anim) spAnimation_apply(anim, sk, last, t, 1, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
            // Frame 0 advances by 0, so physics starts from the setup pose.
            spSkeleton_update(sk, frame ? dt : 0);
            spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
        }
        last = t;
        for (int i = 0; i < up->bonesCount; ++i) {
            spBone* a = up->bones[i];
            spBone* b = down->bones[i];
            const float probes[3][2] = {{0, 0}, {1, 0}, {0, 1}};
            for (const auto& p : probes) {
                float ax, ay, bx, by;
                spBone_localToWorld(a, p[0], p[1], &ax, &ay);
                spBone_localToWorld(b, p[0], p[1], &bx, &by);
                // For a = (3, 4), a perfect mirror gives b = (3, -4) and e = 0.
                float e = std::hypot(bx - ax, by + ay);
                // The negated test also catches NaN, which is then stored as INFINITY.
                if (!(e <= worst)) {
                    worst = std::isfinite(e) ? e : INFINITY;
                    if (where) *where = std::string(a->data->name) + " at " + std::to_string(t);
                }
            }
        }
    }
    spSkeleton_dispose(up);
    spSkeleton_dispose(down);
    return worst;
}

}  // namespace spine_test
