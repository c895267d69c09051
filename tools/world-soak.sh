#!/usr/bin/env bash
# Soak of module worlds made, run and released: prints the resident size over time (it must stay flat).
#   tools/world-soak.sh [SECONDS] [BUILD_DIR] [REPORT_SECONDS]    (defaults: 600, build, 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-"$root/build"}
runner=$(find "$build" -name lua_test_runner -type f -perm -u+x | head -n 1)
[ -n "$runner" ] || { echo "no lua_test_runner under $build (build it first)" >&2; exit 1; }
cd "$root"
script=$(mktemp /tmp/world-soak-XXXXXX.lua)
trap 'rm -f "$script"' EXIT
{ echo "SOAK_SECONDS = ${1:-600} SOAK_REPORT = ${3:-10}"; cat tools/world-soak.lua; } >"$script"
"$runner" "$script"
