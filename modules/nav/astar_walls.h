#pragma once
// Wall flags of the tile grid (1, 2, 4, 8 per cell) and which of them refuse a step. The path search reads them one
// way and the line walks the other; for a step of direction d (+1 or -1) along an axis, "leave" is the flag the cell
// left must not have and "enter" the flag the cell entered must not have.
#include <cstdint>

namespace kelo {

struct NavSearchWalls {
    static int32_t LeaveX(int64_t d) { return d > 0 ? 1 : 4; }
    static int32_t EnterX(int64_t d) { return d > 0 ? 4 : 1; }
    static int32_t LeaveY(int64_t d) { return d > 0 ? 2 : 8; }
    static int32_t EnterY(int64_t d) { return d > 0 ? 8 : 2; }
};

struct NavLineWalls {
    static int32_t LeaveX(int64_t d) { return d > 0 ? 4 : 1; }
    static int32_t EnterX(int64_t d) { return d > 0 ? 1 : 4; }
    static int32_t LeaveY(int64_t d) { return d > 0 ? 8 : 2; }
    static int32_t EnterY(int64_t d) { return d > 0 ? 2 : 8; }
};

}  // namespace kelo
