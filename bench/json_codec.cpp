// json.decode and json.encode of a document of about 1 MB (records of strings, integers, floats, flags and lists).
#include <benchmark/benchmark.h>

#include <string>

#include <lua.hpp>

#include "script/lua/script_modules.h"

namespace {

struct State {
    lua_State* L;
    std::string text;
    State() : L(luaL_newstate()) {
        luaL_openlibs(L);
        luaL_requiref(L, "json", kelo::luaopen_json, 1);
        lua_pop(L, 1);
        // Grow the record list until the compact text passes 1 MB.
        const char* build = R"(
            local records, i = {}, 0
            while true do
                for _ = 1, 500 do
                    i = i + 1
                    records[i] = {
                        id = i, name = "unit_" .. i, hp = i * 3 % 997, speed = i / 7, alive = i % 3 ~= 0,
                        tags = {"a" .. i % 10, "b" .. i % 13}, pos = {x = i % 640, y = i % 480}, color = "0xFF00FF",
                    }
                end
                document = json.encode({records = records}, nil, "", "xor")
                if #document >= 1000000 then break end
            end
            data = json.decode(document)
        )";
        if (luaL_dostring(L, build) != LUA_OK) std::abort();
        lua_getglobal(L, "document");
        text = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    ~State() { lua_close(L); }
};

State& Shared() {
    static State state;
    return state;
}

void Run(benchmark::State& bench, const char* call) {
    State& s = Shared();
    lua_getglobal(s.L, "load");
    lua_pushstring(s.L, call);
    lua_call(s.L, 1, 1);
    const int fn = lua_gettop(s.L);
    for (auto _ : bench) {
        lua_pushvalue(s.L, fn);
        lua_call(s.L, 0, 1);
        benchmark::DoNotOptimize(lua_topointer(s.L, -1));
        lua_pop(s.L, 1);
    }
    lua_pop(s.L, 1);
    bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(s.text.size()));
    bench.counters["doc_bytes"] = double(s.text.size());
}

void BM_JsonDecode(benchmark::State& bench) { Run(bench, "return json.decode(document)"); }
void BM_JsonEncodeCompact(benchmark::State& bench) { Run(bench, "return json.encode(data, nil, '', 'xor')"); }
void BM_JsonEncodePretty(benchmark::State& bench) { Run(bench, "return json.encode(data)"); }
void BM_JsonEncodeEnciphered(benchmark::State& bench) { Run(bench, "return json.encode(data, nil, 'key')"); }

BENCHMARK(BM_JsonDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonEncodeCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonEncodePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonEncodeEnciphered)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
