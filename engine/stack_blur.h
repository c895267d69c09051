#pragma once
// Stack blur of 8-bit RGBA pixels: each channel becomes the triangle-weighted mean of the 2 x radius + 1 pixels
// around it, first along the rows, then along the columns; its cost does not grow with the radius.
#include <cstdint>

namespace kelo {

constexpr int32_t kStackBlurMinRadius = 2;
constexpr int32_t kStackBlurMaxRadius = 254;

// Blurs the width x height region whose first pixel is at source into the region at destination (which may be the
// same memory); stride is the distance between rows in bytes for both. Edge pixels repeat beyond the region. A
// radius outside 2-254 or an empty region does nothing.
void StackBlur(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t stride,
               int32_t radius);

}  // namespace kelo
