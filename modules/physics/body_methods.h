#pragma once
// The Lua class of bodies.
#include <lua.hpp>

namespace kelo::physics {

constexpr char kBodyClass[] = "physics.body";
// Pushes the class's metatable, made with its methods on first use in the state.
void pushBodyMetatable(lua_State* L);

}  // namespace kelo::physics
