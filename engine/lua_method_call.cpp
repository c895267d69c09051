#include "engine/lua_method_call.h"

#include <lua.hpp>

#include "lua/lua_call.h"

namespace kelo {

bool CallMethodWithString(lua_State* L, int index, const char* method, const char* text, std::string* out) {
    if (!L || !method || !text) return false;
    index = lua_absindex(L, index);
    if (!lua_istable(L, index)) return false;
    LuaTraceback traceback(L);
    // A raw read: a strict globals table must not raise here for a game without the method.
    lua_pushstring(L, method);
    lua_rawget(L, index);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushvalue(L, index);
    lua_pushstring(L, text);
    const int status = lua_pcall(L, 2, 1, traceback.index());
    // A failed call leaves the handler's value, which is no translation.
    const bool found = status == LUA_OK && lua_type(L, -1) == LUA_TSTRING;
    if (found && out) {
        size_t length = 0;
        const char* result = lua_tolstring(L, -1, &length);
        out->assign(result, length);
    }
    lua_pop(L, 1);
    return found;
}

}  // namespace kelo
