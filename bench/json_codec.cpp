// json.decode and json.encode of a document of about 1 MB (records of strings, integers, floats, flags and lists),
// next to RapidJSON alone on the same text (parse into its document; write its document) and Debian's lua-cjson
// (cjson.decode and cjson.encode of the same tables; cjson writes floats with 14 digits, so its text is a little
// shorter). The ratio counters are this run's mean CPU time per call over RapidJSON's, measured in the same loop:
// blocks of RapidJSON rounds run between blocks of the rounds measured, with the timer paused. The process keeps its
// heap as gamehost does, so neither side pays for pages the C library handed back after the last round.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <lua.hpp>

#include "lua/lua_new_state.h"
#include "script/lua/script_modules.h"

extern "C" int luaopen_cjson(lua_State* L);

namespace {

// CPU time of this thread: on a shared machine, time spent waiting for a core counts on neither side.
double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct State {
    lua_State* L;
    std::string text;
    rapidjson::Document parsed;  // what RapidJSON writes
    State() : L(kelo::NewBareLuaState()) {
        luaL_openlibs(L);
        luaL_requiref(L, "json", kelo::luaopen_json, 1);
        luaL_requiref(L, "cjson", luaopen_cjson, 1);
        lua_pop(L, 2);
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
            written = #json.encode(data, nil, "", "xor")
        )";
        if (luaL_dostring(L, build) != LUA_OK) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
        lua_getglobal(L, "document");
        text = lua_tostring(L, -1);
        lua_pop(L, 1);
        // Both sides write what they read from the text (both read numbers with RapidJSON's default precision):
        // the same members, so the same length of text.
        parsed.Parse(text.c_str());
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        parsed.Accept(writer);
        lua_getglobal(L, "written");
        if (parsed.HasParseError() || lua_tointeger(L, -1) != lua_Integer(out.GetSize())) {
            std::fprintf(stderr, "json.encode and RapidJSON write texts of different lengths\n");
            std::abort();
        }
        lua_pop(L, 1);
    }
    ~State() { lua_close(L); }
};

State& Shared() {
    static State state;
    return state;
}

// RapidJSON alone: parse the text into a document, or write the parsed document.
void RapidJsonParse() {
    rapidjson::Document d;
    d.Parse(Shared().text.c_str());
    benchmark::DoNotOptimize(d.IsObject());
}

void RapidJsonWrite() {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    Shared().parsed.Accept(writer);
    benchmark::DoNotOptimize(out.GetString());
}

// Rounds measured and rounds of the peer alternate in blocks, so each side mostly runs after itself (warm caches,
// its own heap) while both see the same load on the machine.
constexpr int kBlock = 8;

void Run(benchmark::State& bench, const char* call, void (*peer)()) {
    State& s = Shared();
    lua_getglobal(s.L, "load");
    lua_pushstring(s.L, call);
    lua_call(s.L, 1, 1);
    const int fn = lua_gettop(s.L);
    double ours = 0, theirs = 0;
    int64_t round = 0, peerRounds = 0;
    for (auto _ : bench) {
        const double start = ThreadSeconds();
        lua_pushvalue(s.L, fn);
        lua_call(s.L, 0, 1);
        benchmark::DoNotOptimize(lua_topointer(s.L, -1));
        lua_pop(s.L, 1);
        ours += ThreadSeconds() - start;
        if (peer && ++round % kBlock == 0) {
            bench.PauseTiming();
            const double peerStart = ThreadSeconds();
            for (int i = 0; i < kBlock; ++i) peer();
            theirs += ThreadSeconds() - peerStart;
            peerRounds += kBlock;
            bench.ResumeTiming();
        }
    }
    lua_pop(s.L, 1);
    bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(s.text.size()));
    bench.counters["doc_bytes"] = double(s.text.size());
    if (peerRounds > 0) bench.counters["x_rapidjson"] = (ours / double(round)) / (theirs / double(peerRounds));
}

void BM_RapidJsonParse(benchmark::State& bench) {
    for (auto _ : bench) RapidJsonParse();
    bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(Shared().text.size()));
}

void BM_RapidJsonWrite(benchmark::State& bench) {
    for (auto _ : bench) RapidJsonWrite();
    bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(Shared().text.size()));
}

// x_rapidjson: this benchmark's mean time per call over RapidJSON alone's on the same document.
void BM_JsonDecode(benchmark::State& bench) { Run(bench, "return json.decode(document)", RapidJsonParse); }
void BM_JsonEncodeCompact(benchmark::State& bench) {
    Run(bench, "return json.encode(data, nil, '', 'xor')", RapidJsonWrite);
}
void BM_JsonEncodePretty(benchmark::State& bench) { Run(bench, "return json.encode(data)", nullptr); }
void BM_JsonEncodeEnciphered(benchmark::State& bench) { Run(bench, "return json.encode(data, nil, 'key')", nullptr); }
void BM_CjsonDecode(benchmark::State& bench) { Run(bench, "return cjson.decode(document)", RapidJsonParse); }
void BM_CjsonEncode(benchmark::State& bench) { Run(bench, "return cjson.encode(data)", RapidJsonWrite); }

BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjsonDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonEncodeCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjsonEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonEncodePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonEncodeEnciphered)->Unit(benchmark::kMillisecond);

}  // namespace
