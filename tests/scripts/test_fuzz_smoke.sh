#!/usr/bin/env bash
# The fuzz targets' smoke run: builds them with clang and libFuzzer in a
# directory of this build and runs each briefly (fuzz/run-smoke.sh). Fails on
# any finding; skipped (a failure under CI) when clang++ or libFuzzer is not
# installed.
#
# Usage: test_fuzz_smoke.sh <program> <source dir> <build dir>
set -u
source "$(dirname "$0")/lib.sh"
source_dir=${2:?source dir}
build_dir=${3:?build dir}
bash "$source_dir/fuzz/run-smoke.sh" "$build_dir/fuzz-smoke"
pass_on_status $?
