// Methods of the Lua class "grid". Numbers are read strictly (Lua argument errors), Init's sizes leniently.
//
// A linked object is anchored in its grid's anchor table, so a script that drops its last reference to an object
// cannot leave links to collected memory; the anchor goes when the object covers no cells any more.
#include <new>

#include "modules/nav/grid_lua.h"
#include "script/lua/lua_binding.h"
#include "lua/lua_held_method.h"
#include "lua/lua_tracked_box.h"

namespace kelo {

namespace {

void setAnchor(SpatialGrid& grid, lua_State* L, int objectIndex, bool on) {
    objectIndex = lua_absindex(L, objectIndex);
    if (pushTrackedValue(L, &grid, kGridAnchorsValue) != LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, objectIndex);
    if (on)
        lua_pushboolean(L, 1);
    else
        lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// After every object has been unlinked at once.
void freshAnchors(SpatialGrid& grid, lua_State* L) {
    lua_newtable(L);
    setTrackedValue(L, &grid, kGridAnchorsValue);
}

// The skip argument: an object compared by identity; any other value skips nothing.
const GridObject* skipArg(lua_State* L, int index) {
    return static_cast<const GridObject*>(luaL_testudata(L, index, kGridObjectClass));
}

int pushHits(lua_State* L, const std::vector<GridHit>& hits) {
    lua_createtable(L, 0, static_cast<int>(hits.size()));
    for (const GridHit& hit : hits) {
        lua_pushnumber(L, hit.value);
        lua_rawseti(L, -2, hit.id);
    }
    return 1;
}

int pushHit(lua_State* L, const GridHit& hit) {
    lua_createtable(L, 0, 1);
    if (hit.object) {
        lua_pushnumber(L, hit.value);
        lua_rawseti(L, -2, hit.id);
    }
    return 1;
}

int Init(lua_State* L, SpatialGrid& self) {
    self.Init(getDouble(L, 2), getDouble(L, 3), getDouble(L, 4));
    freshAnchors(self, L);
    return 0;
}

// The grid goes, its box is zeroed wherever it is kept, and its table (and argument 1) loses its `this`. Its links
// go at once: while a call of the grid runs the grid itself waits for it, and its objects may be collected before.
int Release(lua_State* L) {
    SpatialGrid* self = Self<SpatialGrid>(L);
    if (!self) return luaL_error(L, "Release getThis failed.");
    self->Clear();
    if (pushTrackedValue(L, self, kGridTableValue) == LUA_TTABLE) clearThis(L, -1);
    lua_pop(L, 1);
    if (lua_istable(L, 1)) clearThis(L, 1);
    killTrackedThis(L, self);
    self->Delete();
    return 0;
}

int SetObject(lua_State* L, SpatialGrid& self) {
    GridObject* o = lua_isnil(L, 2) ? nullptr : static_cast<GridObject*>(luaL_checkudata(L, 2, kGridObjectClass));
    lua_Integer id = luaL_checkinteger(L, 3);
    double x = luaL_checknumber(L, 4), y = luaL_checknumber(L, 5), r = luaL_checknumber(L, 6);
    double extA = luaL_optnumber(L, 7, 0), extB = luaL_optnumber(L, 8, 0);
    lua_Integer mask = luaL_optinteger(L, 9, 0);
    if (!o) {
        o = new (lua_newuserdatauv(L, sizeof(GridObject), 0)) GridObject();
        luaL_setmetatable(L, kGridObjectClass);
        lua_replace(L, 2);
    }
    SpatialGrid* before = o->grid;
    self.SetObject(*o, id, x, y, r, extA, extB, mask);
    if (before && before != &self) setAnchor(*before, L, 2, false);
    setAnchor(self, L, 2, o->grid == &self);
    lua_pushvalue(L, 2);
    return 1;
}

int RemoveObject(lua_State* L, SpatialGrid& self) {
    auto* o = static_cast<GridObject*>(luaL_checkudata(L, 2, kGridObjectClass));
    if (o->grid != &self) return 0;
    self.RemoveObject(*o);
    setAnchor(self, L, 2, false);
    return 0;
}

int Reset(lua_State* L, SpatialGrid& self) {
    self.Reset();
    freshAnchors(self, L);
    return 0;
}

int QueryObjects(lua_State* L, SpatialGrid& self) {
    const GridObject* skip = skipArg(L, 2);
    double x = luaL_checknumber(L, 3), y = luaL_checknumber(L, 4), r = luaL_checknumber(L, 5);
    lua_Integer require = luaL_checkinteger(L, 6), exclude = luaL_checkinteger(L, 7);
    return pushHits(L, self.QueryObjects(skip, x, y, r, require, exclude));
}

int QueryNearestObjects(lua_State* L, SpatialGrid& self) {
    const GridObject* skip = skipArg(L, 2);
    double x = luaL_checknumber(L, 3), y = luaL_checknumber(L, 4), r = luaL_checknumber(L, 5);
    lua_Integer require = luaL_checkinteger(L, 6), exclude = luaL_checkinteger(L, 7);
    return pushHit(L, self.QueryNearest(skip, x, y, r, require, exclude));
}

int QueryNearestObjectsPriority(lua_State* L, SpatialGrid& self) {
    const GridObject* skip = skipArg(L, 2);
    double x = luaL_checknumber(L, 3), y = luaL_checknumber(L, 4), r = luaL_checknumber(L, 5);
    lua_Integer m1 = luaL_checkinteger(L, 6), m2 = luaL_checkinteger(L, 7), m3 = luaL_checkinteger(L, 8);
    return pushHit(L, self.QueryNearestPriority(skip, x, y, r, m1, m2, m3));
}

int QueryNearestObjectsAABB(lua_State* L, SpatialGrid& self) {
    const GridObject* skip = skipArg(L, 2);
    double x = luaL_checknumber(L, 3), y = luaL_checknumber(L, 4), r = luaL_checknumber(L, 5);
    lua_Integer require = luaL_checkinteger(L, 6), exclude = luaL_checkinteger(L, 7);
    return pushHit(L, self.QueryNearestAABB(skip, x, y, r, require, exclude));
}

int QueryNearestObjectsSector(lua_State* L, SpatialGrid& self) {
    const GridObject* skip = skipArg(L, 2);
    double x = luaL_checknumber(L, 3), y = luaL_checknumber(L, 4), r = luaL_checknumber(L, 5);
    double ax = luaL_checknumber(L, 6), ay = luaL_checknumber(L, 7);
    double bx = luaL_checknumber(L, 8), by = luaL_checknumber(L, 9);
    lua_Integer require = luaL_checkinteger(L, 10), exclude = luaL_checkinteger(L, 11);
    return pushHit(L, self.QueryNearestSector(skip, x, y, r, ax, ay, bx, by, require, exclude));
}

const luaL_Reg kGridMethods[] = {
    {"Init", HeldMethod<SpatialGrid, Init>},
    {"Release", Release},
    {"SetObject", HeldMethod<SpatialGrid, SetObject>},
    {"RemoveObject", HeldMethod<SpatialGrid, RemoveObject>},
    {"QueryObjects", HeldMethod<SpatialGrid, QueryObjects>},
    {"QueryNearestObjects", HeldMethod<SpatialGrid, QueryNearestObjects>},
    {"QueryNearestObjectsPriority", HeldMethod<SpatialGrid, QueryNearestObjectsPriority>},
    {"QueryNearestObjectsAABB", HeldMethod<SpatialGrid, QueryNearestObjectsAABB>},
    {"QueryNearestObjectsSector", HeldMethod<SpatialGrid, QueryNearestObjectsSector>},
    {"Reset", HeldMethod<SpatialGrid, Reset>},
    {nullptr, nullptr},
};

}  // namespace

void pushGridMetatable(lua_State* L) {
    if (luaL_newmetatable(L, "grid")) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        luaL_setfuncs(L, kGridMethods, 0);
    }
}

}  // namespace kelo
