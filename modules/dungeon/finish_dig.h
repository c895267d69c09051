#pragma once
// Turning a dig grid into the cell map's tiles: floor, lake floor with its liquid, doors, walls, and granite where
// a wall touches no open cell.
#include "modules/dungeon/int_grid.h"

namespace kelo {

struct DungeonState;

constexpr int32_t kTileGranite = 1;
constexpr int32_t kTileFloor = 2;
constexpr int32_t kTileWall = 3;
constexpr int32_t kTileDoor = 4;
constexpr int32_t kTileDigMark = 10;

// Layer 0 (and layer 1 on lakes) from the dig values, one DOOR_PERCENT draw per door value in x, then y order; then
// FinishWalls. The caller releases the dig grid. Liquid tiles outside the catalog leave layer 1 as it is.
void FinishDig(DungeonState& state, const IntGrid& dig);
// A wall all of whose neighbours obstruct (or lie outside) becomes granite; granite next to an open cell a wall.
void FinishWalls(DungeonState& state);

}  // namespace kelo
