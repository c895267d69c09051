#pragma once
// Field of view on an opacity grid: eight octants scanned with integer slopes. A cell blocks sight when its opacity
// byte, sign-extended, has a bit outside the mask; cells off the grid block sight and are never marked.
#include <cstdint>

namespace kelo {

struct NavFovGrid {
    const uint8_t* opacity = nullptr;
    uint8_t* visible = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

struct NavCellBox {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
};

// Marks the cells visible from (ox, oy), which must lie inside the grid, within Chebyshev distance `radius`, and
// returns the box of every cell marked (the caller clears only that box next time).
NavCellBox NavComputeFieldOfView(const NavFovGrid& grid, int32_t ox, int32_t oy, int32_t radius, int32_t mask);

}  // namespace kelo
