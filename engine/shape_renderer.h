#pragma once
// The drawer of one shape item's element. Main thread only.
#include <cstdint>

#include "engine/geometry.h"

namespace kelo {

struct ElementHolder;
struct RenderState;
class IRenderer;

class IShapeRenderer {
public:
    virtual ~IShapeRenderer() {}
    // The shape item is going: a renderer owned by one shape deletes itself, a shared one does nothing.
    virtual void Release() = 0;
    // x, y, width, height in the element's space.
    virtual Rect GetBounds(ElementHolder* holder) = 0;
    // Before drawing, when the shape's text, font or size changed.
    virtual void Update(ElementHolder* holder) = 0;
    // The shape left the tree: drop cached layouts or textures.
    virtual void Reset() = 0;
    // clip_state: the concatenated state of the clip the shape is drawn in; state: the shape's own concatenated
    // state. Plain shapes pass 0, 0 as the trailing integers.
    virtual void Render(const RenderState& clip_state, const RenderState& state, ElementHolder* holder,
                        IRenderer* renderer, int32_t pass, int32_t span) = 0;
};

class CBaseShapeRenderer : public IShapeRenderer {
public:
    void Release() override {}
    Rect GetBounds(ElementHolder*) override { return Rect{}; }
    void Update(ElementHolder*) override {}
    void Reset() override {}
};

}  // namespace kelo
