// Secondary motion for one bone: offsets from its unconstrained pose (translation, rotation and scale, with shear
// riding on the rotation) are springs pulled back by strength, slowed by damping, pushed by wind and gravity and fed
// by the bone's own movement (inertia). They are stepped at a fixed rate on the skeleton's time.
#include <algorithm>

#include "sp_internal.h"
#include "sp_skeleton.h"

using namespace spine::rt;

namespace {

constexpr int kMaxStepsPerUpdate = 600;  // a longer gap (a pause, a stall) simulates this much and drops the rest
constexpr float kMaxOffset = 1e5f;       // world units
constexpr float kMaxScaleOffset = 10;
constexpr float kMaxShare = 10;  // of a channel's offset that reaches the bone
// Share of a step that a clock may fall short of it and still take it: a program's frame time rounded to a float
// lands a hair either side of the step it meant.
constexpr double kStepSlack = 1e-3;

void clearState(spPhysicsConstraint* c) {
    c->xOffset = c->xVelocity = c->yOffset = c->yVelocity = 0;
    c->rotateOffset = c->rotateVelocity = c->scaleOffset = c->scaleVelocity = 0;
    c->remaining = 0;
}

bool stateFinite(const spPhysicsConstraint* c) {
    const float v[] = {c->xOffset,      c->xVelocity,      c->yOffset,     c->yVelocity,
                       c->rotateOffset, c->rotateVelocity, c->scaleOffset, c->scaleVelocity};
    for (float f : v)
        if (!std::isfinite(f)) return false;
    return true;
}

// Scales a movement down to at most max long.
void limitMove(float& dx, float& dy, float max) {
    float len = std::sqrt(dx * dx + dy * dy);
    if (!(len <= max)) {
        float k = len > 0 && std::isfinite(len) ? max / len : 0;
        dx *= k;
        dy *= k;
    }
}

struct Frame {
    float length;  // world length of the bone; 0 when it has none to swing on
    float ux, uy;  // the bone's x axis, unit length
    float nx, ny;  // the direction a positive local rotation moves the tip
    float sign;    // -1 when the bone's world transform is reflected
};

Frame boneFrame(const spBone* bone) {
    Frame f{};
    float sx = std::sqrt(bone->a * bone->a + bone->c * bone->c);
    f.sign = bone->a * bone->d - bone->b * bone->c < 0 ? -1.f : 1.f;
    if (sx > kEpsilon) {
        f.ux = bone->a / sx;
        f.uy = bone->c / sx;
    } else {
        f.ux = 1;
    }
    f.nx = -f.uy * f.sign;
    f.ny = f.ux * f.sign;
    f.length = bone->data->length * sx;
    if (!std::isfinite(f.length) || f.length < kEpsilon) f.length = 0;
    return f;
}

void simulate(spPhysicsConstraint* c) {
    spBone* bone = c->bone;
    const spPhysicsConstraintData* d = c->data;
    const spSkeleton* skel = bone->skeleton;
    const Frame f = boneFrame(bone);
    const float tipX = bone->worldX + f.ux * f.length, tipY = bone->worldY + f.uy * f.length;
    if (c->reset) {
        c->reset = 0;
        clearState(c);
        c->lastX = bone->worldX;
        c->lastY = bone->worldY;
        c->lastTipX = tipX;
        c->lastTipY = tipY;
        c->lastTime = skel->time;
        return;
    }
    const float step = d->step > 0 && std::isfinite(d->step) ? d->step : 1 / 60.f;
    double elapsed = skel->time - c->lastTime;
    if (!std::isfinite(elapsed) || elapsed < 0) elapsed = 0;  // the program turned its clock back
    c->lastTime = skel->time;
    c->remaining += elapsed;

    // The bone's own movement leaves the simulated part behind, as much as inertia says, up to the limit.
    const float inertia = clampTo(finiteOr(c->inertia, 0), 0, 1e6f);
    const float maxMove = std::max(finiteOr(d->limit, 0), 0.f) * std::max(static_cast<float>(elapsed), step);
    float dx = bone->worldX - c->lastX, dy = bone->worldY - c->lastY;
    limitMove(dx, dy, maxMove);
    c->xOffset -= dx * inertia;
    c->yOffset -= dy * inertia;
    if (f.length > 0) {
        float tx = tipX - c->lastTipX, ty = tipY - c->lastTipY;
        limitMove(tx, ty, maxMove);
        c->rotateOffset -= (tx * f.nx + ty * f.ny) / f.length * inertia;
        c->scaleOffset -= (tx * f.ux + ty * f.uy) / f.length * inertia;
    }
    c->lastX = bone->worldX;
    c->lastY = bone->worldY;
    c->lastTipX = tipX;
    c->lastTipY = tipY;

    // Counted in floating point first: a clock that jumped far owes more steps than an int holds.
    const double due = c->remaining / step + kStepSlack;
    int steps;
    if (due >= double(kMaxStepsPerUpdate + 1)) {
        steps = kMaxStepsPerUpdate;
        c->remaining = 0;
    } else {
        steps = due >= 1 ? static_cast<int>(due) : 0;
        c->remaining -= steps * double(step);
    }
    if (steps <= 0) return;

    const float massInverse = clampTo(finiteOr(c->massInverse, 1), 0, 1e6f);
    // Wind blows along the skeleton's x axis and gravity pulls against its y axis, both turned and scaled with the
    // skeleton so a flipped skeleton moves as the mirror image.
    const float reference = finiteOr(skel->data->referenceScale, 100);
    const float fx = clampTo(finiteOr(c->wind, 0), -1e6f, 1e6f) * reference * skel->scaleX * massInverse;
    const float fy = -clampTo(finiteOr(c->gravity, 0), -1e6f, 1e6f) * reference * skel->scaleY * massInverse;
    // Stiffer springs than the step can follow would blow up; they are held at the stiffest stable one.
    const float k = std::min(clampTo(finiteOr(c->strength, 0), 0, 1e6f) * massInverse, 1 / (step * step));
    // Damping is the share of velocity kept over each 1/60 s: 1 keeps it all, 0 stops the motion every step.
    const float damp = std::pow(clampTo(finiteOr(c->damping, 1), 0, 1), 60 * step);
    const bool swings = f.length > 0 && (d->rotate > 0 || d->shearX > 0 || d->scaleX > 0);
    for (int i = 0; i < steps; ++i) {
        c->xVelocity = (c->xVelocity + (fx - k * c->xOffset) * step) * damp;
        c->yVelocity = (c->yVelocity + (fy - k * c->yOffset) * step) * damp;
        c->xOffset = clampTo(c->xOffset + c->xVelocity * step, -kMaxOffset, kMaxOffset);
        c->yOffset = clampTo(c->yOffset + c->yVelocity * step, -kMaxOffset, kMaxOffset);
        if (swings) {
            // Forces act on the tip where the swing has taken it, so a hanging part settles pointing along them.
            float r = c->rotateOffset * std::min(d->rotate + d->shearX, 1.f) * f.sign;
            float cs = std::cos(r), sn = std::sin(r);
            float ux = cs * f.ux - sn * f.uy, uy = sn * f.ux + cs * f.uy;
            float nx = cs * f.nx - sn * f.ny, ny = sn * f.nx + cs * f.ny;
            float torque = (fx * nx + fy * ny) / f.length, pull = (fx * ux + fy * uy) / f.length;
            c->rotateVelocity = (c->rotateVelocity + (torque - k * c->rotateOffset) * step) * damp;
            c->scaleVelocity = (c->scaleVelocity + (pull - k * c->scaleOffset) * step) * damp;
            c->rotateOffset = std::remainder(c->rotateOffset + c->rotateVelocity * step, 2 * kPi);
            c->scaleOffset = clampTo(c->scaleOffset + c->scaleVelocity * step, -1, kMaxScaleOffset);
        }
    }
    if (!stateFinite(c)) clearState(c);
}

void applyOffsets(spPhysicsConstraint* c) {
    spBone* bone = c->bone;
    const spPhysicsConstraintData* d = c->data;
    const float mix = clampTo(finiteOr(c->mix, 0), 0, 1);
    if (mix == 0) return;
    // Shares above 1 overshoot; held within reason so an extreme file still poses within bounds.
    const float x = std::min(d->x, kMaxShare), y = std::min(d->y, kMaxShare), rotate = std::min(d->rotate, kMaxShare),
                shearX = std::min(d->shearX, kMaxShare), scaleX = std::min(d->scaleX, kMaxShare);
    bone->worldX += c->xOffset * mix * x;
    bone->worldY += c->yOffset * mix * y;
    const Frame f = boneFrame(bone);
    if (f.length > 0) {
        float turn = c->rotateOffset * mix * f.sign;
        if (rotate > 0) {
            float r = turn * rotate, cs = std::cos(r), sn = std::sin(r);
            float a = bone->a, b = bone->b, cc = bone->c, dd = bone->d;
            bone->a = cs * a - sn * cc;
            bone->b = cs * b - sn * dd;
            bone->c = sn * a + cs * cc;
            bone->d = sn * b + cs * dd;
        }
        if (shearX > 0) {  // the x axis alone turns
            float r = turn * shearX, cs = std::cos(r), sn = std::sin(r);
            float a = bone->a, cc = bone->c;
            bone->a = cs * a - sn * cc;
            bone->c = sn * a + cs * cc;
        }
        if (scaleX > 0) {
            float s = std::max(1 + c->scaleOffset * mix * scaleX, 0.f);
            bone->a *= s;
            bone->c *= s;
        }
    }
    spBone_updateAppliedTransform(bone);
}

}  // namespace

extern "C" {

void spPhysicsConstraint_setToSetupPose(spPhysicsConstraint* self) {
    const spPhysicsConstraintData* d = self->data;
    self->inertia = d->inertia;
    self->strength = d->strength;
    self->damping = d->damping;
    self->massInverse = d->massInverse;
    self->wind = d->wind;
    self->gravity = d->gravity;
    self->mix = d->mix;
}

void spPhysicsConstraint_reset(spPhysicsConstraint* self) {
    if (self) self->reset = 1;
}

void spPhysicsConstraint_update(spPhysicsConstraint* self, spPhysics physics) {
    if (!self->active) return;
    switch (physics) {
        case SP_PHYSICS_NONE:
            return;
        case SP_PHYSICS_RESET:
            self->reset = 1;
            simulate(self);
            break;
        case SP_PHYSICS_UPDATE:
            simulate(self);
            break;
        case SP_PHYSICS_POSE:
            if (self->reset) return;  // nothing simulated yet
            break;
    }
    applyOffsets(self);
}

}  // extern "C"
