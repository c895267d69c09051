/*
 * Extends package.path and closes states; the closing flag is a boolean in the registry keyed by
 * the address of a file-local byte, set just before lua_close so finalisers running during it can
 * see it.
 */
#include "lua/lua_state.h"

#include "lua/script_interrupt.h"

namespace kelo {

namespace {
const char kClosingKey = 0;
}  // namespace

void AppendPackagePath(lua_State* L, const char* directory) {
    if (lua_getglobal(L, "package") != LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    if (lua_getfield(L, -1, "path") != LUA_TSTRING) {
        // Concatenating anything else could raise outside a protected call.
        lua_pop(L, 1);
        lua_pushliteral(L, "");
    }
    lua_pushliteral(L, ";");
    lua_pushstring(L, directory ? directory : "");
    lua_pushliteral(L, "/?.lua");
    // With path "a/?.lua" and directory "s" this gives "a/?.lua;s/?.lua".
    lua_concat(L, 4);
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
}

void CloseLuaState(lua_State*& holder) {
    if (holder) {
        UnregisterInterruptibleState(holder);
        // Without stack room the flag is skipped rather than raising; the state is closed either
        // way.
        if (lua_checkstack(holder, 1)) {
            lua_pushboolean(holder, 1);
            lua_rawsetp(holder, LUA_REGISTRYINDEX, &kClosingKey);
        }
        lua_close(holder);
    }
    holder = nullptr;
}

bool LuaStateClosing(lua_State* L) {
    const bool closing = lua_rawgetp(L, LUA_REGISTRYINDEX, &kClosingKey) == LUA_TBOOLEAN;
    lua_pop(L, 1);
    return closing;
}

}  // namespace kelo
