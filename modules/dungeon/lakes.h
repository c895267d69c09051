#pragma once
// Lakes: blobs placed over the dug area and filled with one of five liquid kinds, each with its wreath of shore
// tiles. Dig values 4000..4999 mark lake floor (value - 4000 is the liquid or wreath tile).
#include <cstdint>

#include "modules/dungeon/int_grid.h"

namespace kelo {

struct DungeonState;

struct LiquidKind {
    int32_t liquid, wreath, width;
};
constexpr LiquidKind kLiquidKinds[5] = {{13, 0, 0}, {12, 13, 2}, {14, 15, 1}, {17, 18, 2}, {16, 0, 0}};
// The kind a first lake keeps when the weights choose none.
constexpr LiquidKind kNoLiquidChosen = {11, 11, 0};
constexpr int32_t kLakeBase = 4000;

// LAKE_MIN_COUNT..LAKE_MAX_COUNT blobs, each placed at the first of LAKE_MAX_TRY random offsets where it lies inside
// the grid, overlaps no earlier lake and covers at least one dug cell; lakeMap gets 1 on the lakes.
void PlaceLakes(DungeonState& state, const IntGrid& dig, IntGrid& lakeMap);
// Floods each lake (cells within four of each other form one lake) with a liquid chosen by the weights, then its
// wreath.
void FillLakes(DungeonState& state, IntGrid& dig, IntGrid& lakeMap);
// PlaceLakes then FillLakes.
void DesignLakes(DungeonState& state, IntGrid& dig);

}  // namespace kelo
