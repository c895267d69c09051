// Running gamehost and a LÖVE peer game side by side: each prints its figures on its last measured frame.
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>

#include <string>
#include <vector>

namespace kelo_bench {

// What both programs print on their last measured frame.
struct FrameFigures {
    double wallMs = 0, cpuMs = 0, drawCalls = -1;
};

// Runs both commands once, alternating which goes first by the iteration; figures[0] is gamehost's, figures[1]
// LÖVE's. False, with the benchmark skipped and the first line of the failing program's output as the reason, when
// either fails or prints no figures.
bool RunBoth(benchmark::State& state, const std::string& gamehost, const std::string& love, FrameFigures figures[2]);

// What is missing for the LÖVE peer in the folder (love, xvfb-run, the peer's main.lua), or null when nothing is.
const char* MissingLovePeer(const std::string& peerDir);

// "taskset -c N " with N the first CPU this process may run on (empty when that cannot be read), for commands that
// run both programs, and their X servers, on one CPU. The vCPUs of a shared host differ: on this one either program
// ran 1.3 to 1.7 times slower on some than on others, LÖVE more than gamehost, so two programs the scheduler placed
// apart compared the CPUs they landed on as much as their own costs. Not for rows where Mesa rasterises on threads.
std::string OneCpuPrefix();

// Keeps the calling thread on that CPU while it lives, and gives it back the CPUs it had after: what a row times in
// the benchmark's own process (the script VM's part) is then timed on the CPU its programs ran on.
class OnOneCpu {
public:
    OnOneCpu();
    ~OnOneCpu();
    OnOneCpu(const OnOneCpu&) = delete;
    OnOneCpu& operator=(const OnOneCpu&) = delete;

private:
    cpu_set_t saved_;
    bool pinned_ = false;
};

double Median(std::vector<double> v);

}  // namespace kelo_bench
