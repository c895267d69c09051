/*
 * LuaRef links store a value under a luaL_ref key in the registry and remember the state's main
 * thread; pushing reads the key back raw, on that thread or on any thread the caller gives.
 */
#include "lua/lua_ref.h"

namespace kelo {

lua_State* MainThreadOf(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main;
}

void bindLuaRef(LuaRef& ref, lua_State* L, int index) {
    // The registry is shared by every thread, so the running one's stack serves.
    if (ref.L && ref.ref != 0) luaL_unref(L, LUA_REGISTRYINDEX, ref.ref);
    ref.L = MainThreadOf(L);
    lua_pushvalue(L, index);
    ref.ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

void unbindLuaRef(LuaRef& ref) {
    if (ref.L && ref.ref != 0) {
        luaL_unref(ref.L, LUA_REGISTRYINDEX, ref.ref);
        // With ref zeroed, a second unbind does nothing and pushLuaRef pushes nil; L is kept, so
        // the link is still known to its state.
        ref.ref = 0;
    }
}

LuaRef makeLuaRef(lua_State* L, int index) {
    LuaRef ref;
    bindLuaRef(ref, L, index);
    return ref;
}

int pushLuaRef(const LuaRef& ref) {
    if (!ref.L) return LUA_TNONE;
    if (ref.ref == 0) {
        lua_pushnil(ref.L);
        return LUA_TNIL;
    }
    return lua_rawgeti(ref.L, LUA_REGISTRYINDEX, ref.ref);
}

int pushLuaRef(lua_State* L, const LuaRef& ref) {
    if (!ref.L) return LUA_TNONE;
    if (ref.ref == 0) {
        lua_pushnil(L);
        return LUA_TNIL;
    }
    return lua_rawgeti(L, LUA_REGISTRYINDEX, ref.ref);
}

// lua_absindex turns, say, -1 with five values on the stack into 5, and leaves pseudo-indices such
// as the registry as they are.
LuaStackRef getStackRef(lua_State* L, int index) { return LuaStackRef{L, lua_absindex(L, index)}; }

}  // namespace kelo
