#pragma once
// What the `grid` module's files share.
#include <lua.hpp>

#include "lua/lua_tracked_box.h"
#include "modules/nav/spatial_grid.h"

namespace kelo {

// Metatable name of the grid objects (full userdata holding a GridObject).
constexpr const char kGridObjectClass[] = "GridObject";

// Pushes the metatable "grid" with its methods, creating it on first use.
void pushGridMetatable(lua_State* L);
// User values of a grid's box (an owned box's two): the grid's table and its anchor table ({[object userdata] = true}
// for every linked object, so none is collected while linked).
constexpr int kGridTableValue = kOwnedBoxValue;
constexpr int kGridAnchorsValue = kOwnedBoxValue + 1;

}  // namespace kelo
