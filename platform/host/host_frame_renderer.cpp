#include "platform/host/host_frame_renderer.h"

#include <GLES2/gl2.h>

#include "platform/render/kelo_renderer.h"
#include "platform/render/rendering_engine.h"

#include <algorithm>
#include <cmath>

bool HostFrameRenderer::PushClipRect(const kelo::Rect& rect, bool intersect) {
    float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    if (intersect && !clips_.empty()) {
        const kelo::Rect& top = clips_.back();
        x0 = std::max(x0, top.x);
        y0 = std::max(y0, top.y);
        x1 = std::min(x1, top.x + top.width);
        y1 = std::min(y1, top.y + top.height);
    }
    if (!(x1 > x0) || !(y1 > y0)) return false;  // also NaN
    clips_.push_back(kelo::Rect{x0, y0, x1 - x0, y1 - y0});
    ApplyTop();
    return true;
}

void HostFrameRenderer::PopClipRect() {
    if (!clips_.empty()) clips_.pop_back();
    ApplyTop();
}

void HostFrameRenderer::BeginFrame() {}

void HostFrameRenderer::EndFrame() {
    clips_.clear();
    glDisable(GL_SCISSOR_TEST);
}

void HostFrameRenderer::ApplyTop() {
    if (clips_.empty()) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const kelo::Rect& r = clips_.back();
    auto clampInt = [](float v) { return int(std::max(-1e6f, std::min(1e6f, std::floor(v)))); };
    glEnable(GL_SCISSOR_TEST);
    glScissor(clampInt(r.x), clampInt(r.y), std::max(0, clampInt(std::ceil(r.width))),
              std::max(0, clampInt(std::ceil(r.height))));
}

kelo::IRenderer* CreateHostRenderer() {
    // Without a GL context (hosts that never open a view) the clip stack is all there is to keep.
    if (CurrentContextApi() == 0) return new HostFrameRenderer;
    // Blending is switched on once here; the renderer only sets the factors.
    glEnable(GL_BLEND);
    glDisable(GL_DITHER);
    return new KeloRenderer;
}
