#include "sp_internal.h"
#include "sp_skeleton.h"

using namespace spine::rt;

namespace spine::rt {

void parentFrame(const spBone* bone, float out[4]) {
    const spSkeleton* skel = bone->skeleton;
    float sx = skel->scaleX, sy = skel->scaleY;
    const spBone* parent = bone->parent;
    if (!parent || bone->inherit == SP_INHERIT_ONLYTRANSLATION) {
        out[0] = sx;
        out[1] = 0;
        out[2] = 0;
        out[3] = sy;
        return;
    }
    if (bone->inherit == SP_INHERIT_NORMAL) {
        out[0] = parent->a;
        out[1] = parent->b;
        out[2] = parent->c;
        out[3] = parent->d;
        return;
    }
    // The parent's matrix without the skeleton's scale, which is put back at the end.
    float qa = sx ? parent->a / sx : 0, qb = sx ? parent->b / sx : 0;
    float qc = sy ? parent->c / sy : 0, qd = sy ? parent->d / sy : 0;
    float len = std::sqrt(qa * qa + qc * qc);
    float ea, eb, ec, ed;
    if (bone->inherit == SP_INHERIT_NOROTATIONORREFLECTION) {
        // Undo the rotation of the parent's x axis (and any reflection), keeping its scale and shear.
        if (len > 1e-4f) {
            ea = len;
            eb = (qa * qb + qc * qd) / len;
            ed = std::fabs(qa * qd - qb * qc) / len;
        } else {
            ea = 0;
            eb = 0;
            ed = std::sqrt(qb * qb + qd * qd);
        }
        ec = 0;
    } else {
        // Keep only the rotation of the parent's x axis (and, for noScale, its reflection).
        float cs, sn;
        if (len > 1e-4f) {
            cs = qa / len;
            sn = qc / len;
        } else {
            float ylen = std::sqrt(qb * qb + qd * qd);
            cs = ylen > 1e-4f ? qd / ylen : 1;
            sn = ylen > 1e-4f ? -qb / ylen : 0;
        }
        ea = cs;
        eb = -sn;
        ec = sn;
        ed = cs;
        if (bone->inherit == SP_INHERIT_NOSCALE && qa * qd - qb * qc < 0) {
            eb = -eb;
            ed = -ed;
        }
    }
    out[0] = ea * sx;
    out[1] = eb * sx;
    out[2] = ec * sy;
    out[3] = ed * sy;
}

}  // namespace spine::rt

extern "C" {

void spBone_setToSetupPose(spBone* self) {
    const spBoneData* d = self->data;
    self->x = d->x;
    self->y = d->y;
    self->rotation = d->rotation;
    self->scaleX = d->scaleX;
    self->scaleY = d->scaleY;
    self->shearX = d->shearX;
    self->shearY = d->shearY;
    self->inherit = d->inherit;
}

void spBone_updateWorldTransform(spBone* self) {
    spBone_updateWorldTransformWith(self, self->x, self->y, self->rotation, self->scaleX, self->scaleY, self->shearX,
                                    self->shearY);
}

void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY) {
    self->ax = x;
    self->ay = y;
    self->arotation = rotation;
    self->ascaleX = scaleX;
    self->ascaleY = scaleY;
    self->ashearX = shearX;
    self->ashearY = shearY;
    const spSkeleton* skel = self->skeleton;
    const spBone* parent = self->parent;
    if (parent) {
        self->worldX = parent->a * x + parent->b * y + parent->worldX;
        self->worldY = parent->c * x + parent->d * y + parent->worldY;
    } else {
        self->worldX = x * skel->scaleX + skel->x;
        self->worldY = y * skel->scaleY + skel->y;
    }
    float rx = rotation + shearX, ry = rotation + 90 + shearY;
    float la = cosDeg(rx) * scaleX, lb = cosDeg(ry) * scaleY;
    float lc = sinDeg(rx) * scaleX, ld = sinDeg(ry) * scaleY;
    float e[4];
    parentFrame(self, e);
    self->a = e[0] * la + e[1] * lc;
    self->b = e[0] * lb + e[1] * ld;
    self->c = e[2] * la + e[3] * lc;
    self->d = e[2] * lb + e[3] * ld;
}

void spBone_updateAppliedTransform(spBone* self) {
    const spSkeleton* skel = self->skeleton;
    const spBone* parent = self->parent;
    if (parent) {
        float pdet = parent->a * parent->d - parent->b * parent->c;
        float x = self->worldX - parent->worldX, y = self->worldY - parent->worldY;
        self->ax = pdet ? (x * parent->d - y * parent->b) / pdet : 0;
        self->ay = pdet ? (y * parent->a - x * parent->c) / pdet : 0;
    } else {
        self->ax = skel->scaleX ? (self->worldX - skel->x) / skel->scaleX : 0;
        self->ay = skel->scaleY ? (self->worldY - skel->y) / skel->scaleY : 0;
    }
    // L = E^-1 * M, then read rotation, scales and y shear off L's columns.
    float e[4];
    parentFrame(self, e);
    float edet = e[0] * e[3] - e[1] * e[2];
    if (edet == 0) return;
    float ia = e[3] / edet, ib = -e[1] / edet, ic = -e[2] / edet, id = e[0] / edet;
    float la = ia * self->a + ib * self->c, lb = ia * self->b + ib * self->d;
    float lc = ic * self->a + id * self->c, ld = ic * self->b + id * self->d;
    self->ashearX = 0;
    self->ascaleX = std::sqrt(la * la + lc * lc);
    self->arotation = atan2Deg(lc, la);
    float sy = std::sqrt(lb * lb + ld * ld), ry = atan2Deg(ld, lb);
    if (la * ld - lb * lc < 0) {
        sy = -sy;
        ry += 180;
    }
    self->ascaleY = sy;
    self->ashearY = wrapDeg(ry - 90 - self->arotation);
}

void spBone_localToWorld(spBone* self, float localX, float localY, float* worldX, float* worldY) {
    *worldX = localX * self->a + localY * self->b + self->worldX;
    *worldY = localX * self->c + localY * self->d + self->worldY;
}

void spBone_worldToLocal(spBone* self, float worldX, float worldY, float* localX, float* localY) {
    float det = self->a * self->d - self->b * self->c;
    float x = worldX - self->worldX, y = worldY - self->worldY;
    if (det == 0) {
        *localX = *localY = 0;
        return;
    }
    *localX = (x * self->d - y * self->b) / det;
    *localY = (y * self->a - x * self->c) / det;
}

float spBone_getWorldRotationX(spBone* self) { return atan2Deg(self->c, self->a); }
float spBone_getWorldScaleX(spBone* self) { return std::sqrt(self->a * self->a + self->c * self->c); }
float spBone_getWorldScaleY(spBone* self) { return std::sqrt(self->b * self->b + self->d * self->d); }

}  // extern "C"
