// The Lua module `grid`: grid.createWorld() makes a spatial grid bound to a table of class "grid".
//
// Release frees a grid at once; a grid dropped without Release lives on (an item showing its table leaves it alone)
// until the state closes, which frees it. The box keeps the grid's table and the anchor table of its linked objects,
// so none of them keeps the grid alive through the registry.
#include "modules/nav/grid_lua.h"
#include "script/lua/lua_binding.h"
#include "lua/lua_tracked_box.h"
#include "lua/lua_state.h"
#include "script/lua/script_modules.h"

namespace kelo {

namespace {

// Every object still linked is alive here: the anchor table that holds them goes with this box at the earliest.
// A grid whose call is running goes when the call returns, and its objects may be gone by then: unlinked now.
void collectGrid(lua_State*, SpatialGrid* grid, int) {
    grid->Clear();
    grid->Delete();
}

int createWorld(lua_State* L) {
    if (LuaStateClosing(L)) {
        lua_pushnil(L);
        return 1;
    }
    auto* grid = new SpatialGrid();
    lua_newtable(L);
    pushOwnedThis<SpatialGrid, collectGrid>(L, grid, OwnedGc::kNone, "grid world");
    lua_pushvalue(L, -2);
    lua_setiuservalue(L, -2, kGridTableValue);
    lua_newtable(L);
    lua_setiuservalue(L, -2, kGridAnchorsValue);
    lua_setfield(L, -2, "this");
    pushGridMetatable(L);
    lua_setmetatable(L, -2);
    return 1;
}

}  // namespace

int luaopen_grid(lua_State* L) {
    luaL_checkversion(L);
    luaL_newmetatable(L, kGridObjectClass);  // objects are plain data: no methods, no finaliser
    lua_pop(L, 1);
    static const luaL_Reg functions[] = {{"createWorld", createWorld}, {nullptr, nullptr}};
    luaL_newlib(L, functions);
    return 1;
}

}  // namespace kelo
