#pragma once
// Writing a room grid into another grid at an offset.
#include <cstdint>

#include "modules/dungeon/int_grid.h"

namespace kelo {

// For every room cell whose target lies inside the grid and which has a non-zero neighbour among its eight in the
// room grid: a non-zero cell writes 1000, a zero cell writes fill, or -2000 instead when outCorridor is set, fill is
// at least -2000 and one of its non-zero neighbours is greater than 1. Cells without such a neighbour write
// nothing. Grids of one size.
void StampRoom(IntGrid& grid, const IntGrid& room, int64_t dx, int64_t dy, int32_t fill, bool outCorridor);

}  // namespace kelo
