#!/usr/bin/env bash
# Book compiler against "polyglot make-book": wall time (median of several
# runs), games per second and peak memory of each, on two inputs:
#   1. the largest shared PGN collection (karpov-pgnmentor.pgn);
#   2. at least MIN_GAMES games: the shared PGN files that both compilers read
#      to the end, concatenated again and again into a temporary folder.
#
# Usage: bench/book_vs_polyglot.sh [PROGRAM [RUNS]]
#   PROGRAM   our engine program (default ./build/skerryhollow); it is run as
#             "PROGRAM --makebook PGN BOOK PLY"
#   RUNS      timed runs per compiler and input (default 5)
# Environment: SKERRY_DATA (default: the shared data beside the repository),
#   POLYGLOT (default: polyglot on the PATH, else /usr/games/polyglot),
#   PLY (default 20), MIN_GAMES (default 100000), TMPDIR.
#
# Like for like: our ply limit P keeps each game's first P + 1 half-moves;
# polyglot's -max-ply N keeps the first N, so polyglot gets -max-ply P + 1.
# Everything else of polyglot is its default (-min-game 3: a move is kept
# when at least 3 games play it; -min-score 0; both colours; weights from
# results). Both read and play the same moves; after that their work
# differs: our compiler writes one record for every move it reads, polyglot
# merges equal positions and moves, filters, sorts and writes a much smaller
# book.
#
# Run it under "nice" on a shared machine; it needs bash, GNU time
# (/usr/bin/time, Debian package "time") and awk.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=${1:-./build/skerryhollow}
runs=${2:-5}
data=${SKERRY_DATA:-$here/../../shared/data}
ply=${PLY:-20}
min_games=${MIN_GAMES:-100000}
poly_ply=$((ply + 1))

skip() {
    echo "book_vs_polyglot: SKIPPED: $*"
    exit 0
}

polyglot=${POLYGLOT:-}
if [ -z "$polyglot" ]; then
    polyglot=$(command -v polyglot 2>/dev/null || true)
    [ -z "$polyglot" ] && [ -x /usr/games/polyglot ] && polyglot=/usr/games/polyglot
fi
[ -n "$polyglot" ] && [ -x "$polyglot" ] || skip "polyglot not found (Debian package polyglot, or set POLYGLOT)"
[ -x /usr/bin/time ] || skip "/usr/bin/time not found (Debian package time)"
[ -x "$program" ] || skip "program $program not found or not executable (give its path as the first argument)"
pgn_dir=$data/pgn
largest=$pgn_dir/karpov-pgnmentor.pgn
[ -r "$largest" ] || skip "shared data not found: $largest (set SKERRY_DATA)"
case $runs in '' | *[!0-9]* | 0) echo "book_vs_polyglot: RUNS must be a whole number from 1 up" >&2; exit 2 ;; esac

work=$(mktemp -d "${TMPDIR:-/tmp}/book_vs_polyglot.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# Our compiler: exit status 0 and its summary line "BOOK: N records from G
# games (ply limit P)" on standard output; prints G, or nothing on failure.
ours_games() {  # PGN BOOK
    local out
    out=$("$program" --makebook "$1" "$2" "$ply" 2>"$work/ours.err") || return 1
    grep -q -e 'ill-formed' -e 'Piece not found' -e 'Skipping' "$work/ours.err" && return 1
    echo "$out" | awk '/records from/ { for (i = 1; i <= NF; i++) if ($i == "from") print $(i + 1) }'
}

# Polyglot stops at the first thing it cannot read and still exits 0; a
# complete run ends with "all done!". Prints its game count ("N games.";
# it counts a game without moves, and the empty rest after a file's last
# game, which our compiler does not).
polyglot_games() {  # PGN BOOK
    "$polyglot" make-book -pgn "$1" -bin "$2" -max-ply "$poly_ply" >"$work/poly.out" 2>&1 || return 1
    grep -q 'all done!' "$work/poly.out" || return 1
    awk '$2 == "games." || $2 == "game." { print $1 }' "$work/poly.out"
}

# One timed run: wall seconds from the shell's clock, peak resident memory
# (KiB) from GNU time. Prints "SECONDS KIB", or nothing when the run failed.
timed() {  # COMMAND...
    local t0 t1
    t0=$EPOCHREALTIME
    /usr/bin/time -o "$work/time.out" -f '%M' "$@" >"$work/run.out" 2>&1 || return 1
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" -v m="$(tail -1 "$work/time.out")" 'BEGIN { printf "%.4f %d\n", b - a, m }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maximum() { sort -g | tail -1; }

# Times both compilers on one input and prints its lines of the table. Games
# per second of both are our compiler's game count over the time taken, so
# that their ratio is the ratio of the times.
compare() {  # LABEL PGN
    local label=$1 pgn=$2 g_ours g_poly i r
    g_ours=$(ours_games "$pgn" "$work/check.skb") || { echo "$label: our compiler failed on $pgn"; return 1; }
    g_poly=$(polyglot_games "$pgn" "$work/check.bin") || { echo "$label: polyglot failed on $pgn: $(tail -1 "$work/poly.out")"; return 1; }
    : >"$work/ours.times"
    : >"$work/poly.times"
    for ((i = 0; i < runs; i++)); do
        r=$(timed "$program" --makebook "$pgn" "$work/book.skb" "$ply") || { echo "$label: a timed run of our compiler failed"; return 1; }
        echo "$r" >>"$work/ours.times"
        r=$(timed "$polyglot" make-book -pgn "$pgn" -bin "$work/book.bin" -max-ply "$poly_ply") || { echo "$label: a timed run of polyglot failed"; return 1; }
        echo "$r" >>"$work/poly.times"
    done
    local s_ours s_poly m_ours m_poly
    s_ours=$(cut -d' ' -f1 "$work/ours.times" | median)
    s_poly=$(cut -d' ' -f1 "$work/poly.times" | median)
    m_ours=$(cut -d' ' -f2 "$work/ours.times" | maximum)
    m_poly=$(cut -d' ' -f2 "$work/poly.times" | maximum)
    awk -v l="$label" -v go="$g_ours" -v gp="$g_poly" -v so="$s_ours" -v sp="$s_poly" -v mo="$m_ours" -v mp="$m_poly" \
        -v so_all="$(cut -d' ' -f1 "$work/ours.times" | tr '\n' ' ')" -v sp_all="$(cut -d' ' -f1 "$work/poly.times" | tr '\n' ' ')" 'BEGIN {
        printf "%-10s %-9s %8d %9.3f %10.0f %9.1f\n", l, "ours", go, so, (so > 0 ? go / so : 0), mo / 1024
        printf "%-10s %-9s %8d %9.3f %10.0f %9.1f\n", l, "polyglot", go, sp, (sp > 0 ? go / sp : 0), mp / 1024
        printf "%-10s polyglot time / our time: %.2f (polyglot counts %d games)\n", l, (so > 0 ? sp / so : 0), gp
        printf "%-10s runs (s): ours %s| polyglot %s\n", l, so_all, sp_all
    }'
}

echo "book_vs_polyglot: $("$program" --version 2>/dev/null | head -1) ($program) against $("$polyglot" --help 2>&1 | head -1)"
echo "ply: ours $ply (first $poly_ply half-moves), polyglot -max-ply $poly_ply, other options default; $runs runs each, median time, peak RSS the largest of the runs"

# The collection: every shared PGN file that both compilers read to the end.
# The small odd-* files are edge-case samples (several stop polyglot) and
# would add a few games at most; they are left out.
: >"$work/parts"
echo "files for the collection (our games / polyglot games):"
for f in "$pgn_dir"/*.pgn; do
    name=$(basename "$f")
    case $name in odd-*) continue ;; esac
    if ! g=$(ours_games "$f" "$work/check.skb"); then
        echo "  skipped $name: our compiler: $(grep -m1 -e 'ill-formed' -e 'Piece not found' -e 'skerryhollow:' "$work/ours.err")"
        continue
    fi
    if ! p=$(polyglot_games "$f" "$work/check.bin"); then
        echo "  skipped $name: polyglot stops: $(grep -m1 -i error "$work/poly.out")"
        continue
    fi
    echo "  $name ($g / $p)"
    echo "$f $g" >>"$work/parts"
done
per_round=$(awk '{ s += $2 } END { print s + 0 }' "$work/parts")
[ "$per_round" -gt 0 ] || skip "no shared PGN file is read to the end by both compilers"
rounds=$(((min_games + per_round - 1) / per_round))
big=$work/collection.pgn
for ((i = 0; i < rounds; i++)); do
    while read -r f _; do
        cat "$f"
        printf '\n\n'  # a game never runs into the next file's first one
    done <"$work/parts"
done >"$big"
echo "collection: $rounds rounds of $per_round games = $((rounds * per_round)) games expected, $(($(wc -c <"$big") / 1048576)) MiB"

echo
printf "%-10s %-9s %8s %9s %10s %9s\n" "input" "compiler" "games" "seconds" "games/s" "peak MiB"
compare "karpov" "$largest"
compare "collection" "$big"
