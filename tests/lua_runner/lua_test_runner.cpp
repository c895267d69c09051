// Runs one Lua test file in a fresh script state; any error fails the run with its traceback.
// Usage: lua_test_runner FILE.lua
#include <cstdio>

#include "script/lua/script_state.h"

namespace {

int withTraceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    luaL_traceback(L, L, message ? message : luaL_typename(L, 1), 1);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE.lua\n", argv[0]);
        return 2;
    }
    lua_State* L = kelo::CreateScriptState();
    if (!L) {
        fprintf(stderr, "%s: cannot create a script state\n", argv[1]);
        return 1;
    }
    // The file's path, for tests that locate data next to them.
    lua_pushstring(L, argv[1]);
    lua_setglobal(L, "TEST_FILE");
    lua_pushcfunction(L, withTraceback);
    int status = luaL_loadfilex(L, argv[1], "t");
    if (status == LUA_OK) status = lua_pcall(L, 0, 0, 1);
    if (status != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        fprintf(stderr, "%s\n", message ? message : "(error object is not a string)");
    }
    kelo::CloseLuaState(L);
    return status == LUA_OK ? 0 : 1;
}
