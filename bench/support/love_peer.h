// Running gamehost and a LÖVE peer game side by side: each prints its figures on its last measured frame.
#pragma once

#include <benchmark/benchmark.h>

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

double Median(std::vector<double> v);

}  // namespace kelo_bench
