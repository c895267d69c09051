/*
 * Writes a designed room into a grid at an offset, overwriting whatever the grid held there,
 * unlike WriteRoom. Room cells become 1000 and their empty neighbours the fill value, or -2000
 * beside a neighbour above 1 when outCorridor is set.
 */
#include "modules/dungeon/room_stamp.h"

namespace kelo {

void StampRoom(IntGrid& grid, const IntGrid& room, int64_t dx, int64_t dy, int32_t fill, bool outCorridor) {
    // Only cells next to a room cell are written: the room's box and its ring.
    const GridBox box = NonZeroBox(room, 1);
    for (int32_t i = box.x0; i <= box.x1; ++i) {
        for (int32_t j = box.y0; j <= box.y1; ++j) {
            const int64_t tx = i + dx, ty = j + dy;
            if (!grid.Inside(tx, ty)) continue;
            bool anyNeighbour = false, corridorNeighbour = false;
            for (int32_t a = -1; a <= 1; ++a) {
                for (int32_t b = -1; b <= 1; ++b) {
                    if ((a == 0 && b == 0) || !room.Inside(i + a, j + b)) continue;
                    const int32_t v = room[i + a][j + b];
                    if (v == 0) continue;
                    anyNeighbour = true;
                    if (v > 1) corridorNeighbour = true;
                }
            }
            // Only cells with a non-zero neighbour are written, so a room cell with none around it
            // is left out.
            if (!anyNeighbour) continue;
            int32_t& target = grid[static_cast<int32_t>(tx)][ty];
            // A neighbour above 1 marks the -2000 case (hallway cells are 1000), while a fill
            // below -2000 is kept even there.
            if (room[i][j] != 0)
                target = 1000;
            else
                target = outCorridor && fill >= -2000 && corridorNeighbour ? -2000 : fill;
        }
    }
}

}  // namespace kelo
