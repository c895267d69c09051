#pragma once
// Lua reports errors with longjmp, which skips C++ destructors. Bindings that hold C++ objects (parsed documents,
// buffers, strings) keep them in their own frame and do every Lua call that may raise inside RunProtected, so an
// error stops at the lua_pcall below those objects; the binding re-raises it once they are gone.
#include <cstddef>
#include <lua.hpp>

namespace kelo {

// Calls fn with a light userdata of `job` as argument 1, followed by the `extra` values at the top of the stack
// (which are consumed). Leaves `results` values, or the error value, on the stack and returns the lua_pcall status.
inline int RunProtected(lua_State* L, lua_CFunction fn, void* job, int extra, int results) {
    lua_pushcfunction(L, fn);
    lua_pushlightuserdata(L, job);
    if (extra > 0) {
        lua_rotate(L, -(extra + 2), 2);
    }
    return lua_pcall(L, extra + 1, results, 0);
}

// Pushes a copy of `count` bytes as a Lua string without raising; returns the lua_pcall status (on failure the error
// value is pushed instead).
int PushBytesProtected(lua_State* L, const void* bytes, size_t count);

}  // namespace kelo
