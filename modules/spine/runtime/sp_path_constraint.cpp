// Bones placed along a path attachment: each bone's origin goes to a point along the path and its x axis turns to
// the path's tangent there or toward the next bone's point.
#include <algorithm>
#include <cfloat>

#include "sp_internal.h"
#include "sp_skeleton.h"

using namespace spine::rt;

namespace {

constexpr int kSegments = 32;  // straight pieces per curve when measuring arc length

constexpr float kMaxDistance = 1e6f;  // positions and spaces beyond this are held at it

// One cubic Bezier: start, two handles, end (x, y pairs).
struct Curve {
    float p[8];
    void point(float t, float& x, float& y) const {
        float u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        x = a * p[0] + b * p[2] + c * p[4] + d * p[6];
        y = a * p[1] + b * p[3] + c * p[5] + d * p[7];
    }
    // Direction of travel at t; false where the curve does not move (every control point the same).
    bool tangent(float t, float& dx, float& dy) const {
        float u = 1 - t;
        dx = 3 * (u * u * (p[2] - p[0]) + 2 * u * t * (p[4] - p[2]) + t * t * (p[6] - p[4]));
        dy = 3 * (u * u * (p[3] - p[1]) + 2 * u * t * (p[5] - p[3]) + t * t * (p[7] - p[5]));
        if (dx * dx + dy * dy > kEpsilon * kEpsilon) return true;
        // A handle on its point stops the curve at that end: look along it a little way instead.
        float x0, y0, x1, y1;
        point(std::max(0.f, t - 1e-3f), x0, y0);
        point(std::min(1.f, t + 1e-3f), x1, y1);
        dx = x1 - x0;
        dy = y1 - y0;
        if (dx * dx + dy * dy > kEpsilon * kEpsilon * 1e-6f) return true;
        dx = p[6] - p[0];
        dy = p[7] - p[1];
        return dx * dx + dy * dy > kEpsilon * kEpsilon;
    }
};

struct PathPoint {
    float x, y;
    float angle;  // degrees; only meaningful when hasAngle
    bool hasAngle;
};

// The path in world space with the arc length each curve ends at.
class WorldPath {
public:
    WorldPath(spPathConstraint* c, spPathAttachment* path) : path_(path) {
        spVertexAttachment* va = &path->super;
        vertexCount_ = va->worldVerticesLength / 2;
        curveCount_ = path->closed ? vertexCount_ / 3 : vertexCount_ / 3 - 1;
        int floats = va->worldVerticesLength + curveCount_ * (kSegments + 1);
        if (floats > c->scratchCapacity) {
            std::free(c->scratch);
            c->scratch = allocArray<float>(floats);
            c->scratchCapacity = floats;
        }
        world_ = c->scratch;
        segmentEnds_ = world_ + va->worldVerticesLength;
        curveEnds_ = segmentEnds_ + curveCount_ * kSegments;
        spVertexAttachment_computeWorldVertices(va, c->target, 0, va->worldVerticesLength, world_, 0, 2);
        measure();
    }

    bool valid() const { return curveCount_ > 0; }
    float length() const { return curveCount_ > 0 ? curveEnds_[curveCount_ - 1] : 0; }

    PathPoint at(float p) const {
        const float total = length();
        PathPoint out{};
        if (path_->closed) {
            if (total > kEpsilon) {
                p = std::fmod(p, total);
                if (p < 0) p += total;
            } else {
                p = 0;
            }
        } else if (p < 0 || p > total) {
            // Beyond an end of an open path the bones go on along the straight line the path leaves by.
            bool before = p < 0;
            Curve end = curve(before ? 0 : curveCount_ - 1);
            float ex, ey, dx, dy;
            end.point(before ? 0.f : 1.f, ex, ey);
            out.hasAngle = end.tangent(before ? 0.f : 1.f, dx, dy);
            float along = before ? p : p - total;
            float len = std::sqrt(dx * dx + dy * dy);
            out.x = ex + (out.hasAngle ? dx / len * along : 0);
            out.y = ey + (out.hasAngle ? dy / len * along : 0);
            out.angle = out.hasAngle ? atan2Deg(dy, dx) : 0;
            return out;
        }
        int i = static_cast<int>(std::lower_bound(curveEnds_, curveEnds_ + curveCount_, p) - curveEnds_);
        i = std::min(i, curveCount_ - 1);
        float start = i ? curveEnds_[i - 1] : 0, span = curveEnds_[i] - start;
        float t = 0;
        if (span > kEpsilon) {
            float local = std::min(std::max(p - start, 0.f), span);
            if (path_->constantSpeed) {
                // Arc length is linear within each straight piece of the curve.
                const float* ends = segmentEnds_ + i * kSegments;
                int s = static_cast<int>(std::lower_bound(ends, ends + kSegments, local) - ends);
                s = std::min(s, kSegments - 1);
                float s0 = s ? ends[s - 1] : 0, s1 = ends[s];
                t = (s + (s1 - s0 > kEpsilon ? (local - s0) / (s1 - s0) : 0)) / kSegments;
            } else {
                t = local / span;
            }
        }
        Curve cv = curve(i);
        cv.point(t, out.x, out.y);
        float dx, dy;
        out.hasAngle = cv.tangent(t, dx, dy);
        out.angle = out.hasAngle ? atan2Deg(dy, dx) : 0;
        return out;
    }

private:
    Curve curve(int i) const {
        Curve c;
        for (int k = 0; k < 4; ++k) {
            int v = (3 * i + 1 + k) % vertexCount_;
            c.p[2 * k] = world_[2 * v];
            c.p[2 * k + 1] = world_[2 * v + 1];
        }
        return c;
    }

    void measure() {
        float total = 0;
        for (int i = 0; i < curveCount_; ++i) {
            Curve c = curve(i);
            float px = c.p[0], py = c.p[1], along = 0;
            for (int s = 1; s <= kSegments; ++s) {
                float x, y;
                c.point(static_cast<float>(s) / kSegments, x, y);
                along += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
                segmentEnds_[i * kSegments + s - 1] = along;
                px = x;
                py = y;
            }
            total += along;
            curveEnds_[i] = total;
        }
        if (path_->constantSpeed || path_->lengthsLength != curveCount_) return;
        // Without constant speed the curves keep the lengths they had in the setup pose and the curve parameter
        // runs evenly within each.
        float previous = 0;
        for (int i = 0; i < curveCount_; ++i) {
            float end = path_->lengths[i];
            if (!std::isfinite(end) || end < previous) return;  // the measured lengths stay
            previous = end;
        }
        std::copy(path_->lengths, path_->lengths + curveCount_, curveEnds_);
    }

    spPathAttachment* path_;
    int vertexCount_ = 0, curveCount_ = 0;
    float* world_ = nullptr;
    float* segmentEnds_ = nullptr;  // per curve: arc length at the end of each straight piece
    float* curveEnds_ = nullptr;    // arc length from the path's start to the end of each curve
};

// Length of a bone along its own x axis in world space.
float worldLength(const spBone* bone) { return bone->data->length * std::sqrt(bone->a * bone->a + bone->c * bone->c); }

}  // namespace

extern "C" {

void spPathConstraint_update(spPathConstraint* self) {
    if (!self->active) return;
    spAttachment* att = self->target->attachment;
    if (!att || att->type != SP_ATTACHMENT_PATH) return;
    auto* path = reinterpret_cast<spPathAttachment*>(att);
    const float mixRotate = clampTo(finiteOr(self->mixRotate, 0), 0, 1);
    const float mixX = clampTo(finiteOr(self->mixX, 0), 0, 1), mixY = clampTo(finiteOr(self->mixY, 0), 0, 1);
    if (mixRotate == 0 && mixX == 0 && mixY == 0) return;
    const spPathConstraintData* data = self->data;
    const int boneCount = self->bonesCount;
    if (boneCount <= 0 || path->super.worldVerticesLength < 6 || (path->super.worldVerticesLength / 2) % 3) return;
    WorldPath world(self, path);
    if (!world.valid()) return;
    const float total = world.length();

    float position = finiteOr(self->position, 0), spacing = finiteOr(self->spacing, 0);
    if (data->positionMode == SP_POSITION_MODE_PERCENT) position *= total;
    position = clampTo(position, -kMaxDistance, kMaxDistance);
    float lengthSum = 0;
    if (data->spacingMode == SP_SPACING_MODE_PROPORTIONAL)
        for (int i = 0; i < boneCount; ++i) lengthSum += worldLength(self->bones[i]);

    // Each bone's origin and, after the last, where the last bone's tip is aimed.
    PathPoint next = world.at(position);
    const bool chain = data->rotateMode != SP_ROTATE_MODE_TANGENT;
    const bool scaleToChain = data->rotateMode == SP_ROTATE_MODE_CHAIN_SCALE;
    // Reflected skeletons see the offset turn the other way, so the pose stays the mirror image.
    const float offsetRotation =
        self->target->bone->skeleton->scaleX * self->target->bone->skeleton->scaleY < 0 ? -data->offsetRotation
                                                                                      : data->offsetRotation;
    for (int i = 0; i < boneCount; ++i) {
        spBone* bone = self->bones[i];
        const float length = worldLength(bone);
        float space;
        switch (data->spacingMode) {
            case SP_SPACING_MODE_FIXED:
                space = spacing;
                break;
            case SP_SPACING_MODE_PERCENT:
                space = spacing * total;
                break;
            case SP_SPACING_MODE_PROPORTIONAL:
                space = lengthSum > kEpsilon ? spacing * total * length / lengthSum : spacing * total / boneCount;
                break;
            default:
                space = length + spacing;
                break;
        }
        space = clampTo(finiteOr(space, 0), -kMaxDistance, kMaxDistance);
        const PathPoint here = next;
        position += space;
        next = world.at(position);

        bone->worldX += (here.x - bone->worldX) * mixX;
        bone->worldY += (here.y - bone->worldY) * mixY;
        if (mixRotate != 0) {
            float angle = here.angle;
            bool turn = here.hasAngle;
            float chord = 0;
            if (chain) {
                float dx = next.x - here.x, dy = next.y - here.y;
                chord = std::sqrt(dx * dx + dy * dy);
                if (chord > kEpsilon) {
                    angle = atan2Deg(dy, dx);
                    turn = true;
                }
            }
            if (scaleToChain && length > kEpsilon && chord > kEpsilon) {
                float s = 1 + (chord / length - 1) * mixRotate;
                bone->a *= s;
                bone->c *= s;
            }
            if (turn) {
                float r = wrapDeg(angle + offsetRotation - atan2Deg(bone->c, bone->a)) * mixRotate * kDegRad;
                float cs = std::cos(r), sn = std::sin(r);
                float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
                bone->a = cs * a - sn * c;
                bone->b = cs * b - sn * d;
                bone->c = sn * a + cs * c;
                bone->d = sn * b + cs * d;
            }
        }
        if (!std::isfinite(bone->worldX) || !std::isfinite(bone->worldY)) spBone_updateWorldTransform(bone);
        spBone_updateAppliedTransform(bone);
    }
}

}  // extern "C"
