#!/usr/bin/env bash
# The default opening book the build compiles: every edition's book holds one
# record for each of the first PLY+1 moves of every converted ECO line, in
# that edition's record size; the converted PGN is reproducible; the
# deliverable started from an empty folder loads its book and plays a book
# move; the edition programs the other tests run still see no book there.
#
# Usage: test_default_book.sh <program> <source dir> <build dir>
# Skipped (a failure under CI) when the build has no default book (scid-data missing).
set -u
source "$(dirname "$0")/lib.sh"

src=$(cd "${2:?source dir}" && pwd)
build=$(cd "${3:?build dir}" && pwd)
pgn=$build/book/openings.pgn
if [[ ! -f $build/iccf10k.skb || ! -f $pgn ]]; then
  skip_test "the build has no default opening book (install scid-data and configure again)"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_default_book.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0

ply=$(sed -n 's/^SKERRY_BOOK_PLY:[A-Z]*=//p' "$build/CMakeCache.txt")
eco=$(sed -n 's/^SKERRY_ECO_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
ply=${ply:-20}

# Records the compiler must write: per game, its moves up to ply+1. A game's
# moves end at the comment that follows its last move.
expected=$(awk -v limit=$((ply + 1)) '
  function finish() { if (in_game) total += (n < limit ? n : limit); n = 0; done = 0 }
  /^\[Event / { finish(); in_game = 1; next }
  /^\[/ { next }
  {
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^\{/) done = 1
      else if (!done && $i !~ /^[0-9]+\.$/ && $i != "*") n++
    }
  }
  END { finish(); print total }' "$pgn")
games=$(grep -c '^\[Event ' "$pgn")
echo "converted PGN: $games lines, ply limit $ply, $expected records expected"
check "the ECO source gives thousands of lines" test "$games" -gt 5000

for ed in 505 504; do
  book=$build/book/$ed/iccf10k.skb
  [[ -f $book ]] || continue
  size=$([[ $ed == 504 ]] && echo 12 || echo 16)
  bytes=$(stat -c %s "$book")
  check "$ed book has the version header" test "$(head -c 23 "$book")" = "[Book IO Version: 3.00]"
  check "$ed book: $expected records of $size bytes" test "$bytes" -eq $((23 + size * expected))
done

# The converter is deterministic: the same source gives the same PGN.
if [[ -x $build/skerry_eco2pgn && -f $eco ]]; then
  "$build/skerry_eco2pgn" "$eco" "$work/again.pgn" >/dev/null 2>&1
  check "converting again gives the same PGN" cmp -s "$pgn" "$work/again.pgn"
fi

# The deliverable from an empty folder: its book is found beside it and played.
mkdir -p "$work/empty"
(cd "$work/empty" && printf 'bookmoves\non\nexit\n' | timeout 60 "$build/skerryhollow" >"$work/deliverable.txt" 2>&1)
check "the deliverable loads its book from beside itself" \
  grep -q '^Opening book iccf10k.skb loaded!$' "$work/deliverable.txt"
check "its first move is a book move" grep -q 'Choosing move [0-9]* from [0-9]* possible moves in book\.$' \
  "$work/deliverable.txt"
# The start position's list: every line counts once, so 1.d4 and 1.e4 lead.
first=$(grep -E -m2 '^[a-h][1-8][a-h][1-8] +[A-Za-z]' "$work/deliverable.txt" | awk '{ print $2 }' | sort | tr '\n' ' ')
check "bookmoves lists 1.d4 and 1.e4 first (got: $first)" test "$first" = "d4 e4 "
check "the shares of all first moves add up to every line" test "$(grep -E '^[a-h][1-8][a-h][1-8] ' \
  "$work/deliverable.txt" | awk '{ s += $3 } END { print s }')" -eq "$games"

# The edition programs look in the current folder only.
for ed in 505 504; do
  [[ -x $build/skerryhollow_$ed ]] || continue
  (cd "$work/empty" && printf 'exit\n' | timeout 60 "$build/skerryhollow_$ed" >"$work/edition_$ed.txt" 2>&1)
  check "skerryhollow_$ed in an empty folder finds no book" \
    grep -q '^Book file iccf10k.skb not found\.$' "$work/edition_$ed.txt"
done

# The book is built, never kept in the repository.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  tracked=$(git -C "$src" ls-files '*.skb')
  check "no book file is tracked${tracked:+ ($tracked)}" test -z "$tracked"
fi

echo "default book: $failures failure(s)"
((failures == 0))
