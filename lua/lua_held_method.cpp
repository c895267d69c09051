#include "lua/lua_held_method.h"

namespace kelo {

int callHeldBody(lua_State* L, lua_CFunction body, void* object) {
    const int n = lua_gettop(L);
    lua_pushlightuserdata(L, object);
    lua_pushcclosure(L, body, 1);
    lua_insert(L, 1);
    return lua_pcall(L, n, LUA_MULTRET, 0);
}

}  // namespace kelo
