#pragma once
// The vertex of untextured lines and triangles handed to the rendering engine (stride 20).

#include <cstddef>
#include <cstdint>

struct ColorVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint8_t colour[4] = {0, 0, 0, 0};  // R, G, B, A
    uint8_t unused[4] = {0, 0, 0, 0};  // never read by the engines
};

static_assert(sizeof(ColorVertex) == 20, "ColorVertex is 20 bytes");
static_assert(offsetof(ColorVertex, colour) == 12, "ColorVertex colour at 12");
