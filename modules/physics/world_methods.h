#pragma once
// The Lua class of worlds (its registry name is the module's name).
#include <lua.hpp>

namespace kelo::physics {

constexpr char kWorldClass[] = "physics";
void pushWorldMetatable(lua_State* L);

}  // namespace kelo::physics
