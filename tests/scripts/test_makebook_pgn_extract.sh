#!/usr/bin/env bash
# The standard PGN reader against an independent count: for each shared PGN
# collection, the book holds one record per half-move up to the ply limit and
# one more, summed over the games as pgn-extract counts them (its PlyCount of
# every game it reads). A collection holding games pgn-extract does not read
# (null moves in the main line, glyphs that are no PGN, nested comments) is
# named and left out: its count would not be independent of ours.
#
# Usage: test_makebook_pgn_extract.sh <program> <source dir> <build dir>
# The shared data folder is $SKERRY_DATA_DIR or <source dir>/../shared/data.
set -u
source "$(dirname "$0")/lib.sh"

program=${1:?program}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
src=$(cd "${2:?source dir}" && pwd)
data=${SKERRY_DATA_DIR:-$src/../shared/data}
extract=$(command -v pgn-extract || echo /usr/games/pgn-extract)
require_tool "$extract" pgn-extract
require_tool python3 python3
manifest=$data/pgn/manifest.json
[[ -f $manifest ]] || { echo "SKIP: no shared PGN collections in $data/pgn"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_pgn_extract.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
compared=0
for limit in 20 5; do
  for pgn in "$data"/pgn/*.pgn; do
    name=$(basename "$pgn")
    # Games in the collection, and games pgn-extract reads with their plies.
    listed=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]]["games"])' "$manifest" "$name")
    read -r games expected < <("$extract" --plycount -s "$pgn" 2>/dev/null |
      awk -v cap=$((limit + 1)) 'index($0, "[PlyCount \"") == 1 {
        v = $0; gsub(/[^0-9]/, "", v); n = v + 0; s += (n > cap ? cap : n); g++ }
        END { printf "%d %d\n", g, s }')
    if [[ $games -ne $listed ]]; then
      ((limit == 20)) && echo "--   $name: pgn-extract reads $games of its $listed games; not compared"
      continue
    fi
    out=$("$program" --makebook "$pgn" "$work/book.skb" "$limit" 2>"$work/err.txt")
    records=$(sed -n 's/^.*: \([0-9]*\) records .*$/\1/p' <<<"$out")
    # A compile that would write no record writes no book and says why.
    grep -q ': no move readable$' "$work/err.txt" && records=0
    # (Game counts may differ: pgn-extract splits a game at a broken tag
    # value into a game without moves and one without tags.)
    check "$name, ply limit $limit: $games games, $expected records (got ${records:-none})" \
      test "${records:-x}" = "$expected"
    compared=$((compared + 1))
  done
done
check "most collections compared ($compared)" test "$compared" -ge 40

echo "pgn-extract count: $failures failure(s)"
((failures == 0))
