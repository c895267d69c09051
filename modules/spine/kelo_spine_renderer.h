#pragma once
// The shape renderer of an Object element that shows a skeleton. It looks the skeleton up through the element's
// Lua value at every draw instead of keeping a pointer: a skeleton released by its script, or finalised by
// another item showing the same value, has a zeroed box, so the renderer then draws nothing.
#include "engine/engine_alloc.h"
#include "engine/shape_drawn_extent.h"
#include "engine/shape_renderer.h"

namespace spine {
class Skeleton;
}

// GetBounds stays the base's all-zero rectangle: the pose is for culling only (DrawnExtent).
class KeloSpineRenderer : public kelo::CBaseShapeRenderer, public kelo::KeloObject, public kelo::IShapeDrawnExtent {
public:
    KeloSpineRenderer() = default;
    ~KeloSpineRenderer() override = default;

    void Release() override;
    void Update(kelo::ElementHolder* holder) override;
    void Reset() override {}
    // The skeleton's pose, in its own space: what it draws this frame. Zeros without a skeleton or attachments.
    kelo::Rect DrawnExtent(kelo::ElementHolder* holder) override;
    void Render(const kelo::RenderState& parentState, const kelo::RenderState& ownState, kelo::ElementHolder* holder,
                kelo::IRenderer* renderer, int32_t, int32_t) override;

    // The skeleton behind the element's value now, or null.
    static spine::Skeleton* Lookup(kelo::ElementHolder* holder);

    spine::Skeleton* Bound() const { return bound_; }

private:
    spine::Skeleton* bound_ = nullptr;
};

// The maker the shape-renderer factory calls for "spine.skeleton" values.
kelo::IShapeRenderer* NewKeloSpineRenderer(kelo::ElementHolder* holder);
