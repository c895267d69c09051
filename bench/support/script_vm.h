// A frame row's script loop alone, under the Lua 5.4 library gamehost links and under LuaJIT 2.1 as LÖVE runs its
// scripts, the engine's methods near-empty C functions: the script VM's part of the row on each side.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace kelo_bench {

struct VmFigures {
    double lua54Ms = 0, luajitMs = 0;  // CPU ms a frame
};

// Runs `frames` frames of a row's loop under each VM and times frames 10..frames as the rows time theirs. `setup` is
// a chunk given the engine's stand-ins as `...`: a C function returning nothing and one returning its first argument
// (for makers such as AddSymbol), each entered through the VM's classic C API; `frame` is the row's loop, run once a
// frame with the local `frame` counting from 0 as the row's script counts it. The text must be Lua 5.1 and 5.4 alike.
// False with the reason when a chunk fails or LuaJIT cannot be loaded.
bool TimeScriptVm(const std::string& setup, const std::string& frame, int frames, VmFigures* figures,
                  std::string* error);

// Sets vm_lua54_ms, vm_luajit_ms and vm_gap_ms (Lua 5.4 less LuaJIT; medians), and cpu_ratio_vm_out(_min): gamehost's
// CPU less that iteration's gap over LÖVE's, paired by iteration as cpu_ratio is. A gap where LuaJIT is the slower
// is reported but not taken out (it would add to gamehost's figure).
void SetVmCounters(benchmark::State& state, const std::vector<double>& hostCpu, const std::vector<double>& loveCpu,
                   const std::vector<VmFigures>& vm);

}  // namespace kelo_bench
