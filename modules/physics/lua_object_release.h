#pragma once
// The end of a physics object's Lua side: its table's `this` box is zeroed and unset, and the object's link to the
// table is dropped.
#include "lua/lua_ref.h"

namespace kelo::physics {

// `L` is the state whose stack is used (null: the link's own state).
void releaseLuaObject(lua_State* L, LuaRef& self);

}  // namespace kelo::physics
