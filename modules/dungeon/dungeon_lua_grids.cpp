// The dungeon module's int grids in Lua: light userdata handles checked against the registry of live grids, so a
// freed, foreign or stale handle raises a Lua error instead of being used.
#include <cstdint>
#include <string>

#include "modules/dungeon/connect_hallway.h"
#include "modules/dungeon/dungeon_lua.h"
#include "modules/dungeon/grid_tools.h"
#include "modules/dungeon/map_readers.h"
#include "lua/lua_args.h"

namespace kelo {

// Two checks in order: the handle must be in the state's registry of live grids, then match the
// current size, so a grid made before init changed the size is refused. luaL_error does not
// return, so no null or stale grid is dereferenced.
IntGrid& checkDungeonGrid(lua_State* L, int index) {
    DungeonState& state = DungeonState::Get();
    IntGrid* grid = lua_islightuserdata(L, index) ? state.FindGrid(lua_touserdata(L, index)) : nullptr;
    if (!grid) luaL_error(L, "bad argument #%d: not a live dungeon grid", index);
    if (grid->width != state.width || grid->height != state.height)
        luaL_error(L, "bad argument #%d: a grid of %d x %d, not of the current size %d x %d", index, grid->width,
                   grid->height, state.width, state.height);
    return *grid;
}

// Checks liveness only, so releaseGrid can free a grid whatever its size.
const void* checkLiveGridHandle(lua_State* L, int index) {
    const void* handle = lua_islightuserdata(L, index) ? lua_touserdata(L, index) : nullptr;
    if (!handle || !DungeonState::Get().FindGrid(handle))
        luaL_error(L, "bad argument #%d: not a live dungeon grid", index);
    return handle;
}

// Keys are x + width * y: on a width of 10, cell (3, 2) is key 23. The largest starts at 0, so it
// stays 0 when no distance is positive.
int pushDistanceTable(lua_State* L, const IntGrid& distance) {
    lua_newtable(L);
    lua_Integer largest = 0;
    for (int32_t x = 0; x < distance.width; ++x) {
        for (int32_t y = 0; y < distance.height; ++y) {
            int32_t d = distance[x][y];
            if (d > kUnreached - 1) continue;
            lua_pushinteger(L, d);
            lua_rawseti(L, -2, x + static_cast<lua_Integer>(distance.width) * y);
            if (d > largest) largest = d;
        }
    }
    lua_pushinteger(L, largest);
    // Two results: the table, then the largest distance.
    return 2;
}

namespace {

// The grid's address is the handle. Light userdata is never collected, so each grid lives until
// released by releaseGrid, cancelDig or endDig.
int pushNewGrid(lua_State* L) {
    lua_pushlightuserdata(L, DungeonState::Get().NewGrid());
    return 1;
}

int releaseGrid(lua_State* L) {
    DungeonState::Get().ReleaseGrid(checkLiveGridHandle(L, 1));
    return 0;
}

}  // namespace

// beginDig and createGrid are the same call, as are cancelDig and releaseGrid below.
int dungeonBeginDig(lua_State* L) { return pushNewGrid(L); }
int dungeonCreateGrid(lua_State* L) { return pushNewGrid(L); }
int dungeonCancelDig(lua_State* L) { return releaseGrid(L); }
int dungeonReleaseGrid(lua_State* L) { return releaseGrid(L); }

int dungeonSetGrid(lua_State* L) {
    IntGrid& grid = checkDungeonGrid(L, 1);
    lua_Integer x = luaL_optinteger(L, 2, 0), y = luaL_optinteger(L, 3, 0), value = luaL_optinteger(L, 4, 0);
    // Outside the grid nothing is stored and nothing is returned; inside, the old value is
    // returned and the new one stored.
    if (!grid.Inside(x, y)) return 0;
    int32_t& cell = grid[static_cast<int32_t>(x)][y];
    lua_pushinteger(L, cell);
    cell = static_cast<int32_t>(value);
    return 1;
}

int dungeonGetGrid(lua_State* L) {
    IntGrid& grid = checkDungeonGrid(L, 1);
    lua_Integer x = luaL_optinteger(L, 2, 0), y = luaL_optinteger(L, 3, 0);
    // Unlike setGrid, a cell outside the grid raises an error.
    if (!grid.Inside(x, y)) return luaL_error(L, "_getGrid failed.");
    lua_pushinteger(L, grid[static_cast<int32_t>(x)][y]);
    return 1;
}

int dungeonDistance(lua_State* L) {
    IntGrid& dig = checkDungeonGrid(L, 1);
    lua_Integer x = luaL_optinteger(L, 2, 0), y = luaL_optinteger(L, 3, 0);
    DungeonState& state = DungeonState::Get();
    // Fresh cost and distance grids are made each call, sized like the dig grid, which
    // checkDungeonGrid has matched to the state.
    IntGrid cost(dig.width, dig.height), distance(dig.width, dig.height);
    DigCostGrid(dig, cost);
    ScanFrom(state, cost, x, y, distance);
    return pushDistanceTable(L, distance);
}

int dungeonMergeGrid(lua_State* L) {
    size_t length = 0;
    const char* option = luaL_optlstring(L, 3, "", &length);  // a number's text may start a collection step
    IntGrid& dst = checkDungeonGrid(L, 1);
    IntGrid& src = checkDungeonGrid(L, 2);
    // Made only once nothing can raise a Lua error, which would skip its destructor.
    MergeGrid(dst, src, std::string(option, length), DungeonState::Get().random);
    return 0;
}

int dungeonFitGrid(lua_State* L) {
    IntGrid& dst = checkDungeonGrid(L, 1);
    IntGrid& src = checkDungeonGrid(L, 2);
    GridFit fit = FitGrid(dst, src, DungeonState::Get().random);
    // No fit gives a single nil; a fit gives six integers in the order x, y, dx, dy, cx, cy.
    if (!fit.found) {
        lua_pushnil(L);
        return 1;
    }
    for (int32_t v : {fit.x, fit.y, fit.dx, fit.dy, fit.cx, fit.cy}) lua_pushinteger(L, v);
    return 6;
}

int dungeonRotateGrid(lua_State* L) {
    IntGrid& grid = checkDungeonGrid(L, 1);
    RotateGrid(grid, luaL_optnumber(L, 2, 0));
    return 0;
}

int dungeonConnectHallway(lua_State* L) {
    IntGrid& grid = checkDungeonGrid(L, 1);
    int64_t length = ConnectHallway(grid, getInt64(L, 2), getInt64(L, 3), getInt64(L, 4), getInt64(L, 5),
                                    getInt64(L, 6), DungeonState::Get().random);
    // A length of 0 is reported as nil.
    if (length == 0)
        lua_pushnil(L);
    else
        lua_pushinteger(L, length);
    return 1;
}

}  // namespace kelo
