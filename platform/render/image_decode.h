#pragma once
// Image files to texture pixels: decoded with stb_image, premultiplied by alpha, optionally reduced to the precision
// of the texture format, and laid into a power-of-two buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/texture_format.h"

struct DecodedImage {
    uint32_t width = 0;  // the image's size
    uint32_t height = 0;
    uint32_t potWidth = 0;  // the buffer's size: the next powers of two
    uint32_t potHeight = 0;
    std::vector<uint8_t> pixels;  // potWidth x potHeight RGBA8888, premultiplied, first row on top; padding zero
};

// The smallest power of two >= n (1 for 0); 0 when it does not fit in 32 bits.
uint32_t NextPowerOfTwo(uint32_t n);

// c = floor(c * a / 255) for the colour bytes of count RGBA pixels.
void PremultiplyRgba(uint8_t* pixels, size_t count);

// Decodes an image file held in memory. The header's dimensions are checked before anything is allocated for them:
// neither side may be 0 or exceed maxSide, and the padded buffer must stay within maxBytes. False with a reason on
// error, leaving out empty. An image whose colours are premultiplied already is loaded with premultiply false.
bool DecodeImage(const uint8_t* bytes, size_t size, uint32_t maxSide, size_t maxBytes, TexturePixelFormat format,
                 DecodedImage* out, std::string* error, bool premultiply = true);
