// dungeon.addFirstRoom, addRoom and designRoom: rooms designed and placed into a dig grid.
#include "modules/dungeon/dungeon_lua.h"
#include "modules/dungeon/room_placement.h"
#include "lua/lua_args.h"

namespace kelo {

namespace {

// A room description; missing or not a table reads as all defaults (absent keys 0, fillDig -2000).
RoomSpec readRoomSpec(lua_State* L, int index) {
    RoomSpec spec;
    if (!lua_istable(L, index)) return spec;
    struct Field {
        const char* name;
        int32_t RoomSpec::*member;
    };
    static const Field kFields[] = {
        {"roomType", &RoomSpec::roomType},
        {"corridorChance", &RoomSpec::corridorChance},
        {"obliqueHallway", &RoomSpec::obliqueHallway},
        {"outCorridor", &RoomSpec::outCorridor},
        {"minDistance", &RoomSpec::minDistance},
        {"fromX", &RoomSpec::fromX},
        {"fromY", &RoomSpec::fromY},
        {"fromX2", &RoomSpec::fromX2},
        {"fromY2", &RoomSpec::fromY2},
        {"fillDig", &RoomSpec::fillDig},
        {"needDig", &RoomSpec::needDig},
    };
    for (const Field& f : kFields) {
        if (lua_getfield(L, index, f.name) != LUA_TNIL) spec.*f.member = getInt(L, -1);
        lua_pop(L, 1);
    }
    return spec;
}

void pushIntegers(lua_State* L, const int32_t* values, int n) {
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; ++i) {
        lua_pushinteger(L, values[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

}  // namespace

int dungeonAddFirstRoom(lua_State* L) {
    const RoomSpec spec = readRoomSpec(L, 2);  // may run Lua (metamethods): before the grid is looked up
    IntGrid& dig = checkDungeonGrid(L, 1);
    const GridCell cell = AddFirstRoom(DungeonState::Get(), dig, spec);
    lua_createtable(L, 1, 0);
    const int32_t xy[2] = {cell.x, cell.y};
    pushIntegers(L, xy, 2);
    lua_rawseti(L, -2, 1);
    return 1;
}

int dungeonAddRoom(lua_State* L) {
    const RoomSpec spec = readRoomSpec(L, 4);  // may run Lua (metamethods): before the grids are looked up
    IntGrid& dig = checkDungeonGrid(L, 1);
    const lua_Integer count = luaL_optinteger(L, 2, 0), count2 = luaL_optinteger(L, 3, 0);
    const IntGrid* source = lua_isnoneornil(L, 5) ? nullptr : &checkDungeonGrid(L, 5);
    const std::vector<RoomRecord> rooms = AttachRooms(DungeonState::Get(), dig, source, spec, count, count2);
    lua_createtable(L, static_cast<int>(rooms.size()), 0);
    for (size_t i = 0; i < rooms.size(); ++i) {
        const RoomRecord& r = rooms[i];
        const int32_t head[4] = {r.x, r.y, r.doorX, r.doorY};
        pushIntegers(L, head, 4);
        pushIntegers(L, r.doorSites, 8);
        lua_setfield(L, -2, "doorSites");
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

int dungeonDesignRoom(lua_State* L) {
    IntGrid& grid = checkDungeonGrid(L, 1);
    const lua_Integer roomType = luaL_optinteger(L, 2, 0);
    // Types outside 0..9 (the int32 range included) design nothing.
    const int32_t type = roomType >= 0 && roomType < 10 ? static_cast<int32_t>(roomType) : -1;
    DesignRoom(DungeonState::Get(), grid, false, false, nullptr, type);
    lua_pushinteger(L, (grid.width + 1) / 2 - 1);
    lua_pushinteger(L, (grid.height + 1) / 2 - 1);
    return 2;
}

}  // namespace kelo
