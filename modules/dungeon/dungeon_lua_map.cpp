// dungeon.setTile, getMap and distanceMap: the cell map as scripts see it. Before init and after release there is no
// map, and these answer empty.
#include <vector>

#include "modules/dungeon/dungeon_lua.h"
#include "modules/dungeon/map_readers.h"

namespace kelo {

int dungeonSetTile(lua_State* L) {
    lua_Integer x = luaL_optinteger(L, 1, 0), y = luaL_optinteger(L, 2, 0);
    lua_Integer layer = luaL_optinteger(L, 3, 0), tile = luaL_optinteger(L, 4, 2);
    DungeonState& state = DungeonState::Get();
    if (state.HasMap() && state.Inside(x, y) && layer >= 0 && layer < 4 && tile >= 0 && tile < kTileCatalogSize)
        state.Cell(static_cast<int32_t>(x), static_cast<int32_t>(y)).layers[layer] = static_cast<int32_t>(tile);
    return 0;
}

int dungeonGetMap(lua_State* L) {
    DungeonState& state = DungeonState::Get();
    if (!state.HasMap()) {
        lua_newtable(L);
        return 1;
    }
    // The tiles are read before Lua allocates anything: a collection step may run a finaliser that calls
    // dungeon.release().
    const int32_t width = state.width, height = state.height;
    std::vector<int32_t> tiles(state.cells.size());
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) tiles[size_t(x) + size_t(width) * size_t(y)] = MapTileAt(state, x, y);
    lua_createtable(L, static_cast<int>(tiles.size()), 1);
    for (size_t i = 0; i < tiles.size(); ++i) {
        lua_pushinteger(L, tiles[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i));
    }
    return 1;
}

int dungeonDistanceMap(lua_State* L) {
    lua_Integer x = luaL_optinteger(L, 1, 0), y = luaL_optinteger(L, 2, 0);
    DungeonState& state = DungeonState::Get();
    if (!state.HasMap()) {
        lua_newtable(L);
        lua_pushinteger(L, 0);
        return 2;
    }
    IntGrid cost(state.width, state.height), distance(state.width, state.height);
    MapCostGrid(state, cost);
    ScanFrom(state, cost, x, y, distance);
    return pushDistanceTable(L, distance);
}

}  // namespace kelo
