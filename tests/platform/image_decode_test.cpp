// Image files to texture pixels: premultiplication, power-of-two padding, format precision, header checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/image_decode.h"
#include "platform/render/texture_format.h"
#include "tests/support/test_png.h"

namespace {

// Wraps DecodeImage with roomy defaults (4096-pixel sides, 1 << 26 = 64 MiB) and drops the error
// text; callers see only success or failure.
bool Decode(const std::string& file, DecodedImage* image, uint32_t maxSide = 4096, size_t maxBytes = 1u << 26,
            TexturePixelFormat format = TexturePixelFormat::kRGBA8888) {
    std::string error;
    return DecodeImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), maxSide, maxBytes, format, image,
                       &error);
}

// Zero rounds up to 1 and exact powers stay; 0x80000000 is the largest uint32_t power of two, so
// anything above it returns 0.
TEST(ImageDecode, NextPowerOfTwo) {
    const struct {
        uint32_t n, expected;
    } cases[] = {{0, 1},          {1, 1},     {2, 2},     {3, 4},
                 {100, 128},      {128, 128}, {129, 256}, {0x80000000u, 0x80000000u},
                 {0x80000001u, 0}};
    for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
}

// Worked example, alpha 128: 255*128/255 = 128, 100*128/255 = 50.2 -> 50, 10*128/255 = 5.02 -> 5;
// with alpha 1, 200/255 = 0.78 -> 0.
TEST(ImageDecode, PremultipliesOnLoad) {
    // Each pixel decoded alone: colour bytes become floor(c * a / 255), alpha stays.
    const struct {
        uint8_t in[4];
        uint8_t out[4];
    } cases[] = {
        {{255, 128, 0, 255}, {255, 128, 0, 255}},     {{255, 255, 255, 0}, {0, 0, 0, 0}},
        {{255, 100, 10, 128}, {128, 50, 5, 128}},     {{200, 201, 202, 1}, {0, 0, 0, 1}},
        {{255, 255, 255, 254}, {254, 254, 254, 254}},
    };
    for (const auto& c : cases) {
        DecodedImage image;
        ASSERT_TRUE(Decode(kelo_test::EncodePng(1, 1, std::vector<uint8_t>(c.in, c.in + 4)), &image));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(image.pixels[i], c.out[i]) << "channel " << i << " of alpha " << int(c.in[3]);
    }
}

// Red holds x and green holds y, so the last image pixel can be found and checked inside the
// padded buffer.
TEST(ImageDecode, PadsToPowerOfTwoRowsFirstRowOnTop) {
    const struct {
        int w, h;
        uint32_t potW, potH;
    } cases[] = {{1, 1, 1, 1}, {3, 5, 4, 8}, {100, 50, 128, 64}, {64, 64, 64, 64}, {65, 2, 128, 2}};
    for (const auto& c : cases) {
        std::vector<uint8_t> rgba(static_cast<size_t>(c.w) * c.h * 4);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                uint8_t* p = &rgba[(static_cast<size_t>(y) * c.w + x) * 4];
                p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7, p[3] = 255;
            }
        }
        DecodedImage image;
        ASSERT_TRUE(Decode(kelo_test::EncodePng(c.w, c.h, rgba), &image)) << c.w << "x" << c.h;
        EXPECT_EQ(image.width, uint32_t(c.w));
        EXPECT_EQ(image.height, uint32_t(c.h));
        EXPECT_EQ(image.potWidth, c.potW);
        EXPECT_EQ(image.potHeight, c.potH);
        ASSERT_EQ(image.pixels.size(), size_t(c.potW) * c.potH * 4);
        // Last pixel of the image, and the padding right of it and below it.
        const size_t last = ((size_t(c.h) - 1) * c.potW + (c.w - 1)) * 4;
        EXPECT_EQ(image.pixels[last], uint8_t(c.w - 1));
        EXPECT_EQ(image.pixels[last + 1], uint8_t(c.h - 1));
        if (c.potW > uint32_t(c.w)) {
            // last + 7 is the alpha byte of the pixel to the right of the last one, which is
            // padding and must be transparent.
            EXPECT_EQ(image.pixels[last + 7], 0);
        }
        if (c.potH > uint32_t(c.h)) {
            // Alpha of the first pixel on the first padding row.
            EXPECT_EQ(image.pixels[(size_t(c.h) * c.potW) * 4 + 3], 0);
        }
    }
}

// 9 wide is over a maxSide of 8; a 3 x 3 image pads to 4 x 4 * 4 = 64 bytes, one over 63; the big
// BMP fails even with no limits; the others are not valid images. On each failure pixels stay
// empty.
TEST(ImageDecode, RejectsSizesBeforeDecoding) {
    const struct {
        const char* what;
        std::string file;
        uint32_t maxSide;
        size_t maxBytes;
    } cases[] = {
        {"side above the GL limit", kelo_test::EncodePng(9, 1, std::vector<uint8_t>(36, 255)), 8, 1u << 20},
        {"padded buffer above the byte limit", kelo_test::EncodePng(3, 3, std::vector<uint8_t>(36, 255)), 64, 63},
        {"huge BMP header without pixels", kelo_test::BmpHeaderOnly(30000, 30000, 0), 1u << 30, ~size_t(0)},
        {"BMP of zero width", kelo_test::BmpHeaderOnly(0, 4, 16), 4096, 1u << 20},
        {"not an image", std::string("hello, not an image"), 4096, 1u << 20},
        {"empty", std::string(), 4096, 1u << 20},
    };
    for (const auto& c : cases) {
        DecodedImage image;
        EXPECT_FALSE(Decode(c.file, &image, c.maxSide, c.maxBytes)) << c.what;
        EXPECT_TRUE(image.pixels.empty()) << c.what;
    }
}

// Below 800 MiB of physical memory the default is RGBA4444; 0 gives RGBA8888.
TEST(ImageDecode, FormatFollowsPhysicalMemory) {
    const uint64_t MiB = 1024 * 1024;
    EXPECT_EQ(DefaultTexturePixelFormat(799 * MiB), TexturePixelFormat::kRGBA4444);
    EXPECT_EQ(DefaultTexturePixelFormat(800 * MiB), TexturePixelFormat::kRGBA8888);
    EXPECT_EQ(DefaultTexturePixelFormat(0), TexturePixelFormat::kRGBA8888);
    DecodedImage image;
    ASSERT_TRUE(
        Decode(kelo_test::EncodePng(1, 1, {255, 200, 9, 255}), &image, 64, 1u << 20, TexturePixelFormat::kRGBA4444));
    EXPECT_EQ(image.pixels[0], 255);
    // Each channel is rounded to one of 16 levels and expanded by 17: round(200 * 15 / 255) = 12
    // -> 204, round(9 * 15 / 255) = 1 -> 17, 255 stays 255.
    EXPECT_EQ(image.pixels[1], 204);
    EXPECT_EQ(image.pixels[2], 17);
    EXPECT_EQ(image.pixels[3], 255);
}

}  // namespace
