#include "modules/dungeon/door_sites.h"

#include "modules/dungeon/random_stream.h"

#include <memory>

namespace kelo {

int32_t OppositeDirection(int32_t d) {
    static const int32_t kOpposite[8] = {1, 0, 3, 2, 7, 6, 5, 4};
    return d >= 0 && d < 8 ? kOpposite[d] : -1;
}

int32_t DoorSiteDirection(const IntGrid& grid, int64_t x, int64_t y) {
    if (!grid.Inside(x, y) || grid[static_cast<int32_t>(x)][y] > 0) return -1;
    int32_t found = -1;
    for (int32_t i = 0; i < 4; ++i) {
        const int64_t bx = x - kDirX[i], by = y - kDirY[i];
        if (!grid.Inside(bx, by) || !grid.Inside(x + kDirX[i], y + kDirY[i])) continue;
        const int32_t behind = grid[static_cast<int32_t>(bx)][by];
        if (behind != 1 && behind != 1000) continue;
        if (found != -1) return -1;
        found = i;
    }
    return found;
}

void FindDoorSites(const IntGrid& grid, DoorSites& sites, RandomStream& random) {
    // A site lies next to a room cell, so only the room's box and its ring are searched. The marks grid is kept
    // between calls: rooms are designed many times over on a grid of one size.
    thread_local std::unique_ptr<IntGrid> kept;
    if (!kept || !kept->SameSize(grid)) kept = std::make_unique<IntGrid>(grid.width, grid.height);
    IntGrid& marks = *kept;
    CopyIntGrid(marks, grid);
    const GridBox box = NonZeroBox(grid, 1);
    for (int32_t x = box.x0; x <= box.x1; ++x) {
        for (int32_t y = box.y0; y <= box.y1; ++y) {
            if (marks[x][y] != 0) continue;
            const int32_t d = DoorSiteDirection(grid, x, y);
            if (d < 0) continue;
            bool clear = true;
            for (int32_t k = 1; k <= 10 && clear; ++k) {
                const int64_t rx = x + int64_t(k) * kDirX[d], ry = y + int64_t(k) * kDirY[d];
                if (!marks.Inside(rx, ry)) break;
                clear = marks[static_cast<int32_t>(rx)][ry] == 0;
            }
            if (clear) marks[x][y] = d + 2;
        }
    }
    for (int32_t d = 0; d < 4; ++d) sites.site[d] = PickGridCell(marks, d + 2, random);
}

}  // namespace kelo
