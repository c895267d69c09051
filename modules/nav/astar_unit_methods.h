#pragma once
// Lua methods of a unit's path that both path-finding modules share. A unit index outside the world's units (or any
// unit of a world not yet sized) answers false, 0 or (0, 0) and changes nothing.
#include <lua.hpp>

#include "modules/nav/astar_unit_paths.h"
#include "script/lua/lua_binding.h"
#include "lua/lua_state.h"
#include "lua/lua_tracked_box.h"

namespace kelo {
namespace navlua {

// A point argument of either module's methods, as the world takes it.
inline NavPoint PointArg(lua_State* L, int index) {
    const LuaPointD p = getPointD(L, index);
    return {p.x, p.y};
}

template <class W>
NavUnitPath* UnitArg(lua_State* L, W& w) {
    return w.world.Unit(getInt(L, 2));
}

// DiffTile: cell(x2) - cell(x1), cell(y2) - cell(y1); (0, 0) for coordinates that are not finite.
template <class W>
int DiffTile(lua_State* L, W& w) {
    const double tile = w.world.TileSize();
    int64_t x1, y1, x2, y2;
    if (!NavCellOf(getDouble(L, 2), tile, x1) || !NavCellOf(getDouble(L, 3), tile, y1) ||
        !NavCellOf(getDouble(L, 4), tile, x2) || !NavCellOf(getDouble(L, 5), tile, y2))
        x1 = y1 = x2 = y2 = 0;
    pushInt64(L, x2 - x1);
    pushInt64(L, y2 - y1);
    return 2;
}

template <class W>
int Reset(lua_State* L, W& w) {
    if (NavUnitPath* p = UnitArg(L, w)) p->status = kNavNoSearch;
    return 0;
}

template <class W>
int HasNextPos(lua_State* L, W& w) {
    NavUnitPath* p = UnitArg(L, w);
    return pushBool(L, p && p->HasNext());
}

template <class W>
int ResetNextPos(lua_State* L, W& w) {
    NavUnitPath* p = UnitArg(L, w);
    if (p && p->status == kNavPathFound) p->position = 0;
    return 0;
}

template <class W>
int HasPathPos(lua_State* L, W& w) {
    NavUnitPath* p = UnitArg(L, w);
    return pushBool(L, p && p->status == kNavPathFound && p->length >= getInt64(L, 3));
}

template <class W>
int GetPathPos(lua_State* L, W& w) {
    NavUnitPath* p = UnitArg(L, w);
    NavPoint point;
    if (!p || !p->PointAt(getInt64(L, 3), point)) point = {};
    return pushDouble2(L, point.x, point.y);
}

template <class W>
int HasTargetPos(lua_State* L, W& w) {
    NavUnitPath* p = UnitArg(L, w);
    return pushBool(L, p && p->status == kNavPathFound);
}

// The last point of the path; (0, 0) without a path or when the path is empty.
template <class W>
int GetTargetPos(lua_State* L, W& w) {
    NavUnitPath* p = UnitArg(L, w);
    NavPoint point;
    if (!p || !p->Last(point)) point = {};
    return pushDouble2(L, point.x, point.y);
}

// Clears `this` of the table an owned box (argument `index`, or the box in its `this`) was made with.
inline void clearOwnerTable(lua_State* L, int index) {
    const int top = lua_gettop(L);
    if (lua_istable(L, index)) {
        lua_getfield(L, index, "this");
        index = -1;
    }
    if (lua_type(L, index) == LUA_TUSERDATA && lua_getiuservalue(L, index, kOwnedBoxValue) == LUA_TTABLE)
        clearThis(L, -1);
    lua_settop(L, top);
}

// Release: the world goes (when a call of it is running, as that call returns), its box is zeroed wherever it is
// kept, and the table it was made with (and argument 1) loses its `this`.
template <class W>
int Release(lua_State* L) {
    W* w = Self<W>(L, 1);
    if (!w) return luaL_error(L, "Release getThis failed.");
    clearOwnerTable(L, 1);
    if (lua_istable(L, 1)) clearThis(L, 1);
    killTrackedThis(L, w);
    w->Delete();
    return 0;
}

// A world still alive when the state closes goes then.
template <class W>
void CollectWorld(lua_State*, W* w, int) {
    w->Delete();
}

// Pushes the module's world metatable, made on first use (kept in the registry under its class name).
inline void PushWorldMetatable(lua_State* L, const char* className, const luaL_Reg* methods) {
    if (luaL_newmetatable(L, className)) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        luaL_setfuncs(L, methods, 0);
    }
}

// createWorld: a table whose `this` holds a new world, with the module's world metatable.
template <class W>
int CreateWorld(lua_State* L, const char* className, const luaL_Reg* methods, const char* kind) {
    if (LuaStateClosing(L)) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    PushWorldMetatable(L, className, methods);
    lua_setmetatable(L, -2);
    W* w = new W();
    pushOwnedThis<W, CollectWorld<W>>(L, w, OwnedGc::kNone, kind);
    lua_pushvalue(L, -2);
    lua_setiuservalue(L, -2, kOwnedBoxValue);  // the table, for Release through a kept box
    lua_setfield(L, -2, "this");
    return 1;
}

// The module table: createWorld only. The world metatable is made here already, so every registered class can be
// found in the registry as soon as the module is opened.
inline int OpenModule(lua_State* L, lua_CFunction createWorld, const char* className, const luaL_Reg* methods) {
    luaL_checkversion(L);
    PushWorldMetatable(L, className, methods);
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, createWorld);
    lua_setfield(L, -2, "createWorld");
    return 1;
}

}  // namespace navlua
}  // namespace kelo
