#include "bench/support/row_next_to_love.h"

#include <algorithm>
#include <filesystem>

#include "bench/support/love_peer.h"

namespace kelo_bench {

bool RunRowIterations(benchmark::State& state, const std::string& gamehost, const std::string& love,
                      const std::string& vmSetup, const std::string& vmFrame, int frames, IterationTime time,
                      RowFigures* figures) {
    for (auto _ : state) {
        FrameFigures both[2];  // gamehost, LÖVE
        if (!RunBoth(state, gamehost, love, both)) return false;
        figures->vm.emplace_back();
        std::string error;
        if (!TimeScriptVm(vmSetup, vmFrame, frames, &figures->vm.back(), &error)) {
            state.SkipWithError(("the script VM's part: " + error).c_str());
            return false;
        }
        figures->hostWall.push_back(both[0].wallMs);
        figures->hostCpu.push_back(both[0].cpuMs);
        figures->loveWall.push_back(both[1].wallMs);
        figures->loveCpu.push_back(both[1].cpuMs);
        figures->wallRatio.push_back(both[0].wallMs / both[1].wallMs);
        figures->cpuRatio.push_back(both[0].cpuMs / both[1].cpuMs);
        figures->loveDrawCalls = both[1].drawCalls;
        state.SetIterationTime((time == IterationTime::kWall ? both[0].wallMs : both[0].cpuMs) / 1000.0);
    }
    return true;
}

void ConfigureRow(benchmark::internal::Benchmark* row) {
    row->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
}

void SetRowCounters(benchmark::State& state, const RowFigures& figures, int items, const char* item) {
    const std::vector<double>& hostCpu = figures.hostCpu;
    const std::vector<double>& loveCpu = figures.loveCpu;
    const double hostMs = Median(hostCpu), loveMs = Median(loveCpu);
    state.counters["gamehost_cpu_ms"] = hostMs;
    state.counters["gamehost_cpu_ms_min"] = *std::min_element(hostCpu.begin(), hostCpu.end());
    state.counters["love_cpu_ms"] = loveMs;
    state.counters["love_cpu_ms_min"] = *std::min_element(loveCpu.begin(), loveCpu.end());
    state.counters["cpu_ratio"] = Median(figures.cpuRatio);
    state.counters["cpu_ratio_min"] = *std::min_element(figures.cpuRatio.begin(), figures.cpuRatio.end());
    if (item) {
        state.counters[std::string("gamehost_us_per_") + item] = hostMs * 1000 / items;
        state.counters[std::string("love_us_per_") + item] = loveMs * 1000 / items;
    }
    SetVmCounters(state, hostCpu, loveCpu, figures.vm);
}

std::string RowScript(const std::string& head, const std::string& frame, const char* count) {
    const std::string countField = count ? std::string(count) + "=%d " : "";
    const std::string countArgument = count ? "N, " : "";
    return head + "\nlocal frame, t0, c0 = 0, 0, 0\nfunction game:onEnterFrame()\n  " + frame + R"(
  frame = frame + 1
  if frame == 10 then t0, c0 = sys.getSystemTime(), os.clock() end
  if frame == FRAMES then
    local n = FRAMES - 10
    print(string.format("gamehost )" +
           countField + R"(frames=%d wall_ms_per_frame=%.3f cpu_ms_per_frame=%.3f", )" + countArgument + R"(FRAMES,
      (sys.getSystemTime() - t0) * 1000 / n, (os.clock() - c0) * 1000 / n))
  end
end
)";
}

std::string RasterOffEnvironment(int timeoutSeconds) {
    return OneCpuPrefix() +
           "env -u SDL_VIDEODRIVER -u LP_NUM_THREADS SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null GALLIUM_NOOP=1 "
           "timeout " +
           std::to_string(timeoutSeconds) + " xvfb-run -a -s '-screen 0 1024x768x24' ";
}

std::string GamehostCommand(const std::string& environment, const std::string& size, int frames,
                            const std::string& bundle) {
    const std::string host = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "gamehost").string();
    return environment + "'" + host + "' --size " + size + " --dt 0.0166666667 --frames " + std::to_string(frames) +
           " '" + bundle + "'";
}

}  // namespace kelo_bench
