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
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    LinearExtents e;
    for (int i = 0; i < 4; ++i) {
        const float px = xs[i] * m[0] + ys[i] * m[3];
        const float py = xs[i] * m[1] + ys[i] * m[4];
        if (i == 0) {
            e.minX = e.maxX = px;
            e.minY = e.maxY = py;
        } else {
            e.minX = std::min(e.minX, px);
            e.maxX = std::max(e.maxX, px);
            e.minY = std::min(e.minY, py);
            e.maxY = std::max(e.maxY, py);
        }
    }
    return e;
}

bool TranslateExtents(const LinearExtents& e, float tx, float ty, Rect& out) {
    return FiniteExtents(e) && TranslateFiniteExtents(e, tx, ty, out);
}

}  // namespace kelo
