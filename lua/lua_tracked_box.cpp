#include "lua/lua_tracked_box.h"

#include <cstring>

namespace kelo {

namespace {

const char kTrackedKey[] = "kelo.tracked.boxes";
const char kOwnedMetatableKey[] = "kelo.owned.box";

int ownedGc(lua_State* L);

// __gc of the table of tracked boxes, which only the registry holds: it runs when the state closes, after every
// finaliser younger than the table. A box given its finaliser while the state closes (by another finaliser) is never
// finalised: an owned box still naming its object here is one of those, and its object goes now.
int collectUnfinalised(lua_State* L) {
    if (!lua_istable(L, 1) || lua_getfield(L, LUA_REGISTRYINDEX, kOwnedMetatableKey) != LUA_TTABLE) return 0;
    const int owned = lua_gettop(L);
    // Listed first: a collect function takes its record out of the table being walked.
    lua_newtable(L);
    const int list = lua_gettop(L);
    lua_Integer n = 0;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        if (lua_type(L, -1) == LUA_TUSERDATA && lua_getmetatable(L, -1)) {
            if (lua_rawequal(L, -1, owned) && toThisBox(L, -2)) {
                lua_pushvalue(L, -2);
                lua_rawseti(L, list, ++n);
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_pushcfunction(L, ownedGc);
        lua_rawgeti(L, list, i);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
    return 0;
}

// Pushes the registry's table of tracked boxes, made on first use.
void pushTracked(lua_State* L) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, kTrackedKey) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 2);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_pushcfunction(L, collectUnfinalised);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kTrackedKey);
}

// Records the box on the top of the stack under its pointer.
void track(lua_State* L, void* native) {
    lua_checkstack(L, 4);
    pushTracked(L);
    lua_pushlightuserdata(L, native);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int ownedGc(lua_State* L) {
    void* native = toThisBox(L, 1);
    if (!native) return 0;
    lua_getiuservalue(L, 1, 3);
    const auto* collect = static_cast<const BoxCollect*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    zeroThisBox(L, 1);
    // Collection has already taken the record away; a box made since for the same address is not this one's.
    if (collect) (*collect)(L, native, 1);
    return 0;
}

}  // namespace

void prepareTrackedBoxes(lua_State* L) {
    pushTracked(L);
    lua_pop(L, 1);
}

void pushTrackedThisBox(lua_State* L, void* native, const void* tag) {
    pushThisBox(L, native, tag);
    track(L, native);
}

void pushOwnedThisBox(lua_State* L, void* native, const void* tag, const BoxCollect* collect) {
    prepareTrackedBoxes(L);  // older than the box, so its finaliser runs after the box's
    // The first two user values as an ordinary box's.
    pushThisBox(L, native, tag);
    void* box = lua_newuserdatauv(L, sizeof(void*), kOwnedBoxValue + 1);
    std::memcpy(box, &native, sizeof(void*));
    for (int i = 1; i <= 2; ++i) {
        lua_getiuservalue(L, -2, i);
        lua_setiuservalue(L, -2, i);
    }
    lua_remove(L, -2);
    lua_pushlightuserdata(L, const_cast<BoxCollect*>(collect));
    lua_setiuservalue(L, -2, 3);
    if (lua_getfield(L, LUA_REGISTRYINDEX, kOwnedMetatableKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, ownedGc);
        lua_setfield(L, -2, "__gc");
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kOwnedMetatableKey);
    }
    lua_setmetatable(L, -2);
    track(L, native);
}

int pushTrackedValue(lua_State* L, const void* native, int n) {
    lua_checkstack(L, 4);
    pushTracked(L);
    lua_pushlightuserdata(L, const_cast<void*>(native));
    int type = LUA_TNIL;
    if (lua_rawget(L, -2) == LUA_TUSERDATA && toThisBox(L, -1) == native) {
        type = lua_getiuservalue(L, -1, n);
        if (type == LUA_TNONE) type = LUA_TNIL;
    } else {
        lua_pushnil(L);
    }
    lua_replace(L, -3);
    lua_pop(L, 1);
    return type;
}

void setTrackedValue(lua_State* L, const void* native, int n) {
    lua_checkstack(L, 4);
    pushTracked(L);
    lua_pushlightuserdata(L, const_cast<void*>(native));
    if (lua_rawget(L, -2) == LUA_TUSERDATA && toThisBox(L, -1) == native) {
        lua_pushvalue(L, -3);
        lua_setiuservalue(L, -2, n);
    }
    lua_pop(L, 3);
}

void killTrackedBox(lua_State* L, const void* native) {
    if (!L || !native) return;
    lua_checkstack(L, 4);
    pushTracked(L);
    lua_pushlightuserdata(L, const_cast<void*>(native));
    if (lua_rawget(L, -2) == LUA_TUSERDATA && toThisBox(L, -1) == native) {
        zeroThisBox(L, -1);
        lua_pushnil(L);
        lua_setmetatable(L, -2);
    }
    lua_pop(L, 1);
    lua_pushlightuserdata(L, const_cast<void*>(native));
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

}  // namespace kelo
