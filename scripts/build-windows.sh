#!/usr/bin/env bash
# Cross-compiles the Windows console release (edition 5.05) into a standalone
# skerryhollow.exe with mingw-w64 and packages it with its opening book as
# skerryhollow-5.05-win64.zip. Prints the path of the exe, then of the zip.
#
# Usage: bash scripts/build-windows.sh [build dir [cmake option...]]
# The build dir is taken relative to the repository root (default:
# build-windows); cmake options go to both builds. The book is compiled by a
# native 5.05 build in "<build dir>-native", exactly as every build of this
# tree compiles it, so it is byte for byte the Linux 5.05 build's book.
# Installs the mingw-w64 compiler, cmake and scid-data first if they are
# missing. Without scid-data's opening lines the exe is built but no zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-windows}
shift $(($# > 0 ? 1 : 0))
native=$build-native
eco=/usr/share/scid/data/scid.eco

SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v cmake >/dev/null ||
   ! command -v g++ >/dev/null; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    g++-mingw-w64-x86-64 g++ cmake make
fi
if [[ ! -f $eco ]]; then
  { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends scid-data; } ||
    echo "build-windows.sh: could not install scid-data" >&2
fi

jobs=${SKERRY_JOBS:-$(nproc 2>/dev/null || echo 2)}
if ((jobs > 8)); then jobs=8; fi

# Quiet on success; the whole log when a step fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
step() {
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
}

# The book, by the native program of the same edition.
step cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DSKERRY_EDITION=505 \
  -DSKERRY_BUILD_TESTS=OFF -DSKERRY_BUILD_BENCH=OFF "$@"
book=$(cd "$native" && pwd)/book/505/iccf10k.skb
if [[ -f $eco ]]; then
  step cmake --build "$native" -j"$jobs" --target skerry_book
fi

# The exe.
step cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DSKERRY_BUILD_BENCH=OFF "$@"
step cmake --build "$build" -j"$jobs" --target skerryhollow
out=$(cd "$build" && pwd)
exe=$out/skerryhollow.exe
echo "$exe"

if [[ ! -f $book ]]; then
  echo "build-windows.sh: no opening book ($eco is missing): skerryhollow-5.05-win64.zip not made" >&2
  exit 0
fi

# The zip: one folder holding the exe, its book, a sample configuration, a
# short README for WinBoard users and the licence; text files with CRLF.
name=skerryhollow-5.05-win64
stage=$out/package
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage/$name"
cp "$exe" "$book" "$stage/$name/"
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf packaging/windows/skerryhollow_5_00.ini "$stage/$name/skerryhollow_5_00.ini"
crlf packaging/windows/README.txt "$stage/$name/README.txt"
crlf LICENSE "$stage/$name/LICENSE.txt"
(cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
echo "$out/$name.zip"
