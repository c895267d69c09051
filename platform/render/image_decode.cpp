/*
 * Turns an encoded image in memory into RGBA8888 pixels in a zero-padded power-of-two buffer.
 * DecodeImage checks the header's size against the caller's limits before decoding with stb_image.
 * It then premultiplies and optionally reduces colour precision, and copies the rows into the
 * padded buffer.
 */
#include "platform/render/image_decode.h"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

// Doubles p from 1 until it reaches n: 5 goes 1, 2, 4, 8 and gives 8, while 64 gives 64. Above
// 2^31 no 32-bit power of two is large enough, and doubling would wrap, so those inputs return 0
// first.
uint32_t NextPowerOfTwo(uint32_t n) {
    if (n <= 1) return 1;
    if (n > 0x80000000u) return 0;
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// An opaque pixel is left as it is. Otherwise each colour byte becomes c * a / 255 in integer
// arithmetic, so 200 at alpha 128 becomes 25600 / 255 = 100.
void PremultiplyRgba(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        const uint32_t a = p[3];
        if (a == 255) continue;
        p[0] = static_cast<uint8_t>(p[0] * a / 255);
        p[1] = static_cast<uint8_t>(p[1] * a / 255);
        p[2] = static_cast<uint8_t>(p[2] * a / 255);
    }
}

bool DecodeImage(const uint8_t* bytes, size_t size, uint32_t maxSide, size_t maxBytes, TexturePixelFormat format,
                 DecodedImage* out, std::string* error, bool premultiply) {
    *out = DecodedImage();
    if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        *error = "empty or oversized image file";
        return false;
    }
    int w = 0, h = 0, comp = 0;
    // Reads only the header, so an image too large for the limits is refused before stb_image
    // allocates its pixels.
    if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &comp)) {
        *error = std::string("not a decodable image: ") + stbi_failure_reason();
        return false;
    }
    if (w <= 0 || h <= 0 || static_cast<uint32_t>(w) > maxSide || static_cast<uint32_t>(h) > maxSide) {
        *error = "image size " + std::to_string(w) + "x" + std::to_string(h) + " out of range";
        return false;
    }
    const uint32_t potW = NextPowerOfTwo(static_cast<uint32_t>(w));
    const uint32_t potH = NextPowerOfTwo(static_cast<uint32_t>(h));
    // Sides are at most 2^31 each, so the product of the two and 4 fits in 64 bits.
    const uint64_t padded = static_cast<uint64_t>(potW) * potH * 4;
    if (potW == 0 || potH == 0 || padded > maxBytes) {
        *error = "image size " + std::to_string(w) + "x" + std::to_string(h) + " too large";
        return false;
    }
    int dw = 0, dh = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
        stbi_load_from_memory(bytes, static_cast<int>(size), &dw, &dh, &comp, 4), stbi_image_free);
    // The row copy below relies on w and h, so a decoded size that differs from the header's is
    // refused.
    if (!decoded || dw != w || dh != h) {
        *error = std::string("image decoding failed: ") + (decoded ? "size changed" : stbi_failure_reason());
        return false;
    }
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (premultiply) PremultiplyRgba(decoded.get(), count);
    // The reduction runs after premultiplication, on the unpadded pixels.
    if (format == TexturePixelFormat::kRGBA4444) ReduceToRgba4444(decoded.get(), count);
    out->pixels.assign(static_cast<size_t>(padded), 0);
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        // Row y lands at byte y * potW * 4; the bytes right of each row and all rows below h stay
        // zero.
        std::memcpy(out->pixels.data() + static_cast<size_t>(y) * potW * 4, decoded.get() + y * row, row);
    }
    out->width = static_cast<uint32_t>(w);
    out->height = static_cast<uint32_t>(h);
    out->potWidth = potW;
    out->potHeight = potH;
    return true;
}
