// Display-object calls from Lua: obj:SetX(v) over a loop of a million calls next to a plain table field write in
// the same run, and GetWorldPos on an item 10 levels deep (from Lua and natively).
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/movie_clip.h"
#include "engine/tree_root.h"
#include "lua/lua_object.h"
#include "tests/support/recording_player.h"
#include "tests/support/tree_fixtures.h"

namespace {

constexpr int kCalls = 1000000;

// One player for the whole run, with a clip `obj`, a table `tbl` and a chain of 10 nested clips ending in `deep`.
struct Scene {
    Scene() {
        char pattern[] = "/tmp/kelo_bench_XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "/tmp";
        scope = std::make_unique<kelo::ScopedContext>(&context);
        movie = kelo::WriteHeaderOnlyMovie(dir + "/movie.kelo", 30.0f);
        player.LoadMovie(movie.c_str());
        player.Start();
        L = player.GetLuaState();
        if (lua_getglobal(L, "game") != LUA_TTABLE) {
            lua_newtable(L);
            kelo::pushThis<kelo::TreeItem>(L, player.GetRoot());
            lua_setfield(L, -2, "this");
            lua_setglobal(L, "game");
        }
        lua_pop(L, 1);
        luaL_dostring(L, R"lua(
          obj = game:CreateEmptyMovieClip('obj') tbl = {x = 0}
          deep = game
          for i = 1, 10 do deep = deep:CreateEmptyMovieClip('d') deep:SetPos(i, 2 * i) deep:SetRotate(i) end
          function setx(n) local o = obj for i = 1, n do o:SetX(i) end end
          function setsame(n) local o = obj for i = 1, n do o:SetX(0.5) end end
          function field(n) local t = tbl for i = 1, n do t.x = i end end
          function worldpos(n) local d = deep for i = 1, n do d:GetWorldPos(i, 1) end end
        )lua");
        lua_getglobal(L, "deep");
        deep = kelo::Self<kelo::TreeItemShape>(L, -1);
        lua_pop(L, 1);
    }
    ~Scene() {
        std::remove(movie.c_str());
        rmdir(dir.c_str());
    }

    void Call(const char* function, int n) {
        lua_getglobal(L, function);
        lua_pushinteger(L, n);
        lua_call(L, 1, 0);
    }

    kelo::TreeTestContext context;
    std::unique_ptr<kelo::ScopedContext> scope;
    std::string dir, movie;
    kelo::RecordingPlayer player;
    lua_State* L = nullptr;
    kelo::TreeItemShape* deep = nullptr;
};

Scene& TheScene() {
    static Scene* scene = new Scene();
    return *scene;
}

void BM_LuaTableFieldWrite(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) s.Call("field", kCalls);
    state.counters["per_call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LuaSetX(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) s.Call("setx", kCalls);
    state.counters["per_call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same value changes nothing: the cost of reaching the item alone.
void BM_LuaSetXSameValue(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) s.Call("setsame", kCalls);
    state.counters["per_call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LuaGetWorldPos10Deep(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) s.Call("worldpos", kCalls);
    state.counters["per_call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_NativeGetWorldPos10Deep(benchmark::State& state) {
    Scene& s = TheScene();
    float x = 0.0f;
    for (auto _ : state) {
        const kelo::Point p = s.deep->GetWorldPos(x, 1.0f);
        benchmark::DoNotOptimize(p);
        x += 1.0f;
    }
}

BENCHMARK(BM_LuaTableFieldWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSetX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSetXSameValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaGetWorldPos10Deep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeGetWorldPos10Deep);

}  // namespace

BENCHMARK_MAIN();
