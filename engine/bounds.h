#pragma once
// Rectangles of elements and timelines.

#include "engine/geometry.h"

namespace kelo {

struct ElementHolder;
struct RenderState;
struct Timeline;

// Rectangle of the element in its own space, by tag; (0, 0, 0, 0) for tags without extent.
Rect GetElementRect(const ElementHolder& holder);

// GetElementRect transformed into the parent's space (into the element's own placement
// when there is no parent).
Rect GetElementBounds(const RenderState* parent, const ElementHolder& holder);

// Union of the bounds of every element of every keyframe of every layer. A timeline without
// elements gives (100000, 100000, -200000, -200000), read as empty. A timeline that is
// already being measured further up (symbols placing each other in a cycle), or one nested
// too deep, reads as empty, so bounds always end.
Rect GetTimelineBounds(const Timeline& timeline);

}  // namespace kelo
