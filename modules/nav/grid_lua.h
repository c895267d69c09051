#pragma once
// What the `grid` module's files share.
#include <lua.hpp>

#include "modules/nav/spatial_grid.h"

namespace kelo {

// Metatable name of the grid objects (full userdata holding a GridObject).
constexpr const char kGridObjectClass[] = "GridObject";

// Pushes the metatable "grid" with its methods, creating it on first use.
void pushGridMetatable(lua_State* L);
// Drops a released grid from the state's set of worlds freed at close.
void forgetGridWorld(lua_State* L, SpatialGrid* grid);

}  // namespace kelo
