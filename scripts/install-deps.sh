#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine.
# Does nothing when everything is already there.
#
# On a developer's machine a package that cannot be installed does not stop
# the others: each one is tried, the ones that failed are listed, and the
# scripted tests that need them skip with a line of their own. Under CI
# (CI=true) every package is needed, so any failure ends the run.
set -euo pipefail

packages=(
  g++ cmake make libgtest-dev           # build and unit tests
  xboard xvfb xauth hoichess polyglot   # games under a real interface
  g++-mingw-w64-x86-64 wine64           # the Windows deliverable and its tests
  clang-14 libclang-rt-14-dev python3   # fuzzing smoke runs, the independent search model
  scid-data                             # the ECO opening lines the default book is compiled from
  pgn-extract                           # the independent count of a PGN collection's half-moves
  debhelper dpkg-dev lintian            # the Debian package (scripts/build-deb.sh, its scripted test)
  stockfish                             # the opponent of the independent UCI client's game
  zstd time                             # the book benchmarks: compressed input, peak memory
  emscripten chromium                   # the browser build (scripts/web.sh) and its page's tests
  parallel rsync                        # the shard recipe's test (GNU parallel over ssh)
)
# The independent UCI client runs on Node.js with npm; a machine whose node
# came from elsewhere (with its own npm) needs neither Debian package.
command -v node > /dev/null 2>&1 || packages+=(nodejs)
command -v npm > /dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
apt_install() {
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$@"
}

echo "Installing: ${missing[*]}"
if [[ ${CI:-} == true ]]; then
  $SUDO apt-get update -qq
  apt_install "${missing[@]}"
  exit 0
fi

# All at once first (the usual case); if that fails, one by one, so that
# one package without a candidate does not keep the others out.
if $SUDO apt-get update -qq && apt_install "${missing[@]}"; then
  exit 0
fi
failed=()
for p in "${missing[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || apt_install "$p" || failed+=("$p")
done
if ((${#failed[@]} > 0)); then
  echo "Could not install: ${failed[*]} (the tests that need them will be skipped)"
fi
exit 0
