/*
 * Reads each cell's tiles through the catalog, and turns a dig grid or the cell map into step
 * costs for the distance scan. Cells are stored column by column, at x * height + y.
 */
#include "modules/dungeon/map_readers.h"

namespace kelo {

int32_t TopLayerOfCell(const DungeonState& state, int32_t x, int32_t y, bool skipLayer2) {
    const DungeonCell& cell = state.cells[static_cast<size_t>(x) * state.height + y];
    int32_t layer = 0, priority = 10000;
    for (int32_t i = 0; i < 4; ++i) {
        // Empty layers (tile 0) and, when asked, layer 2 never compete; on a tie the earlier layer
        // stays.
        if ((skipLayer2 && i == 2) || cell.layers[i] == 0) continue;
        int32_t p = state.catalog.At(cell.layers[i]).drawPriority;
        if (p < priority) {
            priority = p;
            layer = i;
        }
    }
    return layer;
}

int32_t MapTileAt(const DungeonState& state, int32_t x, int32_t y) {
    return state.cells[static_cast<size_t>(x) * state.height + y].layers[TopLayerOfCell(state, x, y, false)];
}

uint64_t CellTileFlags(const DungeonState& state, int32_t x, int32_t y) {
    const DungeonCell& cell = state.cells[static_cast<size_t>(x) * state.height + y];
    uint64_t flags = 0;
    // All four layers are ORed, empty ones included, so whatever flags the catalog holds for tile
    // 0 apply as well.
    for (int32_t tile : cell.layers) flags |= state.catalog.At(tile).flags;
    return flags;
}

void DigCostGrid(const IntGrid& dig, IntGrid& cost) {
    for (size_t i = 0; i < dig.values.size(); ++i) {
        int32_t v = dig.values[i];
        // Example: -5 gives kObstruction, 4500 gives 1, and 40000 stays 40000.
        cost.values[i] = v >= -30000 && v <= 0 ? kObstruction : v >= 1 && v <= 30000 ? 1 : v;
    }
}

void MapCostGrid(const DungeonState& state, IntGrid& cost) {
    for (int32_t x = 0; x < cost.width; ++x)
        for (int32_t y = 0; y < cost.height; ++y)
            cost[x][y] = CellTileFlags(state, x, y) & kTileImpassable ? kObstruction : 1;
}

void ScanFrom(DungeonState& state, const IntGrid& cost, int64_t x, int64_t y, IntGrid& distance) {
    // Filling first means a source outside the grid leaves a grid that is unreached everywhere.
    FillIntGrid(distance, kUnreached);
    if (!distance.Inside(x, y)) return;
    distance[static_cast<int32_t>(x)][y] = 0;
    state.scan.Run(distance, cost);
}

}  // namespace kelo
