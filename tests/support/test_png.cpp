/*
 * Makes image files in memory for tests. PNGs go through stb_image_write's callback writer, with
 * every chunk appended to a std::string. A bare 32-bit BMP header is built field by field with
 * little-endian writers.
 */
#include "tests/support/test_png.h"

#include <stb_image_write.h>

#include <cstring>

namespace kelo_test {

namespace {
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// The least significant byte comes first, as BMP stores it: 54 gives 36 00 00 00.
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void Put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
}
}  // namespace

std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
    std::string out;
    stbi_write_png_to_func(Append, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

std::string SolidPng(int side, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(static_cast<size_t>(side * side * 4));
    for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    return EncodePng(side, side, px);
}

std::string BmpHeaderOnly(int32_t width, int32_t height, uint32_t pixelBytes) {
    std::string out = "BM";
    // This is the 14-byte file header: the total size, a zero reserved word, then the pixel offset
    // 54 = 14 + 40.
    Put32(out, 54 + pixelBytes);
    Put32(out, 0);
    Put32(out, 54);
    // This is the 40-byte info header: its size, then width, then height (a negative height is
    // stored as its two's complement), one plane and 32 bits per pixel.
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);  // uncompressed
    Put32(out, pixelBytes);
    // These are the two resolution fields, followed by two zero palette counts.
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    out.append(pixelBytes, '\0');
    return out;
}

}  // namespace kelo_test
