#!/usr/bin/env bash
# Replays a short fixed set of xboard sessions through the independent Python
# model of the search (tools/model/skerry_model.py) and through both editions
# of the engine, and fails on the first thinking line (depth, score, nodes,
# principal variation), move or result line where they disagree.
#
# Usage: test_search_model.sh <program> <source dir> <build dir>
# The build dir holds skerryhollow_505 and skerryhollow_504.
# Exit 0 when everything matches, 1 on any difference, 77 (skipped) without
# the shared data, and without python3 (a failure under CI).
set -u
source "$(dirname "$0")/lib.sh"

program=${1:?program}
source_dir=${2:?source dir}
build_dir=${3:?build dir}

require_tool python3 python3

model=$source_dir/tools/model/skerry_model.py
cases=$source_dir/tools/model/cases.txt
data=${SKERRY_DATA_DIR:-$source_dir/../shared/data}
for f in "$model" "$cases"; do
    if [ ! -f "$f" ]; then
        echo "FAIL: $f not found"
        exit 1
    fi
done

# The model checks its own tables against the reference numbers first: a
# broken model must not pass for a broken engine.
if ! python3 "$model" selftest; then
    echo "FAIL: the model's self-test failed"
    exit 1
fi

status=0
skipped=0
for edition in 505 504; do
    engine=$build_dir/skerryhollow_$edition
    if [ ! -x "$engine" ] && [ "$(basename "$program")" = "skerryhollow_$edition" ]; then
        engine=$program
    fi
    if [ ! -x "$engine" ]; then
        echo "FAIL: $engine not found"
        exit 1
    fi
    echo "== edition $edition: $engine"
    python3 "$model" compare --quick --edition "$edition" --engine "$engine" \
        --cases "$cases" --data "$data"
    rc=$?
    case $rc in
        0) ;;
        77) skipped=$((skipped + 1)) ;;
        *) status=1 ;;
    esac
done

if [ "$status" -eq 0 ] && [ "$skipped" -eq 2 ]; then
    # The shared data is not part of a clone: without it this is a skip, also under CI.
    echo "SKIP: no case could run in either edition (shared data not found: $data)"
    exit 77
fi
exit $status
