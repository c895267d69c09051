#pragma once
// The transform, colour and blend values that travel down the scene tree.

#include <cstdint>

namespace kelo {

// Matrix layout: row-major 3x3 for row vectors; a point (x, y) maps to
// (x*m[0] + y*m[3] + m[6], x*m[1] + y*m[4] + m[7]); m[2] = m[5] = 0, m[8] = 1.
struct RenderState {
    uint32_t id = 0;
    float matrix[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t colour = 0xFFFFFFFFu;  // 0xAARRGGBB multiply colour
    uint32_t blendType = 0;
    uint32_t blendColour = 0;  // 0xAARRGGBB
    uint32_t scaleType = 0;    // image-fill mode bits
    float offsetR = 0.0f;      // summed down the tree
};

static_assert(sizeof(RenderState) == 60, "RenderState layout is shared with the renderers");

namespace detail {
extern uint32_t g_lastRenderStateId;  // NextRenderStateId's counter
}

// Next id of the process-wide render-state counter (first id is 1). Main thread only. Inline: every drawn piece
// takes one.
inline uint32_t NextRenderStateId() { return ++detail::g_lastRenderStateId; }

// Resets a state to the fresh values (identity, opaque white, everything else 0), id included.
void ResetRenderState(RenderState& state);

// out = a x b for the 3x3 row-major matrices; out may be a or b.
void MultiplyMatrix3(float* out, const float* a, const float* b);

// Combines a child's own state with its parent's: own transform first, then the parent's;
// colour channels multiplied as floor(a*b/255); blend type, blend colour and scale type
// OR-ed; R offsets summed; the id is own's. Without a parent out is own. out may be own.
void ConcatRenderState(const RenderState* parent, const RenderState& own, RenderState& out);

// Per-channel product floor(a*b/255) of two 0xAARRGGBB colours.
uint32_t MultiplyColour(uint32_t a, uint32_t b);

}  // namespace kelo
