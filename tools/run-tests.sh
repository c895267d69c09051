#!/usr/bin/env bash
# Sets up, builds and runs every test: once as a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run),
# then every fuzz target for a short run over its seeds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# How long each stage took, printed as it ends: the run has a time limit, and this shows where it went.
stage_start=$SECONDS
stage() {
  echo "run-tests: $1 took $((SECONDS - stage_start)) s" >&2
  stage_start=$SECONDS
}

export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen

# -g1 here as in the sanitizer build below: a failing test needs line tables at most, and full debug information
# makes every compile and link slower. The benchmarks are built too, so a change that breaks one shows here.
bash "$root/tools/build.sh" "$root/build" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
stage "build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs")
stage "tests"

# intercept_tls_get_addr=0: the sanitizer runtime records the dynamic TLS
# blocks of dlopen'ed libraries (Mesa's driver has some) so the leak checker
# can scan them, and guesses a block's bounds from the 16 bytes before it when
# its address is 16 past a page boundary. Under ASan's allocator those bytes
# are a chunk header, so about one such block in 256 gets a bogus range and the
# leak checker crashes at exit ("Tracer caught signal 11") after the test has
# passed. No pointer of ours lives only in a driver's TLS, so nothing is lost.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The tests draw tiny frames: Mesa's rasterizer threads and shader cache only
# add start-up work and more threads to stop at exit.
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
# -O1, as AddressSanitizer recommends: every check stays, and the instrumented code is not left unoptimised. -g1: line
# tables are all a report needs; full debug information only makes the build and its links slower.
bash "$root/tools/build.sh" "$root/build-asan" -DKELO_SANITIZE=ON -DKELO_ENGINE_SYSTEM_HEAP=ON -DKELO_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1"
stage "sanitizer build"
(cd "$root/build-asan" && ctest --output-on-failure -j "$jobs")
stage "sanitizer tests"

# Every reader of outside data under libFuzzer (clang, AddressSanitizer, UBSan): a short run over each target's
# seeds, so a reader that crashes on them fails here. -g1: a report's stack needs line tables only.
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DKELO_FUZZ=ON -DKELO_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$root/build-fuzz" --target fuzz_targets
stage "fuzz build"
(cd "$root/build-fuzz" && ctest -L fuzz --output-on-failure -j "$jobs")
stage "fuzz runs"
