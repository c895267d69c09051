/*
 * Decides whether a room may be laid on a dig grid at an offset: the 3 x 3 block of every non-zero
 * room cell must land inside the grid on values in [lo, hi] or equal to allowed. RoomFits checks
 * cell by cell. RoomFitTest gives the same answer, but it first rejects offsets by bounds and
 * accepts any whose ringed box holds nothing disallowed, using a DisallowedCells table counted
 * beforehand with the same lo, hi and allowed.
 */
#include "modules/dungeon/room_fit.h"

#include <algorithm>
#include <numeric>

namespace kelo {

bool RoomFits(const IntGrid& grid, const IntGrid& room, int64_t dx, int64_t dy, int32_t lo, int32_t hi,
              int32_t allowed) {
    for (int32_t x = 0; x < room.width; ++x) {
        for (int32_t y = 0; y < room.height; ++y) {
            if (room[x][y] == 0) continue;
            for (int64_t i = x + dx - 1; i <= x + dx + 1; ++i) {
                for (int64_t j = y + dy - 1; j <= y + dy + 1; ++j) {
                    if (!grid.Inside(i, j)) return false;
                    int32_t v = grid[static_cast<int32_t>(i)][j];
                    if ((v < lo || v > hi) && (allowed == 0 || v != allowed)) return false;
                }
            }
        }
    }
    return true;
}

}  // namespace kelo

namespace kelo {

void DisallowedCells::Count(const IntGrid& grid, int32_t lo, int32_t hi, int32_t allowed) {
    height_ = grid.height;
    const size_t h1 = static_cast<size_t>(grid.height) + 1;
    sums_.assign((static_cast<size_t>(grid.width) + 1) * h1, 0);
    for (int32_t x = 0; x < grid.width; ++x) {
        for (int32_t y = 0; y < grid.height; ++y) {
            const int32_t v = grid[x][y];
            const int32_t isBad = (v < lo || v > hi) && (allowed == 0 || v != allowed);
            // Inclusion-exclusion: entry (x+1, y+1) counts the bad cells in columns 0..x and rows
            // 0..y, while row and column 0 of the table stay 0, so In needs no edge cases.
            sums_[(x + 1) * h1 + y + 1] = sums_[x * h1 + y + 1] + sums_[(x + 1) * h1 + y] - sums_[x * h1 + y] + isBad;
        }
    }
}

RoomFitTest::RoomFitTest(const IntGrid& grid, const DisallowedCells& disallowed, const IntGrid& room, int32_t lo,
                         int32_t hi, int32_t allowed)
    : grid_(grid), disallowed_(disallowed), lo_(lo), hi_(hi), allowed_(allowed) {
    const GridBox box = NonZeroBox(room, 0);
    if (box.Empty()) return;
    empty_ = false;
    minX_ = box.x0;
    maxX_ = box.x1;
    minY_ = box.y0;
    maxY_ = box.y1;
    // The box grown by one cell on each side, so the ring cell minX - 1 of a room cell at minX
    // gets mark index 0.
    const int32_t cw = maxX_ - minX_ + 3, ch = maxY_ - minY_ + 3;
    std::vector<uint8_t> mark(static_cast<size_t>(cw) * ch, 0);
    std::vector<GridCell> cells;
    for (int32_t x = minX_; x <= maxX_; ++x) {
        for (int32_t y = minY_; y <= maxY_; ++y) {
            if (room[x][y] == 0) continue;
            for (int32_t a = -1; a <= 1; ++a) {
                for (int32_t b = -1; b <= 1; ++b) {
                    uint8_t& m = mark[static_cast<size_t>(x + a - minX_ + 1) * ch + (y + b - minY_ + 1)];
                    if (m) continue;
                    m = 1;
                    cells.push_back({x + a, y + b});
                }
            }
        }
    }
    // A stride coprime to the count visits each cell once, spread over the room.
    const size_t n = cells.size();
    // For n = 25: 7919 % 25 = 19, which is coprime, so the order is 0, 19, 13, 7, 1, 20, ... with
    // every index once. n is at least 9, since one room cell covers nine cells.
    size_t stride = 7919 % n;
    while (n > 1 && (stride == 0 || std::gcd(stride, n) != 1)) stride = (stride + 1) % n;
    covered_.reserve(n);
    for (size_t i = 0, k = 0; i < n; ++i, k = (k + stride) % n) covered_.push_back(cells[n > 1 ? k : 0]);
}

bool RoomFitTest::Fits(int64_t dx, int64_t dy) const {
    if (empty_) return true;
    const int64_t x0 = minX_ + dx - 1, x1 = maxX_ + dx + 1, y0 = minY_ + dy - 1, y1 = maxY_ + dy + 1;
    // The edges of the ringed box are covered cells, so the box lies inside the grid exactly when
    // RoomFits' bounds test passes, and the covered cells below need no bounds checks.
    if (x0 < 0 || y0 < 0 || x1 >= grid_.width || y1 >= grid_.height) return false;
    // A non-zero count may come from box cells that no block covers, so the covered cells are then
    // read one by one.
    if (disallowed_.In(x0, y0, x1, y1) == 0) return true;
    for (const GridCell& c : covered_) {
        const int32_t v = grid_[static_cast<int32_t>(c.x + dx)][c.y + dy];
        if ((v < lo_ || v > hi_) && (allowed_ == 0 || v != allowed_)) return false;
    }
    return true;
}

}  // namespace kelo
