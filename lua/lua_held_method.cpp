#include "lua/lua_held_method.h"

#include <cstdint>

namespace kelo {

namespace {

struct GuardPool;

struct HoldGuard {
    void* object;
    HoldDrop drop;
    GuardPool* pool;  // the main thread's pool the guard returns to; null for a coroutine's guard
};

// The main thread's guards, reused: its holds end in the reverse order they were taken (a return, or an error
// unwinding to a protected call of that thread), so the guard of depth d is free again once its hold ended. User
// value 1 is the array of guards.
struct GuardPool {
    int depth;
};

// __close of a guard (the method returned or an error unwinds it), and __gc of a coroutine's: a coroutine that
// dies of an error keeps its to-be-closed values unclosed unless coroutine.close is called, so the collector
// (or the state's close) ends such a hold.
int endHold(lua_State* L) {
    auto* guard = static_cast<HoldGuard*>(lua_touserdata(L, 1));
    if (guard && guard->object) {
        void* object = guard->object;
        guard->object = nullptr;
        if (guard->pool) --guard->pool->depth;
        guard->drop(L, object);
    }
    return 0;
}

// The registry reference of the main thread's pool, kept in the main thread's extra space: a held call is
// frequent, and an integer-keyed registry read costs far less than a keyed one. Lua does not clear the extra space,
// so the reference counts only with its check word.
struct PoolRef {
    int32_t ref;
    uint32_t check;
};
static_assert(sizeof(PoolRef) <= LUA_EXTRASPACE, "the reference fits the state's extra space");

uint32_t checkOf(int32_t ref) { return static_cast<uint32_t>(ref) * 2654435761u ^ 0x6b656c6fu; }

char poolKey;
char mainGuardKey;
char threadGuardKey;

// Pushes the guards' metatable for the main thread or for coroutines, made on first use.
void pushGuardMetatable(lua_State* L, bool main) {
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

// Pushes the main thread's pool, made on first use.
GuardPool* pushPool(lua_State* L) {
    auto* cached = static_cast<PoolRef*>(lua_getextraspace(L));
    if (cached->ref > 0 && cached->check == checkOf(cached->ref)) {
        if (lua_rawgeti(L, LUA_REGISTRYINDEX, cached->ref) == LUA_TUSERDATA && lua_rawlen(L, -1) == sizeof(GuardPool))
            return static_cast<GuardPool*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
    }
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &poolKey) != LUA_TUSERDATA) {
        lua_pop(L, 1);
        auto* pool = static_cast<GuardPool*>(lua_newuserdatauv(L, sizeof(GuardPool), 1));
        pool->depth = 0;
        lua_newtable(L);
        lua_setiuservalue(L, -2, 1);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &poolKey);
    }
    lua_pushvalue(L, -1);
    cached->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    cached->check = checkOf(cached->ref);
    return static_cast<GuardPool*>(lua_touserdata(L, -1));
}

}  // namespace

void dropHoldOnExit(lua_State* L, void* object, HoldDrop drop) {
    HoldGuard* guard;
    if (lua_pushthread(L) == 1) {
        GuardPool* pool = pushPool(L);
        lua_getiuservalue(L, -1, 1);
        if (lua_rawgeti(L, -1, pool->depth + 1) == LUA_TUSERDATA) {
            guard = static_cast<HoldGuard*>(lua_touserdata(L, -1));
        } else {
            lua_pop(L, 1);
            guard = static_cast<HoldGuard*>(lua_newuserdatauv(L, sizeof(HoldGuard), 0));
            guard->object = nullptr;
            pushGuardMetatable(L, true);
            lua_setmetatable(L, -2);
            lua_pushvalue(L, -1);
            lua_rawseti(L, -3, pool->depth + 1);
        }
        guard->pool = pool;
        ++pool->depth;
    } else {
        // Two fillers in the places of the pool and its array, so both paths leave four values to drop.
        lua_pushnil(L);
        lua_pushnil(L);
        guard = static_cast<HoldGuard*>(lua_newuserdatauv(L, sizeof(HoldGuard), 0));
        guard->pool = nullptr;
        pushGuardMetatable(L, false);
        lua_setmetatable(L, -2);
    }
    guard->object = object;
    guard->drop = drop;
    lua_copy(L, -1, 1);
    lua_settop(L, -5);
    lua_toclose(L, 1);
}

}  // namespace kelo
