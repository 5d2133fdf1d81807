#!/usr/bin/env bash
# The converter from ECO lines to PGN (tools/eco2pgn) on a small file of
# its own: the expected PGN (numbering slips fixed, over-written origins and
# missing capture marks corrected, plain SAN where a rival piece is pinned),
# a PGN the engine's compiler reads to the end of every line (with either
# reader), and refusals of broken input.
#
# Usage: test_eco2pgn.sh <program> <source dir> <build dir>
set -u
source "$(dirname "$0")/lib.sh"

program=${1:?program}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
src=$(cd "${2:?source dir}" && pwd)
build=$(cd "${3:?build dir}" && pwd)
tool=$build/skerry_eco2pgn
fixtures=$src/tests/fixtures/eco
if [[ ! -x $tool ]]; then
  echo "FAIL: $tool was not built"
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_eco2pgn.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0

"$tool" "$fixtures/sample.eco" "$work/sample.pgn" >"$work/out.txt" 2>"$work/err.txt"
check "sample converts (exit $?)" test -s "$work/sample.pgn"
check "sample gives the expected PGN" cmp -s "$fixtures/sample.pgn" "$work/sample.pgn" ||
  diff -u "$fixtures/sample.pgn" "$work/sample.pgn" | head -20
check "summary counts lines, moves and corrections" grep -q \
  ': 6 lines, 64 half-moves (1 move numbers and 2 moves corrected)$' \
  "$work/out.txt"

# The engine reads every move: 1 + 11 + 5 + 16 + 5 + 21 records at ply limit 20.
(cd "$work" && "$program" --makebook sample.pgn sample.skb 20 >compile.out 2>compile.err)
check "the compiler takes the PGN" test $? -eq 0
check "no game is cut short" bash -c "! grep -q 'Skipping' '$work/compile.out' '$work/compile.err'"
check "59 records" grep -q '^sample.skb: 59 records' <(tail -1 "$work/compile.out")
(cd "$work" && "$program" --makebook --classic sample.pgn classic.skb 20 >classic.out 2>classic.err)
check "the classic reader takes it too, byte for byte" cmp -s "$work/sample.skb" "$work/classic.skb"
check "the classic reader cuts no game short" bash -c "! grep -q 'Skipping' '$work/classic.out' '$work/classic.err'"

for broken in illegal unterminated; do
  "$tool" "$fixtures/$broken.eco" "$work/$broken.pgn" >/dev/null 2>"$work/$broken.err"
  status=$?
  check "$broken input is refused (exit $status)" test "$status" -eq 1
  check "$broken input: a message with file and line" grep -q "$broken.eco:1: entry E00z" "$work/$broken.err"
  check "$broken input: no PGN written" test ! -e "$work/$broken.pgn"
done

echo "eco2pgn: $failures failure(s)"
((failures == 0))
