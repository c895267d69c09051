#pragma once
// What the `dungeon` module's binding files share: the functions of the module table and the grid handle checks.
#include <lua.hpp>

#include "modules/dungeon/dungeon_state.h"

namespace kelo {

// The grid handle (light userdata) at the index: a live grid of the current size, else a Lua error.
IntGrid& checkDungeonGrid(lua_State* L, int index);
// The live grid at the index whatever its size (releasing a grid made before a size change), else a Lua error.
const void* checkLiveGridHandle(lua_State* L, int index);
// {[x + width * y] = distance} of every reached cell (distance <= 29,999) and the largest of them (0 when none).
int pushDistanceTable(lua_State* L, const IntGrid& distance);

// Configuration and the random stream.
int dungeonInit(lua_State* L);
int dungeonRelease(lua_State* L);
int dungeonSetOption(lua_State* L);
int dungeonSetTileCatalog(lua_State* L);
int dungeonSetAutoGenerator(lua_State* L);
int dungeonRand(lua_State* L);
int dungeonSrand(lua_State* L);
int dungeonGetLastError(lua_State* L);
// Dig and scratch grids.
int dungeonBeginDig(lua_State* L);
int dungeonCreateGrid(lua_State* L);
int dungeonCancelDig(lua_State* L);
int dungeonReleaseGrid(lua_State* L);
int dungeonSetGrid(lua_State* L);
int dungeonGetGrid(lua_State* L);
int dungeonDistance(lua_State* L);
int dungeonMergeGrid(lua_State* L);
int dungeonFitGrid(lua_State* L);
int dungeonRotateGrid(lua_State* L);
int dungeonConnectHallway(lua_State* L);
// The cell map.
int dungeonSetTile(lua_State* L);
int dungeonGetMap(lua_State* L);
int dungeonDistanceMap(lua_State* L);
// Rooms.
int dungeonAddFirstRoom(lua_State* L);
int dungeonAddRoom(lua_State* L);
int dungeonDesignRoom(lua_State* L);
// Finishing: lakes, loop paths, smoothing, tiles, autogenerators, loop analysis.
int dungeonAddLakes(lua_State* L);
int dungeonAddPath(lua_State* L);
int dungeonSmoothGrid(lua_State* L);
int dungeonEndDig(lua_State* L);
int dungeonFinishDig(lua_State* L);
int dungeonAnalyzeMap(lua_State* L);
// Byte strings.
int dungeonConcatInt8(lua_State* L);
int dungeonSplitInt8(lua_State* L);

}  // namespace kelo
