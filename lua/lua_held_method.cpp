#include "lua/lua_held_method.h"

namespace kelo {

namespace {

struct HoldGuard {
    void* object;
    HoldDrop drop;
};

// __close of a guard (the method returned or an error unwinds it), and __gc of a coroutine's: a coroutine that
// dies of an error keeps its to-be-closed values unclosed unless coroutine.close is called, so the collector
// (or the state's close) ends such a hold.
int endHold(lua_State* L) {
    auto* guard = static_cast<HoldGuard*>(lua_touserdata(L, 1));
    if (guard && guard->object) {
        void* object = guard->object;
        guard->object = nullptr;
        guard->drop(L, object);
    }
    return 0;
}

char mainGuardKey;
char threadGuardKey;

// Pushes the guards' metatable for the running thread, made on first use.
void pushGuardMetatable(lua_State* L) {
    const bool main = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    const void* key = main ? &mainGuardKey : &threadGuardKey;
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, endHold);
    lua_setfield(L, -2, "__close");
    if (!main) {
        lua_pushcfunction(L, endHold);
        lua_setfield(L, -2, "__gc");
    }
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

}  // namespace

void dropHoldOnExit(lua_State* L, void* object, HoldDrop drop) {
    auto* guard = static_cast<HoldGuard*>(lua_newuserdatauv(L, sizeof(HoldGuard), 0));
    guard->object = object;
    guard->drop = drop;
    pushGuardMetatable(L);
    lua_setmetatable(L, -2);
    lua_replace(L, 1);
    lua_toclose(L, 1);
}

}  // namespace kelo
