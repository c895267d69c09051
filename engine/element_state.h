#pragma once
// Turns an element's header into its render state.

#include <cstddef>
#include <cstring>

#include "engine/movie_data.h"
#include "engine/render_state.h"

namespace kelo {

// Writes matrix, colour, blend type, blend colour, scale type and R offset of the state from
// the element's header (position, scale, shear, rotation in degrees about the origin point);
// leaves the id. True when the element is untransformed (IsUntransformed).
bool ComputeElementMatrix(const Element& element, RenderState& state);

// No rotation, unit scale, no shear: the element's matrix is a plain translation to its position.
bool IsUntransformed(const Element& element);

// IsUntransformed by the fields' bits (scale 1, 1, shear and rotation +0; a -0 answers false): one comparison of the
// five fields where they lie, for every move of an item.
inline bool UntransformedBits(const Element& e) {
    static constexpr float kUntransformed[5] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f};  // scale x, y, shear x, y, rotation
    static_assert(offsetof(Element, rotation) - offsetof(Element, scaleX) == 4 * sizeof(float), "five in a row");
    return std::memcmp(&e.scaleX, kUntransformed, sizeof kUntransformed) == 0;
}

// The linear part (m0..m5) of an untransformed element's matrix: the identity.
inline void WriteIdentityLinearPart(float* m) {
    m[0] = 1.0f;
    m[1] = 0.0f;
    m[2] = 0.0f;
    m[3] = 0.0f;
    m[4] = 1.0f;
    m[5] = 0.0f;
}

// The translation of the element's matrix once its linear part (m0, m1, m3, m4) is in place: scale, shear and
// rotation act about the origin point, which then sits at position + origin. `untransformed` is
// IsUntransformed(element).
inline void WriteElementTranslation(const Element& e, float* m, bool untransformed) {
    if (untransformed) {
        m[6] = e.x;
        m[7] = e.y;
        return;
    }
    const float ox = e.originX, oy = e.originY;
    m[6] = e.x + ox - (ox * m[0] + oy * m[3]);
    m[7] = e.y + oy - (ox * m[1] + oy * m[4]);
}

// Colour, blend type, blend colour, scale type and R offset of the state from the element.
inline void WriteElementValues(const Element& e, RenderState& state) {
    state.colour = e.color;
    state.blendType = e.blendType;
    state.blendColour = e.blendColor;
    state.scaleType = e.scaleType;
    state.offsetR = e.offsetR;
}

// What ComputeElementMatrix writes, for a state whose linear part (m0..m5, m8) it already made from the element's
// present scale, shear, rotation and origin: the translation and the values alone, the same floats.
inline void MoveElementMatrix(const Element& e, RenderState& state, bool untransformed) {
    WriteElementTranslation(e, state.matrix, untransformed);
    WriteElementValues(e, state);
}

// A fresh state with a new id, the element's matrix and values, combined with the parent's
// state when there is one.
void ComputeElementState(const RenderState* parent, const Element& element, RenderState& out);

}  // namespace kelo
