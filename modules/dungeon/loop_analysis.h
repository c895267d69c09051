#pragma once
// Loop and chokepoint analysis of the finished map. Cell flags: 0x200000 on a loop around an obstacle, 0x400000 a
// chokepoint (a one-cell-wide passage), 0x800000 a chokepoint whose area count lowered its value. With distances,
// the chokepoint grid gets per cell the smallest area (cells, capped at 10,000) behind a chokepoint covering it.
#include <cstdint>

namespace kelo {

struct DungeonState;

constexpr uint64_t kCellOnLoop = 0x200000;
constexpr uint64_t kCellChokepoint = 0x400000;
constexpr uint64_t kCellChokeArea = 0x800000;
constexpr uint64_t kCellAreaBlocked = 0x1000000;  // impassable for area counts
constexpr uint64_t kCellAreaHeavy = 0x2000000;    // weighs 10,000 in an area count

void AnalyzeLoops(DungeonState& state, bool withDistances);

}  // namespace kelo
