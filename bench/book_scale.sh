#!/usr/bin/env bash
# Book compiles at scale: wall time, games per second and peak memory of
# --makebook for native and Polyglot books at several --jobs, from a file
# and through zstdcat, beside "polyglot make-book" on the same file; and the
# peak memory of a Polyglot compile with --memory 64 on a collection of ten
# million distinct entries. Prints figures; checks nothing.
#
# The collections are made in a temporary folder (deleted at the end) from
# the shared files that polyglot reads to the end, repeated: "plain" as they
# are, "decorated" with a NAG and a clock-and-evaluation comment after every
# move (as bench/pgn_scale.sh makes them). The distinct entries are games set
# up from a FEN each (white pawns placed differently on ranks 2-6, the kings
# in the corners) with one king move: every game gives an entry of its own.
#
# Usage: bench/book_scale.sh [PROGRAM]
#   PROGRAM   our engine program (default ./build/skerryhollow)
# Environment:
#   SIZES          millions of games of the plain collections (default "1 3 10")
#   DECORATED      millions of games of the decorated ones (default "1")
#   JOBS           the --jobs values (default "1 2 4 8 <cores>")
#   POLYGLOT_UPTO  largest plain collection (millions) polyglot make-book
#                  also compiles (default 3; it keeps every position in memory)
#   DISTINCT       millions of distinct entries (default 10; 0 leaves it out)
#   SKERRY_DATA, POLYGLOT, TMPDIR as in bench/pgn_scale.sh; PLY (default 20)
# Needs bash, GNU time (/usr/bin/time), zstd, python3, awk and sed, and
# about 12 GB of temporary disk space for the default sizes. Run it under
# "nice" on a shared machine, and say how loaded the machine was (the load
# average is printed before and after).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=${1:-./build/skerryhollow}
data=${SKERRY_DATA:-$here/../../shared/data}
ply=${PLY:-20}
sizes=${SIZES:-1 3 10}
decorated_sizes=${DECORATED:-1}
cores=$(nproc 2>/dev/null || echo 1)
jobs_list=${JOBS:-1 2 4 8 $cores}
polyglot_upto=${POLYGLOT_UPTO:-3}
distinct=${DISTINCT:-10}

skip() {
    echo "book_scale: SKIPPED: $*"
    exit 0
}
polyglot=${POLYGLOT:-$(command -v polyglot 2>/dev/null || true)}
[ -z "$polyglot" ] && [ -x /usr/games/polyglot ] && polyglot=/usr/games/polyglot
[ -x /usr/bin/time ] || skip "/usr/bin/time not found (Debian package time)"
command -v zstd >/dev/null || skip "zstd not found (Debian package zstd)"
command -v python3 >/dev/null || skip "python3 not found"
[ -x "$program" ] || skip "program $program not found"
[ -r "$data/pgn/karpov-pgnmentor.pgn" ] || skip "shared data not found in $data/pgn (set SKERRY_DATA)"

work=$(mktemp -d "${TMPDIR:-/tmp}/book_scale.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

echo "book_scale: $cores cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "book_scale: program $program ($("$program" --version))"

# One round: the shared collections polyglot reads to the end (all of them
# when polyglot is missing), each followed by a blank line.
: >"$work/round.pgn"
for f in "$data"/pgn/*.pgn; do
    case $(basename "$f") in odd-*) continue ;; esac
    if [ -x "$polyglot" ]; then
        "$polyglot" make-book -pgn "$f" -bin "$work/check.bin" -max-ply $((ply + 1)) >"$work/poly.out" 2>&1
        grep -q 'all done!' "$work/poly.out" || continue
    fi
    cat "$f" >>"$work/round.pgn"
    printf '\n\n' >>"$work/round.pgn"
done
sed -E '/^\[/!s/(([KQRBN][a-h]?[1-8]?x?[a-h][1-8]|[a-h]x[a-h][1-8](=[QRBN])?|[a-h][1-8](=[QRBN])?|O-O-O|O-O)[+#]?)/\1 $1 { [%clk 0:03:00] [%eval 0.17] }/g' \
    "$work/round.pgn" >"$work/round-decorated.pgn"

games_of() {  # FILE -> games our reader reads
    "$program" --makebook --jobs "$cores" "$1" "$work/count.skb" "$ply" 2>/dev/null |
        sed -n 's/.*; \([0-9]*\) games read.*/\1/p'
}
per_round=$(games_of "$work/round.pgn")
[ "${per_round:-0}" -gt 0 ] || skip "no games in the shared collections"
echo "book_scale: $per_round games a round ($(($(wc -c <"$work/round.pgn") / 1024)) KiB plain," \
    "$(($(wc -c <"$work/round-decorated.pgn") / 1024)) KiB decorated)"

# FILE ROUNDS SOURCE: ROUNDS copies of SOURCE, by doubling.
make_collection() {
    local out=$1 rounds=$2 src=$3 have=1
    cp "$src" "$out.part"
    while ((have * 2 <= rounds)); do
        cat "$out.part" "$out.part" >"$out.tmp" && mv "$out.tmp" "$out.part"
        have=$((have * 2))
    done
    while ((have < rounds)); do
        cat "$src" >>"$out.part"
        have=$((have + 1))
    done
    mv "$out.part" "$out"
}

# LABEL GAMES COMMAND...: one timed run, one line of figures.
measure() {
    local label=$1 games=$2
    shift 2
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/run.out" 2>"$work/run.err"
    local status=$?
    read -r wall rss <"$work/time.txt" 2>/dev/null || { wall=0; rss=0; }
    awk -v l="$label" -v g="$games" -v w="$wall" -v m="$rss" -v s="$status" 'BEGIN {
        printf "  %-44s %8.2f s %10.0f games/s %8.1f MB%s\n", l, w, (w > 0 ? g / w : 0), m / 1024,
               (s == 0 ? "" : "  (status " s ")") }'
}

run_collection() {  # NAME FILE
    local name=$1 file=$2
    local games
    games=$(games_of "$file")
    echo
    echo "$name: $games games, $(($(wc -c <"$file") / 1048576)) MiB"
    zstd -q -T0 -3 -f "$file" -o "$file.zst"
    for format in skb bin; do
        for j in $jobs_list; do
            measure "$format --jobs $j, file" "$games" "$program" --makebook --jobs "$j" "$file" "$work/out.$format" "$ply"
        done
        for j in $jobs_list; do
            measure "$format --jobs $j, zstdcat" "$games" bash -c \
                "zstdcat '$file.zst' | '$program' --makebook --jobs $j - '$work/out.$format' $ply"
        done
    done
    rm -f "$file.zst" "$work/out.skb" "$work/out.bin"
}

rounds_for() { awk -v m="$1" -v r="$per_round" 'BEGIN { n = int((m * 1000000 + r - 1) / r); print (n < 1 ? 1 : n) }'; }
for m in $sizes; do
    rounds=$(rounds_for "$m")
    make_collection "$work/plain.pgn" "$rounds" "$work/round.pgn"
    run_collection "plain, ${m}M" "$work/plain.pgn"
    if [ -x "$polyglot" ] && awk -v m="$m" -v u="$polyglot_upto" 'BEGIN { exit !(m <= u) }'; then
        measure "polyglot make-book, file" "$((rounds * per_round))" \
            "$polyglot" make-book -pgn "$work/plain.pgn" -bin "$work/poly.bin" -max-ply $((ply + 1))
        rm -f "$work/poly.bin"
    fi
    rm -f "$work/plain.pgn"
done
for m in $decorated_sizes; do
    rounds=$(rounds_for "$m")
    make_collection "$work/decorated.pgn" "$rounds" "$work/round-decorated.pgn"
    run_collection "decorated, ${m}M" "$work/decorated.pgn"
    rm -f "$work/decorated.pgn"
done

distinct_games=$(awk -v m="$distinct" 'BEGIN { print int(m * 1000000) }')
if ((distinct_games > 0)); then
    # Seven white pawns on ranks 2-6 (none gives check), the white king on
    # a1 moving to b1, the black king on h8: every placement is a position,
    # so every game is an entry of its own.
    python3 - "$work/distinct.pgn" "$distinct_games" <<'EOF'
import itertools, sys
out, want = sys.argv[1], int(sys.argv[2])
squares = [(r, f) for r in range(1, 6) for f in range(8)]  # ranks 2..6 (0-based 1..5)
with open(out, "w") as o:
    buf = []
    for n, combo in enumerate(itertools.combinations(range(len(squares)), 7)):
        if n == want:
            break
        cells = [["1"] * 8 for _ in range(8)]
        for i in combo:
            r, f = squares[i]
            cells[r][f] = "P"
        cells[0][0] = "K"
        cells[7][7] = "k"
        ranks = []
        for r in range(7, -1, -1):
            row, empty = "", 0
            for c in cells[r]:
                if c == "1":
                    empty += 1
                else:
                    row += (str(empty) if empty else "") + c
                    empty = 0
            ranks.append(row + (str(empty) if empty else ""))
        buf.append('[FEN "%s w - - 0 1"]\n\n1. Kb1 *\n\n' % "/".join(ranks))
        if len(buf) == 100000:
            o.write("".join(buf))
            buf = []
    o.write("".join(buf))
EOF
    echo
    echo "distinct entries: $distinct_games games of one entry each, $(($(wc -c <"$work/distinct.pgn") / 1048576)) MiB"
    for j in 1 "$cores"; do
        measure "bin --memory 64 --min-game 1 --jobs $j" "$distinct_games" \
            "$program" --makebook --jobs "$j" --memory 64 --min-game 1 "$work/distinct.pgn" "$work/distinct.bin"
        tail -1 "$work/run.out" | sed 's/^/    /'
    done
fi
echo
echo "book_scale: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
