/*
 * Wraps the engine CreateRenderingEngine returns and records each line, flat-triangle and
 * indexed-textured draw in calls, then passes the draw on when forward is set. Matrix and view
 * calls always pass through. Plain textured-triangle and skinned draws pass on without being
 * logged. SetRenderMode stores the mode so later indexed textured draws record the state in
 * effect.
 */
#include "tests/support/counting_engine.h"

namespace kelo {

CountingEngine* CountingEngine::Create() {
    IRenderingEngine* inner = CreateRenderingEngine();
    if (!inner) return nullptr;
    // The inner engine is initialised here, which is why the wrapper's own Initialize does
    // nothing.
    inner->Initialize();
    return new CountingEngine(inner);
}

CountingEngine::~CountingEngine() = default;

void CountingEngine::Initialize() {}
void CountingEngine::ApplyModelView(const float* m) { inner_->ApplyModelView(m); }
void CountingEngine::SetView(const float* m) { inner_->SetView(m); }
void CountingEngine::SetProjection(const float* m) { inner_->SetProjection(m); }
void CountingEngine::SetOrtho2D() { inner_->SetOrtho2D(); }

void CountingEngine::SetRenderMode(uint32_t state) {
    state_ = state;
    // The mode is remembered even when forwarding is off, so count-only runs still log states.
    if (forward) inner_->SetRenderMode(state);
}

void CountingEngine::DrawLines(const ColorVertex* v, int32_t n) {
    calls.push_back(Call{kLines, n, 0});
    if (forward) inner_->DrawLines(v, n);
}

void CountingEngine::DrawTriangles(const ColorVertex* v, int32_t n) {
    calls.push_back(Call{kTriangles, n, 0});
    if (forward) inner_->DrawTriangles(v, n);
}

void CountingEngine::DrawTexturedTriangles(const void* v, int32_t n) {
    if (forward) inner_->DrawTexturedTriangles(v, n);
}

void CountingEngine::DrawIndexedTexturedTriangles(const spine::SkeletonBatch::Vertex* v, const uint16_t* idx,
                                                  int32_t vertexCount, int32_t first, int32_t n) {
    calls.push_back(Call{kTextured, n, state_});
    if (forward) inner_->DrawIndexedTexturedTriangles(v, idx, vertexCount, first, n);
}

void CountingEngine::DrawSkinned(const float* const* m, int32_t c, int32_t vc, int32_t f, int32_t n) {
    if (forward) inner_->DrawSkinned(m, c, vc, f, n);
}

}  // namespace kelo
