#pragma once
// The Lua class of fixtures.
#include <lua.hpp>

namespace kelo::physics {

constexpr char kFixtureClass[] = "physics.fixture";
void pushFixtureMetatable(lua_State* L);

}  // namespace kelo::physics
