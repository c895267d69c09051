#include "sp_internal.h"
#include "sp_skeleton.h"

using namespace spine::rt;

namespace {

// The local rotation that points the bone's x axis at world angle worldAngle (degrees).
float localRotationFor(const spBone* bone, float worldAngle) {
    float e[4];
    parentFrame(bone, e);
    float dx = cosDeg(worldAngle), dy = sinDeg(worldAngle);
    float det = e[0] * e[3] - e[1] * e[2];
    if (det == 0) return bone->arotation;
    float lx = (dx * e[3] - dy * e[1]) / det, ly = (dy * e[0] - dx * e[2]) / det;
    float r = atan2Deg(ly, lx) - bone->ashearX;
    if (bone->ascaleX < 0) r += 180;
    return r;
}

float mixRotation(float from, float to, float alpha) { return from + wrapDeg(to - from) * alpha; }

void aim(spBone* bone, float tx, float ty, float mix, bool compress, bool stretch, bool uniform, float length) {
    float dx = tx - bone->worldX, dy = ty - bone->worldY;
    float rotation = mixRotation(bone->arotation, localRotationFor(bone, atan2Deg(dy, dx)), mix);
    float sx = bone->ascaleX, sy = bone->ascaleY;
    if ((compress || stretch) && length > 0) {
        float current = length * std::sqrt(bone->a * bone->a + bone->c * bone->c);
        float wanted = std::sqrt(dx * dx + dy * dy);
        if (current > 1e-4f && ((compress && wanted < current) || (stretch && wanted > current))) {
            float s = (wanted / current - 1) * mix + 1;
            sx *= s;
            if (uniform) sy *= s;
        }
    }
    spBone_updateWorldTransformWith(bone, bone->ax, bone->ay, rotation, sx, sy, bone->ashearX, bone->ashearY);
}

}  // namespace

extern "C" {

void spIkConstraint_update(spIkConstraint* self) {
    if (self->mix == 0 || !self->active) return;
    spBone* target = self->target;
    float tx = target->worldX, ty = target->worldY;
    if (self->bonesCount == 1) {
        spBone* bone = self->bones[0];
        aim(bone, tx, ty, self->mix, self->compress, self->stretch, self->data->uniform, bone->data->length);
        return;
    }
    spBone* parent = self->bones[0];
    spBone* child = self->bones[1];
    // Solve the triangle parent-child-target in world space, then turn the angles into local rotations.
    float px = parent->worldX, py = parent->worldY;
    float l1x = child->worldX - px, l1y = child->worldY - py;
    float l1 = std::sqrt(l1x * l1x + l1y * l1y);
    float l2 = child->data->length * std::sqrt(child->a * child->a + child->c * child->c);
    float dx = tx - px, dy = ty - py;
    float d = std::sqrt(dx * dx + dy * dy);
    float toTarget = atan2Deg(dy, dx);
    const float reach = l1 + l2;
    float stretch = 1;
    if (self->stretch && d > reach && reach > 1e-4f) {
        // The bones lengthen along their x axes until the straight chain reaches the target.
        stretch = (d / reach - 1) * self->mix + 1;
        l1 *= stretch;
        l2 *= stretch;
    } else if (self->softness > 0 && d > reach - self->softness && d > 1e-4f) {
        // Near full extension the chain aims short of the target, straightening only as it runs to infinity.
        const float soft = self->softness, start = reach - soft;
        const float eased = start + soft * (1 - std::exp(-(d - start) / soft));
        tx = px + dx * eased / d;
        ty = py + dy * eased / d;
        d = eased;
    }
    float bend = 0;
    if (l1 > 1e-4f && l2 > 1e-4f && d > 1e-4f && d < l1 + l2) {
        float cosA = (l1 * l1 + d * d - l2 * l2) / (2 * l1 * d);
        cosA = cosA < -1 ? -1 : cosA > 1 ? 1 : cosA;
        bend = std::acos(cosA) * kRadDeg;
    }
    // A positive bend direction turns the child the positive way in the parent's own frame: counter-clockwise
    // when that frame is not reflected. A reflected frame (a negative scale, or the y-down skeleton) turns it the
    // other way on screen, so a flipped skeleton bends as the mirror image of an upright one.
    const float parentDet = parent->a * parent->d - parent->b * parent->c;
    if ((self->bendDirection < 0) != (parentDet < 0)) bend = -bend;
    float wantChildDir = toTarget - bend;
    float childOffset = l1 > 1e-4f ? atan2Deg(l1y, l1x) - atan2Deg(parent->c, parent->a) : 0;
    float rotation = mixRotation(parent->arotation, localRotationFor(parent, wantChildDir - childOffset), self->mix);
    spBone_updateWorldTransformWith(parent, parent->ax, parent->ay, rotation, parent->ascaleX * stretch,
                                    parent->ascaleY, parent->ashearX, parent->ashearY);
    spBone_updateWorldTransformWith(child, child->ax, child->ay, child->arotation, child->ascaleX, child->ascaleY,
                                    child->ashearX, child->ashearY);
    // The child may inherit some of the parent's stretch: it stretches only by what is still missing.
    aim(child, tx, ty, self->mix, false, stretch != 1, false, child->data->length);
}

}  // extern "C"
