// The pixel buffers and texture of image items.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <lua.hpp>

#include "engine/engine_alloc.h"
#include "engine/image_textures.h"
#include "engine/stack_blur.h"
#include "engine/texture_ref.h"
#include "engine/tree_shape.h"

namespace kelo {

namespace {

constexpr size_t kImagePathSize = 256;
// More buffers than any picture needs; a script asking for millions gets this many.
constexpr size_t kMaxImageBuffers = 256;

ElementImage* ImageOf(ElementHolder& holder) {
    Element* e = holder.element;
    if (!e || e->tag != kTagImage || e->length < sizeof(ElementImage)) return nullptr;
    return static_cast<ElementImage*>(e);
}

uint32_t SwapRedBlue(uint32_t argb) { return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16); }

uint32_t Clamp255(int64_t v) { return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v); }

uint8_t Channel(uint32_t word, int c) { return uint8_t(word >> (8 * c)); }

}  // namespace

TreeItemShapeImage::PixelSpan TreeItemShapeImage::ClipToBuffers(int64_t left, int64_t top, int64_t right,
                                                                int64_t bottom) const {
    PixelSpan s;
    s.x0 = int32_t(std::clamp<int64_t>(left, 0, width));
    s.y0 = int32_t(std::clamp<int64_t>(top, 0, height));
    s.x1 = int32_t(std::clamp<int64_t>(right, 0, width));
    s.y1 = int32_t(std::clamp<int64_t>(bottom, 0, height));
    return s;
}

uint32_t* TreeItemShapeImage::Buffer(int32_t index) {
    if (index < 0 || size_t(index) >= buffers.size()) return nullptr;
    return buffers[size_t(index)];
}

bool TreeItemShapeImage::SetImage(const char* name, bool prefixed) {
    ElementImage* e = ImageOf(working);
    if (!e) return false;
    IImageTextures* textures = GetImageTextures();
    ITextureReferences* references = GetTextureReferences();
    if (!name || !name[0]) {
        if (e->texture && references) references->Release(e->texture);
        e->texture = 0;
        return true;
    }
    char path[kImagePathSize];
    const int n = prefixed ? std::snprintf(path, sizeof(path), "media/image/%s", name)
                           : std::snprintf(path, sizeof(path), "%s", name);
    if (n < 0 || size_t(n) >= sizeof(path) || !textures) return false;  // a cut path would name another file
    if (e->texture && textures->HasName(e->texture, path)) return true;
    const uint64_t handle = textures->AcquireImage(path);
    if (e->texture && references) references->Release(e->texture);
    e->texture = 0;
    float w = 0, h = 0;
    if (!handle || !textures->GetSize(handle, w, h)) {
        if (handle && references) references->Release(handle);
        return false;
    }
    e->texture = handle;
    localRect = Rect{0, 0, w, h};
    transformDirty = 1;
    UpdateTransform();
    return true;
}

bool TreeItemShapeImage::NewImage(int32_t w, int32_t h) {
    ElementImage* e = ImageOf(working);
    IImageTextures* textures = GetImageTextures();
    if (!e || !textures || w <= 0 || h <= 0) return false;
    const uint64_t handle = textures->NewBlank(w, h);
    ITextureReferences* references = GetTextureReferences();
    if (e->texture && references) references->Release(e->texture);
    e->texture = 0;
    float fw = 0, fh = 0;
    // A size the texture manager cannot make (it gives such a texture no size) is a failure, not an empty picture.
    if (!handle || !textures->GetSize(handle, fw, fh) || fw != float(w) || fh != float(h)) {
        if (handle && references) references->Release(handle);
        return false;
    }
    e->texture = handle;
    localRect = Rect{0, 0, fw, fh};
    transformDirty = 1;
    UpdateTransform();
    return true;
}

int32_t TreeItemShapeImage::AddBuffer(int32_t count, uint32_t value) {
    ElementImage* e = ImageOf(working);
    IImageTextures* textures = GetImageTextures();
    float fw = 0, fh = 0;
    if (!e || !e->texture || !textures || !textures->GetSize(e->texture, fw, fh)) return int32_t(buffers.size());
    const int32_t w = int32_t(fw), h = int32_t(fh);
    // Buffers of two sizes would make every operation read past the smaller ones.
    if (w <= 0 || h <= 0 || (!buffers.empty() && (w != width || h != height))) return int32_t(buffers.size());
    // A row's bytes are an int32 stride for the stack blur.
    if (w > INT32_MAX / 4) return int32_t(buffers.size());
    const size_t pixels = size_t(w) * size_t(h);
    for (int32_t k = 0; k < count && buffers.size() < kMaxImageBuffers; ++k) {
        auto* buffer = static_cast<uint32_t*>(EngineAlloc(pixels * 4));
        if (!buffer) break;
        std::fill(buffer, buffer + pixels, value);
        buffers.push_back(buffer);
    }
    width = w;
    height = h;
    return int32_t(buffers.size());
}

int32_t TreeItemShapeImage::CaptureBuffer(int32_t count) {
    ElementImage* e = ImageOf(working);
    IImageTextures* textures = GetImageTextures();
    const size_t before = buffers.size();
    if (!e || !e->texture || !textures) return int32_t(before);
    const int32_t total = AddBuffer(count, 0);
    for (size_t k = before; k < size_t(total); ++k) textures->ReadPixels(e->texture, buffers[k]);
    return total;
}

void TreeItemShapeImage::FillBuffer(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb, int32_t buffer) {
    uint32_t* b = Buffer(buffer);
    const PixelSpan s = ClipSizedToBuffers(x, y, w, h);
    if (!b || s.Empty()) return;
    const uint32_t word = SwapRedBlue(argb);
    for (int32_t r = s.y0; r < s.y1; ++r) std::fill(b + size_t(r) * width + s.x0, b + size_t(r) * width + s.x1, word);
}

void TreeItemShapeImage::DotBuffers(lua_State* L, int index, uint32_t argb, int32_t buffer) {
    uint32_t* b = Buffer(buffer);
    if (!b || !L || !lua_istable(L, index)) return;
    index = lua_absindex(L, index);
    const uint32_t word = SwapRedBlue(argb);
    const lua_Integer pixels = lua_Integer(width) * height;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        int isInteger = 0;
        const lua_Integer at = lua_tointegerx(L, -1, &isInteger);
        if (isInteger && at >= 0 && at < pixels) b[at] = word;
        lua_pop(L, 1);
    }
}

bool TreeItemShapeImage::GaussianBlur(int32_t x, int32_t y, int32_t w, int32_t h, int32_t source, int32_t destination) {
    static const int kKernel[5][5] = {
        {2, 4, 5, 4, 2}, {4, 9, 12, 9, 4}, {5, 12, 15, 12, 5}, {4, 9, 12, 9, 4}, {2, 4, 5, 4, 2}};
    uint32_t* src = Buffer(source);
    uint32_t* dst = Buffer(destination);
    const PixelSpan s = ClipSizedToBuffers(x, y, w, h);
    if (!src || !dst || s.Empty()) return true;
    // A private copy of the rectangle, so that blurring a buffer into itself reads only unblurred pixels.
    const int32_t cw = s.x1 - s.x0, ch = s.y1 - s.y0;
    std::vector<uint32_t> copy(size_t(cw) * size_t(ch));
    for (int32_t r = 0; r < ch; ++r) {
        std::memcpy(&copy[size_t(r) * cw], src + size_t(s.y0 + r) * width + s.x0, size_t(cw) * 4);
    }
    for (int32_t r = 0; r < ch; ++r) {
        for (int32_t c = 0; c < cw; ++c) {
            const uint32_t centre = copy[size_t(r) * cw + c];
            uint32_t sums[4] = {0, 0, 0, 0};
            for (int dr = -2; dr <= 2; ++dr) {
                for (int dc = -2; dc <= 2; ++dc) {
                    const int32_t rr = r + dr, cc = c + dc;
                    const bool inside = rr >= 0 && rr < ch && cc >= 0 && cc < cw;
                    const uint32_t p = inside ? copy[size_t(rr) * cw + cc] : centre;
                    const int k = kKernel[dr + 2][dc + 2];
                    for (int ch4 = 0; ch4 < 4; ++ch4) sums[ch4] += uint32_t(k) * Channel(p, ch4);
                }
            }
            uint32_t out = 0;
            for (int ch4 = 0; ch4 < 4; ++ch4) out |= Clamp255(sums[ch4] / 115) << (8 * ch4);
            dst[size_t(s.y0 + r) * width + s.x0 + c] = out;
        }
    }
    return true;
}

bool TreeItemShapeImage::MergeBuffer(int32_t x, int32_t y, int32_t w, int32_t h, int32_t a, int32_t b,
                                     int32_t destination, int32_t weight) {
    ElementImage* e = ImageOf(working);
    IImageTextures* textures = GetImageTextures();
    float fw = 0, fh = 0;
    if (!e || !e->texture || !textures || !textures->GetSize(e->texture, fw, fh)) return false;
    uint32_t* pa = Buffer(a);
    uint32_t* pb = Buffer(b);
    uint32_t* pd = Buffer(destination);
    const PixelSpan s = ClipSizedToBuffers(x, y, w, h);
    if (!pa || !pb || !pd || s.Empty()) return true;
    const int64_t wa = weight, wb = 256 - int64_t(weight);
    for (int32_t r = s.y0; r < s.y1; ++r) {
        for (int32_t c = s.x0; c < s.x1; ++c) {
            const size_t i = size_t(r) * width + c;
            const uint32_t va = pa[i], vb = pb[i];
            if (va == vb) {
                pd[i] = va;
                continue;
            }
            uint32_t out = 0;
            for (int k = 0; k < 4; ++k) out |= Clamp255((wa * Channel(va, k) + wb * Channel(vb, k)) >> 8) << (8 * k);
            pd[i] = out;
        }
    }
    return true;
}

bool TreeItemShapeImage::DrawBuffer(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t source,
                                    int32_t destination) {
    uint32_t* src = Buffer(source);
    uint32_t* dst = Buffer(destination);
    const PixelSpan s = ClipToBuffers(left, top, right, bottom);
    if (!src || !dst || s.Empty()) return true;
    for (int32_t r = s.y0; r < s.y1; ++r) {
        for (int32_t c = s.x0; c < s.x1; ++c) {
            const size_t i = size_t(r) * width + c;
            const uint32_t sp = src[i], dp = dst[i];
            const uint32_t keep = 256u - Channel(sp, 3);
            uint32_t out = dp & 0xFF000000u;
            for (int k = 0; k < 3; ++k) out |= Clamp255(Channel(sp, k) + ((keep * Channel(dp, k)) >> 8)) << (8 * k);
            dst[i] = out;
        }
    }
    return true;
}

bool TreeItemShapeImage::DrawMaskBuffer(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t source,
                                        int32_t destination) {
    uint32_t* src = Buffer(source);
    uint32_t* dst = Buffer(destination);
    const PixelSpan s = ClipToBuffers(left, top, right, bottom);
    if (!src || !dst || s.Empty()) return true;
    for (int32_t r = s.y0; r < s.y1; ++r) {
        for (int32_t c = s.x0; c < s.x1; ++c) {
            const size_t i = size_t(r) * width + c;
            dst[i] = (dst[i] & 0x00FFFFFFu) | (src[i] & 0xFF000000u);
        }
    }
    return true;
}

bool TreeItemShapeImage::SwapBuffer(int32_t i, int32_t j) {
    if (!Buffer(i) || !Buffer(j)) return false;
    std::swap(buffers[size_t(i)], buffers[size_t(j)]);
    return true;
}

bool TreeItemShapeImage::MakeImage(int32_t buffer) {
    ElementImage* e = ImageOf(working);
    IImageTextures* textures = GetImageTextures();
    float fw = 0, fh = 0;
    if (!e || !e->texture || !textures || !textures->GetSize(e->texture, fw, fh)) return false;
    const uint32_t* b = Buffer(buffer);
    // The upload reads the texture's size of pixels: a buffer of another size would be read past its end.
    if (!b || int32_t(fw) != width || int32_t(fh) != height) return false;
    return textures->SetPixels(e->texture, b);
}

}  // namespace kelo
