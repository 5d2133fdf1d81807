#!/usr/bin/env bash
# skerryhollow --makebook against the console's makebookpgn prompts on the
# largest shared PGN collection: the same book byte for byte, in both
# editions, from the classic reader and (the collection being tidy) from the
# standard one; no progress output when standard error is no terminal; a missing
# input fails with a message and writes nothing.
#
# Usage: test_makebook_cli.sh <program> <source dir> <build dir>
# The shared data folder is $SKERRY_DATA_DIR or <source dir>/../shared/data;
# without it the comparison is skipped (exit 77 when nothing else failed).
set -u
source "$(dirname "$0")/lib.sh"

program=${1:?program}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
src=$(cd "${2:?source dir}" && pwd)
build=$(cd "${3:?build dir}" && pwd)
data=${SKERRY_DATA_DIR:-$src/../shared/data}
work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_makebook_cli.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0

# A missing input: non-zero, a message, no book.
(cd "$work" && "$program" --makebook missing.pgn out.skb 20 >missing.out 2>missing.err)
status=$?
check "missing input: non-zero exit ($status)" test "$status" -ne 0
check "missing input: the message names the file" grep -q 'cannot read PGN file missing.pgn' "$work/missing.err"
check "missing input: no book written" test ! -e "$work/out.skb"

largest=$(ls -S "$data"/pgn/*.pgn 2>/dev/null | head -1)
if [[ -z $largest ]]; then
  echo "SKIP: no shared PGN collection in $data/pgn"
  ((failures == 0)) && exit 77
  exit 1
fi
echo "largest shared PGN: $largest ($(stat -c %s "$largest") bytes)"

programs=("$program")
for ed in 505 504; do
  p=$build/skerryhollow_$ed
  [[ -x $p && $p != "$program" ]] && programs+=("$p")
done
for p in "${programs[@]}"; do
  name=$(basename "$p")
  dir=$work/$name
  mkdir -p "$dir"
  (cd "$dir" && printf 'makebookpgn\n%s\nprompts.skb\n20\nexit\n' "$largest" | "$p" >prompts.out 2>&1)
  check "$name: makebookpgn finished" grep -q 'Finished!' "$dir/prompts.out"
  started=$(date +%s%N)
  (cd "$dir" && "$p" --makebook "$largest" cli.skb 20 >cli.out 2>cli.err)
  status=$?
  ms=$((($(date +%s%N) - started) / 1000000))
  check "$name: --makebook exits 0 ($ms ms)" test "$status" -eq 0
  check "$name: the same bytes as makebookpgn" cmp -s "$dir/prompts.skb" "$dir/cli.skb"
  (cd "$dir" && "$p" --makebook --classic "$largest" classic.skb 20 >classic.out 2>classic.err)
  check "$name: --classic exits 0 with the same bytes" cmp -s "$dir/prompts.skb" "$dir/classic.skb"
  records=$((($(stat -c %s "$dir/cli.skb") - 23) / $([[ $name == *504* ]] && echo 12 || echo 16)))
  check "$name: summary line names the book and its $records records" \
    grep -q "^cli.skb: $records records" <(tail -1 "$dir/cli.out")
  # Standard error is a file here: warnings may go there, progress never.
  check "$name: no progress output without a terminal" \
    bash -c "! grep -q -e 'games per second' -e \$'\\r' '$dir/cli.err'"
done

echo "makebook: $failures failure(s)"
((failures == 0))
