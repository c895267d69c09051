#pragma once
// A shape renderer whose drawing reaches past the element's rectangle and changes without the item moving (a
// skeleton's pose). Only culling reads it: the renderer's GetBounds, and with it the item's and its clips' bounds,
// hit tests and input, stay what the element gives.
#include "engine/geometry.h"

namespace kelo {

struct ElementHolder;

class IShapeDrawnExtent {
public:
    virtual ~IShapeDrawnExtent() {}
    // What the next draw covers, in the element's space; width and height 0 when it draws nothing.
    virtual Rect DrawnExtent(ElementHolder* holder) = 0;
};

}  // namespace kelo
