#include "engine/render_state.h"

namespace kelo {

namespace {
uint32_t g_lastRenderStateId = 0;
}

uint32_t NextRenderStateId() { return ++g_lastRenderStateId; }

void ResetRenderState(RenderState& state) { state = RenderState{}; }

void MultiplyMatrix3(float* out, const float* a, const float* b) {
    float r[9];
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            r[row * 3 + col] = a[row * 3] * b[col] + a[row * 3 + 1] * b[3 + col] + a[row * 3 + 2] * b[6 + col];
        }
    }
    for (int i = 0; i < 9; ++i) out[i] = r[i];
}

uint32_t MultiplyColour(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFFu;
        const uint32_t cb = (b >> shift) & 0xFFu;
        result |= (ca * cb / 255u) << shift;
    }
    return result;
}

void ConcatRenderState(const RenderState* parent, const RenderState& own, RenderState& out) {
    if (parent == nullptr) {
        out = own;
        return;
    }
    RenderState r;
    r.id = own.id;
    MultiplyMatrix3(r.matrix, own.matrix, parent->matrix);
    r.colour = MultiplyColour(own.colour, parent->colour);
    r.blendType = own.blendType | parent->blendType;
    r.blendColour = own.blendColour | parent->blendColour;
    r.scaleType = own.scaleType | parent->scaleType;
    r.offsetR = own.offsetR + parent->offsetR;
    out = r;
}

}  // namespace kelo
