// gamehost from launch to its exit after the first frame (headless), for a movie of 10,000 image sprites next to
// the same movie with none: building the scene must not make start-up grow with the square of its size, and a
// sprite must cost little next to the launch itself.
//
// Launches are noisy (the loader, the GL driver and the machine's other work), so each iteration is a pair, one
// launch of each kind, in alternating order, after one unmeasured pair that warms the page cache and the shader
// cache. Every launch gets the same environment:
//   --headless --frames 1 (SDL's offscreen driver, Mesa's llvmpipe through EGL), audio to the null drivers;
//   MESA_SHADER_CACHE_DIR: a cache of this run's own, warm after the first pair, so neither kind compiles the
//     driver's shader variants that a player's second launch finds cached;
//   LP_NUM_THREADS: unset (llvmpipe's default, a raster thread per core) in the /threads:-1 run, 0 in the
//     /threads:0 run, where rasterising runs on the main thread and its whole cost is in the launch.
// The first frame is rasterised when the window's context closes (an offscreen swap only queues it), so the
// launch is timed to the process's end.
//
// Counters: median and minimum wall time of each kind (ms), `ratio` = median of the sprites' launches over the
// median of the empty ones (the limit is 1.3 with the default raster threads), `ratio_min` of the minimums,
// `cpu_ratio` of the median CPU times (user + system of every thread; less moved by the machine's load), `exec_ms`
// = median of `gamehost --help`, the part of every launch that is the process and its libraries, and `load1`,
// the machine's load average when the run ended.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"
#include "tools/kelo-movie/codec/movie_codec.h"

extern char** environ;

namespace {

constexpr int kSprites = 10000;
constexpr int kPairs = 15;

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

// The parent's environment without the variables a launch sets itself, then those.
std::vector<std::string> LaunchEnvironment(const std::string& shaderCache, int rasterThreads) {
    static const char* const kOwn[] = {"LP_NUM_THREADS",      "MESA_SHADER_CACHE_DIR",   "MESA_SHADER_CACHE_DISABLE",
                                       "MESA_GLSL_CACHE_DIR", "MESA_GLSL_CACHE_DISABLE", "SDL_AUDIODRIVER",
                                       "ALSOFT_DRIVERS",      "SDL_VIDEODRIVER"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const std::string name(*e, eq ? size_t(eq - *e) : std::strlen(*e));
        if (std::none_of(std::begin(kOwn), std::end(kOwn), [&](const char* own) { return name == own; }))
            env.emplace_back(*e);
    }
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("ALSOFT_DRIVERS=null");
    env.push_back("MESA_SHADER_CACHE_DIR=" + shaderCache);
    if (rasterThreads >= 0) env.push_back("LP_NUM_THREADS=" + std::to_string(rasterThreads));
    return env;
}

struct Launch {
    double wallMs = -1;
    double cpuMs = 0;
};

// Runs argv to its end, output discarded; wallMs < 0 when it could not start or did not exit with 0.
Launch Run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Launch launch;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return launch;
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return launch;
    launch.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    launch.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    return launch;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

double LoadAverage() {
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

void BM_StartUpWithSprites(benchmark::State& state) {
    const int rasterThreads = int(state.range(0));
    kelo_test::TempDir dir;
    if (!MakeBundle(dir, "empty", 0) || !MakeBundle(dir, "sprites", kSprites)) {
        state.SkipWithError("the movies could not be built");
        return;
    }
    std::filesystem::create_directories(dir.Join("shader-cache"));
    const std::vector<std::string> env = LaunchEnvironment(dir.Join("shader-cache"), rasterThreads);
    const std::string host = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "gamehost").string();
    auto args = [&](const std::string& name) {
        return std::vector<std::string>{host, "--headless", "--frames", "1", dir.Join(name)};
    };
    const std::vector<std::string> emptyArgs = args("empty"), spritesArgs = args("sprites");
    const std::vector<std::string> helpArgs = {host, "--help"};
    state.SetLabel(rasterThreads < 0 ? "LP_NUM_THREADS unset" : "LP_NUM_THREADS=" + std::to_string(rasterThreads));

    if (Run(emptyArgs, env).wallMs < 0 || Run(spritesArgs, env).wallMs < 0) {
        state.SkipWithError("gamehost failed");
        return;
    }
    std::vector<double> emptyWall, spritesWall, emptyCpu, spritesCpu, exec;
    for (auto _ : state) {
        const bool emptyFirst = emptyWall.size() % 2 == 0;
        const Launch first = Run(emptyFirst ? emptyArgs : spritesArgs, env);
        const Launch second = Run(emptyFirst ? spritesArgs : emptyArgs, env);
        const Launch help = Run(helpArgs, env);
        if (first.wallMs < 0 || second.wallMs < 0 || help.wallMs < 0) {
            state.SkipWithError("gamehost failed");
            return;
        }
        const Launch& empty = emptyFirst ? first : second;
        const Launch& sprites = emptyFirst ? second : first;
        emptyWall.push_back(empty.wallMs);
        spritesWall.push_back(sprites.wallMs);
        emptyCpu.push_back(empty.cpuMs);
        spritesCpu.push_back(sprites.cpuMs);
        exec.push_back(help.wallMs);
        state.SetIterationTime(sprites.wallMs / 1e3);
    }
    state.counters["empty_ms"] = Median(emptyWall);
    state.counters["empty_min_ms"] = Min(emptyWall);
    state.counters["sprites_ms"] = Median(spritesWall);
    state.counters["sprites_min_ms"] = Min(spritesWall);
    state.counters["ratio"] = Median(spritesWall) / Median(emptyWall);
    state.counters["ratio_min"] = Min(spritesWall) / Min(emptyWall);
    state.counters["cpu_ratio"] = Median(spritesCpu) / Median(emptyCpu);
    state.counters["exec_ms"] = Median(exec);
    state.counters["load1"] = LoadAverage();
}

BENCHMARK(BM_StartUpWithSprites)
    ->ArgName("threads")
    ->Arg(-1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(kPairs)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
