#pragma once
// The placement test of a room grid against a dig grid.
#include <cstdint>

#include "modules/dungeon/int_grid.h"

namespace kelo {

// True when every room cell's (non-zero cell's) 3 x 3 block, moved by (dx, dy), lies inside the grid and holds
// values in [lo, hi] or equal to allowed (allowed 0: no such exception). Both grids of one size.
bool RoomFits(const IntGrid& grid, const IntGrid& room, int64_t dx, int64_t dy, int32_t lo, int32_t hi,
              int32_t allowed);

}  // namespace kelo
