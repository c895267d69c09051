#pragma once
// Axis-aligned rectangles under the affine matrices of render states.

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/geometry.h"

namespace kelo {

// Axis-aligned box of the rectangle (x, y, width, height) under the matrix. A rectangle
// without extent (width <= 0 and height <= 0) gives the matrix translation (m6, m7, 0, 0).
Rect TransformRect(const float* matrix, float x, float y, float width, float height);
inline Rect TransformRect(const float* matrix, const Rect& r) {
    return TransformRect(matrix, r.x, r.y, r.width, r.height);
}

// Axis-aligned box (x, y, width, height) of the box given by its corners, no special case.
Rect TransformBox(const float* matrix, float left, float top, float right, float bottom);

// Per axis, the least and greatest corner of a box under a matrix's linear part alone (x m0 + y m3 and x m1 + y m4),
// taken in TransformBox's corner order.
struct LinearExtents {
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
};
LinearExtents LinearBoxExtents(const float* matrix, float left, float top, float right, float bottom);

inline bool FiniteExtents(const LinearExtents& e) {
    return std::isfinite(e.minX) && std::isfinite(e.maxX) && std::isfinite(e.minY) && std::isfinite(e.maxY);
}

// TranslateExtents of extents already known finite (FiniteExtents): a moving item checks them once, not every step.
inline bool TranslateFiniteExtents(const LinearExtents& e, float tx, float ty, Rect& out) {
    if (!std::isfinite(tx) || !std::isfinite(ty)) return false;
    const float minX = e.minX + tx, maxX = e.maxX + tx;
    const float minY = e.minY + ty, maxY = e.maxY + ty;
    out = Rect{minX, minY, maxX - minX, maxY - minY};
    return true;
}

// TransformBox of that box under a matrix with the same linear part and the translation (tx, ty), bit for bit, when
// the extents and the translation are finite: float addition rounds monotonically, so the least corner plus tx is the
// least of the corners plus tx; and a sum is -0 only when both terms are, so with tx = -0 every corner keeps its own
// value and the order picks the same one. False, out untouched, otherwise. Inline: every move of an item comes
// through here.
inline bool TranslateExtents(const LinearExtents& e, float tx, float ty, Rect& out) {
    return FiniteExtents(e) && TranslateFiniteExtents(e, tx, ty, out);
}

// TransformRect of the rectangle under a matrix whose linear part is the identity (m0, m1, m3, m4 = 1, 0, 0, 1) and
// whose translation is (tx, ty), bit for bit, when its edges (x, y, x + width, y + height) and the translation are
// finite and no edge is -0: a corner's x * 1 + y * 0 is then the edge itself, so the corners' extents are the least
// and greatest edges, taken as LinearBoxExtents' comparisons take them, and TranslateExtents gives the box. False,
// out untouched, otherwise. An untransformed moving item answers here without extents kept for it.
inline bool IdentityBoxBounds(const Rect& r, float tx, float ty, Rect& out) {
#if defined(__SSE2__)
    static_assert(sizeof(Rect) == 4 * sizeof(float), "a rectangle is its four floats");
    const __m128 box = _mm_loadu_ps(&r.x);
    const __m128 edges = _mm_movelh_ps(box, _mm_add_ps(box, _mm_movehl_ps(box, box)));  // left, top, right, bottom
    const __m128 t = _mm_setr_ps(tx, ty, tx, ty);
    // v - v is 0 for a finite v and NaN otherwise.
    const __m128 finite = _mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(edges, edges), _mm_setzero_ps()),
                                     _mm_cmpeq_ps(_mm_sub_ps(t, t), _mm_setzero_ps()));
    const __m128 negativeZero = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(edges), _mm_set1_epi32(INT32_MIN)));
    if (_mm_movemask_ps(_mm_andnot_ps(negativeZero, finite)) != 0xF) return false;
    // minps(b, a) is (b < a ? b : a), std::min(a, b); maxps(b, a) is (a < b ? b : a), std::max(a, b).
    const __m128 ends = _mm_movehl_ps(edges, edges);
    const __m128 least = _mm_add_ps(_mm_min_ps(ends, edges), t);
    const __m128 greatest = _mm_add_ps(_mm_max_ps(ends, edges), t);
    _mm_storeu_ps(&out.x, _mm_movelh_ps(least, _mm_sub_ps(greatest, least)));
    return true;
#else
    const float edges[4] = {r.x, r.y, r.x + r.width, r.y + r.height};
    for (float v : edges) {
        if (!std::isfinite(v) || (v == 0.0f && std::signbit(v))) return false;
    }
    const float left = edges[0], top = edges[1], right = edges[2], bottom = edges[3];
    const LinearExtents e{std::min(left, right), std::max(left, right), std::min(top, bottom), std::max(top, bottom)};
    return TranslateFiniteExtents(e, tx, ty, out);
#endif
}

// Grows a to the smallest rectangle that holds a and b; true when a changed. Inline: every step of a moving item
// comes through here.
inline bool UnionRect(Rect& a, const Rect& b) {
#if defined(__SSE2__)
    // The same operations four lanes at once: minps(b, a) is std::min(a, b) and maxps(b, a) std::max(a, b), NaN
    // included; cmpneqps is !=.
    static_assert(sizeof(Rect) == 4 * sizeof(float), "a rectangle is its four floats");
    const __m128 ra = _mm_loadu_ps(&a.x);
    const __m128 rb = _mm_loadu_ps(&b.x);
    const __m128 ends = _mm_max_ps(_mm_add_ps(rb, _mm_movehl_ps(rb, rb)), _mm_add_ps(ra, _mm_movehl_ps(ra, ra)));
    const __m128 starts = _mm_min_ps(rb, ra);
    const __m128 grown = _mm_movelh_ps(starts, _mm_sub_ps(ends, starts));
    const bool changed = _mm_movemask_ps(_mm_cmpneq_ps(grown, ra)) != 0;
    _mm_storeu_ps(&a.x, grown);
    return changed;
#else
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.width, b.x + b.width);
    const float bottom = std::max(a.y + a.height, b.y + b.height);
    const Rect grown{left, top, right - left, bottom - top};
    const bool changed = grown.x != a.x || grown.y != a.y || grown.width != a.width || grown.height != a.height;
    a = grown;
    return changed;
#endif
}

}  // namespace kelo
