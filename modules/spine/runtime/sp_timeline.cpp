// Keyed values over time and how each kind of timeline poses a skeleton.
#include <algorithm>
#include <cfloat>
#include <vector>

#include "sp_internal.h"
#include "sp_skeleton.h"

using namespace spine::rt;

namespace spine::rt {

// Number of curved values each key of a type carries after its time; it sets the key layout
// through frameEntryCount and the curve stride in valueAt, 1 + 4 per value. Two-color types add
// three dark channels (RGB2 6, RGBA2 7), the transform constraint has six mixes, and types with no
// curved values give 0.
int curveValueCount(int type) {
    switch (type) {
        case SP_TIMELINE_ROTATE:
        case SP_TIMELINE_TRANSLATEX:
        case SP_TIMELINE_TRANSLATEY:
        case SP_TIMELINE_SCALEX:
        case SP_TIMELINE_SCALEY:
        case SP_TIMELINE_SHEARX:
        case SP_TIMELINE_SHEARY:
        case SP_TIMELINE_ALPHA:
        case SP_TIMELINE_DEFORM:
            return 1;
        case SP_TIMELINE_TRANSLATE:
        case SP_TIMELINE_SCALE:
        case SP_TIMELINE_SHEAR:
        case SP_TIMELINE_IKCONSTRAINT:
            return 2;
        case SP_TIMELINE_RGB:
            return 3;
        case SP_TIMELINE_RGBA:
            return 4;
        case SP_TIMELINE_RGB2:
            return 6;
        case SP_TIMELINE_RGBA2:
            return 7;
        case SP_TIMELINE_TRANSFORMCONSTRAINT:
            return 6;
        default:
            return 0;
    }
}

// Floats per key in frames. IK keys hold six floats but only mix and softness are curved; the
// default adds the time to the curved values, e.g. RGBA gives 5 and rotate gives 2.
int frameEntryCount(int type) {
    switch (type) {
        case SP_TIMELINE_IKCONSTRAINT:
            return 6;  // time, mix, softness, bend, compress, stretch
        case SP_TIMELINE_INHERIT:
            return 2;
        case SP_TIMELINE_SEQUENCE:
            return 4;  // time, mode, index, delay
        case SP_TIMELINE_ATTACHMENT:
        case SP_TIMELINE_DEFORM:
        case SP_TIMELINE_DRAWORDER:
        case SP_TIMELINE_EVENT:
            return 1;
        default:
            return 1 + curveValueCount(type);
    }
}

}  // namespace spine::rt

namespace {

// Cubic Bezier in Bernstein form at parameter s, evaluated for both the time and the value
// coordinate of a curve.
float bezierAt(float p0, float p1, float p2, float p3, float s) {
    float u = 1 - s;
    return u * u * u * p0 + 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s * p3;
}

// The curve parameter s in [0, 1] at which the time coordinate x(s) of the curve reaches `time`: Newton steps from
// the linear guess, and bisection when they stall (handles at the ends make x'(s) vanish there).
float bezierParameter(float t1, float cx1, float cx2, float t2, float time) {
    // Handles outside the keys' times would make time run backwards along the curve.
    cx1 = std::min(std::max(cx1, t1), t2);
    cx2 = std::min(std::max(cx2, t1), t2);
    const float span = t2 - t1;
    float s = (time - t1) / span;
    // The tolerance scales with the key span so it means the same for short and long intervals.
    const float tolerance = 1e-5f * span;
    for (int it = 0; it < 8; ++it) {
        float x = bezierAt(t1, cx1, cx2, t2, s) - time;
        if (std::fabs(x) <= tolerance) return s;
        float u = 1 - s;
        float dx = 3 * u * u * (cx1 - t1) + 6 * u * s * (cx2 - cx1) + 3 * s * s * (t2 - cx2);
        // A near-flat x'(s) would make the Newton step huge, so bisection takes over.
        if (std::fabs(dx) < 1e-6f * span) break;
        float next = s - x / dx;
        // A step leaving [0, 1] also hands over to bisection.
        if (next < 0 || next > 1) break;
        s = next;
    }
    // Forty halvings of [0, 1]; comparing x(s) with time keeps the half that holds the answer.
    float lo = 0, hi = 1;
    for (int it = 0; it < 40; ++it) {
        s = (lo + hi) / 2;
        if (bezierAt(t1, cx1, cx2, t2, s) < time)
            lo = s;
        else
            hi = s;
    }
    return (lo + hi) / 2;
}

// The last frame whose time is <= time (time >= the first frame's).
int frameAt(const spTimeline* tl, float time) {
    // Binary search over key times stored every frameEntries floats; rounding mid up keeps lo
    // moving. Times 0, 1, 2 at time 1.5: mid 1 (1 <= 1.5, lo 1), then mid 2 (2 > 1.5, hi 1),
    // result 1. Equal times resolve to the last of them.
    int lo = 0, hi = tl->frameCount - 1;
    const int n = tl->frameEntries;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (tl->frames[mid * n] <= time)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Value j (0-based, after the time) of the timeline at time, eased by the frame's curve.
float valueAt(const spTimeline* tl, int frame, int j, float time) {
    const int n = tl->frameEntries;
    const float* f = tl->frames + frame * n;
    // At or past the last key the value holds.
    if (frame + 1 >= tl->frameCount) return f[1 + j];
    const float* next = f + n;
    // Curves store per key a kind (0 linear, 1 stepped, anything else Bezier) followed by four
    // control floats per curved value.
    const int stride = 1 + 4 * curveValueCount(tl->type);
    const float* curve = tl->curves + frame * stride;
    float t1 = f[0], v1 = f[1 + j], t2 = next[0], v2 = next[1 + j];
    int kind = static_cast<int>(curve[0]);
    if (kind == 1) return v1;
    // Linear: keys (0, 10) and (2, 20) at time 0.5 give 10 + 10 * 0.25 = 12.5. Keys sharing a time
    // return the first value, which avoids dividing by zero.
    if (kind == 0 || t2 <= t1) return t2 <= t1 ? v1 : v1 + (v2 - v1) * (time - t1) / (t2 - t1);
    // Bezier: control points are in (time, value) units; find the parameter whose time is `time`.
    const float* c = curve + 1 + 4 * j;
    // For value j the control floats are ordered time1, value1, time2, value2.
    return bezierAt(v1, c[1], c[3], v2, bezierParameter(t1, c[0], c[2], t2, time));
}

// The deform timeline eases a 0..1 fraction between two keys' vertices.
float deformFraction(const spTimeline* tl, int frame, float time) {
    // Deform keys hold only a time, so the fraction uses the next key's time and a five-float
    // curve per key (kind plus one handle pair in fraction units). Past the last key it is 1,
    // where applyDeform uses the same vertices for both ends.
    if (frame + 1 >= tl->frameCount) return 1;
    const float* curve = tl->curves + frame * 5;
    float t1 = tl->frames[frame], t2 = tl->frames[frame + 1];
    int kind = static_cast<int>(curve[0]);
    // Stepped curves and keys sharing a time keep the earlier key's vertices.
    if (kind == 1 || t2 <= t1) return 0;
    if (kind == 0) return (time - t1) / (t2 - t1);
    return bezierAt(0, curve[2], curve[4], 1, bezierParameter(t1, curve[1], curve[3], t2, time));
}

// Setup mixes from the setup value, add puts target's offset from setup on top of current, and
// other blends move current toward target. With current 5, setup 2, target 10 and alpha 0.5: setup
// gives 6, add gives 9, others give 7.5.
float blendValue(float current, float setup, float target, float alpha, spMixBlend blend) {
    switch (blend) {
        case SP_MIX_BLEND_SETUP:
            return setup + (target - setup) * alpha;
        case SP_MIX_BLEND_ADD:
            return current + (target - setup) * alpha;
        default:
            return current + (target - current) * alpha;
    }
}

// Same as blendValue except that the path for other blends passes the difference through wrapDeg
// before scaling it by alpha.
float blendRotation(float current, float setup, float target, float alpha, spMixBlend blend) {
    switch (blend) {
        case SP_MIX_BLEND_SETUP:
            return setup + (target - setup) * alpha;
        case SP_MIX_BLEND_ADD:
            return current + (target - setup) * alpha;
        default:
            return current + wrapDeg(target - current) * alpha;
    }
}

// Before the first key: setup returns to the setup value, first moves toward it, replace and add keep the pose.
float beforeFirst(float current, float setup, float alpha, spMixBlend blend) {
    if (blend == SP_MIX_BLEND_SETUP) return setup;
    if (blend == SP_MIX_BLEND_FIRST) return current + (setup - current) * alpha;
    return current;
}

void applyBone(const spTimeline* tl, spSkeleton* sk, float time, float alpha, spMixBlend blend) {
    spBone* bone = sk->bones[tl->index];
    if (!bone->active) return;
    const spBoneData* d = bone->data;
    // The inherit mode is discrete: keys (time, mode) switch it without mixing by alpha, and
    // before the first key only setup and first restore the setup mode.
    if (tl->type == SP_TIMELINE_INHERIT) {
        if (time < tl->frames[0]) {
            if (blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST) bone->inherit = d->inherit;
            return;
        }
        bone->inherit = static_cast<spInherit>(static_cast<int>(tl->frames[frameAt(tl, time) * 2 + 1]));
        return;
    }
    // Before the first key each keyed property goes through beforeFirst; unlisted types are left
    // as they are.
    if (time < tl->frames[0]) {
        switch (tl->type) {
            case SP_TIMELINE_ROTATE:
                bone->rotation = beforeFirst(bone->rotation, d->rotation, alpha, blend);
                break;
            case SP_TIMELINE_TRANSLATE:
                bone->x = beforeFirst(bone->x, d->x, alpha, blend);
                bone->y = beforeFirst(bone->y, d->y, alpha, blend);
                break;
            case SP_TIMELINE_TRANSLATEX:
                bone->x = beforeFirst(bone->x, d->x, alpha, blend);
                break;
            case SP_TIMELINE_TRANSLATEY:
                bone->y = beforeFirst(bone->y, d->y, alpha, blend);
                break;
            case SP_TIMELINE_SCALE:
                bone->scaleX = beforeFirst(bone->scaleX, d->scaleX, alpha, blend);
                bone->scaleY = beforeFirst(bone->scaleY, d->scaleY, alpha, blend);
                break;
            case SP_TIMELINE_SCALEX:
                bone->scaleX = beforeFirst(bone->scaleX, d->scaleX, alpha, blend);
                break;
            case SP_TIMELINE_SCALEY:
                bone->scaleY = beforeFirst(bone->scaleY, d->scaleY, alpha, blend);
                break;
            case SP_TIMELINE_SHEAR:
                bone->shearX = beforeFirst(bone->shearX, d->shearX, alpha, blend);
                bone->shearY = beforeFirst(bone->shearY, d->shearY, alpha, blend);
                break;
            case SP_TIMELINE_SHEARX:
                bone->shearX = beforeFirst(bone->shearX, d->shearX, alpha, blend);
                break;
            case SP_TIMELINE_SHEARY:
                bone->shearY = beforeFirst(bone->shearY, d->shearY, alpha, blend);
                break;
            default:
                break;
        }
        return;
    }
    int fr = frameAt(tl, time);
    // Every bone type reads value 0, and the two-value types also read value 1 from the same
    // frame.
    float v0 = valueAt(tl, fr, 0, time);
    // Keys are relative to the setup pose: offsets, except scale, which multiplies.
    switch (tl->type) {
        case SP_TIMELINE_ROTATE:
            bone->rotation = blendRotation(bone->rotation, d->rotation, d->rotation + v0, alpha, blend);
            break;
        case SP_TIMELINE_TRANSLATE:
            bone->x = blendValue(bone->x, d->x, d->x + v0, alpha, blend);
            bone->y = blendValue(bone->y, d->y, d->y + valueAt(tl, fr, 1, time), alpha, blend);
            break;
        case SP_TIMELINE_TRANSLATEX:
            bone->x = blendValue(bone->x, d->x, d->x + v0, alpha, blend);
            break;
        case SP_TIMELINE_TRANSLATEY:
            bone->y = blendValue(bone->y, d->y, d->y + v0, alpha, blend);
            break;
        case SP_TIMELINE_SCALE:
            // Scale keys multiply: setup scale 2 with a key of 1.5 gives a target of 3.
            bone->scaleX = blendValue(bone->scaleX, d->scaleX, d->scaleX * v0, alpha, blend);
            bone->scaleY = blendValue(bone->scaleY, d->scaleY, d->scaleY * valueAt(tl, fr, 1, time), alpha, blend);
            break;
        case SP_TIMELINE_SCALEX:
            bone->scaleX = blendValue(bone->scaleX, d->scaleX, d->scaleX * v0, alpha, blend);
            break;
        case SP_TIMELINE_SCALEY:
            bone->scaleY = blendValue(bone->scaleY, d->scaleY, d->scaleY * v0, alpha, blend);
            break;
        case SP_TIMELINE_SHEAR:
            bone->shearX = blendValue(bone->shearX, d->shearX, d->shearX + v0, alpha, blend);
            bone->shearY = blendValue(bone->shearY, d->shearY, d->shearY + valueAt(tl, fr, 1, time), alpha, blend);
            break;
        case SP_TIMELINE_SHEARX:
            bone->shearX = blendValue(bone->shearX, d->shearX, d->shearX + v0, alpha, blend);
            break;
        case SP_TIMELINE_SHEARY:
            bone->shearY = blendValue(bone->shearY, d->shearY, d->shearY + v0, alpha, blend);
            break;
        default:
            break;
    }
}

// Each channel is clamped to [0, 1] after mixing; only setup starts from the setup color, and
// every other blend, add included, moves current toward target.
void blendColor(float* current, const float* setup, const float* target, int n, float alpha, spMixBlend blend) {
    for (int i = 0; i < n; ++i) {
        float v = blend == SP_MIX_BLEND_SETUP ? setup[i] + (target[i] - setup[i]) * alpha
                                              : current[i] + (target[i] - current[i]) * alpha;
        current[i] = v < 0 ? 0 : v > 1 ? 1 : v;
    }
}

void applyColor(const spTimeline* tl, spSkeleton* sk, float time, float alpha, spMixBlend blend) {
    spSlot* slot = sk->slots[tl->index];
    if (!slot->bone->active) return;
    const spSlotData* d = slot->data;
    // Channels are addressed as consecutive floats starting at r, so index 3 is alpha; the dark
    // color uses three.
    float* light = &slot->color.r;
    const float* setupLight = &d->color.r;
    float* dark = slot->darkColor ? &slot->darkColor->r : nullptr;
    const float* setupDark = d->darkColor ? &d->darkColor->r : nullptr;
    bool two = tl->type == SP_TIMELINE_RGBA2 || tl->type == SP_TIMELINE_RGB2;
    if (time < tl->frames[0]) {
        // Before the first key, replace and add leave the color alone; setup snaps fully (a is 1)
        // and first moves by alpha.
        if (blend != SP_MIX_BLEND_SETUP && blend != SP_MIX_BLEND_FIRST) return;
        float a = blend == SP_MIX_BLEND_SETUP ? 1 : alpha;
        switch (tl->type) {
            case SP_TIMELINE_ALPHA:
                light[3] += (setupLight[3] - light[3]) * a;
                break;
            case SP_TIMELINE_RGB:
            case SP_TIMELINE_RGB2:
                for (int i = 0; i < 3; ++i) light[i] += (setupLight[i] - light[i]) * a;
                break;
            // RGBA and RGBA2 restore all four light channels.
            default:
                for (int i = 0; i < 4; ++i) light[i] += (setupLight[i] - light[i]) * a;
        }
        // The dark color is touched only by two-color timelines, and only when both the slot and
        // its setup data have one.
        if (two && dark && setupDark)
            for (int i = 0; i < 3; ++i) dark[i] += (setupDark[i] - dark[i]) * a;
        return;
    }
    int fr = frameAt(tl, time);
    // Seven is the largest curveValueCount among the color types (RGBA2).
    float v[7];
    int n = curveValueCount(tl->type);
    for (int j = 0; j < n; ++j) v[j] = valueAt(tl, fr, j, time);
    switch (tl->type) {
        case SP_TIMELINE_RGBA:
            blendColor(light, setupLight, v, 4, alpha, blend);
            break;
        case SP_TIMELINE_RGB:
            blendColor(light, setupLight, v, 3, alpha, blend);
            break;
        case SP_TIMELINE_ALPHA:
            blendColor(light + 3, setupLight + 3, v, 1, alpha, blend);
            break;
        // Dark channels follow the light ones in the key: after four values for RGBA2 and after
        // three for RGB2.
        case SP_TIMELINE_RGBA2:
            blendColor(light, setupLight, v, 4, alpha, blend);
            if (dark && setupDark) blendColor(dark, setupDark, v + 4, 3, alpha, blend);
            break;
        case SP_TIMELINE_RGB2:
            blendColor(light, setupLight, v, 3, alpha, blend);
            if (dark && setupDark) blendColor(dark, setupDark, v + 3, 3, alpha, blend);
            break;
        default:
            break;
    }
}

void setAttachmentByName(spSkeleton* sk, spSlot* slot, const char* name) {
    // A null name clears the slot's attachment; otherwise the name is resolved for the slot's
    // index through spSkeleton_getAttachmentForSlotIndex.
    spSlot_setAttachment(slot, name ? spSkeleton_getAttachmentForSlotIndex(sk, slot->data->index, name) : nullptr);
}

void applyAttachment(const spTimeline* tl, spSkeleton* sk, float time, spMixBlend blend, spMixDirection direction) {
    spSlot* slot = sk->slots[tl->index];
    if (!slot->bone->active) return;
    // Attachment keys are discrete and ignore alpha; when mixing out only the setup blend restores
    // the setup attachment, and other blends leave it.
    if (direction == SP_MIX_DIRECTION_OUT) {
        if (blend == SP_MIX_BLEND_SETUP) setAttachmentByName(sk, slot, slot->data->attachmentName);
        return;
    }
    if (time < tl->frames[0]) {
        if (blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST)
            setAttachmentByName(sk, slot, slot->data->attachmentName);
        return;
    }
    setAttachmentByName(sk, slot, tl->attachmentNames[frameAt(tl, time)]);
}

void applySequence(const spTimeline* tl, spSkeleton* sk, float time, spMixBlend blend, spMixDirection direction) {
    spSlot* slot = sk->slots[tl->index];
    if (!slot->bone->active || !slot->attachment) return;
    spAttachment* att = slot->attachment;
    const spSequence* seq = nullptr;
    // A region is sequenced only when it is the timeline's own attachment; other attachment types
    // leave seq null and return.
    if (att->type == SP_ATTACHMENT_REGION) {
        if (att != tl->attachment) return;
        seq = reinterpret_cast<spRegionAttachment*>(att)->sequence;
    } else if (att->type == SP_ATTACHMENT_MESH || att->type == SP_ATTACHMENT_LINKED_MESH) {
        // A linked mesh that shares its parent's timelines plays the parent's keys.
        auto* mesh = reinterpret_cast<spMeshAttachment*>(att);
        if (att != tl->attachment && &mesh->super.timelineAttachment->super != tl->attachment) return;
        seq = mesh->sequence;
    }
    if (!seq) return;
    if (direction == SP_MIX_DIRECTION_OUT) {
        // Setup resets the slot to sequence index -1, as it also does before the first key.
        if (blend == SP_MIX_BLEND_SETUP) slot->sequenceIndex = -1;
        return;
    }
    if (time < tl->frames[0]) {
        if (blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST) slot->sequenceIndex = -1;
        return;
    }
    // Sequence keys are (time, mode, index, delay); the time elapsed since the key, time - f[0],
    // goes to spSequence_frameAt along with the region count.
    const float* f = tl->frames + frameAt(tl, time) * 4;
    slot->sequenceIndex =
        spSequence_frameAt(seq->regionsCount, static_cast<int>(f[1]), static_cast<int>(f[2]), f[3], time - f[0]);
}

void applyDeform(const spTimeline* tl, spSkeleton* sk, float time, float alpha, spMixBlend blend) {
    spSlot* slot = sk->slots[tl->index];
    if (!slot->bone->active || !slot->attachment) return;
    switch (slot->attachment->type) {
        case SP_ATTACHMENT_MESH:
        case SP_ATTACHMENT_LINKED_MESH:
        case SP_ATTACHMENT_BOUNDING_BOX:
        case SP_ATTACHMENT_PATH:
        case SP_ATTACHMENT_CLIPPING:
            break;
        default:
            return;
    }
    auto* va = reinterpret_cast<spVertexAttachment*>(slot->attachment);
    // Deform keys apply only while the slot shows an attachment whose timelineAttachment is this
    // timeline's attachment.
    if (&va->timelineAttachment->super != tl->attachment) return;
    const bool weighted = va->bones != nullptr;
    // Weighted vertex data gives two deform floats for every three vertex floats, e.g.
    // verticesCount 9 gives length 6; unweighted data uses the vertex count as is.
    const int length = weighted ? va->verticesCount / 3 * 2 : va->verticesCount;
    // The deform buffer only grows and is kept on the slot between calls.
    if (slot->deformCapacity < length) {
        slot->deform = static_cast<float*>(std::realloc(slot->deform, sizeof(float) * length));
        slot->deformCapacity = length;
    }
    float* deform = slot->deform;
    // The setup shape: vertex positions when unweighted, zero offsets when weighted.
    auto setupAt = [&](int i) { return weighted ? 0.f : va->vertices[i]; };
    // A deformCount of 0 means the slot has no deform yet, so the buffer starts at setup and,
    // unless adding, the blend is forced to setup so stale buffer contents never mix in.
    if (slot->deformCount == 0) {
        for (int i = 0; i < length; ++i) deform[i] = setupAt(i);
        if (blend != SP_MIX_BLEND_ADD) blend = SP_MIX_BLEND_SETUP;
    }
    if (time < tl->frames[0]) {
        // Before the first key, setup drops the deform by zeroing deformCount, first eases the
        // buffer toward setup, and replace and add keep it.
        if (blend == SP_MIX_BLEND_SETUP)
            slot->deformCount = 0;
        else if (blend == SP_MIX_BLEND_FIRST)
            for (int i = 0; i < length; ++i) deform[i] += (setupAt(i) - deform[i]) * alpha;
        return;
    }
    int fr = frameAt(tl, time);
    float f = deformFraction(tl, fr, time);
    const float* a = tl->deformVertices[fr];
    // Past the last key both ends are the last key's vertices, so the fraction has no effect.
    const float* b = fr + 1 < tl->frameCount ? tl->deformVertices[fr + 1] : a;
    for (int i = 0; i < length; ++i) {
        // Keyed vertices are offsets from the setup shape, interpolated between the two keys and
        // then blended as an absolute target.
        float offset = a[i] + (b[i] - a[i]) * f;
        float setup = setupAt(i);
        deform[i] = blendValue(deform[i], setup, setup + offset, alpha, blend);
    }
    // Marks the buffer as live so later calls blend from it instead of resetting it.
    slot->deformCount = length;
}

void applyDrawOrder(const spTimeline* tl, spSkeleton* sk, float time, spMixBlend blend, spMixDirection direction) {
    // The setup draw order is plain slot order.
    auto setupOrder = [&] {
        for (int i = 0; i < sk->slotsCount; ++i) sk->drawOrder[i] = sk->slots[i];
    };
    if (direction == SP_MIX_DIRECTION_OUT) {
        if (blend == SP_MIX_BLEND_SETUP) setupOrder();
        return;
    }
    if (time < tl->frames[0]) {
        if (blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST) setupOrder();
        return;
    }
    const int* order = tl->drawOrders[frameAt(tl, time)];
    // A key without an order array stands for the setup order.
    if (!order) {
        setupOrder();
        return;
    }
    // order[i] is the index of the slot drawn at position i.
    for (int i = 0; i < sk->slotsCount; ++i) sk->drawOrder[i] = sk->slots[order[i]];
}

void applyIk(const spTimeline* tl, spSkeleton* sk, float time, float alpha, spMixBlend blend,
             spMixDirection direction) {
    spIkConstraint* c = sk->ikConstraints[tl->index];
    if (!c->active) return;
    const spIkConstraintData* d = c->data;
    // Before the first key only setup and first act: mix and softness go through beforeFirst,
    // while bend direction, compress and stretch snap to setup under either blend.
    if (time < tl->frames[0]) {
        if (blend != SP_MIX_BLEND_SETUP && blend != SP_MIX_BLEND_FIRST) return;
        c->mix = beforeFirst(c->mix, d->mix, alpha, blend);
        c->softness = beforeFirst(c->softness, d->softness, alpha, blend);
        c->bendDirection = d->bendDirection;
        c->compress = d->compress;
        c->stretch = d->stretch;
        return;
    }
    int fr = frameAt(tl, time);
    c->mix = blendValue(c->mix, d->mix, valueAt(tl, fr, 0, time), alpha, blend);
    c->softness = blendValue(c->softness, d->softness, valueAt(tl, fr, 1, time), alpha, blend);
    // Mix and softness always blend, but the discrete bend, compress and stretch are taken from
    // the key only when mixing in; mixing out with setup restores them.
    if (direction == SP_MIX_DIRECTION_OUT) {
        if (blend == SP_MIX_BLEND_SETUP) {
            c->bendDirection = d->bendDirection;
            c->compress = d->compress;
            c->stretch = d->stretch;
        }
        return;
    }
    // IK keys are (time, mix, softness, bend, compress, stretch); a nonzero float means true.
    const float* f = tl->frames + fr * 6;
    c->bendDirection = static_cast<int>(f[3]);
    c->compress = f[4] != 0;
    c->stretch = f[5] != 0;
}

void applyTransform(const spTimeline* tl, spSkeleton* sk, float time, float alpha, spMixBlend blend) {
    spTransformConstraint* c = sk->transformConstraints[tl->index];
    if (!c->active) return;
    const spTransformConstraintData* d = c->data;
    // The six mixes in the order the key stores them, so value i of a key drives cur[i].
    float* cur[6] = {&c->mixRotate, &c->mixX, &c->mixY, &c->mixScaleX, &c->mixScaleY, &c->mixShearY};
    const float setup[6] = {d->mixRotate, d->mixX, d->mixY, d->mixScaleX, d->mixScaleY, d->mixShearY};
    if (time < tl->frames[0]) {
        // beforeFirst runs here for every blend, so replace and add keep the mixes.
        for (int i = 0; i < 6; ++i) *cur[i] = beforeFirst(*cur[i], setup[i], alpha, blend);
        return;
    }
    int fr = frameAt(tl, time);
    for (int i = 0; i < 6; ++i) *cur[i] = blendValue(*cur[i], setup[i], valueAt(tl, fr, i, time), alpha, blend);
}

// Collects the event pointers of keys in (lastTime, time]; the events stay owned by the timeline,
// and spTimeline_dispose frees them.
void collectEvents(const spTimeline* tl, float lastTime, float time, std::vector<spEvent*>* events) {
    const int n = tl->frameCount;
    if (n == 0) return;
    if (lastTime > time) {  // wrapped past the loop point: the rest of the loop first
        collectEvents(tl, lastTime, FLT_MAX, events);
        // After the tail pass, -1 sends the head pass to the first key: with keys at 0.2 and 0.8,
        // lastTime 0.5 and time 0.3 yield 0.8 and then 0.2.
        lastTime = -1;
    } else if (lastTime >= tl->frames[n - 1]) {
        return;
    }
    if (time < tl->frames[0]) return;
    int i = 0;
    if (lastTime >= tl->frames[0]) {
        i = frameAt(tl, lastTime) + 1;  // keys at lastTime fired before
    }
    for (; i < n && tl->frames[i] <= time; ++i) events->push_back(tl->events[i]);
}

}  // namespace

namespace spine::rt {

void applyTimeline(const spTimeline* tl, spSkeleton* sk, float lastTime, float time, std::vector<spEvent*>* events,
                   float alpha, spMixBlend blend, spMixDirection direction) {
    // A timeline with no keys does nothing, which every apply function relies on when it reads
    // frames[0].
    if (tl->frameCount == 0) return;
    switch (tl->type) {
        case SP_TIMELINE_EVENT:
            // Events are gathered only when the caller passes a list, and event timelines never
            // pose the skeleton.
            if (events) collectEvents(tl, lastTime, time, events);
            break;
        case SP_TIMELINE_RGBA:
        case SP_TIMELINE_RGB:
        case SP_TIMELINE_ALPHA:
        case SP_TIMELINE_RGBA2:
        case SP_TIMELINE_RGB2:
            applyColor(tl, sk, time, alpha, blend);
            break;
        case SP_TIMELINE_ATTACHMENT:
            applyAttachment(tl, sk, time, blend, direction);
            break;
        case SP_TIMELINE_DEFORM:
            applyDeform(tl, sk, time, alpha, blend);
            break;
        case SP_TIMELINE_DRAWORDER:
            applyDrawOrder(tl, sk, time, blend, direction);
            break;
        case SP_TIMELINE_IKCONSTRAINT:
            applyIk(tl, sk, time, alpha, blend, direction);
            break;
        case SP_TIMELINE_TRANSFORMCONSTRAINT:
            applyTransform(tl, sk, time, alpha, blend);
            break;
        case SP_TIMELINE_SEQUENCE:
            applySequence(tl, sk, time, blend, direction);
            break;
        default:
            // All remaining types, inherit included, are bone timelines.
            applyBone(tl, sk, time, alpha, blend);
            break;
    }
}

}  // namespace spine::rt

extern "C" {

// Frees the per-key arrays for each of frameCount keys and each event's string value, then the
// timeline's own buffers; a null self does nothing.
void spTimeline_dispose(spTimeline* self) {
    if (!self) return;
    for (int i = 0; i < self->frameCount; ++i) {
        if (self->attachmentNames) std::free(self->attachmentNames[i]);
        if (self->deformVertices) std::free(self->deformVertices[i]);
        if (self->drawOrders) std::free(self->drawOrders[i]);
        if (self->events && self->events[i]) {
            std::free(self->events[i]->stringValue);
            std::free(self->events[i]);
        }
    }
    std::free(self->attachmentNames);
    std::free(self->deformVertices);
    std::free(self->drawOrders);
    std::free(self->events);
    std::free(self->frames);
    std::free(self->curves);
    std::free(self);
}

}  // extern "C"
