#include "tests/support/screenshot.h"

#include <stb_image.h>

#include <cstddef>
#include <cstdlib>

namespace kelo_test {

Screenshot::Screenshot(const std::string& png) {
    int channels = 0;
    pixels_ = stbi_load(png.c_str(), &w, &h, &channels, 4);
}

Screenshot::~Screenshot() { stbi_image_free(pixels_); }

uint32_t Screenshot::At(int x, int y) const {
    const unsigned char* p = pixels_ + (size_t(y) * size_t(w) + size_t(x)) * 4;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

int Screenshot::AlphaAt(int x, int y) const { return pixels_[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]; }

bool NearColour(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
    return true;
}

}  // namespace kelo_test
