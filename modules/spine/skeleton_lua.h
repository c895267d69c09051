#pragma once
// The "spine.skeleton" class of Lua objects.
#include <lua.hpp>

namespace spine {
// Pushes the class metatable, making it on first use.
void pushSkeletonMetatable(lua_State* L);
}  // namespace spine
