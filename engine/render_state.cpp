#include "engine/render_state.h"

namespace kelo {

namespace {
uint32_t g_lastRenderStateId = 0;
}

uint32_t NextRenderStateId() { return ++g_lastRenderStateId; }

void ResetRenderState(RenderState& state) { state = RenderState{}; }

}  // namespace kelo
