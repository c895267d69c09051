#pragma once
// Headless OpenGL ES contexts for render tests: a hidden window of SDL's offscreen video driver with an ES 2 or
// ES 1.1 context, and pixel read-back.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/texture2d.h"
#include "engine/texture_record.h"
#include "tests/support/test_context.h"

namespace kelo {

enum class GlApi { kES2, kES1 };

const char* GlApiName(GlApi api);

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A width x height RGBA8888 window with a context of the API, made current with the viewport covering it. One
// window and context per API and size live for the whole process: destroying a context makes Mesa unload with
// allocations the leak checker would report.
class GlTestContext {
public:
    // False with the reason when SDL or the driver cannot make one.
    bool Create(GlApi api, int width, int height, std::string* reason);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Window pixel (x, y), origin bottom left, y up (glReadPixels).
    Rgba ReadPixel(int x, int y) const;
    void Clear(Rgba colour) const;

private:
    int width_ = 0;
    int height_ = 0;
};

// A texture object and its record made from RGBA8888 texels (first row at t = 0).
struct TestTexture {
    std::unique_ptr<Texture2D> texture;
    TextureRecord record;
};
TestTexture MakeTestTexture(int width, int height, const std::vector<Rgba>& texels, bool premultiplied);

// Fixture of tests run on both APIs: a 64 x 64 context of the parameter's API, blending on, and a platform
// context whose screen is the window. Skips with the reason when no context can be made.
class GlApiTest : public ::testing::TestWithParam<GlApi> {
protected:
    static constexpr int kSize = 64;
    void SetUp() override;
    void TearDown() override;

    GlTestContext gl_;
    TestContext platform_;
    std::unique_ptr<ScopedContext> scope_;
};

// Channel-wise comparison within a tolerance, with the pixel in the failure message.
::testing::AssertionResult NearRgba(const Rgba& actual, const Rgba& expected, int tolerance);

}  // namespace kelo
