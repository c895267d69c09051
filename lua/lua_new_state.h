#pragma once
// A bare Lua state as the engine makes every one: no libraries yet, the engine's allocator, and the panic message and
// warning function that luaL_newstate gives.
#include <cstddef>
#include <cstdint>
#include <lua.hpp>

#include "lua/lua_block_pool.h"

namespace kelo {

// Each state has its own LuaBlockPool, which it deletes as it closes. With KELO_ENGINE_SYSTEM_HEAP (the sanitizer and
// fuzz builds) every block comes from the C library instead, so that AddressSanitizer sees each use after free and
// each leak of a Lua object. Returns null when the memory cannot be had.
lua_State* NewBareLuaState();

#ifdef KELO_ENGINE_SYSTEM_HEAP
// The allocator of those states, its `ud` the word of FieldNameWord.
void* SystemLuaAlloc(void* ud, void* block, size_t oldSize, size_t newSize);
#endif

// The registry references of "this" (low half) and "parent" (high half) in a state NewBareLuaState made, kept with
// its allocator; 0 for any other state. Inline: every method call a script makes reads it.
inline uint64_t FieldNameWord(lua_State* L) {
    void* ud;
    const lua_Alloc alloc = lua_getallocf(L, &ud);
#ifdef KELO_ENGINE_SYSTEM_HEAP
    return alloc == SystemLuaAlloc ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ud)) : 0;
#else
    return alloc == LuaBlockPool::LuaAlloc ? static_cast<LuaBlockPool*>(ud)->ownerWord : 0;
#endif
}

// The registry references of the strings "this" and "parent" in a state NewBareLuaState made: its first two
// references, which lie in the registry's array part. 0 for any other state.
inline int ThisKeyRef(lua_State* L) { return static_cast<int>(FieldNameWord(L) & 0xffffffffu); }
inline int ParentKeyRef(lua_State* L) { return static_cast<int>(FieldNameWord(L) >> 32); }

}  // namespace kelo
