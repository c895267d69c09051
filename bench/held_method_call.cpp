// The cost of a method that holds its object while it runs, called from a Lua loop on a grid world: the same small
// body (one strict number argument) as a plain method, as a held one (a to-be-closed value ends the hold), and as
// a held one run through an inner protected call (what held methods did before; their argument errors then lost
// the caller's position and the method's name). Real held methods of a grid and a physics body for scale.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "lua/lua_held_method.h"
#include "modules/nav/spatial_grid.h"
#include "script/lua/script_state.h"

namespace {

constexpr int kCalls = 10000;

int Probe(lua_State* L, kelo::SpatialGrid&) {
    lua_pushnumber(L, luaL_checknumber(L, 2) + 1);
    return 1;
}

int ProtectedBody(lua_State* L) {
    return Probe(L, *static_cast<kelo::SpatialGrid*>(lua_touserdata(L, lua_upvalueindex(1))));
}

// The earlier way: the body under lua_pcall, the hold ended before the error goes on.
int ProtectedHeldProbe(lua_State* L) {
    auto* self = kelo::Self<kelo::SpatialGrid>(L);
    if (!self) return 0;
    self->Hold();
    const int n = lua_gettop(L);
    lua_pushlightuserdata(L, self);
    lua_pushcclosure(L, ProtectedBody, 1);
    lua_insert(L, 1);
    const int status = lua_pcall(L, n, LUA_MULTRET, 0);
    self->Drop(L);
    if (status != LUA_OK) return lua_error(L);
    return lua_gettop(L);
}

class HeldCall {
public:
    HeldCall() {
        L = kelo::CreateScriptState();
        const char* setup =
            "local grid = package.preload.grid() G = grid.createWorld() G:Init(1000, 1000, 10) "
            "for i = 1, 20 do G:SetObject(nil, i, i * 40, i * 40, 5) end "
            "local physics = package.preload.physics() W = physics.createWorld() "
            "B = W:CreateBody({type = 2, position = {1, 2}})";
        if (luaL_dostring(L, setup) != LUA_OK) abort();
        lua_getglobal(L, "G");
        lua_getmetatable(L, -1);
        lua_pushcfunction(L, (kelo::Method<kelo::SpatialGrid, Probe>));
        lua_setfield(L, -2, "plainProbe");
        lua_pushcfunction(L, (kelo::HeldMethod<kelo::SpatialGrid, Probe>));
        lua_setfield(L, -2, "heldProbe");
        lua_pushcfunction(L, ProtectedHeldProbe);
        lua_setfield(L, -2, "protectedProbe");
        lua_pop(L, 2);
    }
    ~HeldCall() { kelo::CloseLuaState(L); }

    // Compiles a loop of kCalls calls of `call` (an expression on G, W or B).
    int Loop(const char* call) {
        const std::string code = std::string("return function() for i = 1, ") + std::to_string(kCalls) + " do " +
                                 call + " end end";
        if (luaL_dostring(L, code.c_str()) != LUA_OK) abort();
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    void Run(int loop) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) abort();
    }

private:
    lua_State* L;
};

void RunLoop(benchmark::State& st, const char* call) {
    HeldCall h;
    const int loop = h.Loop(call);
    for (auto _ : st) h.Run(loop);
    st.SetItemsProcessed(st.iterations() * kCalls);
    st.counters["ns/call"] =
        benchmark::Counter(double(st.iterations()) * kCalls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainMethod(benchmark::State& st) { RunLoop(st, "G:plainProbe(1.5)"); }
void BM_HeldMethod(benchmark::State& st) { RunLoop(st, "G:heldProbe(1.5)"); }
void BM_HeldThroughProtectedCall(benchmark::State& st) { RunLoop(st, "G:protectedProbe(1.5)"); }
void BM_GridQueryObjects(benchmark::State& st) { RunLoop(st, "G:QueryObjects(nil, 40, 40, 5, 0, 0)"); }
void BM_BodyGetPos(benchmark::State& st) { RunLoop(st, "B:GetPos()"); }
BENCHMARK(BM_PlainMethod);
BENCHMARK(BM_HeldMethod);
BENCHMARK(BM_HeldThroughProtectedCall);
BENCHMARK(BM_GridQueryObjects);
BENCHMARK(BM_BodyGetPos);

}  // namespace

BENCHMARK_MAIN();
