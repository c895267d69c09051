// The Lua module `grid`: grid.createWorld() makes a spatial grid bound to a table of class "grid".
//
// Grids live until their Release (they have no finaliser); the worlds a script state never released are freed when
// the state closes, by a registry sentinel whose finaliser runs before Lua frees any object's memory.
#include <new>
#include <unordered_set>

#include "modules/nav/grid_lua.h"
#include "script/lua/lua_binding.h"
#include "script/lua/script_modules.h"

namespace kelo {

namespace {

const char kWorldsKey[] = "kelo.grid.worlds";

using WorldSet = std::unordered_set<SpatialGrid*>;

int collectWorlds(lua_State* L) {
    auto* worlds = static_cast<WorldSet*>(lua_touserdata(L, 1));
    for (SpatialGrid* grid : *worlds) {
        grid->Discard();  // the objects' memory goes with the state
        delete grid;
    }
    worlds->~WorldSet();
    return 0;
}

WorldSet& worldsOf(lua_State* L) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, kWorldsKey) != LUA_TUSERDATA) {
        lua_pop(L, 1);
        auto* worlds = new (lua_newuserdatauv(L, sizeof(WorldSet), 0)) WorldSet();
        lua_newtable(L);
        lua_pushcfunction(L, collectWorlds);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kWorldsKey);
        lua_pop(L, 1);
        return *worlds;
    }
    auto* worlds = static_cast<WorldSet*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return *worlds;
}

int createWorld(lua_State* L) {
    WorldSet& worlds = worldsOf(L);
    auto* grid = new SpatialGrid();
    worlds.insert(grid);
    lua_newtable(L);
    pushThis(L, grid);
    lua_setfield(L, -2, "this");
    pushGridMetatable(L);
    lua_setmetatable(L, -2);
    bindLuaRef(grid->script, L, -1);
    lua_newtable(L);
    bindLuaRef(grid->anchors, L, -1);
    lua_pop(L, 1);
    return 1;
}

}  // namespace

void forgetGridWorld(lua_State* L, SpatialGrid* grid) { worldsOf(L).erase(grid); }

int luaopen_grid(lua_State* L) {
    luaL_checkversion(L);
    luaL_newmetatable(L, kGridObjectClass);  // objects are plain data: no methods, no finaliser
    lua_pop(L, 1);
    static const luaL_Reg functions[] = {{"createWorld", createWorld}, {nullptr, nullptr}};
    luaL_newlib(L, functions);
    return 1;
}

}  // namespace kelo
