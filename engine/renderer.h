#pragma once
// The frame-level renderer the host hands to the player's draw. Main thread only.
#include "engine/geometry.h"

namespace kelo {

class IRenderer {
public:
    virtual ~IRenderer() {}
    // Rectangle in screen pixels; intersect with the current top when asked. False when the visible area is empty:
    // nothing was pushed and the caller draws nothing.
    virtual bool PushClipRect(const Rect& rect, bool intersect) = 0;
    virtual void PopClipRect() = 0;
    virtual void BeginFrame() = 0;
    // Flushes everything drawn since BeginFrame.
    virtual void EndFrame() = 0;
};

}  // namespace kelo
