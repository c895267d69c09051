#pragma once
// The corridor between two undug cells of a dig grid: among the shortest paths over cells whose 3 x 3 block is undug
// (the ends excepted), those with the fewest turns, one chosen at random in the order a breadth-first walk over all
// paths would find them. The paths are counted over the shortest-path graph, never listed: their number grows as
// C(2k, k) with the distance.
#include <cstdint>

#include "modules/dungeon/int_grid.h"

namespace kelo {

class RandomStream;

constexpr int32_t kHallwayValue = 1000;

// Ends outside the grid or already dug (value >= 1) answer 0 without a search or a draw. maxLen < 1 means
// width * height. Returns the number of cells of the corridor (ends included) after setting them to kHallwayValue, or
// 0 when no corridor of at most maxLen cells exists.
int64_t ConnectHallway(IntGrid& grid, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t maxLen,
                       RandomStream& random);

}  // namespace kelo
