#include "script/lua_object.h"

#include <cstring>

namespace kelo {

namespace {
// Its address is the tag stored as the box's user value.
const char kThisBoxTag = 0;

bool isThisBox(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) != sizeof(void*))
        return false;
    int type = lua_getiuservalue(L, index, 1);
    bool tagged = type == LUA_TLIGHTUSERDATA && lua_touserdata(L, -1) == &kThisBoxTag;
    lua_pop(L, 1);
    return tagged;
}
}  // namespace

void pushThisBox(lua_State* L, void* native)
{
    void* box = lua_newuserdatauv(L, sizeof(void*), 1);
    memcpy(box, &native, sizeof(void*));
    lua_pushlightuserdata(L, const_cast<char*>(&kThisBoxTag));
    lua_setiuservalue(L, -2, 1);
}

void* toThisBox(lua_State* L, int index)
{
    if (!isThisBox(L, index))
        return nullptr;
    void* native;
    memcpy(&native, lua_touserdata(L, index), sizeof(void*));
    return native;
}

void* getThis(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TUSERDATA:
        return toThisBox(L, index);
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
    void* native = toThisBox(L, -1);
    lua_pop(L, 1);
    return native;
}

}  // namespace kelo
