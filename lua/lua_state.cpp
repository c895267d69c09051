#include "lua/lua_state.h"

#include "lua/script_interrupt.h"

namespace kelo {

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
    lua_concat(L, 4);
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
}

void CloseLuaState(lua_State*& holder) {
    if (holder) {
        UnregisterInterruptibleState(holder);
        lua_close(holder);
    }
    holder = nullptr;
}

}  // namespace kelo
