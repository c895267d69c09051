#include "script/lua/script_state.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "script/api/engine_classes.h"
#include "lua/script_log.h"
#include "lua/script_interrupt.h"
#include "lua/lua_new_state.h"
#include "lua/lua_state.h"
#include "script/lua/script_modules.h"

namespace kelo {

namespace {

const char kOnNextFrameChunk[] = "function onNextFrame() trace('collectgarbage', collectgarbage('count')); end";

void clearFields(lua_State* L, const char* table, const char* const* names) {
    lua_getglobal(L, table);
    for (; *names; ++names) {
        lua_pushnil(L);
        lua_setfield(L, -2, *names);
    }
    lua_pop(L, 1);
}

// Removes every field of the table at the top except the kept ones.
void keepOnly(lua_State* L, const char* const* kept) {
    lua_newtable(L);  // the keys to remove
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, -3) != 0) {
        lua_pop(L, 1);
        bool keep = false;
        if (lua_type(L, -1) == LUA_TSTRING) {
            const char* key = lua_tostring(L, -1);
            for (const char* const* k = kept; *k && !keep; ++k) keep = strcmp(key, *k) == 0;
        }
        if (!keep) {
            lua_pushvalue(L, -1);
            lua_rawseti(L, -3, ++count);
        }
    }
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        lua_pushnil(L);
        lua_rawset(L, -4);
    }
    lua_pop(L, 1);
}

int mathAtan2(lua_State* L) {
    lua_pushnumber(L, std::atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}
int mathCosh(lua_State* L) {
    lua_pushnumber(L, std::cosh(luaL_checknumber(L, 1)));
    return 1;
}
int mathSinh(lua_State* L) {
    lua_pushnumber(L, std::sinh(luaL_checknumber(L, 1)));
    return 1;
}
int mathTanh(lua_State* L) {
    lua_pushnumber(L, std::tanh(luaL_checknumber(L, 1)));
    return 1;
}
int mathPow(lua_State* L) {
    lua_pushnumber(L, std::pow(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}
int mathFrexp(lua_State* L) {
    int e = 0;
    lua_pushnumber(L, std::frexp(luaL_checknumber(L, 1), &e));
    lua_pushinteger(L, e);
    return 2;
}
int mathLdexp(lua_State* L) {
    lua_Number m = luaL_checknumber(L, 1);
    lua_Integer e = luaL_checkinteger(L, 2);
    // Exponents beyond int give the same result as the largest ones (overflow or underflow).
    int exponent = e > 100000 ? 100000 : (e < -100000 ? -100000 : static_cast<int>(e));
    lua_pushnumber(L, std::ldexp(m, exponent));
    return 1;
}
int mathLog10(lua_State* L) {
    lua_pushnumber(L, std::log10(luaL_checknumber(L, 1)));
    return 1;
}

// Lua 5.3's deprecated math functions, added where this Lua build left them out.
void addMathCompat(lua_State* L) {
    static const luaL_Reg compat[] = {
        {"atan2", mathAtan2}, {"cosh", mathCosh},   {"sinh", mathSinh},   {"tanh", mathTanh}, {"pow", mathPow},
        {"frexp", mathFrexp}, {"ldexp", mathLdexp}, {"log10", mathLog10}, {nullptr, nullptr},
    };
    lua_getglobal(L, "math");
    for (const luaL_Reg* r = compat; r->name; ++r) {
        if (lua_getfield(L, -1, r->name) == LUA_TNIL) {
            lua_pushcfunction(L, r->func);
            lua_setfield(L, -3, r->name);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void openTrimmedLibraries(lua_State* L) {
    luaL_openlibs(L);
    static const char* const base[] = {"dofile", "loadfile", "load", "require", nullptr};
    clearFields(L, "_G", base);
    static const char* const package[] = {"loadlib", nullptr};
    clearFields(L, "package", package);
    static const char* const os[] = {"execute", "exit", "getenv", "rename", "setlocale", nullptr};
    clearFields(L, "os", os);
    static const char* const io[] = {"popen", nullptr};
    clearFields(L, "io", io);
    static const char* const debugKept[] = {"getinfo", "traceback", nullptr};
    lua_getglobal(L, "debug");
    keepOnly(L, debugKept);
    lua_pop(L, 1);
    addMathCompat(L);
}

void setPreload(lua_State* L, const char* name, lua_CFunction opener) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, opener);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
}

void requireGlobal(lua_State* L, const char* name, lua_CFunction opener) {
    luaL_requiref(L, name, opener, 1);
    lua_pop(L, 1);
}

// lua-zlib's streams are freed by their finalisers, and Lua gives none to a value made while the state closes: its
// makers give nil and a reason then, as the engine's own makers do.
int refuseWhileClosing(lua_State* L) {
    if (LuaStateClosing(L)) {
        lua_pushnil(L);
        lua_pushliteral(L, "the script state is closing");
        return 2;
    }
    // The maker runs in this call rather than in one made from C, so its argument errors read as a direct call's
    // (position, the name it was called by).
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

void refuseMakersWhileClosing(lua_State* L, const char* module, std::initializer_list<const char*> makers) {
    lua_getglobal(L, module);
    for (const char* name : makers) {
        lua_getfield(L, -1, name);
        // Only a C function without upvalues can run in another function's call.
        if (!lua_iscfunction(L, -1) || lua_getupvalue(L, -1, 1))
            luaL_error(L, "%s.%s is not a plain C function", module, name);
        lua_pushcclosure(L, refuseWhileClosing, 1);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

// Steps of NewLuaState after the state exists; run protected so a failure cannot abort the process.
int buildBase(lua_State* L) {
    openTrimmedLibraries(L);
    requireGlobal(L, "bit", luaopen_bit);
    requireGlobal(L, "struct", luaopen_struct);
    requireGlobal(L, "json", luaopen_json);
    requireGlobal(L, "zlib", luaopen_zlib);
    refuseMakersWhileClosing(L, "zlib", {"inflate", "deflate"});
    setPreload(L, "socket.core", luaopen_socket_core_ex);
    setPreload(L, "mime.core", luaopen_mime_core);
    setPreload(L, "md5.core", luaopen_md5_core);
    return 0;
}

void registerEngineClasses(lua_State* L) {
    for (int c = 0; c < kEngineClassCount; ++c) {
        const EngineClass& cls = kEngineClasses[c];
        luaL_newmetatable(L, cls.name);
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        for (const luaL_Reg* const* table = cls.tables; *table; ++table) luaL_setfuncs(L, *table, 0);
        lua_pop(L, 1);
    }
}

int buildRest(lua_State* L) {
    lua_getglobal(L, "package");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);

    int top = lua_gettop(L);
    if (luaL_loadstring(L, kOnNextFrameChunk) == LUA_OK) lua_pcall(L, 0, LUA_MULTRET, 0);
    lua_settop(L, top);

    registerEngineClasses(L);
    for (const luaL_Reg* global = kGlobalFunctions; global->name; ++global) {
        lua_pushcfunction(L, global->func);
        lua_setglobal(L, global->name);
    }
    requireGlobal(L, "sys", luaopen_sys);
    // The modules wait in package.preload in this order (spine joins after grid).
    setPreload(L, "physics", luaopen_physics);
    setPreload(L, "xml", luaopen_xml);
    setPreload(L, "astar", luaopen_astar);
    setPreload(L, "astar2", luaopen_astar2);
    setPreload(L, "grid", luaopen_grid);
    setPreload(L, "spine", luaopen_spine);
    setPreload(L, "dungeon", luaopen_dungeon);

    lua_getglobal(L, "package");
    lua_newtable(L);
    lua_setfield(L, -2, "searchers");
    lua_pop(L, 1);
    return 0;
}

bool runProtected(lua_State* L, lua_CFunction step) {
    lua_pushcfunction(L, step);
    if (lua_pcall(L, 0, 0, 0) == LUA_OK) return true;
    const char* message = lua_tostring(L, -1);
    ScriptLog(message ? message : "script state creation failed");
    lua_settop(L, 0);
    return false;
}

}  // namespace

lua_State* NewLuaState() {
    lua_State* L = NewBareLuaState();
    if (!L) return nullptr;
    if (!runProtected(L, buildBase)) {
        lua_close(L);
        return nullptr;
    }
    return L;
}

lua_State* CreateScriptState() {
    lua_State* L = NewLuaState();
    if (!L) return nullptr;
    if (!runProtected(L, buildRest)) {
        lua_close(L);
        return nullptr;
    }
    lua_settop(L, 0);
    RegisterInterruptibleState(L);
    return L;
}

}  // namespace kelo
