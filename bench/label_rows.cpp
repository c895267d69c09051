// Labels whose text changes every frame, gamehost next to LÖVE 11.4 doing the same, at several label counts and with
// the change at two places in the text: each program in a 1024 x 768 window of its own Xvfb server with Mesa's
// rasterising switched off (`GALLIUM_NOOP=1`), CPU ms per frame over frames 10..200 as each program measures it
// itself; each iteration runs both, alternating which goes first; medians and minima over the iterations, ratios
// gamehost / LÖVE, and each program's CPU a label (us_per_label, µs).
//  - BM_LabelsNextToLove/end/N: N labels (DejaVu Sans 16 px) showing "Label %04d %9d" (label, frame): the change at
//    the text's end;
//  - BM_LabelsNextToLove/middle/N: "L%04d F%05d abcdefg": the change in the middle, seven glyphs after it.
// Label k lies at ((k % 5) * 200, (k / 5 % 40) * 19), as the peer prints it (bench/peers/love-changing-labels, TEXT
// and LABELS given). Each iteration also times the label loop alone under Lua 5.4 and LuaJIT 2.1 (the vm_ counters,
// as bench_frame_rows gives them). LÖVE and Xvfb are benchmark-only dependencies (Debian's `love`, `xvfb` and
// `xauth`): without them the rows say so and are skipped.
// KELO_LABEL_ROWS_BUNDLES=DIR writes each row's bundle to DIR/<place>-<N> and runs nothing (for a profiler's runs of
// gamehost on them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/love_peer.h"
#include "bench/support/script_vm.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

constexpr int kFrames = 200;

struct Row {
    const char* place;
    const char* text;  // string.format's pattern of (label, frame)
};
const Row kRows[] = {{"end", "Label %04d %9d"}, {"middle", "L%04d F%05d abcdefg"}};

std::string Loop(const Row& row) {
    return std::string("for k = 1, N do labels[k]:SetText(string.format(\"") + row.text + "\", k - 1, frame)) end";
}

std::string Script(int labels, const Row& row) {
    return "local N, FRAMES = " + std::to_string(labels) + ", " + std::to_string(kFrames) +
           "\nlocal labels = {}\nfor k = 1, N do labels[k] = game[\"t\" .. (k - 1)] end\n"
           "local frame, t0, c0 = 0, 0, 0\nfunction game:onEnterFrame()\n  " +
           Loop(row) + R"(
  frame = frame + 1
  if frame == 10 then t0, c0 = sys.getSystemTime(), os.clock() end
  if frame == FRAMES then
    local n = FRAMES - 10
    print(string.format("gamehost frames=%d wall_ms_per_frame=%.3f cpu_ms_per_frame=%.3f", FRAMES,
      (sys.getSystemTime() - t0) * 1000 / n, (os.clock() - c0) * 1000 / n))
  end
end
)";
}

// Label k is "t<k>"; its first text is the row's for frame 0 of another run (every label's text changes at once).
bool WriteBundle(const std::filesystem::path& dir, int labels, const Row& row, std::string* error) {
    std::string elements;
    for (int k = 0; k < labels; ++k) {
        char text[64], element[320];
        std::snprintf(text, sizeof text, row.text, k, 99999);
        std::snprintf(element, sizeof element,
                      R"(%s{"type": "label", "name": "t%d", "x": %d, "y": %d, "width": 200, "height": 24,
                      "font_size": 16, "fill_color": "0xFFFFFFFF", "text": "%s"})",
                      k ? "," : "", k, k % 5 * 200, k / 5 % 40 * 19, text);
        elements += element;
    }
    const std::string movieJson =
        R"json({"header": {"frame_rate": 60, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 1024, 768]},
      "symbols": [{"type": "font", "name": "DejaVu", "file": "DejaVuSans.ttf"}], "scenes": [{"layers": [{"name": "l",
      "keyframes": [{"duration": 1, "script": "loadfile(sys.getResourcePath() .. '/media/script/main.lua', tostring)()",
      "elements": [)json" +
        elements + "]}]}]}]}";
    std::vector<uint8_t> movie;
    if (!kelo::movie_tool::BuildMovie(movieJson, &movie, error)) return false;
    std::ifstream font(kelo::kTestFontPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        *error = std::string("no font at ") + kelo::kTestFontPath;
        return false;
    }
    const auto write = [&dir](const std::string& name, const std::string& content) {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << content;
    };
    write("app.kelo", std::string(movie.begin(), movie.end()));
    write("media/font/DejaVuSans.ttf", bytes);
    write("media/script/main.lua", Script(labels, row));
    return true;
}

std::string Environment() {
    return "env -u SDL_VIDEODRIVER -u LP_NUM_THREADS SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null GALLIUM_NOOP=1 "
           "timeout 600 xvfb-run -a -s '-screen 0 1024x768x24' ";
}

void LabelsNextToLove(benchmark::State& state, const Row& row, int labels) {
    kelo_test::TempDir dir;
    std::string error;
    if (!WriteBundle(dir.path(), labels, row, &error)) {
        state.SkipWithError(("the bundle could not be built: " + error).c_str());
        return;
    }
    const std::string host = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "gamehost").string();
    const std::string gamehost = Environment() + "'" + host + "' --size 1024x768 --dt 0.0166666667 --frames " +
                                 std::to_string(kFrames) + " '" + dir.path() + "'";
    const std::string love = "FRAMES=" + std::to_string(kFrames) + " LABELS=" + std::to_string(labels) + " TEXT='" +
                             row.text + "' FONT='" + kelo::kTestFontPath + "' " + Environment() + "love '" +
                             KELO_LOVE_ROW_PEERS + "/love-changing-labels'";
    const std::string vmSetup = "local N = " + std::to_string(labels) + R"(
local labels, class = {}, {SetText = nothing}
class.__index = class
for k = 1, N do labels[k] = setmetatable({}, class) end)";
    std::vector<double> hostCpu, loveCpu, cpuRatio;
    std::vector<kelo_bench::VmFigures> vm;
    for (auto _ : state) {
        kelo_bench::FrameFigures figures[2];  // gamehost, LÖVE
        if (!kelo_bench::RunBoth(state, gamehost, love, figures)) return;
        vm.emplace_back();
        if (!kelo_bench::TimeScriptVm(vmSetup, Loop(row), kFrames, &vm.back(), &error)) {
            state.SkipWithError(("the script VM's part: " + error).c_str());
            return;
        }
        hostCpu.push_back(figures[0].cpuMs);
        loveCpu.push_back(figures[1].cpuMs);
        cpuRatio.push_back(figures[0].cpuMs / figures[1].cpuMs);
        state.SetIterationTime(figures[0].cpuMs / 1000.0);
    }
    const double hostMs = kelo_bench::Median(hostCpu), loveMs = kelo_bench::Median(loveCpu);
    state.counters["gamehost_cpu_ms"] = hostMs;
    state.counters["gamehost_cpu_ms_min"] = *std::min_element(hostCpu.begin(), hostCpu.end());
    state.counters["love_cpu_ms"] = loveMs;
    state.counters["love_cpu_ms_min"] = *std::min_element(loveCpu.begin(), loveCpu.end());
    state.counters["gamehost_us_per_label"] = hostMs * 1000 / labels;
    state.counters["love_us_per_label"] = loveMs * 1000 / labels;
    state.counters["cpu_ratio"] = kelo_bench::Median(cpuRatio);
    state.counters["cpu_ratio_min"] = *std::min_element(cpuRatio.begin(), cpuRatio.end());
    kelo_bench::SetVmCounters(state, hostCpu, loveCpu, vm);
}

struct Size {
    const Row& row;
    int labels;
};
const Size kSizes[] = {{kRows[0], 100}, {kRows[0], 1000}, {kRows[0], 5000}, {kRows[1], 1000}, {kRows[1], 5000}};

}  // namespace

int main(int argc, char** argv) {
    if (const char* out = std::getenv("KELO_LABEL_ROWS_BUNDLES")) {
        for (const Size& size : kSizes) {
            std::string error;
            const std::string name = std::string(size.row.place) + "-" + std::to_string(size.labels);
            if (!WriteBundle(std::filesystem::path(out) / name, size.labels, size.row, &error)) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
                return 1;
            }
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (const char* missing = kelo_bench::MissingLovePeer(KELO_LOVE_ROW_PEERS "/love-changing-labels")) {
        std::printf("bench_label_rows: the rows next to LÖVE are skipped, %s is not installed\n", missing);
    } else {
        for (const Size& size : kSizes) {
            const std::string name =
                std::string("BM_LabelsNextToLove/") + size.row.place + "/" + std::to_string(size.labels);
            benchmark::RegisterBenchmark(name.c_str(), LabelsNextToLove, size.row, size.labels)
                ->UseManualTime()
                ->Iterations(4)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
