#pragma once
// Placing rooms into a dig grid: the first room at the centre, then rooms attached either where their door meets
// existing floor with every floor cell still reachable, or where their door lands on a door candidate of the dig.
#include <cstdint>
#include <vector>

#include "modules/dungeon/door_sites.h"
#include "modules/dungeon/int_grid.h"

namespace kelo {

struct DungeonState;

struct RoomSpec {
    int32_t roomType = 0;
    int32_t corridorChance = 0;
    int32_t obliqueHallway = 0;
    int32_t outCorridor = 0;
    int32_t minDistance = 0;
    int32_t fromX = 0, fromY = 0, fromX2 = 0, fromY2 = 0;
    int32_t fillDig = -2000;
    int32_t needDig = 0;
};

struct RoomRecord {
    int32_t x = 0, y = 0;  // the design centre moved by the room's offset
    int32_t doorX = 0, doorY = 0;
    int32_t doorSites[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // (x, y) per direction as first found, moved
};

// One addRoom call places at most this many rooms, both kinds together.
constexpr int64_t kMaxRoomsPerCall = 64;

// Draws a room of roomType into the grid (no designer when roomType is outside 0..9) and, with a site record, finds
// its door sites and grows a hallway when withHallway.
void DesignRoom(DungeonState& state, IntGrid& grid, bool withHallway, bool oblique, DoorSites* sites, int32_t roomType);

// Resets the cell map, designs the first room straight into the dig grid (when roomType >= 0) and returns the floor
// cell found nearest the centre along the eight rays. Without floor on them the centre cell itself is returned.
GridCell AddFirstRoom(DungeonState& state, IntGrid& dig, const RoomSpec& spec);

// count rooms attached where their door meets floor (each keeping all floor reachable), then count2 rooms at door
// candidates; source, when given, is the room instead of a design. Counts are clipped to kMaxRoomsPerCall together.
std::vector<RoomRecord> AttachRooms(DungeonState& state, IntGrid& dig, const IntGrid* source, const RoomSpec& spec,
                                    int64_t count, int64_t count2);

// Clears the last error, then reports the first dug cell (rows ascending, then columns) whose distance is unreached:
// "can't go startX,startY->x,y,value". False when there is one.
bool SetReachError(DungeonState& state, int64_t startX, int64_t startY, const IntGrid& dig, const IntGrid& distances);

}  // namespace kelo
