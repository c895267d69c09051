// Loading a movie of 100,000 elements through the engine's reader, against just reading the file's bytes, and
// deleting it again. The process keeps its heap as gamehost does. x_read compares wall-clock medians, x_read_cpu the
// medians of this thread's CPU time (user and system), which other work on a shared machine does not inflate.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/movie_data.h"
#include "engine/base_file.h"
#include "platform/package/my_file.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

constexpr int kLayers = 10;
constexpr int kKeyframesPerLayer = 100;
constexpr int kElementsPerKeyframe = 100;  // 10 x 100 x 100 = 100,000 elements

// A scene of the shapes a game movie is made of: mostly rectangles and circles, some labels and polylines.
std::string Description() {
    std::string d = R"({"header": {"canvas": [0, 0, 960, 640]}, "scenes": [{"layers": [)";
    for (int l = 0; l < kLayers; ++l) {
        d += (l ? "," : "") + std::string(R"({"name": "layer)") + std::to_string(l) + R"(", "keyframes": [)";
        for (int k = 0; k < kKeyframesPerLayer; ++k) {
            d += (k ? "," : "") +
                 std::string(R"j({"duration": 2, "tween": 1, "script": "trace('frame')", "elements": [)j");
            for (int e = 0; e < kElementsPerKeyframe; ++e) {
                const std::string at = R"("x": )" + std::to_string(e * 9) + R"(, "y": )" + std::to_string(k * 6);
                if (e) d += ",";
                switch (e % 4) {
                    case 0:
                        d += R"({"type": "rectangle", )" + at +
                             R"(, "width": 8, "height": 5, "fill_color": "0xFF336699"})";
                        break;
                    case 1:
                        d += R"({"type": "circle", )" + at + R"(, "radius": 4, "line_color": "0xFFFFFFFF"})";
                        break;
                    case 2:
                        d += R"({"type": "label", "name": "score", )" + at +
                             R"(, "font_size": 12, "text": "Score 100"})";
                        break;
                    default:
                        d += R"({"type": "polyline", )" + at + R"(, "points": [[0, 0], [4, 4], [8, 0]]})";
                        break;
                }
            }
            d += "]}";
        }
        d += "]}";
    }
    return d + "]}]}";
}

struct MovieFile {
    std::vector<uint8_t> bytes;
    std::string path;

    MovieFile() {
        std::string error;
        if (!kelo::movie_tool::BuildMovie(Description(), &bytes, &error)) {
            std::fprintf(stderr, "movie_load: %s\n", error.c_str());
            std::abort();
        }
        char name[] = "/tmp/kelo-movie-load-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
        close(fd);
        path = name;
    }
    ~MovieFile() { std::remove(path.c_str()); }
};

const MovieFile& Movie() {
    static const MovieFile movie;
    return movie;
}

// Reads the file's bytes, as BM_ReadMovieFileBytes does; false on a short read.
bool ReadFileBytes(const MovieFile& movie) {
    FILE* f = std::fopen(movie.path.c_str(), "rb");
    std::vector<uint8_t> bytes(movie.bytes.size());
    const size_t n = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    if (f) std::fclose(f);
    benchmark::DoNotOptimize(bytes.data());
    return n == bytes.size();
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

struct ReadTimes {
    double wall = 0.0, cpu = 0.0;  // medians in seconds; 0 after a short read
};

// The median times of reading the file's bytes over reads in a row, as BM_ReadMovieFileBytes reads.
ReadTimes MedianReadSeconds(const MovieFile& movie) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < 21; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        if (!ReadFileBytes(movie)) return ReadTimes{};
        cpu.push_back(ThreadSeconds() - cpuStart);
        wall.push_back(Since(start));
    }
    return ReadTimes{Median(wall), Median(cpu)};
}

// x_read and x_read_cpu from the loads' times.
void SetReadRatios(benchmark::State& state, const ReadTimes& read, const std::vector<double>& wall,
                   const std::vector<double>& cpu) {
    if (read.wall > 0.0) state.counters["x_read"] = Median(wall) / read.wall;
    if (read.cpu > 0.0) state.counters["x_read_cpu"] = Median(cpu) / read.cpu;
}

// Loads the movie from a memory buffer holding a copy of the file (the copy is part of the load, as a host reads
// the file into memory before the movie is read from there); null when the load fails.
kelo::MovieData* LoadMovie(const MovieFile& movie) {
    zelk::CFileBuffer file;
    file.SetBuffer(movie.bytes.data(), static_cast<int32_t>(movie.bytes.size()), nullptr);
    auto* data = new kelo::MovieData;
    if (kelo::LoadMovieData(&file, data, 0)) return data;
    delete data;
    return nullptr;
}

void SetCounters(benchmark::State& state, const MovieFile& movie) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * movie.bytes.size()));
    state.counters["elements"] = kLayers * kKeyframesPerLayer * kElementsPerKeyframe;
}

// x_read (x_read_cpu): the median load over the median read of the file's bytes (reads in a row, measured in the same
// run), in wall-clock (CPU) time.
void BM_LoadMovie100kElements(benchmark::State& state) {
    const MovieFile& movie = Movie();
    const ReadTimes read = MedianReadSeconds(movie);
    std::vector<double> loads, cpu;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        kelo::MovieData* data = LoadMovie(movie);
        cpu.push_back(ThreadSeconds() - cpuStart);
        loads.push_back(Since(start));
        state.SetIterationTime(loads.back());
        if (!data) {
            state.SkipWithError("the movie did not load");
            break;
        }
        benchmark::DoNotOptimize(data->scenes.data());
        delete data;
    }
    SetCounters(state, movie);
    SetReadRatios(state, read, loads, cpu);
}
BENCHMARK(BM_LoadMovie100kElements)->UseManualTime()->Unit(benchmark::kMillisecond);

// As gamehost loads a movie: the host's file object reads the file whole, and the reader reads those bytes in place.
// x_read, x_read_cpu: the median of these loads over the median read of the file's bytes, as above.
void BM_LoadMovieFromHostFile(benchmark::State& state) {
    const MovieFile& movie = Movie();
    const ReadTimes read = MedianReadSeconds(movie);
    std::vector<double> loads, cpu;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        MyFile file;
        auto* data = new kelo::MovieData;
        const bool ok = file.Open(movie.path.c_str(), std::string()) && kelo::LoadMovieData(&file, data, 0);
        cpu.push_back(ThreadSeconds() - cpuStart);
        loads.push_back(Since(start));
        state.SetIterationTime(loads.back());
        delete data;
        if (!ok) {
            state.SkipWithError("the movie did not load");
            break;
        }
    }
    SetCounters(state, movie);
    SetReadRatios(state, read, loads, cpu);
}
BENCHMARK(BM_LoadMovieFromHostFile)->UseManualTime()->Unit(benchmark::kMillisecond);

// x_load: deleting a loaded movie, median over the median of the loads before each deletion.
void BM_DeleteMovie100kElements(benchmark::State& state) {
    const MovieFile& movie = Movie();
    std::vector<double> loads, deletes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        kelo::MovieData* data = LoadMovie(movie);
        loads.push_back(Since(start));
        if (!data) {
            state.SkipWithError("the movie did not load");
            break;
        }
        start = std::chrono::steady_clock::now();
        delete data;
        deletes.push_back(Since(start));
        state.SetIterationTime(deletes.back());
    }
    SetCounters(state, movie);
    if (!loads.empty()) state.counters["x_load"] = Median(deletes) / Median(loads);
}
BENCHMARK(BM_DeleteMovie100kElements)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadMovieFileBytes(benchmark::State& state) {
    const MovieFile& movie = Movie();
    for (auto _ : state)
        if (!ReadFileBytes(movie)) state.SkipWithError("short read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * movie.bytes.size()));
}
BENCHMARK(BM_ReadMovieFileBytes)->Unit(benchmark::kMillisecond);

}  // namespace
