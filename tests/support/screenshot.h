#pragma once
// A screenshot a test's gamehost run wrote, read back for pixel probes.
#include <cstdint>
#include <string>

namespace kelo_test {

class Screenshot {
public:
    // Reads the PNG as RGBA; Loaded() is false when it cannot be read.
    explicit Screenshot(const std::string& png);
    ~Screenshot();
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    bool Loaded() const { return pixels_ != nullptr; }
    // 0xRRGGBB of the pixel, top row 0.
    uint32_t At(int x, int y) const;
    // The pixel's alpha, top row 0.
    int AlphaAt(int x, int y) const;

    int w = 0, h = 0;

private:
    unsigned char* pixels_ = nullptr;
};

// Each of red, green and blue differs by at most the tolerance.
bool NearColour(uint32_t a, uint32_t b, int tolerance);

}  // namespace kelo_test
