#include "modules/dungeon/room_fit.h"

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
