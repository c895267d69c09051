#pragma once
// Axis-aligned rectangles under the affine matrices of render states.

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

// Grows a to the smallest rectangle that holds a and b; true when a changed.
bool UnionRect(Rect& a, const Rect& b);

}  // namespace kelo
