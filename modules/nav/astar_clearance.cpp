#include "modules/nav/astar_clearance.h"

#include <algorithm>

namespace kelo {

void NavRecomputeClearance(std::vector<int32_t>& cells, int32_t width, int32_t height, const NavCellBox& window,
                           int32_t maxSize, NavRecompute which, bool negate, std::vector<int32_t>& scratch) {
    if (window.x1 < window.x0 || window.y1 < window.y0 || maxSize < 1) return;
    // A window reaching outside the grid would index outside the cells.
    if (window.x0 < 0 || window.y0 < 0 || window.x1 >= width || window.y1 >= height) return;
    // No cell is farther than this from the grid's outside, so a larger cap changes nothing.
    const int32_t cap = int32_t(std::min<int64_t>(int64_t(maxSize) + 1, int64_t(std::max(width, height)) + 1));
    // Zero cells farther than the cap from the window cannot lower its values: transform only this region. Cells of
    // the grid beyond the region count as far (cap); the grid's outside counts as a zero cell.
    const int32_t x0 = std::max(0, window.x0 - cap), y0 = std::max(0, window.y0 - cap);
    const int32_t x1 = std::min(width - 1, window.x1 + cap), y1 = std::min(height - 1, window.y1 + cap);
    // The region with a border of one cell: the grid's outside reads 0, grid cells beyond the region read the cap.
    const int32_t rw = x1 - x0 + 1, rh = y1 - y0 + 1;
    const size_t pw = size_t(rw) + 2;
    scratch.assign(pw * (size_t(rh) + 2), 0);
    auto at = [&](int32_t x, int32_t y) -> int32_t& { return scratch[size_t(x - x0 + 1) + size_t(y - y0 + 1) * pw]; };
    auto border = [&](int32_t x, int32_t y) { return x < 0 || y < 0 || x >= width || y >= height ? 0 : cap; };
    for (int32_t x = x0 - 1; x <= x1 + 1; ++x) {
        at(x, y0 - 1) = border(x, y0 - 1);
        at(x, y1 + 1) = border(x, y1 + 1);
    }
    for (int32_t y = y0; y <= y1; ++y) {
        at(x0 - 1, y) = border(x0 - 1, y);
        at(x1 + 1, y) = border(x1 + 1, y);
    }
    for (int32_t y = y0; y <= y1; ++y) {
        const int32_t* row = &cells[size_t(y) * size_t(width)];
        int32_t* d = &at(x0, y);
        const int32_t* up = d - pw;
        for (int32_t x = x0; x <= x1; ++x, ++d, ++up) {
            if (row[x] == 0) {
                *d = 0;
                continue;
            }
            const int32_t m = std::min(std::min(d[-1], up[-1]), std::min(up[0], up[1]));
            *d = std::min(m + 1, cap);
        }
    }
    for (int32_t y = y1; y >= y0; --y) {
        int32_t* d = &at(x1, y);
        const int32_t* down = d + pw;
        for (int32_t x = x1; x >= x0; --x, --d, --down) {
            if (*d == 0) continue;
            const int32_t m = std::min(std::min(d[1], down[1]), std::min(down[0], down[-1]));
            *d = std::min(*d, m + 1);
        }
    }
    for (int32_t y = window.y0; y <= window.y1; ++y) {
        for (int32_t x = window.x0; x <= window.x1; ++x) {
            int32_t& c = cells[size_t(x) + size_t(y) * size_t(width)];
            if (which == NavRecompute::Positive ? c < 1 : c == 0) continue;
            const int32_t d = at(x, y);
            c = negate ? -d : d;
        }
    }
}

}  // namespace kelo
