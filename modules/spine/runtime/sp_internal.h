#pragma once
// Helpers shared by the runtime's sources (not part of its interface).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

struct spBone;

namespace spine::rt {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegRad = kPi / 180.f;
constexpr float kRadDeg = 180.f / kPi;

// Lengths and weights below this count as zero in the constraints.
constexpr float kEpsilon = 1e-5f;

// Values read from a file or a script may be NaN or infinite: such a value is replaced before it is used.
inline float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
inline float clampTo(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

inline float cosDeg(float d) { return std::cos(d * kDegRad); }
inline float sinDeg(float d) { return std::sin(d * kDegRad); }
inline float atan2Deg(float y, float x) { return std::atan2(y, x) * kRadDeg; }
// Wraps an angle difference into [-180, 180).
inline float wrapDeg(float d) { return d - 360.f * std::floor((d + 180.f) / 360.f); }

inline char* copyString(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    char* out = static_cast<char*>(std::malloc(n));
    std::memcpy(out, s, n);
    return out;
}

template <typename T>
T* allocArray(size_t n) {
    return static_cast<T*>(std::calloc(n ? n : 1, sizeof(T)));
}

inline bool sameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
inline bool emptyName(const char* s) { return !s || !*s; }

// The linear part E of the frame a bone's local transform L lives in (its world matrix is E * L): the parent's
// matrix, reduced as the bone's inherit mode says, and the skeleton's scale. Row-major a, b, c, d.
void parentFrame(const spBone* bone, float out[4]);

}  // namespace spine::rt

namespace spine::rt {

// Number of curve-eased values per frame of a timeline kind (0: stepped kinds).
int curveValueCount(int timelineType);
// Frame floats per frame of a timeline kind (time included).
int frameEntryCount(int timelineType);

}  // namespace spine::rt

#include <vector>

#include "sp_skeleton_data.h"

namespace spine::rt {

// Poses the skeleton from one timeline at time; event timelines append to events (when given).
void applyTimeline(const spTimeline* timeline, spSkeleton* skeleton, float lastTime, float time,
                   std::vector<spEvent*>* events, float alpha, spMixBlend blend, spMixDirection direction);

}  // namespace spine::rt

namespace spine::rt {

// Splits a simple polygon (x, y pairs, either winding) into convex counter-clockwise polygons.
std::vector<std::vector<float>> decomposeConvex(const float* polygon, int floatCount);

}  // namespace spine::rt
