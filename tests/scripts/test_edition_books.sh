#!/usr/bin/env bash
# Books are edition-specific: the same PGN gives 16-byte records in 5.05 and
# 12-byte records in 5.04 under the same header, each edition plays from its
# own book, and a book of the other edition loads without complaint but
# never matches a position.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
src_dir=$2
build_dir=$3
p505=$build_dir/skerryhollow_505
p504=$build_dir/skerryhollow_504
if [[ ! -x $p505 || ! -x $p504 ]]; then
  skip_test "both editions' programs are needed (a build with tests has them)"
fi
work=$(mktemp -d)
trap "rm -rf $work" EXIT
pgn=$src_dir/tests/fixtures/xboard/openings.pgn
failures=0

for ed in 505 504; do
  mkdir -p "$work/$ed"
  (cd "$work/$ed" && printf 'makebookpgn\n%s\nbook.skb\n10\nexit\n' "$pgn" | "$build_dir/skerryhollow_$ed" > compile.txt)
  check "$ed compiles the book" grep -q "Finished!" "$work/$ed/compile.txt"
done
size505=$(stat -c %s "$work/505/book.skb")
size504=$(stat -c %s "$work/504/book.skb")
records505=$(( (size505 - 23) / 16 ))
check "5.05 records are 16 bytes" test $(( (size505 - 23) % 16 )) -eq 0
check "5.04 records are 12 bytes" test $(( (size504 - 23) % 12 )) -eq 0
check "same number of records" test "$records505" -eq $(( (size504 - 23) / 12 ))
check "same header" cmp -s <(head -c 23 "$work/505/book.skb") <(head -c 23 "$work/504/book.skb")

# Each edition plays with its own book and with the other's.
play() {  # edition, book file -> output of a computer move from the initial position
  local dir=$work/play_$1_$(basename "$(dirname "$2")")
  mkdir -p "$dir"
  cp "$2" "$dir/book.skb"
  printf '#OPENING_BOOK_FILENAME book.skb\n' > "$dir/skerryhollow_5_00.ini"
  # Through the protocol, so that a search without a book move stays at depth 1.
  (cd "$dir" && printf 'xboard\nnew\nsd 1\ngo\nquit\n' | timeout 60 "$build_dir/skerryhollow_$1" 2>&1) > "$dir/out.txt"
  echo "$dir/out.txt"
}
for ed in 505 504; do
  other=$([[ $ed == 505 ]] && echo 504 || echo 505)
  own=$(play "$ed" "$work/$ed/book.skb")
  foreign=$(play "$ed" "$work/$other/book.skb")
  check "$ed loads its own book" grep -q "Opening book book.skb loaded!" "$own"
  check "$ed plays from its own book" grep -q "Choosing move" "$own"
  check "$ed loads the $other book without complaint" grep -q "Opening book book.skb loaded!" "$foreign"
  check "$ed never matches a position in the $other book" bash -c "! grep -q 'Choosing move' '$foreign'"
done

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
