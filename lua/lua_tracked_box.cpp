#include "lua/lua_tracked_box.h"

#include <cstring>

namespace kelo {

namespace {

const char kTrackedKey[] = "kelo.tracked.boxes";
const char kOwnedMetatableKey[] = "kelo.owned.box";
const char kHeldKey[] = "kelo.owned.held";
const char kKeeperMetatableKey[] = "kelo.owned.keeper";

// User values of an owned box: the name of its kind, its owner's collect function, the owner's two values, and the
// keeper of a box without a finaliser of its own.
constexpr int kKindValue = 1;
constexpr int kCollectValue = 2;
static_assert(kOwnedBoxValue == kCollectValue + 1, "the owner's values follow the engine's");
constexpr int kKeeperValue = kOwnedBoxValue + 2;

// Pushes the registry's table of tracked boxes, made on first use.
void pushTracked(lua_State* L) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, kTrackedKey) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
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

// Pushes the registry's table that holds each owned box (and so its object) until the object is released.
void pushHeld(lua_State* L) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, kHeldKey) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kHeldKey);
}

// Holds the box on the top of the stack under its pointer.
void hold(lua_State* L, void* native) {
    lua_checkstack(L, 4);
    pushHeld(L);
    lua_pushlightuserdata(L, native);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Lets go of the object's box; only of the box at `box` when one is given (0: whichever is held).
void unhold(lua_State* L, const void* native, int box) {
    lua_checkstack(L, 4);
    pushHeld(L);
    lua_pushlightuserdata(L, const_cast<void*>(native));
    if (box) {
        lua_pushvalue(L, -1);
        const bool same = lua_rawget(L, -3) == LUA_TUSERDATA && lua_rawequal(L, -1, box);
        lua_pop(L, 1);
        if (!same) {
            lua_pop(L, 2);
            return;
        }
    }
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Ends the object of the owned box at `box` once: the box is zeroed, let go of and its owner's collect runs.
void finishOwnedBox(lua_State* L, int box) {
    void* native = toThisBox(L, box);
    if (!native) return;
    lua_getiuservalue(L, box, kCollectValue);
    const auto* collect = static_cast<const BoxCollect*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    zeroThisBox(L, box);
    // Called directly (an item that showed the object finalises it) the box is still held.
    unhold(L, native, box);
    // Collection has already taken the record away; a box made since for the same address is not this one's.
    if (collect) (*collect)(L, native, box);
}

int ownedGc(lua_State* L) {
    finishOwnedBox(L, 1);
    return 0;
}

// The finaliser of a box that has none of its own: the box is all that reaches its keeper, and the registry holds
// the box until its object is released, so the keeper's finaliser runs on a live object only when the state closes.
int keeperGc(lua_State* L) {
    if (lua_getiuservalue(L, 1, 1) == LUA_TUSERDATA) finishOwnedBox(L, lua_gettop(L));
    return 0;
}

// Pushes the registry's metatable `key` whose __gc is `gc`, made on first use.
void pushGcMetatable(lua_State* L, const char* key, lua_CFunction gc) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}

}  // namespace

void pushTrackedThisBox(lua_State* L, void* native, const void* tag) {
    pushThisBox(L, native, tag);
    track(L, native);
}

void pushOwnedThisBox(lua_State* L, void* native, const void* tag, const BoxCollect* collect, OwnedGc gc,
                      const char* kind) {
    lua_checkstack(L, 4);
    // The bytes as an ordinary box's.
    pushThisBox(L, native, tag);
    void* box = lua_newuserdatauv(L, kBoxBytes, kKeeperValue);
    std::memcpy(box, lua_touserdata(L, -2), kBoxBytes);
    lua_remove(L, -2);
    lua_pushlightuserdata(L, const_cast<BoxCollect*>(collect));
    lua_setiuservalue(L, -2, kCollectValue);
    lua_pushlightuserdata(L, const_cast<char*>(kind));
    lua_setiuservalue(L, -2, kKindValue);
    if (gc == OwnedGc::kOwn) {
        pushGcMetatable(L, kOwnedMetatableKey, ownedGc);
        lua_setmetatable(L, -2);
    } else {
        // No metatable: an item that shows the object leaves it alone.
        lua_newuserdatauv(L, 0, 1);
        lua_pushvalue(L, -2);
        lua_setiuservalue(L, -2, 1);
        pushGcMetatable(L, kKeeperMetatableKey, keeperGc);
        lua_setmetatable(L, -2);
        lua_setiuservalue(L, -2, kKeeperValue);
    }
    track(L, native);
    hold(L, native);
}

std::map<std::string, size_t> CountHeldObjects(lua_State* L) {
    std::map<std::string, size_t> counts;
    if (!L || !lua_checkstack(L, 4)) return counts;
    if (lua_getfield(L, LUA_REGISTRYINDEX, kHeldKey) == LUA_TTABLE) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            if (lua_type(L, -1) == LUA_TUSERDATA && toThisBox(L, -1)) {
                lua_getiuservalue(L, -1, kKindValue);
                const char* kind = static_cast<const char*>(lua_touserdata(L, -1));
                ++counts[kind ? kind : "object"];
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return counts;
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
    unhold(L, native, 0);
}

}  // namespace kelo
