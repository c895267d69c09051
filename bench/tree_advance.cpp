// Advancing a movie of 1,000 clips, each tweening 10 shapes, frame after frame, with the clips' Lua objects and
// handler lookups in a real script state.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/context.h"
#include "engine/movie_clip.h"
#include "engine/movie_data.h"
#include "engine/tree_root.h"
#include "script/lua/script_state.h"
#include "tests/support/test_context.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

constexpr int kClips = 1000;
constexpr int kShapesPerClip = 10;
constexpr int kFrames = 1000;

// Builds the text BuildMovie compiles: one movie-clip symbol, Mover, whose layer tweens its shapes
// for 30 frames into a 1-frame end keyframe, and a scene holding kClips Mover instances in a
// 10000-frame keyframe.
std::string Description() {
    std::string shapes[2];
    // The start keyframe's shapes (k = 0) and the end keyframe's (k = 1) differ by 30 in x and by
    // 90 in rotation, so shape 2 goes from x 8 to x 38.
    for (int k = 0; k < 2; ++k) {
        for (int s = 0; s < kShapesPerClip; ++s) {
            shapes[k] += (s ? "," : "") + std::string(R"({"type": "rectangle", "x": )") +
                         std::to_string(s * 4 + k * 30) + R"(, "rotation": )" + std::to_string(k * 90) +
                         R"(, "width": 8, "height": 4})";
        }
    }
    std::string d = R"({"header": {"frame_rate": 30}, "symbols": [{"type": "movieclip", "name": "Mover",
      "timeline": {"layers": [{"keyframes": [{"duration": 30, "tween": 1, "elements": [)" +
                    shapes[0] + R"(]}, {"duration": 1, "elements": [)" + shapes[1] + R"(]}]}]}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 10000, "elements": [)";
    // Clips sit on a grid 40 wide at 20-pixel steps, so 1000 clips fill 25 rows; clip 41, for
    // example, is placed at (20, 20).
    for (int c = 0; c < kClips; ++c) {
        d += (c ? "," : "") + std::string(R"({"type": "symbol", "symbol": "Mover", "x": )") +
             std::to_string(c % 40 * 20) + R"(, "y": )" + std::to_string(c / 40 * 20) + "}";
    }
    return d + "]}]}]}]}";
}

void BM_TreeAdvance(benchmark::State& state) {
    // mkdtemp fills in the XXXXXX in place; resourceDir then points at this directory, so
    // LoadMovie finds the file by its bare name.
    char dir[] = "/tmp/kelo_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temp dir");
        return;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kelo::movie_tool::BuildMovie(Description(), &bytes, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string path = std::string(dir) + "/bench.kelo";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    kelo::TestContext context;
    context.resourceDir = dir;
    kelo::SetContext(&context);
    lua_State* L = kelo::CreateScriptState();
    kelo::ElementHolder holder;
    holder.element = kelo::NewElement(kelo::kTagSymbol);
    std::snprintf(holder.element->name, sizeof holder.element->name, "game");
    auto* root = new kelo::TreeItemRoot(&holder, L);
    root->LoadMovie("bench.kelo", true);
    if (!root->Start()) {
        state.SkipWithError("movie did not start");
        return;
    }
    for (auto _ : state) {
        // Each advance is given 1/30 s, matching the header's frame rate of 30, and the play
        // state's current frame.
        for (int frame = 0; frame < kFrames; ++frame) {
            root->deltaTime = 1.0 / 30.0;
            root->Event(kelo::kEventAdvance, 0, root->playState->frame);
        }
    }
    const double advances = static_cast<double>(state.iterations()) * kFrames;
    state.counters["advances"] =
        benchmark::Counter(advances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Dividing the count by 1e9 makes the inverted rate come out in nanoseconds: 1e7 shape steps
    // in 2 s give a count of 0.01, which inverts to 200 ns.
    state.counters["ns_per_shape"] = benchmark::Counter(advances * kClips * kShapesPerClip / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_advance_per_1000_clips"] =
        benchmark::Counter(advances * kClips / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Tear-down reverses set-up: the root leaves and is deleted before the Lua state it was built
    // on is closed and the context is cleared.
    root->Event(kelo::kEventLeave, 0, 0.0);
    delete root;
    kelo::CloseLuaState(L);
    kelo::SetContext(nullptr);
    std::remove(path.c_str());
    rmdir(dir);
}

// One iteration of kFrames advances, so the advances counter is exactly 1000.
BENCHMARK(BM_TreeAdvance)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
