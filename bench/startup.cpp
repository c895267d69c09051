// gamehost from launch to its first drawn frame (headless), for a movie of 10,000 image sprites next to the same
// movie with none: building the scene must not make start-up grow with the square of its size. Each iteration
// runs both, one after the other, so the two share the machine's state; `ratio` is the sprites' total time over
// the empty movie's (the limit is 1.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

constexpr int kSprites = 10000;

std::string Description(int sprites) {
    std::string d = R"({"header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1,
      "canvas": [0, 0, 960, 640]}, "symbols": [{"type": "image", "name": "Dot", "file": "dot.png"}],
      "scenes": [{"layers": [{"name": "sprites", "keyframes": [{"duration": 1, "elements": [)";
    for (int i = 0; i < sprites; ++i) {
        d += (i ? "," : "") + std::string(R"({"type": "symbol", "symbol": "Dot", "x": )") +
             std::to_string(i * 37 % 940) + R"(, "y": )" + std::to_string(i * 53 % 620) + "}";
    }
    return d + "]}]}]}]}";
}

bool MakeBundle(const kelo_test::TempDir& dir, const std::string& name, int sprites) {
    std::vector<uint8_t> movie;
    std::string error;
    if (!kelo::movie_tool::BuildMovie(Description(sprites), &movie, &error)) return false;
    dir.Write(name + "/app.kelo", std::string(movie.begin(), movie.end()));
    dir.Write(name + "/media/image/dot.png", kelo_test::EncodePng(16, 16, std::vector<uint8_t>(16 * 16 * 4, 0xFF)));
    return true;
}

double RunSeconds(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StartUpWithSprites(benchmark::State& state) {
    kelo_test::TempDir dir;
    if (!MakeBundle(dir, "empty", 0) || !MakeBundle(dir, "sprites", kSprites)) {
        state.SkipWithError("the movies could not be built");
        return;
    }
    const std::string host = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "gamehost").string();
    auto command = [&](const std::string& name) {
        return "SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null '" + host + "' --headless --frames 1 '" + dir.Join(name) +
               "' > /dev/null 2>&1";
    };
    double empty = 0, sprites = 0;
    for (auto _ : state) {
        const double e = RunSeconds(command("empty"));
        const double s = RunSeconds(command("sprites"));
        if (e < 0 || s < 0) {
            state.SkipWithError("gamehost failed");
            return;
        }
        empty += e;
        sprites += s;
        state.SetIterationTime(s);
    }
    state.counters["empty_s"] = empty / double(state.iterations());
    state.counters["ratio"] = sprites / empty;
}

BENCHMARK(BM_StartUpWithSprites)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
