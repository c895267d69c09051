#pragma once
// A hallway grown out of a room from one of its door sites, straight and optionally bent, after which the room's
// only door site is the cell beyond the hallway's end.
#include "modules/dungeon/door_sites.h"

namespace kelo {

class RandomStream;
struct DungeonOptions;

// Draws the length, the bend percentage and the order of the four directions (six draws), then for each direction
// in that order the bend direction when oblique, until one direction's site exists and its hallway would end inside
// the grid. Without such a direction the room keeps its sites and gets no hallway.
void AttachHallway(IntGrid& grid, DoorSites& sites, bool oblique, const DungeonOptions& options, RandomStream& random);

}  // namespace kelo
