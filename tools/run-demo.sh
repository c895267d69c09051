#!/usr/bin/env bash
# Sets up, builds and plays the demo game with gamehost: in a window when a display is available, else headless
# for a few seconds of fixed-step play with a little scripted input. Extra arguments go to gamehost.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh" "$root/build"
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
