#include "bench/support/script_vm.h"

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <lua.hpp>
#include <type_traits>

#include "bench/support/love_peer.h"
#include "lua/lua_new_state.h"

namespace kelo_bench {
namespace {

// The C API calls made here, one table per VM: LuaJIT's are looked up in its library (the Lua 5.1 manual's
// signatures; its state is only ever handled by pointer), Lua 5.4's are the library gamehost links.
template <class State>
struct Api {
    State* (*newState)();
    void (*openLibs)(State*);
    int (*loadString)(State*, const char*);
    int (*pcall)(State*, int, int, int);
    void (*pushCClosure)(State*, int (*)(State*), int);
    void (*pushValue)(State*, int);
    void (*setTop)(State*, int);
    const char* (*toLString)(State*, int, size_t*);
    void (*close)(State*);
};

struct JitState;
const char* const kLuaJitLibrary = "libluajit-5.1.so.2";

// Loaded once, never unloaded. Its own calls into its API bind inside it, not to Lua 5.4's functions of the same names.
const Api<JitState>* LuaJit() {
    static const Api<JitState>* api = []() -> const Api<JitState>* {
        void* library = dlopen(kLuaJitLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!library) return nullptr;
        static Api<JitState> jit;
        bool found = true;
        auto get = [&](auto& function, const char* name) {
            void* symbol = dlsym(library, name);
            found = found && symbol;
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
        };
        get(jit.newState, "luaL_newstate");
        get(jit.openLibs, "luaL_openlibs");
        get(jit.loadString, "luaL_loadstring");
        get(jit.pcall, "lua_pcall");
        get(jit.pushCClosure, "lua_pushcclosure");
        get(jit.pushValue, "lua_pushvalue");
        get(jit.setTop, "lua_settop");
        get(jit.toLString, "lua_tolstring");
        get(jit.close, "lua_close");
        return found ? &jit : nullptr;
    }();
    return api;
}

const Api<lua_State> kLua54 = {
    kelo::NewBareLuaState,
    luaL_openlibs,
    luaL_loadstring,
    [](lua_State* L, int args, int results, int handler) { return lua_pcall(L, args, results, handler); },
    lua_pushcclosure,
    lua_pushvalue,
    lua_settop,
    lua_tolstring,
    lua_close,
};

// The engine's stand-ins, alike on both VMs.
template <class State>
struct StandIns {
    static const Api<State>* api;
    static int Nothing(State*) { return 0; }
    static int First(State* L) {
        api->setTop(L, 1);
        return 1;
    }
};
template <class State>
const Api<State>* StandIns<State>::api;

double ThreadCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <class State>
bool RunLoop(const Api<State>& api, const std::string& chunk, int frames, double* ms, std::string* error) {
    StandIns<State>::api = &api;
    State* L = api.newState();
    if (!L) {
        *error = "no Lua state";
        return false;
    }
    api.openLibs(L);
    bool ok = api.loadString(L, chunk.c_str()) == 0;
    if (ok) {
        api.pushCClosure(L, StandIns<State>::Nothing, 0);
        api.pushCClosure(L, StandIns<State>::First, 0);
        ok = api.pcall(L, 2, 1, 0) == 0;
    }
    double start = ThreadCpuSeconds();
    for (int f = 0; ok && f < frames; ++f) {
        if (f == 10) start = ThreadCpuSeconds();
        api.pushValue(L, -1);
        ok = api.pcall(L, 0, 0, 0) == 0;
    }
    *ms = (ThreadCpuSeconds() - start) * 1000 / (frames - 10);
    if (!ok) {
        const char* message = api.toLString(L, -1, nullptr);
        *error = message ? message : "the script loop failed";
    }
    api.close(L);
    return ok;
}

}  // namespace

bool TimeScriptVm(const std::string& setup, const std::string& frame, int frames, VmFigures* figures,
                  std::string* error) {
    const std::string chunk = "local nothing, first = ...\n" + setup + "\nlocal frame = 0\nreturn function()\n  " +
                              frame + "\n  frame = frame + 1\nend\n";
    const Api<JitState>* jit = LuaJit();
    if (!jit) {
        *error = std::string(kLuaJitLibrary) + " (Debian package libluajit-5.1-2) could not be loaded";
        return false;
    }
    std::string why;
    const OnOneCpu pin;
    if (!RunLoop(kLua54, chunk, frames, &figures->lua54Ms, &why)) {
        *error = "Lua 5.4: " + why;
        return false;
    }
    if (!RunLoop(*jit, chunk, frames, &figures->luajitMs, &why)) {
        *error = "LuaJIT: " + why;
        return false;
    }
    return true;
}

void SetVmCounters(benchmark::State& state, const std::vector<double>& hostCpu, const std::vector<double>& loveCpu,
                   const std::vector<VmFigures>& vm) {
    std::vector<double> lua54, luajit, gap, ratio;
    for (size_t i = 0; i < vm.size(); ++i) {
        lua54.push_back(vm[i].lua54Ms);
        luajit.push_back(vm[i].luajitMs);
        gap.push_back(vm[i].lua54Ms - vm[i].luajitMs);
        ratio.push_back((hostCpu[i] - std::max(gap.back(), 0.0)) / loveCpu[i]);
    }
    if (ratio.empty()) return;
    state.counters["vm_lua54_ms"] = Median(lua54);
    state.counters["vm_luajit_ms"] = Median(luajit);
    state.counters["vm_gap_ms"] = Median(gap);
    state.counters["cpu_ratio_vm_out"] = Median(ratio);
    state.counters["cpu_ratio_vm_out_min"] = *std::min_element(ratio.begin(), ratio.end());
}

}  // namespace kelo_bench
