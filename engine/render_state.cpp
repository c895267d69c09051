#include "engine/render_state.h"

#include <cstring>

namespace kelo {

namespace detail {
uint32_t g_lastRenderStateId = 0;
}

void ResetRenderState(RenderState& state) { state = RenderState{}; }

void MultiplyMatrix3(float* out, const float* a, const float* b) {
    // It runs for every drawn item: each row of the product is a sum of b's rows, three lanes at once, each lane the
    // same products and sums in the same order as one entry written out. b's rows are read as unaligned runs of four
    // (the last one starting a float early and turned) and the rows written as overlapping runs of four, so that
    // nothing past either matrix is touched; the fourth lane is a sum of other entries and ends overwritten.
    // Everything is read before out is written (it may be a or b).
    using Row = float __attribute__((vector_size(16)));
    Row b0, b1, b2;
    std::memcpy(&b0, b, sizeof(Row));
    std::memcpy(&b1, b + 3, sizeof(Row));
    std::memcpy(&b2, b + 5, sizeof(Row));
    b2 = __builtin_shufflevector(b2, b2, 1, 2, 3, 0);
    const Row r0 = a[0] * b0 + a[1] * b1 + a[2] * b2;
    const Row r1 = a[3] * b0 + a[4] * b1 + a[5] * b2;
    const Row r2 = a[6] * b0 + a[7] * b1 + a[8] * b2;
    const Row tail = __builtin_shufflevector(r1, r2, 2, 4, 5, 6);
    std::memcpy(out, &r0, sizeof(Row));
    std::memcpy(out + 3, &r1, sizeof(Row));
    std::memcpy(out + 5, &tail, sizeof(Row));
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
    // Straight into out, field by field: each reads both inputs' field before writing it (out may be own or parent),
    // and the matrix product reads all before it writes.
    MultiplyMatrix3(out.matrix, own.matrix, parent->matrix);
    out.id = own.id;
    out.colour = MultiplyColour(own.colour, parent->colour);
    out.blendType = own.blendType | parent->blendType;
    out.blendColour = own.blendColour | parent->blendColour;
    out.scaleType = own.scaleType | parent->scaleType;
    out.offsetR = own.offsetR + parent->offsetR;
}

}  // namespace kelo
