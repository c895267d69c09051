#pragma once
// The one routine that draws an image: a texture, optionally a texture-pack frame and a source crop, filling its
// area in the way the render state's scale type chooses (plain, sliced, tiled, radial wipe, strip, polygon, free
// quad). Shapes, labels and tile maps draw their images through it. Main thread only.

#include <cstdint>

#include "engine/geometry.h"
#include "engine/render_state.h"
#include "platform/render/texture_pack.h"
#include "engine/texture_record.h"

class KeloRenderer;

// Scale types of the fill (single bits; anything else draws one snapped quad).
enum ImageFillMode : uint32_t {
    kFillThreeSliceH = 1,
    kFillThreeSliceV = 2,
    kFillNineSlice = 4,
    kFillTile = 8,
    kFillRadial = 16,
    kFillUnsnapped = 32,
    kFillFiveSlice = 64,
    kFillFixedFrame = 128,
    kFillDiamond = 256,
    kFillNineSliceTiled = 512,
    kFillNineSliceRandom = 1024,
    kFillStrip = 2048,
    kFillPolygon = 4096,
    kFillFreeQuad = 8192,
};

// Pieces one fill may draw: tiling with a tiny tile (a huge element scale) draws nothing rather than millions.
constexpr int64_t kMaxFillPieces = 1 << 16;

// source: texels x0, y0, x1, y1, or null. offset: added to the image's local position (null: 0, 0). scale: the
// element's scale, which keeps borders and tiles at their natural size on screen (null: 1, 1; its magnitude is
// used, and 0 reads as a tiny scale). extra: points of the strip, polygon and free-quad modes; a count those
// modes cannot use draws nothing.
void DrawImageFill(const kelo::RenderState& state, const TextureRecord* texture, const PackFrameGeometry* frame,
                   const float* source, KeloRenderer* renderer, const kelo::Point* offset, const kelo::Point* scale,
                   const kelo::Point* extra, int32_t extraCount);
