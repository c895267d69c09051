// Display-object calls from Lua: obj:SetX(v) over a loop of a million calls next to its peer in the same state, a
// plain C method on a full userdata checked with luaL_checkudata that stores a double (the same call shape
// `p:SetX(v)`), and next to a plain table field write; GetWorldPos on an item 10 levels deep (from Lua and natively).
// The x_peer counters are this run's CPU time of the loop over the peer's, measured in the same iteration; every
// benchmark also reports the minimum over repetitions (--benchmark_repetitions=10).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <lua.hpp>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/movie_clip.h"
#include "engine/tree_root.h"
#include "lua/lua_object.h"
#include "tests/support/recording_player.h"
#include "tests/support/tree_fixtures.h"

namespace {

constexpr int kCalls = 1000000;

constexpr char kPeerClass[] = "bench.Peer";

// The peer: what a binding of a plain C object costs at the least.
int PeerSetX(lua_State* L) {
    auto* x = static_cast<double*>(luaL_checkudata(L, 1, kPeerClass));
    *x = luaL_checknumber(L, 2);
    return 0;
}

// Pushes a full userdata holding a double, with the peer's class metatable.
void PushPeer(lua_State* L) {
    *static_cast<double*>(lua_newuserdatauv(L, sizeof(double), 0)) = 0.0;
    if (luaL_newmetatable(L, kPeerClass)) {
        lua_newtable(L);
        lua_pushcfunction(L, PeerSetX);
        lua_setfield(L, -2, "SetX");
        lua_setfield(L, -2, "__index");
    }
    lua_setmetatable(L, -2);
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double MinOf(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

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
        PushPeer(L);
        lua_setglobal(L, "peer");
        luaL_dostring(L, R"lua(
          obj = game:CreateEmptyMovieClip('obj') tbl = {x = 0}
          deep = game
          for i = 1, 10 do deep = deep:CreateEmptyMovieClip('d') deep:SetPos(i, 2 * i) deep:SetRotate(i) end
          function setx(n) local o = obj for i = 1, n do o:SetX(i) end end
          function setsame(n) local o = obj for i = 1, n do o:SetX(0.5) end end
          function peersetx(n) local p = peer for i = 1, n do p:SetX(i) end end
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

    // Out of line, the peer's loop apart, so that an instruction count sees the loops only and tells them apart:
    //   valgrind --tool=callgrind --toggle-collect='*Scene::Call*' bench_display_object --benchmark_min_time=0
    //   --benchmark_filter=BM_LuaSetX$ (one iteration), then callgrind_annotate --inclusive=yes.
    __attribute__((noinline)) void Call(const char* function, int n) {
        lua_getglobal(L, function);
        lua_pushinteger(L, n);
        lua_call(L, 1, 0);
    }
    __attribute__((noinline)) void CallPeer(int n) {
        lua_getglobal(L, "peersetx");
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

void PerCall(benchmark::State& state) {
    state.counters["per_call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LuaTableFieldWrite(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) s.Call("field", kCalls);
    PerCall(state);
}

// The loop `function` against the peer's loop, one after the other in every iteration; the peer's part is left out
// of the benchmark's own time.
void RunAgainstPeer(benchmark::State& state, const char* function) {
    Scene& s = TheScene();
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        s.Call(function, kCalls);
        const double middle = ThreadCpuSeconds();
        state.PauseTiming();
        const double peerStart = ThreadCpuSeconds();
        s.CallPeer(kCalls);
        theirs += ThreadCpuSeconds() - peerStart;
        state.ResumeTiming();
        ours += middle - start;
    }
    PerCall(state);
    if (theirs > 0.0) state.counters["x_peer"] = ours / theirs;
}

void BM_PeerSetX(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) s.CallPeer(kCalls);
    PerCall(state);
}

// A changing value: the item moves on every call.
void BM_LuaSetX(benchmark::State& state) { RunAgainstPeer(state, "setx"); }

// The same value changes nothing: the cost of reaching the item alone.
void BM_LuaSetXSameValue(benchmark::State& state) { RunAgainstPeer(state, "setsame"); }

// Timed against the peer's loop like SetX: a ratio from separate benchmarks follows how busy the machine's host was
// in each.
void BM_LuaGetWorldPos10Deep(benchmark::State& state) { RunAgainstPeer(state, "worldpos"); }

void BM_NativeGetWorldPos10Deep(benchmark::State& state) {
    Scene& s = TheScene();
    float x = 0.0f;
    for (auto _ : state) {
        const kelo::Point p = s.deep->GetWorldPos(x, 1.0f);
        benchmark::DoNotOptimize(p);
        x += 1.0f;
    }
}

BENCHMARK(BM_LuaTableFieldWrite)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", MinOf);
BENCHMARK(BM_PeerSetX)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", MinOf);
BENCHMARK(BM_LuaSetX)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", MinOf);
BENCHMARK(BM_LuaSetXSameValue)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", MinOf);
BENCHMARK(BM_LuaGetWorldPos10Deep)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", MinOf);
BENCHMARK(BM_NativeGetWorldPos10Deep)->ComputeStatistics("min", MinOf);

}  // namespace

BENCHMARK_MAIN();
