#pragma once
// A bare Lua state as the engine makes every one: no libraries yet, the engine's allocator, and the panic message and
// warning function that luaL_newstate gives.
#include <lua.hpp>

namespace kelo {

// Each state has its own LuaBlockPool, which it deletes as it closes. With KELO_ENGINE_SYSTEM_HEAP (the sanitizer and
// fuzz builds) every block comes from the C library instead, so that AddressSanitizer sees each use after free and
// each leak of a Lua object. Returns null when the memory cannot be had.
lua_State* NewBareLuaState();

}  // namespace kelo
