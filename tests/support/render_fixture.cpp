#include "tests/support/render_fixture.h"

namespace kelo {

void RenderTest::SetUp() {
    GlApiTest::SetUp();
    if (IsSkipped()) return;
    engine_ = CountingEngine::Create();
    ASSERT_NE(engine_, nullptr);
    renderer_.reset(new KeloRenderer(engine_));
    renderer_->BeginFrame();
    gl_.Clear(Rgba{0, 0, 0, 0});
}

void RenderTest::TearDown() {
    if (renderer_) renderer_->Flush();
    renderer_.reset();
    GlApiTest::TearDown();
}

RenderState ScaledState(float sx, float sy, float tx, float ty) {
    RenderState s;
    s.matrix[0] = sx;
    s.matrix[4] = sy;
    s.matrix[6] = tx;
    s.matrix[7] = ty;
    return s;
}

}  // namespace kelo
