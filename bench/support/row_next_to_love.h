// A frame row next to its LÖVE peer: gamehost's command and script, the iterations that run both programs and time
// the row's script loop alone, and the counters the rows report from them.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/script_vm.h"

namespace kelo_bench {

// One entry an iteration: each program's wall and CPU ms a frame, their same-iteration ratios, the script VM's part.
struct RowFigures {
    std::vector<double> hostWall, hostCpu, loveWall, loveCpu, wallRatio, cpuRatio;
    std::vector<VmFigures> vm;
    double loveDrawCalls = -1;  // as LÖVE printed it on the last iteration
};

// Which of gamehost's figures is an iteration's manual time.
enum class IterationTime { kCpu, kWall };

// Runs the row's iterations: both commands (RunBoth), then the row's loop alone under each VM (TimeScriptVm with
// `vmSetup` and `vmFrame`, `frames` frames). False, with the benchmark skipped and the reason, when either fails.
bool RunRowIterations(benchmark::State& state, const std::string& gamehost, const std::string& love,
                      const std::string& vmSetup, const std::string& vmFrame, int frames, IterationTime time,
                      RowFigures* figures);

// Gives a registered row the options all rows have: four iterations, each timed by the figure RunRowIterations sets,
// in ms.
void ConfigureRow(benchmark::internal::Benchmark* row);

// Sets gamehost_cpu_ms and love_cpu_ms (medians) with their _min, cpu_ratio and cpu_ratio_min; with `item`,
// gamehost_us_per_<item> and love_us_per_<item> (the median CPU over `items`); then SetVmCounters'.
void SetRowCounters(benchmark::State& state, const RowFigures& figures, int items = 0, const char* item = nullptr);

// The row's main.lua: `head` (its locals, N and FRAMES among them), then game:onEnterFrame running `frame` with the
// local `frame` counting from 0, which on frame FRAMES prints gamehost's wall and CPU ms a frame over frames
// 10..FRAMES as RunBoth reads them (after `<count>=N` when `count` is given).
std::string RowScript(const std::string& head, const std::string& frame, const char* count = nullptr);

// The environment of a row with rasterising off: one CPU (OneCpuPrefix), no sound device, Mesa's drawing a no-op, a
// 1024 x 768 Xvfb server of its own, the command stopped after `timeoutSeconds`.
std::string RasterOffEnvironment(int timeoutSeconds);

// gamehost (next to this benchmark's executable) playing the bundle for `frames` frames at 60 a second in a window
// of `size` ("WxH"), under `environment`.
std::string GamehostCommand(const std::string& environment, const std::string& size, int frames,
                            const std::string& bundle);

}  // namespace kelo_bench
