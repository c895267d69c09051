#include "engine/stack_blur.h"

#include <cstring>
#include <vector>

namespace kelo {

namespace {

// One line of n pixels, `step` bytes apart, read from `line` (a private copy) and written to out. With the weight of
// an offset i being radius + 1 - |i|, moving the centre one pixel right takes one of every pixel of the left half
// (centre included) away and adds one of every pixel of the right half and the next one: two running sums keep the
// weighted sum exact at constant cost.
void BlurLine(const uint8_t* line, uint8_t* out, int32_t n, int32_t step, int32_t radius) {
    const uint32_t divisor = uint32_t(radius + 1) * uint32_t(radius + 1);
    auto at = [&](int32_t i, int c) -> uint32_t {
        if (i < 0) i = 0;
        if (i >= n) i = n - 1;
        return line[size_t(i) * 4 + size_t(c)];
    };
    for (int c = 0; c < 4; ++c) {
        uint64_t sum = 0, left = 0, right = 0;
        for (int32_t i = -radius; i <= radius; ++i) sum += uint64_t(radius + 1 - (i < 0 ? -i : i)) * at(i, c);
        for (int32_t i = -radius; i <= 0; ++i) left += at(i, c);
        for (int32_t i = 1; i <= radius + 1; ++i) right += at(i, c);
        for (int32_t x = 0; x < n; ++x) {
            out[size_t(x) * size_t(step) + size_t(c)] = uint8_t(sum / divisor);
            sum = sum - left + right;
            left = left - at(x - radius, c) + at(x + 1, c);
            right = right - at(x + 1, c) + at(x + radius + 2, c);
        }
    }
}

}  // namespace

void StackBlur(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t stride,
               int32_t radius) {
    if (radius < kStackBlurMinRadius || radius > kStackBlurMaxRadius || width <= 0 || height <= 0) return;
    std::vector<uint8_t> line(size_t(width > height ? width : height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(line.data(), source + size_t(y) * size_t(stride), size_t(width) * 4);
        BlurLine(line.data(), destination + size_t(y) * size_t(stride), width, 4, radius);
    }
    for (int32_t x = 0; x < width; ++x) {
        uint8_t* column = destination + size_t(x) * 4;
        for (int32_t y = 0; y < height; ++y) std::memcpy(&line[size_t(y) * 4], column + size_t(y) * size_t(stride), 4);
        BlurLine(line.data(), column, height, stride, radius);
    }
}

}  // namespace kelo
