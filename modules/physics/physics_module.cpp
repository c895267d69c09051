/*
 * Opens the physics module for a Lua state. It registers the world, body, fixture and contact
 * classes and one class per joint kind, then returns a table holding createWorld and an __unload
 * that does nothing.
 */
#include "script/lua/script_modules.h"

#include "lua/lua_state.h"
#include "modules/physics/body_methods.h"
#include "modules/physics/contact_object.h"
#include "modules/physics/fixture_methods.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_world.h"
#include "modules/physics/world_methods.h"

namespace kelo {

namespace {

int createWorld(lua_State* L) {
    // While the state is closing, no world is made and nil is returned.
    if (LuaStateClosing(L)) {
        lua_pushnil(L);
        return 1;
    }
    auto* world = new physics::World;
    return world->PushToLua(L);
}

int unload(lua_State*) { return 0; }

}  // namespace

int luaopen_physics(lua_State* L) {
    luaL_checkversion(L);
    // The classes exist from the first opening, so every method can be reached before any object is made.
    physics::pushWorldMetatable(L);
    physics::pushBodyMetatable(L);
    physics::pushFixtureMetatable(L);
    physics::pushContactMetatable(L);
    // Each push leaves its metatable on the stack, so the four are popped together.
    lua_pop(L, 4);
    for (int kind = 1; kind <= physics::kJointKindCount; ++kind) {
        physics::pushJointMetatable(L, kind);
        lua_pop(L, 1);
    }
    static const luaL_Reg functions[] = {{"createWorld", createWorld}, {"__unload", unload}, {nullptr, nullptr}};
    lua_createtable(L, 0, 2);
    luaL_setfuncs(L, functions, 0);
    return 1;
}

}  // namespace kelo
