#!/usr/bin/env bash
# The PGN readers at scale: games per second and peak memory of our two
# readers (the standard one, the default of --makebook, and --classic) beside
# "polyglot make-book" and pgn-extract reading the same file of at least
# MIN_GAMES games, made in a temporary folder (deleted at the end) from the
# shared collections that polyglot reads to the end and a decorated copy of
# the largest one: every move followed by a NAG and a clock-and-evaluation
# comment, as online game sources write them.
#
# Usage: bench/pgn_scale.sh [PROGRAM]
#   PROGRAM   our engine program (default ./build/skerryhollow)
# Environment: SKERRY_DATA (default: the shared data beside the repository),
#   POLYGLOT, PGN_EXTRACT (default: on the PATH or in /usr/games), PLY
#   (default 20), MIN_GAMES (default 1000000), TMPDIR.
#
# Games per second are the file's games over each program's wall time. The
# classic reader mistakes the decorated games' comments for games of their
# own (it cuts each game at its first comment and reads the '[' of "[%clk"
# as a tag), so its own count there is not the file's; its time is.
# pgn-extract checks every move of every game and writes them out again
# (to /dev/null); polyglot replays the first PLY + 1 half-moves and keeps a
# table of the positions it met, which grows with the input.
#
# Run it under "nice" on a shared machine; it needs bash, GNU time
# (/usr/bin/time, Debian package "time"), sed and awk, and about 2 GB of
# temporary disk space.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=${1:-./build/skerryhollow}
data=${SKERRY_DATA:-$here/../../shared/data}
ply=${PLY:-20}
min_games=${MIN_GAMES:-1000000}

skip() {
    echo "pgn_scale: SKIPPED: $*"
    exit 0
}
find_tool() {  # NAME OVERRIDE
    local t=${2:-}
    [ -z "$t" ] && t=$(command -v "$1" 2>/dev/null || true)
    [ -z "$t" ] && [ -x "/usr/games/$1" ] && t=/usr/games/$1
    echo "$t"
}
polyglot=$(find_tool polyglot "${POLYGLOT:-}")
extract=$(find_tool pgn-extract "${PGN_EXTRACT:-}")
[ -x "$polyglot" ] || skip "polyglot not found (Debian package polyglot)"
[ -x "$extract" ] || skip "pgn-extract not found (Debian package pgn-extract)"
[ -x /usr/bin/time ] || skip "/usr/bin/time not found (Debian package time)"
[ -x "$program" ] || skip "program $program not found"
largest=$data/pgn/karpov-pgnmentor.pgn
[ -r "$largest" ] || skip "shared data not found: $largest (set SKERRY_DATA)"

work=$(mktemp -d "${TMPDIR:-/tmp}/pgn_scale.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# Every move word gets a NAG and a comment with a clock and an evaluation.
sed -E '/^\[/!s/(([KQRBN][a-h]?[1-8]?x?[a-h][1-8]|[a-h]x[a-h][1-8](=[QRBN])?|[a-h][1-8](=[QRBN])?|O-O-O|O-O)[+#]?)/\1 $1 { [%clk 0:03:00] [%eval 0.17] }/g' \
    "$largest" >"$work/decorated.pgn"

: >"$work/parts"
for f in "$data"/pgn/*.pgn "$work/decorated.pgn"; do
    case $(basename "$f") in odd-*) continue ;; esac
    "$polyglot" make-book -pgn "$f" -bin "$work/check.bin" -max-ply $((ply + 1)) >"$work/poly.out" 2>&1
    grep -q 'all done!' "$work/poly.out" || { echo "  left out $(basename "$f"): polyglot stops in it"; continue; }
    g=$("$program" --makebook "$f" "$work/check.skb" "$ply" 2>/dev/null | sed -n 's/.*; \([0-9]*\) games read.*/\1/p')
    echo "$f ${g:-0}" >>"$work/parts"
done
per_round=$(awk '{ s += $2 } END { print s + 0 }' "$work/parts")
[ "$per_round" -gt 0 ] || skip "no collection to build the file from"
rounds=$(((min_games + per_round - 1) / per_round))
big=$work/big.pgn
for ((i = 0; i < rounds; i++)); do
    while read -r f _; do
        cat "$f"
        printf '\n\n'
    done <"$work/parts"
done >"$big"
echo "pgn_scale: $(wc -l <"$work/parts") files a round, $rounds rounds, $(($(wc -c <"$big") / 1048576)) MiB"

# Wall seconds and peak resident KiB of one run; the output kept in run.out.
timed() {
    local t0 t1
    t0=$EPOCHREALTIME
    /usr/bin/time -o "$work/time.out" -f '%M' "$@" >"$work/run.out" 2>"$work/run.err"
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" -v m="$(tail -1 "$work/time.out")" 'BEGIN { printf "%.2f %d\n", b - a, m }'
}
row() {  # LABEL GAMES "SECONDS KIB"
    set -- "$1" "$2" $3
    awk -v l="$1" -v g="$2" -v f="$file_games" -v s="$3" -v m="$4" 'BEGIN {
        printf "%-22s %9d %8.2f %10.0f %9.1f\n", l, g, s, (s > 0 ? f / s : 0), m / 1024 }'
}

# Games per second are the file's games (as the standard reader counts
# them) over each program's wall time; "games" is each program's own count.
printf "%-22s %9s %8s %10s %9s\n" "reader" "games" "seconds" "games/s" "peak MiB"
r=$(timed "$program" --makebook "$big" "$work/book.skb" "$ply")
file_games=$(sed -n 's/.*; \([0-9]*\) games read.*/\1/p' "$work/run.out")
row "ours (standard)" "$file_games" "$r"
r=$(timed "$program" --makebook --classic "$big" "$work/book.skb" "$ply")
row "ours (--classic)" "$(sed -n 's/.*; \([0-9]*\) games read.*/\1/p' "$work/run.out")" "$r"
r=$(timed "$polyglot" make-book -pgn "$big" -bin "$work/book.bin" -max-ply $((ply + 1)))
row "polyglot make-book" "$(awk '$2 == "games." { print $1 }' "$work/run.out" | tail -1)" "$r"
r=$(timed "$extract" -o /dev/null "$big")
row "pgn-extract" "$(sed -n 's/^[0-9]* games matched out of \([0-9]*\)\./\1/p' "$work/run.err" | tail -1)" "$r"
