#!/usr/bin/env bash
# Sets up, builds and plays the demo game with gamehost: in a window when a display is available, else headless
# for a few seconds of fixed-step play with a little scripted input. Only gamehost and the tools that make the demo
# are built (no tests, no benchmarks).
#   tools/run-demo.sh [gamehost arguments...]     e.g. --verbose, or a bundle directory to play instead of the demo
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The build's progress goes to standard error, so standard output carries only the game's traces.
KELO_BUILD_TARGETS="gamehost kelo_demo kelo-movie kelo-pack kelo-image kelo-font kelo-sound" \
  bash "$root/tools/build.sh" "$root/build" >&2
echo "run-demo: building done; arguments given to this script go to gamehost (see gamehost --help)" >&2
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/bin/gamehost" "$@"
fi
input=$(mktemp)
trap 'rm -f "$input"' EXIT
cat > "$input" <<'INPUT'
10 down 1 480 320
12 move 1 520 300
14 up 1 520 300
16 wheel 1 480 320 1
20 key 32 down
21 key 32 up
24 text 1 Ada
26 command onBonus 100 coins
30 background
34 foreground
INPUT
"$root/build/bin/gamehost" --headless --frames 90 --dt 0.0334 --input "$input" "$@"
