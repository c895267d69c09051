#pragma once
// Links from native objects to Lua values through the registry, and stack handles for operations that read a table
// argument themselves.
#include <cstdint>
#include <lua.hpp>

namespace kelo {

// A link keeps the state's main thread, whichever thread bound it: a coroutine's thread ends and is collected while
// the objects made inside it live on.
struct LuaRef {
    lua_State* L = nullptr;  // main thread; null when never bound
    int32_t ref = 0;         // registry reference, 0 = none
};

// The main thread of the state the thread belongs to.
lua_State* MainThreadOf(lua_State* L);

// Releases any reference the link holds, then refers to a copy of the value at the index.
void bindLuaRef(LuaRef& ref, lua_State* L, int index);
// Releases the reference (harmless when there is none); the state stays.
void unbindLuaRef(LuaRef& ref);
LuaRef makeLuaRef(lua_State* L, int index);
// Pushes the referenced value (nil when unbound) and returns its type; a link never bound to a state pushes
// nothing and returns LUA_TNONE.
int pushLuaRef(const LuaRef& ref);
// The same on the stack of the running thread `L` (any thread of the link's state).
int pushLuaRef(lua_State* L, const LuaRef& ref);

struct LuaStackRef {
    lua_State* L = nullptr;
    int32_t index = 0;
};

// The index is made absolute, so later pushes do not move what it names.
LuaStackRef getStackRef(lua_State* L, int index);

}  // namespace kelo
