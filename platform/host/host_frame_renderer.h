#pragma once
// The clip-stack-only frame renderer of hosts without a GL context; with one, the player node draws through the
// engine's KeloRenderer (see CreateHostRenderer).
#include "engine/renderer.h"

#include <vector>

class HostFrameRenderer : public kelo::IRenderer {
public:
    HostFrameRenderer() = default;
    ~HostFrameRenderer() override = default;

    bool PushClipRect(const kelo::Rect& rect, bool intersect) override;
    void PopClipRect() override;
    void BeginFrame() override;
    void EndFrame() override;

    // The frame rectangle in pixels (the window's drawable size).
    void SetFrameRect(const kelo::Rect& rect) { frame_ = rect; }

private:
    void ApplyTop();
    std::vector<kelo::Rect> clips_;
    kelo::Rect frame_;
};

// The one renderer of the process, created by the first player node once a GL context is current: the engine's
// KeloRenderer (ES2 or ES1 by the context), or this clip-stack-only renderer when no context is current.
kelo::IRenderer* CreateHostRenderer();
