#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  g++ cmake make libgtest-dev           # build and unit tests
  xboard xvfb xauth hoichess polyglot   # games under a real interface
  g++-mingw-w64-x86-64 wine64           # the Windows deliverable and its tests
  clang-14 libclang-rt-14-dev python3   # fuzzing smoke runs, the independent search model
  scid-data                             # the ECO opening lines the default book is compiled from
)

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
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
