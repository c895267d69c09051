/*
 * IntGrid's storage and its whole-grid helpers. The constructor lays values out column by column
 * and points each columns entry at the start of its column, which is what grid[x][y] dereferences.
 * The helpers either walk values directly (copy, fill, replace, count) or clip a shape to the grid
 * before writing.
 */
#include "modules/dungeon/int_grid.h"

#include <algorithm>

#include "modules/dungeon/random_stream.h"

namespace kelo {

IntGrid::IntGrid(int32_t w, int32_t h)
    : width(w), height(h), values(static_cast<size_t>(w) * static_cast<size_t>(h), 0), columns(static_cast<size_t>(w)) {
    // These are raw pointers into values, so they stay valid only while values is never resized.
    for (int32_t x = 0; x < w; ++x) columns[x] = values.data() + static_cast<size_t>(x) * static_cast<size_t>(h);
}

void CopyIntGrid(IntGrid& dst, const IntGrid& src) {
    // A self-copy, or grids of different sizes, leave dst unchanged.
    if (&dst != &src && dst.SameSize(src)) std::copy(src.values.begin(), src.values.end(), dst.values.begin());
}

void FillIntGrid(IntGrid& grid, int32_t v) { std::fill(grid.values.begin(), grid.values.end(), v); }

void ReplaceGridRange(IntGrid& grid, int32_t min, int32_t max, int32_t v) {
    for (int32_t& value : grid.values)
        if (value >= min && value <= max) value = v;
}

void FillGridRect(IntGrid& grid, int64_t x, int64_t y, int64_t w, int64_t h, int32_t v) {
    if (w <= 0 || h <= 0) return;
    // The ends are formed in 128 bits, so no origin and size overflow.
    using Wide = __int128;
    // For example, on a width-10 grid, x -3 with w 5 fills columns 0 and 1, and x 8 with w 5 fills
    // columns 8 and 9. An origin past the grid gives an end at or before the start, so nothing is
    // filled.
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = static_cast<int64_t>(std::min<Wide>(Wide(x) + w, grid.width));
    int64_t y1 = static_cast<int64_t>(std::min<Wide>(Wide(y) + h, grid.height));
    for (int64_t i = x0; i < x1; ++i)
        for (int64_t j = y0; j < y1; ++j) grid[static_cast<int32_t>(i)][j] = v;
}

void FillGridCircle(IntGrid& grid, int64_t x, int64_t y, int64_t r, int32_t v) {
    if (r <= 0) return;  // (i - x)^2 + (j - y)^2 < r^2 + r never holds
    // 128-bit arithmetic: any centre and radius a script passes stays exact.
    using Wide = __int128;
    using UWide = unsigned __int128;
    Wide cx = x, cy = y, rr = r;
    // Using r^2 + r as the bound widens the circle. For r 1 the limit is 2, so the centre and its
    // four edge neighbours (distance 1) are filled, but the diagonals (2) are not.
    UWide limit = UWide(rr) * UWide(rr) + UWide(rr);
    auto square = [](Wide d) {
        UWide u = UWide(d < 0 ? -d : d);
        return u * u;
    };  // < 2^127 each
    // Only the bounding square, clipped to the grid, is scanned. A centre far off the grid gives
    // i0 > i1 and fills nothing.
    Wide i0 = std::max<Wide>(cx - rr, 0), i1 = std::min<Wide>(cx + rr, grid.width - 1);
    Wide j0 = std::max<Wide>(cy - rr, 0), j1 = std::min<Wide>(cy + rr, grid.height - 1);
    for (Wide i = i0; i <= i1; ++i)
        for (Wide j = j0; j <= j1; ++j)
            if (square(i - cx) + square(j - cy) < limit) grid[static_cast<int32_t>(i)][static_cast<int32_t>(j)] = v;
}

GridBox NonZeroBox(const IntGrid& grid, int32_t margin) {
    GridBox box;
    box.x0 = grid.width;
    box.y0 = grid.height;
    for (int32_t x = 0; x < grid.width; ++x) {
        const int32_t* column = grid[x];
        int32_t first = 0;
        while (first < grid.height && column[first] == 0) ++first;
        if (first == grid.height) continue;
        int32_t last = grid.height - 1;
        while (column[last] == 0) --last;
        box.x0 = std::min(box.x0, x);
        box.x1 = x;
        box.y0 = std::min(box.y0, first);
        box.y1 = std::max(box.y1, last);
    }
    // x1 still at -1 means no column held a non-zero value, so the default empty box is returned
    // instead of the starting values.
    if (box.x1 < 0) return GridBox{};
    // For example, a single non-zero cell at (0, 5) with margin 2 on a 10x10 grid gives x0 0, x1
    // 2, y0 3 and y1 7.
    box.x0 = std::max(box.x0 - margin, 0);
    box.y0 = std::max(box.y0 - margin, 0);
    box.x1 = std::min(box.x1 + margin, grid.width - 1);
    box.y1 = std::min(box.y1 + margin, grid.height - 1);
    return box;
}

GridCell PickGridCell(const IntGrid& grid, int32_t v, RandomStream& random) {
    int64_t count = std::count(grid.values.begin(), grid.values.end(), v);
    if (count == 0) return {};
    // One pass counts the matches, one draw picks m, and a second pass stops at the m-th match.
    // For example, three matches and m 1 return the second match in x, then y order.
    int64_t m = random.Range(0, count - 1);
    // Values are stored column by column, so their order is x, then y.
    for (size_t i = 0; i < grid.values.size(); ++i)
        if (grid.values[i] == v && m-- == 0)
            return {static_cast<int32_t>(i / grid.height), static_cast<int32_t>(i % grid.height)};
    return {};
}

}  // namespace kelo
