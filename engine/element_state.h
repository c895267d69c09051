#pragma once
// Turns an element's header into its render state.

#include "engine/render_state.h"

namespace kelo {

struct Element;

// Writes matrix, colour, blend type, blend colour, scale type and R offset of the state from
// the element's header (position, scale, shear, rotation in degrees about the origin point);
// leaves the id.
void ComputeElementMatrix(const Element& element, RenderState& state);

// A fresh state with a new id, the element's matrix and values, combined with the parent's
// state when there is one.
void ComputeElementState(const RenderState* parent, const Element& element, RenderState& out);

}  // namespace kelo
