#pragma once
// Loop paths: a wall cell between two floor cells becomes a door when walking from one to the other takes longer
// than minDistance, so long detours get a short cut.
#include <cstdint>

#include "modules/dungeon/int_grid.h"

namespace kelo {

struct DungeonState;

// Cells in shuffled order (width * height draws); each holding -2000..0 with floor (1..1000) on both sides, across
// (1, 0) and then (0, 1), becomes 2000 when the walk between the two sides exceeds minDistance (unreached counts
// as 30,000). Opened doors count as floor for later cells. Nothing happens for minDistance < 0.
void AddLoopPaths(DungeonState& state, IntGrid& dig, int64_t minDistance);

}  // namespace kelo
