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

inline bool SameRect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace kelo
