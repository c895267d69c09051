#pragma once
// Image files made in a test: PNG bytes of RGBA8888 pixels (stb_image_write).
#include <cstdint>
#include <string>
#include <vector>

namespace kelo_test {

// PNG of width x height RGBA pixels, first row on top.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba);

// PNG of a side x side square of one opaque colour.
std::string SolidPng(int side, uint8_t r, uint8_t g, uint8_t b);

// The header of an uncompressed 32-bit BMP claiming width x height pixels, followed by pixelBytes zero bytes.
std::string BmpHeaderOnly(int32_t width, int32_t height, uint32_t pixelBytes);

}  // namespace kelo_test
