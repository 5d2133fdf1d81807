#!/usr/bin/env bash
# The long runs before a release: every target for 10 minutes (FUZZ_SECONDS),
# up to 7 at a time, with corpora kept and grown between runs in the build
# directory. Same report and exit codes as run-smoke.sh.
#
# Usage: fuzz/run-long.sh [build dir]
here=$(cd "$(dirname "$0")" && pwd)
export FUZZ_SECONDS=${FUZZ_SECONDS:-600}
export FUZZ_JOBS=${FUZZ_JOBS:-7}
export FUZZ_KEEP=${FUZZ_KEEP:-1}
exec bash "$here/run-smoke.sh" "${1:-$here/../build-fuzz-long}"
