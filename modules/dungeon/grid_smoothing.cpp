/*
 * Fills cells below 1 that are crowded by positive cells. Neighbours are counted on a snapshot, so
 * cells filled earlier in the scan never raise later counts.
 */
#include "modules/dungeon/grid_smoothing.h"

namespace kelo {

void SmoothGrid(IntGrid& dig, int64_t minNeighbours, int32_t value) {
    IntGrid before(dig.width, dig.height);
    CopyIntGrid(before, dig);
    for (int32_t x = 0; x < dig.width; ++x) {
        for (int32_t y = 0; y < dig.height; ++y) {
            if (before[x][y] >= 1) continue;
            int64_t count = 0;
            for (int32_t a = -1; a <= 1; ++a)
                for (int32_t b = -1; b <= 1; ++b)
                    if ((a || b) && before.Inside(x + a, y + b) && before[x + a][y + b] > 0) ++count;
            // A cell has at most 8 neighbours, so a minNeighbours above 8 fills nothing.
            if (count >= minNeighbours) dig[x][y] = value;
        }
    }
}

}  // namespace kelo
