#pragma once
// The 2D framework's texture object: one GL texture of power-of-two size holding an image of a smaller content
// size. The drawers read its GL name, content size, covered share (maxS, maxT) and premultiplied flag.

#include <cstdint>

class Texture2D {
public:
    // How its texels are stored: four bytes (red, green, blue, alpha), or two (luminance, alpha) for images whose
    // texels are all grey; sampling either gives the same colour.
    enum class Texels : uint8_t { kRgba, kLuminanceAlpha };

    Texture2D() = default;
    ~Texture2D();
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    // Uploads RGBA8888 pixels (pixelsWide x pixelsHigh, the first row at t = 0; null = blank) into a
    // new GL texture with linear filtering and clamped wrap; the content covers contentWidth x contentHeight
    // pixels of it. Needs a current GL context. False (and no texture) for sizes of 0, a content larger than the
    // pixels, or a GL failure. With kLuminanceAlpha the pixels are two bytes each, luminance first.
    bool InitWithData(const void* rgba, uint32_t pixelsWide, uint32_t pixelsHigh, float contentWidth,
                      float contentHeight, bool premultipliedAlpha, Texels texels = Texels::kRgba);

    uint32_t Name() const { return name_; }
    uint32_t PixelsWide() const { return pixelsWide_; }
    uint32_t PixelsHigh() const { return pixelsHigh_; }
    float ContentWidth() const { return contentWidth_; }
    float ContentHeight() const { return contentHeight_; }
    float MaxS() const { return maxS_; }
    float MaxT() const { return maxT_; }
    bool HasPremultipliedAlpha() const { return premultiplied_; }
    Texels Format() const { return texels_; }

private:
    uint32_t name_ = 0;
    uint32_t pixelsWide_ = 0;
    uint32_t pixelsHigh_ = 0;
    float contentWidth_ = 0.0f;
    float contentHeight_ = 0.0f;
    float maxS_ = 0.0f;
    float maxT_ = 0.0f;
    bool premultiplied_ = false;
    Texels texels_ = Texels::kRgba;
};
