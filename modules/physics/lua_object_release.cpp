#include "modules/physics/lua_object_release.h"

#include <cstring>

#include "script/lua_object.h"

namespace kelo::physics {

void releaseLuaObject(lua_State* L, LuaRef& self)
{
    if (!L)
        L = self.L;
    if (!L || !self.ref)
        return;
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, self.ref) == LUA_TTABLE) {
        lua_getfield(L, -1, "this");
        if (toThisBox(L, -1))
            memset(lua_touserdata(L, -1), 0, sizeof(void*));
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setfield(L, -2, "this");
    }
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, self.ref);
    self.ref = 0;
}

}  // namespace kelo::physics
