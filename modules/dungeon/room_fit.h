#pragma once
// The placement test of a room grid against a dig grid.
#include <cstdint>
#include <cstddef>
#include <vector>

#include "modules/dungeon/int_grid.h"

namespace kelo {

// True when every room cell's (non-zero cell's) 3 x 3 block, moved by (dx, dy), lies inside the grid and holds
// values in [lo, hi] or equal to allowed (allowed 0: no such exception). Both grids of one size.
bool RoomFits(const IntGrid& grid, const IntGrid& room, int64_t dx, int64_t dy, int32_t lo, int32_t hi,
              int32_t allowed);

}  // namespace kelo

namespace kelo {

// The disallowed cells of a grid (values outside [lo, hi] and not equal to allowed), counted for any rectangle at
// once. A grid that does not change serves every room tried on it with one count.
class DisallowedCells {
public:
    void Count(const IntGrid& grid, int32_t lo, int32_t hi, int32_t allowed);
    // In columns x0..x1 and rows y0..y1, all inside the grid.
    int64_t In(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
        return Before(x1 + 1, y1 + 1) - Before(x0, y1 + 1) - Before(x1 + 1, y0) + Before(x0, y0);
    }

private:
    // Disallowed cells in columns < x and rows < y.
    int64_t Before(int64_t x, int64_t y) const { return sums_[static_cast<size_t>(x) * (height_ + 1) + y]; }

    int32_t height_ = 0;
    std::vector<int32_t> sums_;
};

// RoomFits for one room tried at many offsets against an unchanging grid: the same answers, found at once for
// offsets that put the room's ring outside the grid or that cover no disallowed value, and cell by cell only
// otherwise. `disallowed` counts the grid with the same lo, hi and allowed. Neither grid may change while the test
// is used.
class RoomFitTest {
public:
    RoomFitTest(const IntGrid& grid, const DisallowedCells& disallowed, const IntGrid& room, int32_t lo, int32_t hi,
                int32_t allowed);
    bool Fits(int64_t dx, int64_t dy) const;

private:
    const IntGrid& grid_;
    const DisallowedCells& disallowed_;
    int32_t lo_, hi_, allowed_;
    bool empty_ = true;
    int32_t minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;  // the room's non-zero cells
    // Every cell some room cell's 3 x 3 block covers, once each, in a scattered order: a disallowed patch under the
    // room is met after a few cells instead of after a sweep over the columns before it.
    std::vector<GridCell> covered_;
};

}  // namespace kelo
