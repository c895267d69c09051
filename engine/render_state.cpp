#include "engine/render_state.h"

#include <cstring>

namespace kelo {

namespace {
uint32_t g_lastRenderStateId = 0;
}

uint32_t NextRenderStateId() { return ++g_lastRenderStateId; }

void ResetRenderState(RenderState& state) { state = RenderState{}; }

void MultiplyMatrix3(float* out, const float* a, const float* b) {
    // Written out rather than looped: it runs for every drawn item, and each sum keeps the loop's order of terms.
    float r[9];
    for (int row = 0; row < 3; ++row) {
        const float a0 = a[row * 3], a1 = a[row * 3 + 1], a2 = a[row * 3 + 2];
        r[row * 3] = a0 * b[0] + a1 * b[3] + a2 * b[6];
        r[row * 3 + 1] = a0 * b[1] + a1 * b[4] + a2 * b[7];
        r[row * 3 + 2] = a0 * b[2] + a1 * b[5] + a2 * b[8];
    }
    std::memcpy(out, r, sizeof(r));
}

uint32_t MultiplyColour(uint32_t a, uint32_t b) {
    // Opaque white multiplies each channel by 255 / 255: the other colour as it is.
    if (b == 0xFFFFFFFFu) return a;
    if (a == 0xFFFFFFFFu) return b;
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
