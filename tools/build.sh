#!/usr/bin/env bash
# Installs what is missing and builds one configuration.
#   tools/build.sh [BUILD_DIR] [extra cmake arguments...]
# KELO_BUILD_TARGETS (space-separated) builds only those targets; unset, everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
targets=()
for t in ${KELO_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" "${targets[@]}"
