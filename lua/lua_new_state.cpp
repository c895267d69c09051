#include "lua/lua_new_state.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lua/lua_block_pool.h"

namespace kelo {

#ifdef KELO_ENGINE_SYSTEM_HEAP
// `ud` carries the state's field names (FieldNameWord).
void* SystemLuaAlloc(void*, void* block, size_t, size_t newSize) {
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}
#endif

namespace {

int Panic(lua_State* L) {
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message);
    std::fflush(stderr);
    return 0;  // Lua aborts
}

// Warnings start off; "@on" and "@off" switch them. A warning is printed as "Lua warning: " and its pieces, then a
// line end after the last piece.
void WarnOff(void* ud, const char* message, int toContinue);
void WarnOn(void* ud, const char* message, int toContinue);

void WarnContinued(void* ud, const char* message, int toContinue) {
    auto* L = static_cast<lua_State*>(ud);
    std::fputs(message, stderr);
    if (toContinue) {
        lua_setwarnf(L, WarnContinued, L);
    } else {
        std::fputs("\n", stderr);
        std::fflush(stderr);
        lua_setwarnf(L, WarnOn, L);
    }
}

// Acts on a control message ("@..." alone, not part of a continued warning); true when `message` was one.
bool Control(lua_State* L, const char* message, int toContinue) {
    if (toContinue || message[0] != '@') return false;
    if (std::strcmp(message, "@off") == 0) {
        lua_setwarnf(L, WarnOff, L);
    } else if (std::strcmp(message, "@on") == 0) {
        lua_setwarnf(L, WarnOn, L);
    }
    return true;
}

void WarnOff(void* ud, const char* message, int toContinue) {
    Control(static_cast<lua_State*>(ud), message, toContinue);
}

void WarnOn(void* ud, const char* message, int toContinue) {
    if (Control(static_cast<lua_State*>(ud), message, toContinue)) return;
    std::fputs("Lua warning: ", stderr);
    WarnContinued(ud, message, toContinue);
}

lua_State* NewStateWithAllocator() {
#ifdef KELO_ENGINE_SYSTEM_HEAP
    return lua_newstate(SystemLuaAlloc, nullptr);
#else
    auto* pool = new (std::nothrow) LuaBlockPool;
    if (!pool) return nullptr;
    // A state that fails after its main block was made frees that block, and the pool with it.
    bool closed = false;
    pool->NoteClose(&closed);
    lua_State* L = lua_newstate(LuaBlockPool::LuaAlloc, pool);
    if (!L) {
        if (!closed) delete pool;
        return nullptr;
    }
    pool->NoteClose(nullptr);
    return L;
#endif
}

// The registry references of "this" and "parent" in one word, "this" in the low half.
static_assert(sizeof(void*) >= sizeof(uint64_t), "the allocator's word holds both references");

// Run protected: the state's first references, "this" and "parent", noted with its allocator.
int RefFieldNames(lua_State* L) {
    lua_pushliteral(L, "this");
    const auto thisRef = static_cast<uint32_t>(luaL_ref(L, LUA_REGISTRYINDEX));
    lua_pushliteral(L, "parent");
    const auto parentRef = static_cast<uint32_t>(luaL_ref(L, LUA_REGISTRYINDEX));
    const uint64_t word = uint64_t{parentRef} << 32 | thisRef;
#ifdef KELO_ENGINE_SYSTEM_HEAP
    lua_setallocf(L, SystemLuaAlloc, reinterpret_cast<void*>(static_cast<uintptr_t>(word)));
#else
    void* pool;
    lua_getallocf(L, &pool);
    static_cast<LuaBlockPool*>(pool)->ownerWord = word;
#endif
    return 0;
}

}  // namespace

lua_State* NewBareLuaState() {
    lua_State* L = NewStateWithAllocator();
    if (!L) return nullptr;
    lua_atpanic(L, Panic);
    lua_setwarnf(L, WarnOff, L);
    lua_pushcfunction(L, RefFieldNames);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        lua_close(L);
        return nullptr;
    }
    return L;
}

}  // namespace kelo
