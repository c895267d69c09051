#pragma once
// The Lua side of a world's objects. The tables of a world and of its bodies, fixtures and joints are anchored in the
// world's anchor table, which only the world's `this` box holds: nothing in the registry keeps a world alive, so a
// world no script reaches any more is collected with everything in it, whatever those tables refer to.
#include "lua/lua_ref.h"

namespace kelo::physics {

class World;

// Anchors the table at the index in the world's anchor table; `self` refers to it there.
void anchorLuaObject(lua_State* L, World& world, int index, LuaRef& self);
// Pushes the object's table (nil when there is none).
int pushObjectTable(lua_State* L, World& world, const LuaRef& self);
// The end of an object's Lua side: its box is zeroed wherever it is kept, its table's `this` is unset and the anchor
// dropped. `L` is the state whose stack is used (null: the link's own state).
void releaseLuaObject(lua_State* L, World* world, LuaRef& self, const void* native);

}  // namespace kelo::physics
