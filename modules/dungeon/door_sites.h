#pragma once
// Where a room may get its doors: one candidate per direction, each an empty cell just outside the room with a clear
// run of ten cells ahead of it. Directions: 0 up (0, -1), 1 down (0, +1), 2 left (-1, 0), 3 right (+1, 0).
#include <cstdint>

#include "modules/dungeon/int_grid.h"

namespace kelo {

class RandomStream;

constexpr int32_t kDirX[4] = {0, 0, -1, 1};
constexpr int32_t kDirY[4] = {-1, 1, 0, 0};

// 1, 0, 3, 2 for 0..3; 7, 6, 5, 4 for 4..7; -1 for anything else.
int32_t OppositeDirection(int32_t d);

struct DoorSites {
    GridCell site[4];   // (-1, -1) where a direction has none
    GridCell origin;    // the site a hallway grew from, (-1, -1) without hallway
    GridCell first[4];  // the sites as found, before any hallway
    bool Has(int32_t d) const { return site[d].x != -1; }
    bool HasHallway() const { return origin.x != -1; }
};

// The direction a door at (x, y) would face: the cell behind it (x - dx, y - dy) is room floor (1 or 1000) and the
// cell ahead inside the grid; -1 for a cell holding floor, for no such direction, or for two of them.
int32_t DoorSiteDirection(const IntGrid& grid, int64_t x, int64_t y);

// One site per direction, drawn among the cells whose ten cells ahead are empty (door marks set earlier in the
// x-then-y scan count as filled).
void FindDoorSites(const IntGrid& grid, DoorSites& sites, RandomStream& random);

}  // namespace kelo
