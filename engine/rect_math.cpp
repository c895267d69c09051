#include "engine/rect_math.h"

#include <algorithm>
#include <cmath>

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

LinearExtents LinearBoxExtents(const float* m, float left, float top, float right, float bottom) {
    // The corners left top, right top, right bottom, left bottom, written out: the same products, compared in the
    // same order as a loop over them would.
    const float x0 = left * m[0] + top * m[3], y0 = left * m[1] + top * m[4];
    const float x1 = right * m[0] + top * m[3], y1 = right * m[1] + top * m[4];
    const float x2 = right * m[0] + bottom * m[3], y2 = right * m[1] + bottom * m[4];
    const float x3 = left * m[0] + bottom * m[3], y3 = left * m[1] + bottom * m[4];
    LinearExtents e;
    e.minX = std::min(std::min(std::min(x0, x1), x2), x3);
    e.maxX = std::max(std::max(std::max(x0, x1), x2), x3);
    e.minY = std::min(std::min(std::min(y0, y1), y2), y3);
    e.maxY = std::max(std::max(std::max(y0, y1), y2), y3);
    return e;
}

}  // namespace kelo
