#pragma once
// Smoothing a dig grid: nooks and notches surrounded by floor are filled.
#include <cstdint>

#include "modules/dungeon/int_grid.h"

namespace kelo {

// On a copy: every cell holding < 1 with at least minNeighbours cells > 0 among its eight (inside the grid) gets
// value.
void SmoothGrid(IntGrid& dig, int64_t minNeighbours, int32_t value);

}  // namespace kelo
