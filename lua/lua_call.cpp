#include "lua/lua_call.h"

#include "lua/script_log.h"

namespace kelo {

namespace {
// Shared by every state of the process; it only grows (saturating, so it never overflows).
int32_t g_errorCount = 0;
constexpr int32_t kLoggedErrors = 5;
}  // namespace

LuaTraceback::LuaTraceback(lua_State* state) : handler_(0), L_(state) {
    // A raw read: a script's metamethods on the globals must not run (and fail) outside a protected call.
    lua_pushglobaltable(L_);
    lua_pushliteral(L_, "traceback");
    lua_rawget(L_, -2);
    lua_remove(L_, -2);
    if (!lua_isfunction(L_, -1)) {
        lua_pop(L_, 1);
        lua_pushcfunction(L_, LuaErrorHandler);
    }
    handler_ = lua_gettop(L_);
}

LuaTraceback::~LuaTraceback() { lua_pop(L_, 1); }

int LuaErrorHandler(lua_State* L) {
    int32_t previous = g_errorCount;
    if (g_errorCount < INT32_MAX) ++g_errorCount;
    if (previous >= kLoggedErrors) return 0;
    if (lua_gettop(L) > 0) {
        int type = lua_type(L, -1);
        if (type == LUA_TSTRING || type == LUA_TNUMBER) {
            // A copy, so a numeric error value keeps its type for callers that read it afterwards.
            lua_pushvalue(L, -1);
            ScriptLog(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    }
    luaL_traceback(L, L, nullptr, 1);
    ScriptLog(lua_tostring(L, -1));
    lua_pop(L, 1);
    if (g_errorCount == kLoggedErrors) ScriptLog("Error handler stopped.");
    return 0;
}

int32_t LuaErrorCount() { return g_errorCount; }

void DoBuffer(lua_State* L, const char* buffer, size_t length, const char* chunkName) {
    LuaTraceback guard(L);
    if (luaL_loadbufferx(L, buffer, length, chunkName ? chunkName : "dobuffer()", nullptr) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        ScriptLog(message ? message : "(error object is not a string)");
        lua_pop(L, 1);
        return;
    }
    if (lua_pcall(L, 0, 0, guard.index()) != LUA_OK) lua_pop(L, 1);
}

void DoString(lua_State* L, const char* text, const char* chunkName) {
    size_t length = 0;
    while (text && text[length]) ++length;
    DoBuffer(L, text ? text : "", length, chunkName);
}

}  // namespace kelo
