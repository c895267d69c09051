#pragma once
// The transform, colour and blend values that travel down the scene tree.

#include <cstdint>
#include <cstring>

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

// Next id of the process-wide render-state counter (first id is 1). Main thread only.
uint32_t NextRenderStateId();

// Resets a state to the fresh values (identity, opaque white, everything else 0), id included.
void ResetRenderState(RenderState& state);

// out = a x b for the 3x3 row-major matrices; out may be a or b.
inline void MultiplyMatrix3(float* out, const float* a, const float* b);

// Combines a child's own state with its parent's: own transform first, then the parent's;
// colour channels multiplied as floor(a*b/255); blend type, blend colour and scale type
// OR-ed; R offsets summed; the id is own's. Without a parent out is own. out may be own.
inline void ConcatRenderState(const RenderState* parent, const RenderState& own, RenderState& out);

// Per-channel product floor(a*b/255) of two 0xAARRGGBB colours.
inline uint32_t MultiplyColour(uint32_t a, uint32_t b);

// Definitions.

// It runs for every drawn item, inline: each row of the product is a sum of b's rows, three lanes at once, each
// lane the same products and sums in the same order as one entry written out. b's rows are read as unaligned runs of
// four (the last one starting a float early and turned) and the rows written as overlapping runs of four, so that
// nothing past either matrix is touched; the fourth lane is a sum of other entries and ends overwritten. Everything
// is read before out is written (it may be a or b).
inline void MultiplyMatrix3(float* out, const float* a, const float* b) {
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

inline uint32_t MultiplyColour(uint32_t a, uint32_t b) {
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

inline void ConcatRenderState(const RenderState* parent, const RenderState& own, RenderState& out) {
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
    MultiplyMatrix3(out.matrix, own.matrix, parent->matrix);
    out.id = id;
    out.colour = colour;
    out.blendType = blendType;
    out.blendColour = blendColour;
    out.scaleType = scaleType;
    out.offsetR = offsetR;
}

}  // namespace kelo
