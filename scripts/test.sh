#!/usr/bin/env bash
# Builds everything and runs the whole test suite: both editions with
# warnings as errors, the scripted tests under real interfaces and wine, and
# the unit and transcript tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSKERRY_WERROR=ON
cmake --build build -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSKERRY_SANITIZE=ON -DSKERRY_WERROR=ON -DSKERRY_BUILD_BENCH=OFF
cmake --build build-sanitize -j"$jobs"

echo "== sanitizer build: unit and transcript tests =="
(cd build-sanitize && ctest --output-on-failure -j"$jobs" -LE script)

echo "== release build: all tests =="
cd build
ctest --output-on-failure -j"$jobs"
