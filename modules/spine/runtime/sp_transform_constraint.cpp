#include "sp_internal.h"
#include "sp_skeleton.h"

using namespace spine::rt;

namespace {

void updateWorldSpace(spTransformConstraint* self) {
    const spTransformConstraintData* data = self->data;
    spBone* target = self->target;
    float ta = target->a, tb = target->b, tc = target->c, td = target->d;
    bool relative = data->relative;
    // Angle offsets turn the positive way in the target's frame: the other way on screen when that frame is
    // reflected (a negative scale, or the y-down skeleton), where a right angle between the axes is also -90.
    const float reflect = ta * td - tb * tc < 0 ? -1.f : 1.f;
    const float offsetRotation = data->offsetRotation * reflect, offsetShearY = data->offsetShearY * reflect;
    // Added as a whole, the target's rotation is the one the skeleton's own frame sees (the skeleton's scale taken
    // out), turned back the way that scale turns it.
    float targetRotation = 0;
    if (relative) {
        const spSkeleton* sk = target->skeleton;
        const float sx = sk->scaleX < 0 ? -1.f : 1.f, sy = sk->scaleY < 0 ? -1.f : 1.f;
        targetRotation = atan2Deg(tc * sy, ta * sx) * sx * sy;
    }
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* bone = self->bones[i];
        if (self->mixRotate != 0) {
            float r = relative ? targetRotation + offsetRotation
                               : wrapDeg(atan2Deg(tc, ta) - atan2Deg(bone->c, bone->a) + offsetRotation);
            r *= self->mixRotate * kDegRad;
            float cs = std::cos(r), sn = std::sin(r);
            float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
            bone->a = cs * a - sn * c;
            bone->b = cs * b - sn * d;
            bone->c = sn * a + cs * c;
            bone->d = sn * b + cs * d;
        }
        if (self->mixX != 0 || self->mixY != 0) {
            float x, y;
            spBone_localToWorld(target, data->offsetX, data->offsetY, &x, &y);
            if (relative) {
                bone->worldX += (x - target->worldX) * self->mixX;
                bone->worldY += (y - target->worldY) * self->mixY;
            } else {
                bone->worldX += (x - bone->worldX) * self->mixX;
                bone->worldY += (y - bone->worldY) * self->mixY;
            }
        }
        if (self->mixScaleX != 0) {
            float s = std::sqrt(bone->a * bone->a + bone->c * bone->c);
            float ts = std::sqrt(ta * ta + tc * tc);
            if (s > 1e-5f) {
                float k = relative ? 1 + (ts - 1 + data->offsetScaleX) * self->mixScaleX
                                   : (s + (ts - s + data->offsetScaleX) * self->mixScaleX) / s;
                bone->a *= k;
                bone->c *= k;
            }
        }
        if (self->mixScaleY != 0) {
            float s = std::sqrt(bone->b * bone->b + bone->d * bone->d);
            float ts = std::sqrt(tb * tb + td * td);
            if (s > 1e-5f) {
                float k = relative ? 1 + (ts - 1 + data->offsetScaleY) * self->mixScaleY
                                   : (s + (ts - s + data->offsetScaleY) * self->mixScaleY) / s;
                bone->b *= k;
                bone->d *= k;
            }
        }
        if (self->mixShearY != 0) {
            // Shear is the angle between the y and x axes, less 90 degrees.
            float by = atan2Deg(bone->d, bone->b);
            float targetShear = wrapDeg(atan2Deg(td, tb) - atan2Deg(tc, ta));
            float r = relative ? by + wrapDeg(targetShear - 90 * reflect + offsetShearY) * self->mixShearY
                               : by + wrapDeg(targetShear - (by - atan2Deg(bone->c, bone->a)) + offsetShearY) *
                                          self->mixShearY;
            float s = std::sqrt(bone->b * bone->b + bone->d * bone->d);
            bone->b = cosDeg(r) * s;
            bone->d = sinDeg(r) * s;
        }
        spBone_updateAppliedTransform(bone);
    }
}

void updateLocalSpace(spTransformConstraint* self) {
    const spTransformConstraintData* data = self->data;
    const spBone* t = self->target;
    bool relative = data->relative;
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* bone = self->bones[i];
        float rotation = bone->arotation, x = bone->ax, y = bone->ay;
        float sx = bone->ascaleX, sy = bone->ascaleY, shearY = bone->ashearY;
        if (relative) {
            rotation += (t->arotation + data->offsetRotation) * self->mixRotate;
            x += (t->ax + data->offsetX) * self->mixX;
            y += (t->ay + data->offsetY) * self->mixY;
            sx *= ((t->ascaleX - 1 + data->offsetScaleX) * self->mixScaleX) + 1;
            sy *= ((t->ascaleY - 1 + data->offsetScaleY) * self->mixScaleY) + 1;
            shearY += (t->ashearY + data->offsetShearY) * self->mixShearY;
        } else {
            rotation += wrapDeg(t->arotation + data->offsetRotation - rotation) * self->mixRotate;
            x += (t->ax + data->offsetX - x) * self->mixX;
            y += (t->ay + data->offsetY - y) * self->mixY;
            sx += (t->ascaleX + data->offsetScaleX - sx) * self->mixScaleX;
            sy += (t->ascaleY + data->offsetScaleY - sy) * self->mixScaleY;
            shearY += (t->ashearY + data->offsetShearY - shearY) * self->mixShearY;
        }
        spBone_updateWorldTransformWith(bone, x, y, rotation, sx, sy, bone->ashearX, shearY);
    }
}

}  // namespace

extern "C" {

void spTransformConstraint_update(spTransformConstraint* self) {
    if (!self->active) return;
    if (self->mixRotate == 0 && self->mixX == 0 && self->mixY == 0 && self->mixScaleX == 0 && self->mixScaleY == 0 &&
        self->mixShearY == 0)
        return;
    if (self->data->local)
        updateLocalSpace(self);
    else
        updateWorldSpace(self);
}

}  // extern "C"
