#!/usr/bin/env bash
# Builds the engine (the deliverable of this platform) and starts it at its prompt.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null; then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends g++ cmake make
fi
cmake -S . -B build-play -DCMAKE_BUILD_TYPE=Release -DSKERRY_BUILD_TESTS=OFF -DSKERRY_BUILD_BENCH=OFF >/dev/null
cmake --build build-play -j"$(nproc 2>/dev/null || echo 2)" --target skerryhollow >/dev/null
exec ./build-play/skerryhollow "$@"
