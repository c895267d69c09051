#include "modules/physics/lua_object_release.h"

#include "lua/lua_object.h"

namespace kelo::physics {

void releaseLuaObject(lua_State* L, LuaRef& self) {
    if (!L) L = self.L;
    if (!L || !self.ref) return;
    // The registry is shared by every thread of the state, so the running one's stack serves.
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, self.ref) == LUA_TTABLE) clearThis(L, -1);
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, self.ref);
    self.ref = 0;
}

}  // namespace kelo::physics
