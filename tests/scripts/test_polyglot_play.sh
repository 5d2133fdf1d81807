#!/usr/bin/env bash
# Playing from a real Polyglot book: polyglot make-book compiles shared
# collections; the engine, given the book with --book, lists for the start
# position and after 1.e4 exactly the moves and weights the file holds (read
# here entry by entry, at the keys the format's description gives), and over
# many UCI searches plays only those moves, the most frequent as often as
# its weight says.
#
# Usage: test_polyglot_play.sh <program> <source dir> <build dir>
# The shared data folder is $SKERRY_DATA_DIR or <source dir>/../shared/data.
set -u
export LC_ALL=C
source "$(dirname "$0")/lib.sh"

program=${1:?program}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
src=$(cd "${2:?source dir}" && pwd)
data=${SKERRY_DATA_DIR:-$src/../shared/data}
export PATH="/usr/games:$PATH"
require_tool polyglot polyglot
require_tool python3 python3
# Without the shared data the test skips itself, under CI too.
[[ -d $data/pgn ]] || { echo "SKIP: no shared PGN collections in $data/pgn"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_polyglot_play.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
cat "$data"/pgn/karpov-pgnmentor.pgn "$data"/pgn/fischer-34games.pgn "$data"/pgn/tatasteel-masters-2022.pgn >games.pgn
polyglot make-book -pgn games.pgn -bin real.bin -min-game 2 >make-book.txt 2>&1
check "polyglot make-book wrote a book" test -s real.bin

# The moves and weights of the file at a key, as "move weight" lines sorted.
entries() {
  python3 - real.bin "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
key = int(sys.argv[2], 16)
sq = lambda s: 'abcdefgh'[s % 8] + str(s // 8 + 1)
out = []
for at in range(0, len(data) - 15, 16):
    k, move, weight, _ = struct.unpack('>QHHI', data[at:at + 16])
    if k == key:
        promo = (move >> 12) & 7
        out.append('%s%s%s %d' % (sq((move >> 6) & 63), sq(move & 63), ' nbrq'[promo].strip(), weight))
print('\n'.join(sorted(out)))
PY
}

# What bookmoves lists, as "move weight" lines sorted, for each listing in turn.
printf 'bookmoves\ne2e4\nbookmoves\nexit\n' | timeout 60 "$program" --book real.bin >console.txt 2>&1
listing() {
  awk -v want="$1" '/Book moves:/ { n++ } n == want && /^[a-h][1-8][a-h][1-8]/ { print $1, $3 }' console.txt | sort
}
check "the start-up names the book" grep -q '^Opening book real.bin loaded!$' console.txt
check "no damage reported for a book polyglot wrote" \
  test -z "$(grep -E 'Book file real.bin:|not legal' console.txt)"
entries 463b96181691fc9c >start_file.txt
listing 1 >start_listed.txt
check "start position: bookmoves lists the file's moves and weights ($(wc -l <start_file.txt) moves)" \
  cmp -s start_file.txt start_listed.txt
entries 823c9b50fd114196 >e4_file.txt
listing 2 >e4_listed.txt
check "after 1.e4: bookmoves lists the file's moves and weights ($(wc -l <e4_file.txt) moves)" \
  cmp -s e4_file.txt e4_listed.txt

# 2000 searches from each position: every move is a book move, and the
# heaviest move's share is within 5 standard deviations of its weight's.
draws=2000
for side in start e4; do
  moves=""
  [[ $side == e4 ]] && moves=" moves e2e4"
  {
    echo uci
    for ((i = 0; i < draws; i++)); do printf 'position startpos%s\ngo depth 2\n' "$moves"; done
    echo quit
  } >uci_in.txt
  timeout 300 "$program" --book real.bin <uci_in.txt >uci_$side.txt 2>&1
  python3 - "${side}_file.txt" "uci_$side.txt" "$draws" <<'PY' >verdict.txt
import math, sys
weights = dict((l.split()[0], int(l.split()[1])) for l in open(sys.argv[1]) if l.strip())
played = [l.split()[1] for l in open(sys.argv[2]) if l.startswith('bestmove ')]
draws = int(sys.argv[3])
bad = [m for m in played if m not in weights]
total = sum(weights.values())
top = max(weights, key=weights.get)
p = weights[top] / total
share = played.count(top) / max(len(played), 1)
sd = math.sqrt(p * (1 - p) / draws)
ok = len(played) == draws and not bad and abs(share - p) <= 5 * sd
print('%s %d searches, %d outside the book; %s played %.3f, weight share %.3f' %
      ('ok' if ok else 'bad', len(played), len(bad), top, share, p))
PY
  check "$side: $(cat verdict.txt)" grep -q '^ok ' verdict.txt
done

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
