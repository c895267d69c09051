// The matrix product against its entries written out, bit for bit, over awkward values and written over either
// operand; and the render-state product written over the parent.
#include "engine/render_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Entry (i, j) of a x b as one written-out sum, the order every product of the engine keeps.
float ProductEntry(const float* a, const float* b, int i, int j) {
    return a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
}

bool SameFloat(float x, float y) { return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0; }

TEST(MatrixProduct, IsTheWrittenOutSumsBitForBit) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float matrices[][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {-0.0f, 0, 0, 0, -0.0f, 0, -0.0f, 0, 1},  // -0 + 0 is +0: no entry may be copied through
        {0.1f, 0.7f, 0, -0.3f, 1e-3f, 0, 1e7f, -3.25f, 1},
        {1.5f, -2, 0.25f, 3, 0.5f, -1, 7, 9, 2},  // m2, m5, m8 off their usual 0, 0, 1
        {tiny, 1e30f, 0, -1e30f, tiny, 0, 1e-30f, 3, 1},
        {inf, 0, 0, 0, 1, 0, nan, 2, 1},
    };
    for (const auto& a : matrices) {
        for (const auto& b : matrices) {
            float expected[9];
            for (int k = 0; k < 9; ++k) expected[k] = ProductEntry(a, b, k / 3, k % 3);
            float out[9], overA[9], overB[9];
            std::memcpy(overA, a, sizeof overA);
            std::memcpy(overB, b, sizeof overB);
            kelo::MultiplyMatrix3(out, a, b);
            kelo::MultiplyMatrix3(overA, overA, b);
            kelo::MultiplyMatrix3(overB, a, overB);
            for (int k = 0; k < 9; ++k) {
                EXPECT_TRUE(SameFloat(out[k], expected[k])) << k << ": " << out[k] << " " << expected[k];
                EXPECT_TRUE(SameFloat(overA[k], expected[k])) << k;
                EXPECT_TRUE(SameFloat(overB[k], expected[k])) << k;
            }

            kelo::RenderState parent, own;
            std::memcpy(parent.matrix, b, sizeof parent.matrix);
            std::memcpy(own.matrix, a, sizeof own.matrix);
            parent.colour = 0x80FF8000u;
            parent.offsetR = 1.5f;
            own.id = 7;
            own.blendType = 2;
            kelo::ConcatRenderState(&parent, own, parent);  // over the parent
            for (int k = 0; k < 9; ++k) EXPECT_TRUE(SameFloat(parent.matrix[k], expected[k])) << k;
            EXPECT_EQ(parent.id, 7u);
            EXPECT_EQ(parent.colour, 0x80FF8000u);
            EXPECT_EQ(parent.blendType, 2u);
            EXPECT_EQ(parent.offsetR, 1.5f);
        }
    }
}

}  // namespace
