#pragma once
// Reading the generated map: the tile each cell shows, and distance maps over a dig grid or the cell map.
#include <cstdint>

#include "modules/dungeon/dungeon_state.h"

namespace kelo {

// The layer whose non-zero tile has the lowest drawPriority (a later layer replaces only with a strictly lower one;
// start 10,000); layer 0 when none qualifies. skipLayer2 leaves layer 2 out.
int32_t TopLayerOfCell(const DungeonState& state, int32_t x, int32_t y, bool skipLayer2);
// The tile of the cell's top layer.
int32_t MapTileAt(const DungeonState& state, int32_t x, int32_t y);
// OR of the catalog flags of the cell's four tiles.
uint64_t CellTileFlags(const DungeonState& state, int32_t x, int32_t y);

// Step costs from a dig grid: undug values -30,000..0 obstruct (-2), dug values 1..30,000 cost 1, all others stay.
void DigCostGrid(const IntGrid& dig, IntGrid& cost);
// Step costs from the cell map: -2 where the cell's tiles have any impassable flag, else 1.
void MapCostGrid(const DungeonState& state, IntGrid& cost);
// Distances from (x, y) over the cost grid: every cell kUnreached but the source, then the distance scan. A source
// outside the grid reaches nothing.
void ScanFrom(DungeonState& state, const IntGrid& cost, int64_t x, int64_t y, IntGrid& distance);

}  // namespace kelo
