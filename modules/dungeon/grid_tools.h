#pragma once
// Tools scripts use on scratch grids while composing rooms: merge one grid into another at a random offset, fit a
// room into a dig grid near its centre, rotate a grid about its centre.
#include <cstdint>
#include <string>

#include "modules/dungeon/int_grid.h"

namespace kelo {

class RandomStream;

// The option selects both the placement ("top", "bottom", "left", "right", else random in both axes) and the
// operation ("sub" clears, "xor" flips the lowest bit, anything else sets 1). Grids of one size; dst may be src.
void MergeGrid(IntGrid& dst, const IntGrid& src, const std::string& option, RandomStream& random);

struct GridFit {
    bool found = false;
    int32_t x = 0, y = 0, dx = 0, dy = 0, cx = 0, cy = 0;
};
// Tries the offsets within 15 cells of the centre in a shuffled order (width * height draws) and copies src's
// positive cells into dst at the first one where src fits among values -2000..0.
GridFit FitGrid(IntGrid& dst, const IntGrid& src, RandomStream& random);

// About the centre ((width - 1) div 2, (height - 1) div 2), each cell taking the source cell its inverse rotation
// lands on (rounded half away from zero), 0 from outside. A non-finite angle leaves every cell 0.
void RotateGrid(IntGrid& grid, double angle);

}  // namespace kelo
