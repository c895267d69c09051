#pragma once
// A bare Lua state as the engine makes every one: no libraries yet, the engine's allocator, and the panic message and
// warning function that luaL_newstate gives.
#include <lua.hpp>

namespace kelo {

// Each state has its own LuaBlockPool, which it deletes as it closes. With KELO_ENGINE_SYSTEM_HEAP (the sanitizer and
// fuzz builds) every block comes from the C library instead, so that AddressSanitizer sees each use after free and
// each leak of a Lua object. Returns null when the memory cannot be had.
lua_State* NewBareLuaState();

// The registry references of the strings "this" and "parent" in a state NewBareLuaState made: its first two
// references, which lie in the registry's array part, kept with the state's allocator. 0 for any other state.
int ThisKeyRef(lua_State* L);
int ParentKeyRef(lua_State* L);

}  // namespace kelo
