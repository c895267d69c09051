// main() for benchmarks whose peers share the process: the heap policy gamehost applies, before anything is
// allocated, so both sides run under the allocator settings the game runs under.
#include <benchmark/benchmark.h>

#include "platform/host/heap_policy.h"

int main(int argc, char** argv) {
    ApplyHostHeapPolicy();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
