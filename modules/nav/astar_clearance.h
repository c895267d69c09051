#pragma once
// Clearance of a cell: 1 + the largest r up to maxSize such that every cell within Chebyshev distance r lies on the
// grid and is non-zero. That is the Chebyshev distance to the nearest zero cell or to the grid's outside, capped at
// maxSize + 1, so a two-pass distance transform finds it in linear time.
#include <cstdint>
#include <vector>

#include "modules/nav/astar_field_of_view.h"

namespace kelo {

enum class NavRecompute {
    NonZero,   // every non-zero cell
    Positive,  // only cells of clearance >= 1 (negative cells are left alone)
};

// Recomputes the chosen cells inside `window` (inclusive, already clamped to the grid, maxSize >= 1), storing the
// value negated when `negate` is set. Only which cells are zero matters, and recomputed values are never zero, so the
// order of the cells does not change the result.
void NavRecomputeClearance(std::vector<int32_t>& cells, int32_t width, int32_t height, const NavCellBox& window,
                           int32_t maxSize, NavRecompute which, bool negate, std::vector<int32_t>& scratch);

}  // namespace kelo
