#pragma once
// Fixture of frame-renderer tests on both APIs: a KeloRenderer over a counting engine, the frame begun and the
// window cleared to transparent black.

#include <memory>

#include "platform/render/kelo_renderer.h"
#include "tests/support/counting_engine.h"
#include "tests/support/gl_test_context.h"

namespace kelo {

class RenderTest : public GlApiTest {
protected:
    void SetUp() override;
    void TearDown() override;  // flushes what is still queued, then the renderer goes

    CountingEngine* engine_ = nullptr;  // owned by the renderer
    std::unique_ptr<KeloRenderer> renderer_;
};

// A render state that maps local units to pixels by (sx, sy) and moves by (tx, ty); nothing else set.
RenderState ScaledState(float sx, float sy, float tx, float ty);

}  // namespace kelo
