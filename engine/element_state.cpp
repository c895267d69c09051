#include "engine/element_state.h"

#include <cmath>

#include "engine/movie_data.h"

namespace kelo {

bool IsUntransformed(const Element& e) {
    return e.rotation == 0.0f && e.scaleX == 1.0f && e.scaleY == 1.0f && e.shearX == 0.0f && e.shearY == 0.0f;
}

bool ComputeElementMatrix(const Element& e, RenderState& state) {
    float* m = state.matrix;
    const bool untransformed = IsUntransformed(e);
    if (untransformed) {
        // Untransformed elements are the common case: a plain translation.
        WriteIdentityLinearPart(m);
    } else {
        const float theta = e.rotation * 3.1415927f / 180.0f;
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        const float sx = e.scaleX, sy = e.scaleY, hx = e.shearX, hy = e.shearY;
        m[0] = sx * c - sy * hy * s;
        m[1] = sx * s + sy * hy * c;
        m[2] = 0.0f;
        m[3] = sx * hx * c - sy * s;
        m[4] = sx * hx * s + sy * c;
        m[5] = 0.0f;
    }
    WriteElementTranslation(e, m, untransformed);
    m[8] = 1.0f;
    WriteElementValues(e, state);
    return untransformed;
}

void ComputeElementState(const RenderState* parent, const Element& element, RenderState& out) {
    RenderState own;
    own.id = NextRenderStateId();
    ComputeElementMatrix(element, own);
    ConcatRenderState(parent, own, out);
}

}  // namespace kelo
