#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config git
  liblua5.4-dev lua-socket-dev lua-zlib-dev
  libfreetype-dev libbox2d-dev libtinyxml-dev rapidjson-dev zlib1g-dev
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libopenal-dev libcurl4-openssl-dev libstb-dev libmd-dev
  libvorbis-dev libmpg123-dev libmp3lame-dev
  fonts-dejavu-core
  libgtest-dev libbenchmark-dev libtcod-dev
  clang libclang-rt-14-dev
  lld  # the linker the build prefers
  libtcod-dev  # benchmark peer of the path-finding modules only
  lua-cjson-dev  # benchmark peer of the json module only
)
# The LÖVE peers of bench_sprite_frame, bench_label_render and bench_frame_rows, which skip them when missing, and
# LÖVE's LuaJIT, which those rows load to time their script loops as LÖVE runs them: installed only with
# KELO_BENCH_PEERS=1.
BENCH_PEER_PACKAGES=(love xvfb xauth libluajit-5.1-2)
if [ "${KELO_BENCH_PEERS:-0}" = 1 ]; then PACKAGES+=("${BENCH_PEER_PACKAGES[@]}"); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
