#include "lua/lua_object.h"

#include <cstring>

namespace kelo {

namespace {
// Its address marks a box as one of ours (first user value).
const char kThisBoxMark = 0;

// The box's class tag, or null when the value is no box of ours.
const void* boxTag(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) != sizeof(void*)) return nullptr;
    index = lua_absindex(L, index);
    const void* tag = nullptr;
    if (lua_getiuservalue(L, index, 1) == LUA_TLIGHTUSERDATA && lua_touserdata(L, -1) == &kThisBoxMark) {
        if (lua_getiuservalue(L, index, 2) == LUA_TLIGHTUSERDATA) tag = lua_touserdata(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return tag;
}
}  // namespace

void pushThisBox(lua_State* L, void* native, const void* tag) {
    void* box = lua_newuserdatauv(L, sizeof(void*), 2);
    std::memcpy(box, &native, sizeof(void*));
    lua_pushlightuserdata(L, const_cast<char*>(&kThisBoxMark));
    lua_setiuservalue(L, -2, 1);
    lua_pushlightuserdata(L, const_cast<void*>(tag));
    lua_setiuservalue(L, -2, 2);
}

void* toThisBox(lua_State* L, int index, const void* tag) {
    const void* found = boxTag(L, index);
    if (!found || (tag && found != tag)) return nullptr;
    void* native;
    std::memcpy(&native, lua_touserdata(L, index), sizeof(void*));
    return native;
}

void* getThis(lua_State* L, int index, const void* tag) {
    switch (lua_type(L, index)) {
        case LUA_TUSERDATA:
            return toThisBox(L, index, tag);
        case LUA_TNIL:
        case LUA_TLIGHTUSERDATA:
            return nullptr;
        case LUA_TNONE:
            // Indexing an absent argument is the ordinary error for indexing nil.
            lua_pushnil(L);
            lua_getfield(L, -1, "this");
            return nullptr;
        default:
            break;
    }
    lua_getfield(L, index, "this");
    void* native = toThisBox(L, -1, tag);
    lua_pop(L, 1);
    return native;
}

void zeroThisBox(lua_State* L, int index) {
    if (!boxTag(L, index)) return;
    std::memset(lua_touserdata(L, index), 0, sizeof(void*));
}

void clearThis(lua_State* L, int index) {
    if (!lua_istable(L, index)) return;
    index = lua_absindex(L, index);
    lua_pushliteral(L, "this");
    lua_rawget(L, index);
    zeroThisBox(L, -1);
    lua_pop(L, 1);
    lua_pushliteral(L, "this");
    lua_pushnil(L);
    lua_rawset(L, index);
}

}  // namespace kelo
