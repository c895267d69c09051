#pragma once
// What the `grid` module's files share.
#include <lua.hpp>

#include "modules/nav/spatial_grid.h"

namespace kelo {

// Metatable name of the grid objects (full userdata holding a GridObject).
constexpr const char kGridObjectClass[] = "GridObject";

// Pushes the metatable "grid" with its methods, creating it on first use.
void pushGridMetatable(lua_State* L);
// User values of a grid's box: the grid's table and its anchor table ({[object userdata] = true} for every linked
// object, so none is collected while linked).
constexpr int kGridTableValue = 4;
constexpr int kGridAnchorsValue = 5;

}  // namespace kelo
