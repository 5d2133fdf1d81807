#!/usr/bin/env bash
# Cross-compiles the Windows console release (edition 5.05) into a standalone
# skerryhollow.exe with mingw-w64 and prints its path.
#
# Usage: bash scripts/build-windows.sh [build dir]
# The build dir is taken relative to the repository root (default: build-windows).
# Installs the mingw-w64 compiler and cmake first if they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-windows}

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v cmake >/dev/null; then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    g++-mingw-w64-x86-64 cmake make
fi

jobs=$(nproc 2>/dev/null || echo 2)
if ((jobs > 8)); then jobs=8; fi

# Quiet on success; the whole log when a step fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSKERRY_BUILD_BENCH=OFF >"$log" 2>&1 ||
   ! cmake --build "$build" -j"$jobs" --target skerryhollow >>"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

exe=$(cd "$build" && pwd)/skerryhollow.exe
echo "$exe"
