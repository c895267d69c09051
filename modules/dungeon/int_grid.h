#pragma once
// Integer grids of the dungeon generator: width x height int32 values addressed grid[x][y], one block of values plus
// a column-pointer array (column x starts at value x * height), so an access is two loads.
#include <cstdint>
#include <vector>

namespace kelo {

class RandomStream;

struct IntGrid {
    IntGrid(int32_t width, int32_t height);  // every value 0
    IntGrid(const IntGrid&) = delete;
    IntGrid& operator=(const IntGrid&) = delete;

    int32_t* operator[](int32_t x) { return columns[x]; }
    const int32_t* operator[](int32_t x) const { return columns[x]; }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    bool SameSize(const IntGrid& other) const { return width == other.width && height == other.height; }
    int64_t CellCount() const { return static_cast<int64_t>(width) * height; }

    int32_t width, height;
    std::vector<int32_t> values;
    std::vector<int32_t*> columns;
};

// dst and src of one size.
void CopyIntGrid(IntGrid& dst, const IntGrid& src);
void FillIntGrid(IntGrid& grid, int32_t v);
// Every value with min <= value <= max becomes v.
void ReplaceGridRange(IntGrid& grid, int32_t min, int32_t max, int32_t v);
// Columns x..x + w - 1, rows y..y + h - 1, clipped to the grid.
void FillGridRect(IntGrid& grid, int64_t x, int64_t y, int64_t w, int64_t h, int32_t v);
// Every cell (i, j) of the grid with (i - x)^2 + (j - y)^2 < r^2 + r; 64-bit arithmetic, so any radius is safe.
void FillGridCircle(IntGrid& grid, int64_t x, int64_t y, int64_t r, int32_t v);

struct GridCell {
    int32_t x = -1, y = -1;
};

// The smallest box holding every non-zero value, grown by `margin` cells on each side and clipped to the grid;
// empty (x0 > x1) when every value is 0. Work that only concerns the cells near a shape needs no more of the grid.
struct GridBox {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Empty() const { return x0 > x1; }
};
GridBox NonZeroBox(const IntGrid& grid, int32_t margin);
// A random cell holding v (the m-th in x, then y order, m = Range(0, k - 1)); (-1, -1) and no draw when none.
GridCell PickGridCell(const IntGrid& grid, int32_t v, RandomStream& random);

}  // namespace kelo
