#pragma once
// Plain value types shared by the engine's interfaces.

namespace kelo {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// x, y, width, height.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

}  // namespace kelo
