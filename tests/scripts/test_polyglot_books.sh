#!/usr/bin/env bash
# Polyglot books against polyglot itself: the bytes of "polyglot make-book"
# for three shared collections that it reads whole, with each option in
# turn; the bytes of "polyglot merge-book"; the text of "polyglot
# dump-book"; and counts files of shards joined into the one-pass book.
#
# Usage: test_polyglot_books.sh <program> <source dir> <build dir>
# The shared data folder is $SKERRY_DATA_DIR or <source dir>/../shared/data.
set -u
source "$(dirname "$0")/lib.sh"

program=${1:?program}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
src=$(cd "${2:?source dir}" && pwd)
data=${SKERRY_DATA_DIR:-$src/../shared/data}
polyglot=$(command -v polyglot || echo /usr/games/polyglot)
require_tool "$polyglot" polyglot
pgn_dir=$data/pgn
collections=(karpov-pgnmentor.pgn twic-online-2020-232games.pgn eco-classification.pgn)
# Without the shared data there is nothing to compare (a skip also under CI,
# as for the other scripts that read it).
for c in "${collections[@]}"; do
  [[ -f $pgn_dir/$c ]] || { echo "SKIP: shared collection $pgn_dir/$c not found"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_polyglot.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
# polyglot: its book, or no file when it stops at a game it cannot read.
poly_book() {  # PGN BIN OPTIONS...
  local pgn=$1 bin=$2
  shift 2
  rm -f "$bin"
  "$polyglot" make-book -pgn "$pgn" -bin "$bin" "$@" >poly.out 2>&1
  grep -q 'all done!' poly.out && [[ -f $bin ]]
}

# Our ply limit P keeps P + 1 half-moves: polyglot's -max-ply P + 1.
options=(
  "|-max-ply 21"
  "--ply 10|-max-ply 11"
  "--ply 0|-max-ply 1"
  "--min-game 1|-max-ply 21 -min-game 1"
  "--min-game 7|-max-ply 21 -min-game 7"
  "--min-score 50 --min-game 2|-max-ply 21 -min-score 50 -min-game 2"
  "--only-white|-max-ply 21 -only-white"
  "--only-black --min-game 1|-max-ply 21 -only-black -min-game 1"
  "--uniform --min-game 2|-max-ply 21 -uniform -min-game 2"
)
for c in "${collections[@]}"; do
  pgn=$pgn_dir/$c
  for pair in "${options[@]}"; do
    ours=${pair%%|*}
    theirs=${pair#*|}
    # shellcheck disable=SC2086
    if ! poly_book "$pgn" poly.bin $theirs; then
      check "$c: polyglot reads it whole" false
      continue
    fi
    # shellcheck disable=SC2086
    "$program" --makebook $ours "$pgn" ours.bin >/dev/null 2>ours.err
    check "$c [${ours:-defaults}]: $(stat -c %s poly.bin) bytes as polyglot's [$theirs]" cmp -s poly.bin ours.bin
  done
done

# The format by name or by --format, and a spilling compile: the same bytes.
pgn=$pgn_dir/karpov-pgnmentor.pgn
poly_book "$pgn" karpov.bin -max-ply 21 -min-game 1
"$program" --makebook --format polyglot --min-game 1 --memory 1 "$pgn" karpov.book >/dev/null 2>&1
check "--format polyglot, --memory 1: polyglot's bytes" cmp -s karpov.bin karpov.book

# Shards: counts files of the collections, joined and finished, give the
# book of the collections in one pass.
cat "$pgn_dir/${collections[0]}" "$pgn_dir/${collections[1]}" "$pgn_dir/${collections[2]}" >all.pgn
"$program" --makebook --min-game 2 all.pgn one.bin >/dev/null 2>&1
for i in 0 1 2; do
  "$program" --makebook "$pgn_dir/${collections[$i]}" "shard$i.counts" >/dev/null 2>&1
done
"$program" --join-counts --min-game 2 shard0.counts shard1.counts shard2.counts joined.bin >/dev/null
check "shards joined and finished: the one-pass book" cmp -s one.bin joined.bin
"$program" --join-counts shard0.counts shard1.counts shard2.counts joined.counts >/dev/null
"$program" --makebook all.pgn one.counts >/dev/null 2>&1
check "shards joined: the one-pass counts file" cmp -s one.counts joined.counts

# merge-book: both orders of two books.
poly_book "$pgn_dir/${collections[1]}" twic.bin -max-ply 21 -min-game 1  # holds a repetition
poly_book "$pgn_dir/${collections[2]}" eco.bin -max-ply 21 -min-game 1
for pair in "karpov.bin twic.bin" "twic.bin karpov.bin" "eco.bin karpov.bin"; do
  read -r a b <<<"$pair"
  rm -f poly_merged.bin ours_merged.bin
  "$polyglot" merge-book -in1 "$a" -in2 "$b" -out poly_merged.bin >/dev/null 2>&1
  "$program" --merge-book "$a" "$b" ours_merged.bin >/dev/null
  check "merge-book $a $b: polyglot's bytes" cmp -s poly_merged.bin ours_merged.bin
done

# dump-book: the lines of each colour.
# (karpov.bin's lines pass through many captures, which reorder the men.)
for b in twic.bin eco.bin karpov.bin; do
  for colour in white black; do
    rm -f poly_dump.txt
    "$polyglot" dump-book -bin "$b" -color "$colour" -out poly_dump.txt >/dev/null 2>&1
    "$program" --book-dump "$b" --color "$colour" >ours_dump.txt
    check "dump-book $b $colour: polyglot's $(wc -l <poly_dump.txt) lines" cmp -s poly_dump.txt ours_dump.txt
  done
done

echo "polyglot books: $failures failure(s)"
((failures == 0))
