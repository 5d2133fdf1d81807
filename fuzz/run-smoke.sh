#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in a build directory of
# their own and runs each one briefly on its seed corpus and dictionary.
# Exits 0 when no target found anything, 1 on a finding or a build failure,
# 77 when clang++ with libFuzzer is not available.
#
# Usage: fuzz/run-smoke.sh [build dir]
# Environment:
#   FUZZ_SECONDS   seconds per target (default 20)
#   FUZZ_EDITIONS  editions to build and run (default "505 504")
#   FUZZ_TARGETS   targets to run (default: every fuzz_*.cpp)
#   FUZZ_JOBS      targets run at the same time (default: half the cores, 1 to 4)
#   FUZZ_KEEP      1: keep and grow the corpora of earlier runs in the build dir
#   FUZZ_CXX       the compiler (default clang++-14, else clang++)
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-fuzz-smoke}
mkdir -p "$build" || exit 1
build=$(cd "$build" && pwd)
seconds=${FUZZ_SECONDS:-20}
editions=${FUZZ_EDITIONS:-505 504}
keep=${FUZZ_KEEP:-0}

cxx=${FUZZ_CXX:-}
if [ -z "$cxx" ]; then
    for c in clang++-14 clang++; do
        if command -v "$c" > /dev/null; then cxx=$c; break; fi
    done
fi
if [ -z "$cxx" ]; then
    echo "SKIP: clang++ is not installed (Debian packages: clang-14 libclang-rt-14-dev)"
    exit 77
fi
probe=$build/probe
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' > "$probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe.cpp" -o "$probe" > "$probe.log" 2>&1; then
    echo "SKIP: $cxx cannot link libFuzzer (Debian package: libclang-rt-14-dev)"
    cat "$probe.log"
    exit 77
fi

if [ -z "${FUZZ_TARGETS:-}" ]; then
    targets=$(cd "$here" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
else
    targets=$FUZZ_TARGETS
fi
cores=$(nproc 2> /dev/null || echo 2)
jobs=${FUZZ_JOBS:-$((cores / 2))}
[ "$jobs" -lt 1 ] && jobs=1
[ -z "${FUZZ_JOBS:-}" ] && [ "$jobs" -gt 4 ] && jobs=4

for ed in $editions; do
    dir=$build/ed$ed
    echo "== building the fuzz targets, edition $ed ($cxx)"
    if ! cmake -S "$here" -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DSKERRY_EDITION="$ed" > "$dir.cmake.log" 2>&1 ||
        ! cmake --build "$dir" -j"$jobs" > "$dir.build.log" 2>&1; then
        echo "FAIL: the fuzz build of edition $ed failed"
        cat "$dir.cmake.log" "$dir.build.log" 2> /dev/null | tail -40
        exit 1
    fi
done

# One run: its corpus, artifacts and log live under run/ed<ED>/<target>.
run_one() {
    local ed=$1 target=$2
    local work=$build/run/ed$ed/$target
    if [ "$keep" != 1 ]; then rm -rf "$work"; fi
    mkdir -p "$work/corpus" "$work/artifacts"
    local dict=()
    [ -f "$here/dict/$target.dict" ] && dict=(-dict="$here/dict/$target.dict")
    "$build/ed$ed/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "${dict[@]}" -artifact_prefix="$work/artifacts/" \
        "$work/corpus" "$here/corpus/$target" > "$work/log.txt" 2>&1
    echo $? > "$work/status"
}

echo "== running: $(echo $targets) for $seconds s each, editions $editions, $jobs at a time"
running=0
for ed in $editions; do
    for target in $targets; do
        if [ ! -x "$build/ed$ed/fuzz_$target" ]; then
            echo "FAIL: no fuzz target $target"
            exit 1
        fi
        run_one "$ed" "$target" &
        running=$((running + 1))
        if [ "$running" -ge "$jobs" ]; then
            wait -n
            running=$((running - 1))
        fi
    done
done
wait

failed=0
printf '%-8s %-8s %6s %10s %7s %7s %8s\n' edition target status runs cov ft corpus
for ed in $editions; do
    for target in $targets; do
        work=$build/run/ed$ed/$target
        status=$(cat "$work/status" 2> /dev/null || echo 99)
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -1)
        line=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED).*cov:' "$work/log.txt" | tail -1)
        cov=$(echo "$line" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
        ft=$(echo "$line" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
        corpus=$(ls "$work/corpus" | wc -l)
        printf '%-8s %-8s %6s %10s %7s %7s %8s\n' "$ed" "$target" "$status" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$corpus"
        if [ "$status" != 0 ]; then
            failed=1
            echo "---- finding in $target (edition $ed): $work/log.txt"
            grep -E 'INVARIANT|ERROR|SUMMARY|Test unit written' "$work/log.txt" | head -20
            grep -E '^ +#[0-9]+ ' "$work/log.txt" | head -25
        fi
    done
done
if [ "$failed" != 0 ]; then
    echo "FAIL: a fuzz target found a problem (inputs under $build/run/*/*/artifacts)"
    exit 1
fi
echo "OK: no findings"
exit 0
