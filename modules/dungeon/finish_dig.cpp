/*
 * Writes the cell map from a finished dig grid, then reclassifies its walls. FinishDig maps each
 * dig value range to a layer-0 tile, sets a layer-1 liquid for lake values and draws from the
 * shared stream for door values. It then calls FinishWalls, which turns walls into granite or
 * granite back into walls by checking the eight neighbours through CellTileFlags.
 */
#include "modules/dungeon/finish_dig.h"

#include "modules/dungeon/dungeon_state.h"
#include "modules/dungeon/lakes.h"
#include "modules/dungeon/map_readers.h"

namespace kelo {

void FinishDig(DungeonState& state, const IntGrid& dig) {
    // A missing map or a dig grid of another size leaves every cell untouched and skips
    // FinishWalls as well.
    if (!state.HasMap() || dig.width != state.width || dig.height != state.height) return;
    const int32_t doorPercent = state.options.Get(DungeonOption::DOOR_PERCENT);
    for (int32_t x = 0; x < dig.width; ++x) {
        for (int32_t y = 0; y < dig.height; ++y) {
            const int32_t v = dig[x][y];
            int32_t* layers = state.Cell(x, y).layers;
            // A value caught by no branch leaves layer 0 as it was. -4000 is tested before the v <
            // -1 branch, so it becomes the dig mark, not a wall.
            if (v == 1 || (v >= 1000 && v <= 1999)) {
                layers[0] = kTileFloor;
            } else if (v >= kLakeBase && v <= kLakeBase + 999) {
                layers[0] = kTileFloor;
                // The liquid index is v - kLakeBase, and only indices below kTileCatalogSize are
                // written.
                if (v - kLakeBase < kTileCatalogSize) layers[1] = v - kLakeBase;
            } else if (v >= 2000 && v <= 2999) {
                // Each door value costs one draw, so every later draw from the stream depends on
                // how many door values the dig holds.
                layers[0] = state.random.Chance(doorPercent) ? kTileDoor : kTileFloor;
            } else if (v == -4000) {
                layers[0] = kTileDigMark;
            } else if (v == 0 || v < -1) {
                layers[0] = kTileWall;
            }
        }
    }
    FinishWalls(state);
}

void FinishWalls(DungeonState& state) {
    // A neighbour obstructs only when both of its lowest two flag bits are set.
    auto obstructs = [&](int32_t x, int32_t y) { return (CellTileFlags(state, x, y) & 3) == 3; };
    for (int32_t x = 0; x < state.width; ++x) {
        for (int32_t y = 0; y < state.height; ++y) {
            int32_t& tile = state.Cell(x, y).layers[0];
            if (tile != kTileWall && tile != kTileGranite) continue;
            bool allObstruct = true;
            // Neighbours off the map are skipped, so a corner cell is judged on its three inside
            // neighbours. The loops stop at the first neighbour that does not obstruct. Tiles are
            // rewritten in place, so neighbours earlier in x, y order are read with their updated
            // tile.
            for (int32_t a = -1; a <= 1 && allObstruct; ++a)
                for (int32_t b = -1; b <= 1 && allObstruct; ++b)
                    if ((a || b) && state.Inside(x + a, y + b)) allObstruct = obstructs(x + a, y + b);
            if (tile == kTileWall && allObstruct)
                tile = kTileGranite;
            else if (tile == kTileGranite && !allObstruct)
                tile = kTileWall;
        }
    }
}

}  // namespace kelo
