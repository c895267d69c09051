#include "engine/rect_math.h"

#include <algorithm>

namespace kelo {

Rect TransformRect(const float* m, float x, float y, float width, float height) {
    if (width <= 0.0f && height <= 0.0f) {
        return Rect{m[6], m[7], 0.0f, 0.0f};
    }
    return TransformBox(m, x, y, x + width, y + height);
}

Rect TransformBox(const float* m, float left, float top, float right, float bottom) {
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const float px = xs[i] * m[0] + ys[i] * m[3] + m[6];
        const float py = xs[i] * m[1] + ys[i] * m[4] + m[7];
        if (i == 0) {
            minX = maxX = px;
            minY = maxY = py;
        } else {
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

bool UnionRect(Rect& a, const Rect& b) {
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.width, b.x + b.width);
    const float bottom = std::max(a.y + a.height, b.y + b.height);
    const Rect grown{left, top, right - left, bottom - top};
    const bool changed = grown.x != a.x || grown.y != a.y || grown.width != a.width || grown.height != a.height;
    a = grown;
    return changed;
}

}  // namespace kelo
