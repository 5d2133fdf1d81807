#!/usr/bin/env bash
# Builds the engine (the deliverable of this platform) with its opening book and
# starts it at its prompt.
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends g++ cmake make
fi
# scid-data holds the opening lines the build compiles the default book from;
# without it the engine still builds and plays, only without its book.
if [[ ! -f /usr/share/scid/data/scid.eco ]]; then
  { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends scid-data; } ||
    echo "play.sh: could not install scid-data; the engine starts without its opening book" >&2
fi
cmake -S . -B build-play -DCMAKE_BUILD_TYPE=Release -DSKERRY_BUILD_TESTS=OFF -DSKERRY_BUILD_BENCH=OFF >/dev/null
# The deliverable and its book (build-play/iccf10k.skb, found beside the program).
cmake --build build-play -j"$(nproc 2>/dev/null || echo 2)" --target skerryhollow >/dev/null
exec ./build-play/skerryhollow "$@"
