#!/usr/bin/env bash
# Sets up, builds and runs the demo game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh" "$root/build"
# Until the player lands, the demo is the movie tool turning the demo description into a movie and dumping it.
"$root/build/bin/kelo-movie" build "$root/demo/movie.json" "$root/build/demo/app.kelo"
"$root/build/bin/kelo-movie" dump "$root/build/demo/app.kelo"
