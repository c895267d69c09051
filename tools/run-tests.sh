#!/usr/bin/env bash
# Sets up, builds and runs every test: once as a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen

bash "$root/tools/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Mesa's software rasterizer and shader cache start worker threads; the leak
# checker stops every thread at exit and has crashed racing them. Without them
# a test process runs on its main thread alone and draws the same pixels.
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
bash "$root/tools/build.sh" "$root/build-asan" -DKELO_SANITIZE=ON -DKELO_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-asan" && ctest --output-on-failure -j "$jobs")
