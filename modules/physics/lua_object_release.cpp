#include "modules/physics/lua_object_release.h"

#include "modules/physics/physics_world.h"
#include "lua/lua_object.h"
#include "lua/lua_tracked_box.h"

namespace kelo::physics {

void anchorLuaObject(lua_State* L, World& world, int index, LuaRef& self) {
    index = lua_absindex(L, index);
    if (!world.pushAnchors(L)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, index);
    self.ref = luaL_ref(L, -2);
    self.L = MainThreadOf(L);
    lua_pop(L, 1);
}

int pushObjectTable(lua_State* L, World& world, const LuaRef& self) {
    if (!self.ref || !world.pushAnchors(L)) {
        lua_pushnil(L);
        if (self.ref) lua_remove(L, -2);
        return 1;
    }
    lua_rawgeti(L, -1, self.ref);
    lua_remove(L, -2);
    return 1;
}

void releaseLuaObject(lua_State* L, World* world, LuaRef& self, const void* native) {
    if (!L) L = self.L;
    if (!L) return;
    if (self.ref && world) {
        if (world->pushAnchors(L)) {
            if (lua_rawgeti(L, -1, self.ref) == LUA_TTABLE) clearThis(L, -1);
            lua_pop(L, 1);
            luaL_unref(L, -1, self.ref);
        }
        lua_pop(L, 1);
        self.ref = 0;
    }
    // The box may sit outside any table by now (a script copied `this`).
    killTrackedBox(L, native);
}

}  // namespace kelo::physics
