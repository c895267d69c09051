// The Lua module `astar2`: tile-grid worlds with walkability masks, walls and opacity.
#include <vector>

#include "modules/nav/astar2_world.h"
#include "script/lua/script_modules.h"
#include "modules/nav/astar_unit_methods.h"
#include "script/lua/lua_binding.h"
#include "lua/lua_held_method.h"

namespace kelo {

// The native object behind one world table; a method holds it while it runs.
struct Astar2Object : Held<Astar2Object> {
    Astar2World world;
};

namespace {

constexpr const char* kAstar2ClassName = "astar2";

NavCell CellArg(int64_t x, int64_t y) {
    auto clamp = [](int64_t v) { return v > kNavCellLimit ? kNavCellLimit : v < -kNavCellLimit ? -kNavCellLimit : v; };
    return {clamp(x), clamp(y)};
}

NavCell LenientCellArg(lua_State* L, int index) { return CellArg(getInt(L, index), getInt(L, index + 1)); }

int PushCells(lua_State* L, const std::vector<NavCell>& cells) {
    lua_createtable(L, int(cells.size() * 2), 0);
    lua_Integer i = 1;
    for (const NavCell& c : cells) {
        lua_pushinteger(L, c.x);
        lua_rawseti(L, -2, i++);
        lua_pushinteger(L, c.y);
        lua_rawseti(L, -2, i++);
    }
    return 1;
}

int Init(lua_State* L, Astar2Object& o) {
    o.world.Init(getInt64(L, 2), getInt64(L, 3), getInt64(L, 4), getDouble(L, 5), getInt(L, 6));
    return 0;
}

int SetWalkability(lua_State* L, Astar2Object& o) {
    o.world.SetWalkability(getDouble(L, 2), getDouble(L, 3), getInt(L, 4));
    return 0;
}

int SetVisibility(lua_State* L, Astar2Object& o) {
    o.world.SetVisibility(getDouble(L, 2), getDouble(L, 3), getInt(L, 4));
    return 0;
}

int CanWalkability(lua_State* L, Astar2Object& o) {
    return pushBool(L, o.world.CanWalkability(getDouble(L, 2), getDouble(L, 3), getInt(L, 4)));
}

int GetWalkability(lua_State* L, Astar2Object& o) {
    return pushInt(L, o.world.GetWalkability(getDouble(L, 2), getDouble(L, 3)));
}

int SetBlock(lua_State* L, Astar2Object& o) {
    o.world.SetBlock(getDouble(L, 2), getDouble(L, 3), getInt(L, 4));
    return 0;
}

int GetBlock(lua_State* L, Astar2Object& o) { return pushInt(L, o.world.GetBlock(getDouble(L, 2), getDouble(L, 3))); }

int CanWalkabilityTo(lua_State* L, Astar2Object& o) {
    return pushBool(
        L, o.world.CanWalkabilityTo(getDouble(L, 2), getDouble(L, 3), getDouble(L, 4), getDouble(L, 5), getInt(L, 6)));
}

int CanVisible(lua_State* L, Astar2Object& o) {
    return pushBool(L, o.world.CanVisible({getDouble(L, 2), getDouble(L, 3)}, {getDouble(L, 4), getDouble(L, 5)}));
}

int CanGoto(lua_State* L, Astar2Object& o) {
    return pushBool(L, o.world.CanGoto(navlua::PointArg(L, 2), navlua::PointArg(L, 3), getInt(L, 4)));
}

int Raycast(lua_State* L, Astar2Object& o) {
    return pushBool(L, o.world.Raycast(LenientCellArg(L, 2), LenientCellArg(L, 4)));
}

int Raywalk(lua_State* L, Astar2Object& o) {
    return pushBool(L, o.world.Raywalk(LenientCellArg(L, 2), LenientCellArg(L, 4), getInt(L, 6)));
}

int Raythrow(lua_State* L, Astar2Object& o) {
    return pushBool(L, o.world.Raythrow(LenientCellArg(L, 2), LenientCellArg(L, 4), getInt(L, 6)));
}

int Raylist(lua_State* L, Astar2Object& o) {
    const NavCell from = CellArg(luaL_checkinteger(L, 2), luaL_checkinteger(L, 3));
    const NavCell to = CellArg(luaL_checkinteger(L, 4), luaL_checkinteger(L, 5));
    std::vector<NavCell> cells;
    o.world.Raylist(from, to, cells);
    return PushCells(L, cells);
}

int Gotolist(lua_State* L, Astar2Object& o) {
    const NavPoint from{luaL_checknumber(L, 2), luaL_checknumber(L, 3)};
    const NavPoint to{luaL_checknumber(L, 4), luaL_checknumber(L, 5)};
    std::vector<NavCell> cells;
    if (!o.world.Gotolist(from, to, cells)) return 0;
    return PushCells(L, cells);
}

int LOS(lua_State* L, Astar2Object& o) { return pushBool(L, o.world.LOS(getInt(L, 2), getInt(L, 3))); }

int ComputeLOS(lua_State* L, Astar2Object& o) {
    o.world.ComputeLOS(getInt(L, 2), getInt(L, 3), getInt(L, 4), getInt(L, 5));
    return 0;
}

int Goto(lua_State* L, Astar2Object& o) {
    return pushBool(L, o.world.Goto(getInt(L, 2), navlua::PointArg(L, 3), navlua::PointArg(L, 4), getInt(L, 5)));
}

int GetNextPos(lua_State* L, Astar2Object& o) {
    NavUnitPath* p = navlua::UnitArg(L, o);
    NavPoint point;
    if (p && p->HasNext()) point = p->points[size_t(p->position++)];
    return pushDouble2(L, point.x, point.y);
}

int GetPathLength(lua_State* L, Astar2Object& o) {
    NavUnitPath* p = navlua::UnitArg(L, o);
    return pushInt(L, p ? p->length : 0);
}

const luaL_Reg kAstar2Methods[] = {
    {"Init", HeldMethod<Astar2Object, Init>},
    {"SetWalkability", HeldMethod<Astar2Object, SetWalkability>},
    {"SetVisibility", HeldMethod<Astar2Object, SetVisibility>},
    {"CanWalkability", HeldMethod<Astar2Object, CanWalkability>},
    {"GetWalkability", HeldMethod<Astar2Object, GetWalkability>},
    {"SetBlock", HeldMethod<Astar2Object, SetBlock>},
    {"GetBlock", HeldMethod<Astar2Object, GetBlock>},
    {"CanWalkabilityTo", HeldMethod<Astar2Object, CanWalkabilityTo>},
    {"CanVisible", HeldMethod<Astar2Object, CanVisible>},
    {"CanGoto", HeldMethod<Astar2Object, CanGoto>},
    {"Raycast", HeldMethod<Astar2Object, Raycast>},
    {"Raywalk", HeldMethod<Astar2Object, Raywalk>},
    {"Raythrow", HeldMethod<Astar2Object, Raythrow>},
    {"Raylist", HeldMethod<Astar2Object, Raylist>},
    {"Gotolist", HeldMethod<Astar2Object, Gotolist>},
    {"LOS", HeldMethod<Astar2Object, LOS>},
    {"ComputeLOS", HeldMethod<Astar2Object, ComputeLOS>},
    {"DiffTile", HeldMethod<Astar2Object, navlua::DiffTile<Astar2Object>>},
    {"Goto", HeldMethod<Astar2Object, Goto>},
    {"Reset", HeldMethod<Astar2Object, navlua::Reset<Astar2Object>>},
    {"HasNextPos", HeldMethod<Astar2Object, navlua::HasNextPos<Astar2Object>>},
    {"GetNextPos", HeldMethod<Astar2Object, GetNextPos>},
    {"GetDestPos", HeldMethod<Astar2Object, navlua::GetTargetPos<Astar2Object>>},
    {"ResetNextPos", HeldMethod<Astar2Object, navlua::ResetNextPos<Astar2Object>>},
    {"HasPathPos", HeldMethod<Astar2Object, navlua::HasPathPos<Astar2Object>>},
    {"GetPathLength", HeldMethod<Astar2Object, GetPathLength>},
    {"GetPathPos", HeldMethod<Astar2Object, navlua::GetPathPos<Astar2Object>>},
    {"HasTargetPos", HeldMethod<Astar2Object, navlua::HasTargetPos<Astar2Object>>},
    {"GetTargetPos", HeldMethod<Astar2Object, navlua::GetTargetPos<Astar2Object>>},
    {"Release", navlua::Release<Astar2Object>},
    {nullptr, nullptr},
};

int CreateAstar2World(lua_State* L) {
    return navlua::CreateWorld<Astar2Object>(L, kAstar2ClassName, kAstar2Methods, "astar2 world");
}

}  // namespace

int luaopen_astar2(lua_State* L) { return navlua::OpenModule(L, CreateAstar2World, kAstar2ClassName, kAstar2Methods); }

}  // namespace kelo
