#pragma once
// Autogenerators: decorations a finished map gets, each entry spawning its tile at a share of the cells that fit it
// and spreading it to neighbours with a falling probability.
#include <cstdint>

namespace kelo {

struct DungeonState;
struct AutoGeneratorEntry;

// Entries 1..31 in order; entries with minPercent 0, a layer outside 0..3 or a tile outside the catalog are
// skipped.
void RunAutoGenerators(DungeonState& state);

// A type < 0 matches anything; cells with any flag of 0x300032c never fit; then a dungeon type whose tile is a
// foundation (catalog flag 4) fits, and otherwise the cell fits only when none of its tiles is a foundation.
bool CellFitsAutoGenerator(const DungeonState& state, int32_t x, int32_t y, int32_t dungeonType, int32_t liquidType);

// Writes the tile into the layer unless the layer holds it already, the present tile draws above it (unless force),
// layer 3 is asked for on a cell with an obstruction, or (checkTop) the cell's top tile outside layer 2 draws above
// it. Marks the cell (flag 0x10000) when the new tile has catalog flag 0x800 and the old one had not.
bool CanSetLayerTile(DungeonState& state, int32_t layer, int32_t tile, int32_t x, int32_t y, bool checkTop, bool force);

}  // namespace kelo
