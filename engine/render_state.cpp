#include "engine/render_state.h"

#include <cstring>

namespace kelo {

namespace {
uint32_t g_lastRenderStateId = 0;
}

uint32_t NextRenderStateId() { return ++g_lastRenderStateId; }

void ResetRenderState(RenderState& state) { state = RenderState{}; }

void MultiplyMatrix3(float* out, const float* a, const float* b) {
    // It runs for every drawn item: each row of the product is a sum of b's rows, three lanes at once, each lane the
    // same products and sums in the same order as one entry written out.
    using Row = float __attribute__((vector_size(16)));
    Row rows[3] = {};
    for (int k = 0; k < 3; ++k) std::memcpy(&rows[k], b + 3 * k, 3 * sizeof(float));
    float r[12];
    for (int row = 0; row < 3; ++row) {
        const Row sum = a[row * 3] * rows[0] + a[row * 3 + 1] * rows[1] + a[row * 3 + 2] * rows[2];
        std::memcpy(r + 3 * row, &sum, sizeof sum);  // its fourth lane is overwritten by the next row or unused
    }
    std::memcpy(out, r, 9 * sizeof(float));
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
