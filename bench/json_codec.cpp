// json.decode and json.encode of a document of about 1 MB (records of strings, integers, floats, flags and lists),
// next to RapidJSON alone on the same text (parse into its document; write its document) and Debian's lua-cjson
// (cjson.decode and cjson.encode of the same tables). The ratio counters are this run's time over RapidJSON's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <lua.hpp>

#include "script/lua/script_modules.h"

extern "C" int luaopen_cjson(lua_State* L);

namespace {

struct State {
    lua_State* L;
    std::string text;
    State() : L(luaL_newstate()) {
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

// Seconds per call of RapidJSON alone on the shared text, measured once: parse, and write of the parsed document.
struct Peer {
    double parse = 0, write = 0;
};

const Peer& RapidJsonAlone() {
    static const Peer peer = [] {
        const std::string& text = Shared().text;
        Peer p;
        constexpr int kRounds = 20;
        double bestParse = 1e9, bestWrite = 1e9;
        for (int r = 0; r < kRounds; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            rapidjson::Document d;
            d.Parse(text.c_str());
            auto t1 = std::chrono::steady_clock::now();
            rapidjson::StringBuffer out;
            rapidjson::Writer<rapidjson::StringBuffer> writer(out);
            d.Accept(writer);
            benchmark::DoNotOptimize(out.GetString());
            auto t2 = std::chrono::steady_clock::now();
            bestParse = std::min(bestParse, std::chrono::duration<double>(t1 - t0).count());
            bestWrite = std::min(bestWrite, std::chrono::duration<double>(t2 - t1).count());
        }
        p.parse = bestParse;
        p.write = bestWrite;
        return p;
    }();
    return peer;
}

void Run(benchmark::State& bench, const char* call, double peerSeconds) {
    State& s = Shared();
    lua_getglobal(s.L, "load");
    lua_pushstring(s.L, call);
    lua_call(s.L, 1, 1);
    const int fn = lua_gettop(s.L);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : bench) {
        lua_pushvalue(s.L, fn);
        lua_call(s.L, 0, 1);
        benchmark::DoNotOptimize(lua_topointer(s.L, -1));
        lua_pop(s.L, 1);
    }
    const double perCall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(bench.iterations());
    lua_pop(s.L, 1);
    bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(s.text.size()));
    bench.counters["doc_bytes"] = double(s.text.size());
    if (peerSeconds > 0) {
        bench.counters["x_rapidjson"] = perCall / peerSeconds;
    }
}

void BM_RapidJsonParse(benchmark::State& bench) {
    const std::string& text = Shared().text;
    for (auto _ : bench) {
        rapidjson::Document d;
        d.Parse(text.c_str());
        benchmark::DoNotOptimize(d.IsObject());
    }
    bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(text.size()));
}

void BM_RapidJsonWrite(benchmark::State& bench) {
    rapidjson::Document d;
    d.Parse(Shared().text.c_str());
    for (auto _ : bench) {
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        d.Accept(writer);
        benchmark::DoNotOptimize(out.GetString());
    }
    bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(Shared().text.size()));
}

// x_rapidjson: this benchmark's time per call over RapidJSON alone's (best of 20) on the same document.
void BM_JsonDecode(benchmark::State& bench) {
    Run(bench, "return json.decode(document)", RapidJsonAlone().parse);
}
void BM_JsonEncodeCompact(benchmark::State& bench) {
    Run(bench, "return json.encode(data, nil, '', 'xor')", RapidJsonAlone().write);
}
void BM_JsonEncodePretty(benchmark::State& bench) { Run(bench, "return json.encode(data)", 0); }
void BM_JsonEncodeEnciphered(benchmark::State& bench) { Run(bench, "return json.encode(data, nil, 'key')", 0); }
void BM_CjsonDecode(benchmark::State& bench) { Run(bench, "return cjson.decode(document)", RapidJsonAlone().parse); }
void BM_CjsonEncode(benchmark::State& bench) { Run(bench, "return cjson.encode(data)", RapidJsonAlone().write); }

BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjsonDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonEncodeCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjsonEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonEncodePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonEncodeEnciphered)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
