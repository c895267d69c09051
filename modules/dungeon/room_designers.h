#pragma once
// The ten room designers. Each clears the grid and draws one room of 1s (the caves: 1000s) around the grid centre,
// sized by the options; their draws come from the stream in a fixed order, so a seed reproduces the room.
#include <cstdint>

#include "modules/dungeon/int_grid.h"

namespace kelo {

class RandomStream;
struct DungeonOptions;

constexpr int32_t kRoomTypeCount = 10;

// Types: 0 cross, 1 symmetric cross, 2 small, 3 circular, 4 chunky, 5 small cave, 6 large cave, 7 entrance,
// 8 maze, 9 growing maze. Any other type leaves the grid as it is (a room a script drew stays the room). Every
// shape is clipped to the grid.
void DesignRoomShape(IntGrid& grid, int32_t roomType, const DungeonOptions& options, RandomStream& random);

// The chunky designer gives up after this many draws of a chunk centre in a row that hit no drawn cell.
constexpr int kMaxChunkMisses = 4096;
// At most this many chunks, whatever the options ask.
constexpr int64_t kMaxChunks = 4096;

}  // namespace kelo
