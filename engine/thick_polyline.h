#pragma once
// The outline of a thick polyline as left/right point pairs, the form in which polyline elements store their points
// and the frame renderer draws them as a quad strip.
#include <cstdint>

#include "engine/geometry.h"

namespace kelo {

// Largest mitre offset, in half widths. A joint that turns back on itself would otherwise reach infinity.
constexpr float kMaxMitreRatio = 16.0f;

// Writes 2 x count points into out: for every input point the left point, then the right point, offset by half the
// width along the joint's mitre. Open polylines get square ends; a closed one (first point equal to the last) is
// mitred at its first point too. Fewer than 2 points write nothing.
void ComputeThickPolyline(const Point* points, int32_t count, Point* out, float width);

}  // namespace kelo
