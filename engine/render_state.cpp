#include "engine/render_state.h"

#include <cstring>

namespace kelo {

namespace {
uint32_t g_lastRenderStateId = 0;
}

uint32_t NextRenderStateId() { return ++g_lastRenderStateId; }

void ResetRenderState(RenderState& state) { state = RenderState{}; }

namespace {

using Row = float __attribute__((vector_size(16)));
using Lanes = int __attribute__((vector_size(16)));

// out = a x b. It runs for every drawn item: each row of the product is a sum of b's rows, three lanes at once, each
// lane the same products and sums in the same order as one entry written out. b's rows are read as unaligned runs of
// four (the last one starting a float early and turned) and the rows written as overlapping runs of four, so that
// nothing past either matrix is touched; the fourth lane is a sum of other entries and ends overwritten. Everything
// is read before out is written (it may be a or b).
inline void MultiplyRows(float* out, const float* a, const float* b) {
    Row b0, b1, b2;
    std::memcpy(&b0, b, sizeof(Row));
    std::memcpy(&b1, b + 3, sizeof(Row));
    std::memcpy(&b2, b + 5, sizeof(Row));
    b2 = __builtin_shuffle(b2, Lanes{1, 2, 3, 0});
    const Row r0 = a[0] * b0 + a[1] * b1 + a[2] * b2;
    const Row r1 = a[3] * b0 + a[4] * b1 + a[5] * b2;
    const Row r2 = a[6] * b0 + a[7] * b1 + a[8] * b2;
    const Row tail = __builtin_shuffle(r1, r2, Lanes{2, 4, 5, 6});
    std::memcpy(out, &r0, sizeof(Row));
    std::memcpy(out + 3, &r1, sizeof(Row));
    std::memcpy(out + 5, &tail, sizeof(Row));
}

}  // namespace

void MultiplyMatrix3(float* out, const float* a, const float* b) { MultiplyRows(out, a, b); }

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
    // Written in place rather than through a copy (every drawn item comes here): all reads come first, so out may
    // be own or the parent.
    const uint32_t id = own.id;
    const uint32_t colour = MultiplyColour(own.colour, parent->colour);
    const uint32_t blendType = own.blendType | parent->blendType;
    const uint32_t blendColour = own.blendColour | parent->blendColour;
    const uint32_t scaleType = own.scaleType | parent->scaleType;
    const float offsetR = own.offsetR + parent->offsetR;
    MultiplyRows(out.matrix, own.matrix, parent->matrix);
    out.id = id;
    out.colour = colour;
    out.blendType = blendType;
    out.blendColour = blendColour;
    out.scaleType = scaleType;
    out.offsetR = offsetR;
}

}  // namespace kelo
