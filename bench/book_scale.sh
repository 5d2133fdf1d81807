#!/usr/bin/env bash
# Book compiles at scale, the figures side by side: wall time of --makebook
# for native and Polyglot books at several --jobs, from a file and through
# zstdcat, beside "polyglot make-book" on the same file and "zstdcat >
# /dev/null" (the pipe's limit: no compile through zstdcat is faster); the
# peak memory of the largest process and of the whole compile (every process
# sampled); --jobs 1 and 2 on two cores (taskset -c 0,1); and the peak memory
# of a Polyglot compile with --memory 64 on a collection of ten million
# distinct entries. Prints figures; checks nothing.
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
#   TWO_CORES      millions of plain games of the two-core runs (default 1; 0: none)
#   DISTINCT       millions of distinct entries (default 10; 0 leaves it out)
#   SKERRY_DATA, POLYGLOT, TMPDIR as in bench/pgn_scale.sh; PLY (default 20)
# Needs bash, GNU time (/usr/bin/time), zstd, python3, awk, sed and taskset,
# and about 12 GB of temporary disk space for the default sizes. Run it under
# "nice" on a shared machine, and say how loaded the machine was (the load
# average is printed with every collection and at the end).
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
two_cores=${TWO_CORES:-1}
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

# COMMAND...: one timed run; sets wall (seconds), rss (MB, the largest
# process) and status.
timed() {
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/run.out" 2>"$work/run.err"
    status=$?
    read -r wall rss <"$work/time.txt" 2>/dev/null || { wall=0; rss=0; }
    rss=$(awk -v m="$rss" 'BEGIN { printf "%.1f", m / 1024 }')
}

# COMMAND...: one run whose processes are sampled every 20 ms; prints the
# peak resident size of them all together, of the first (the compile's
# parent) and of the largest of the others (its jobs), in MB, and the peak
# of their proportional sizes together (each shared page counted once, as
# the machine's memory holds it: the program's code, the slots a stream
# shares with its jobs).
# With from_zst=FILE.zst the command reads that file through zstdcat on its
# standard input (zstdcat itself is not sampled).
sampled() {
    if [ -n "${from_zst:-}" ]; then
        "$@" < <(zstdcat "$from_zst") >"$work/run.out" 2>"$work/run.err" &
    else
        "$@" >"$work/run.out" 2>"$work/run.err" &
    fi
    python3 - "$!" <<'EOF'
import os, sys, time
root = int(sys.argv[1])
page = os.sysconf("SC_PAGE_SIZE") / 1048576
def pss_of(p):
    try:
        with open("/proc/%s/smaps_rollup" % p) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) / 1024
    except (OSError, ValueError):
        pass
    return 0.0
total = parent = job = pss = 0.0
while True:
    kids, rss = {}, {}
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % p) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/statm" % p) as f:
                rss[int(p)] = int(f.read().split()[1]) * page
            kids.setdefault(int(fields[1]), []).append(int(p))
        except (OSError, IndexError, ValueError):
            pass
    if root not in rss:
        break
    tree, todo = [], [root]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(kids.get(p, []))
    total = max(total, sum(rss.get(p, 0) for p in tree))
    pss = max(pss, sum(pss_of(p) for p in tree))
    parent = max(parent, rss[root])
    jobs = [rss.get(p, 0) for p in tree if p != root]
    if jobs:
        job = max(job, max(jobs))
    time.sleep(0.02)
print("%.1f %.1f %.1f %.1f" % (total, parent, job, pss))
EOF
    wait
}

# NAME FILE KIND MILLIONS: one collection, every figure.
run_collection() {
    local name=$1 file=$2 games format j src label peak limit total parent job pss
    games=$(games_of "$file")
    echo
    echo "$name: $games games, $(($(wc -c <"$file") / 1048576)) MiB; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    zstd -q -T0 -3 -f "$file" -o "$file.zst"
    timed bash -c "zstdcat '$file.zst' >/dev/null"
    limit=$wall
    printf '  %-26s' "seconds at --jobs"
    for j in $jobs_list; do printf ' %8s' "$j"; done
    printf ' %10s\n' "peak MB"
    for format in skb bin; do
        for src in file zstdcat; do
            label=native
            [ "$format" = bin ] && label=Polyglot
            peak=0
            printf '  %-26s' "$label, $src"
            for j in $jobs_list; do
                if [ "$src" = file ]; then
                    timed "$program" --makebook --jobs "$j" "$file" "$work/out.$format" "$ply"
                else
                    timed bash -c "zstdcat '$file.zst' | '$program' --makebook --jobs $j - '$work/out.$format' $ply"
                fi
                peak=$(awk -v a="$peak" -v b="$rss" 'BEGIN { print (b > a ? b : a) }')
                printf ' %8s' "$wall$([ "$status" = 0 ] || echo '!')"
            done
            printf ' %10s\n' "$peak"
        done
    done
    printf '  %-26s %8s   (the limit of any compile through zstdcat)\n' "zstdcat > /dev/null" "$limit"
    if [ -x "$polyglot" ] && [ "$3" = plain ] && awk -v m="$4" -v u="$polyglot_upto" 'BEGIN { exit !(m <= u) }'; then
        timed "$polyglot" make-book -pgn "$file" -bin "$work/poly.bin" -max-ply $((ply + 1))
        printf '  %-26s %8s   (one process, %s MB)\n' "polyglot make-book, file" "$wall" "$rss"
        rm -f "$work/poly.bin"
    fi
    # The whole compile's memory at the default --jobs, every process sampled.
    for format in skb bin; do
        for src in file zstdcat; do
            if [ "$src" = file ]; then
                read -r total parent job pss < <(sampled "$program" --makebook "$file" "$work/out.$format" "$ply")
            else
                read -r total parent job pss < <(from_zst=$file.zst sampled "$program" --makebook - "$work/out.$format" "$ply")
            fi
            echo "  memory, $format, $src, default --jobs ($cores): $pss MB proportional ($total MB resident summed); parent $parent MB, each job at most $job MB"
        done
    done
    # Peak MB above is the largest process's, as /usr/bin/time reports it.
    echo "  (a \"!\" marks a run that failed; peak MB is the largest process's)"
    rm -f "$file.zst" "$work/out.skb" "$work/out.bin"
}

# NAME FILE: --jobs 1 and 2 on two cores.
run_two_cores() {
    local name=$1 file=$2 format one two
    command -v taskset >/dev/null || { echo "  (taskset not found: no two-core runs)"; return; }
    echo
    echo "$name on two cores (taskset -c 0,1); load average $(cut -d' ' -f1-3 /proc/loadavg)"
    for format in skb bin; do
        timed taskset -c 0,1 "$program" --makebook --jobs 1 "$file" "$work/out.$format" "$ply"
        one=$wall
        timed taskset -c 0,1 "$program" --makebook --jobs 2 "$file" "$work/out.$format" "$ply"
        two=$wall
        awk -v f="$format" -v a="$one" -v b="$two" 'BEGIN {
            printf "  %-8s file: --jobs 1 %.2f s, --jobs 2 %.2f s: %.2fx\n", (f == "skb" ? "native" : "Polyglot"), a, b, (b > 0 ? a / b : 0) }'
    done
    rm -f "$work/out.skb" "$work/out.bin"
}

rounds_for() { awk -v m="$1" -v r="$per_round" 'BEGIN { n = int((m * 1000000 + r - 1) / r); print (n < 1 ? 1 : n) }'; }
for m in $sizes; do
    make_collection "$work/plain.pgn" "$(rounds_for "$m")" "$work/round.pgn"
    run_collection "plain, ${m}M" "$work/plain.pgn" plain "$m"
    [ "$m" = "$two_cores" ] && run_two_cores "plain, ${m}M" "$work/plain.pgn"
    rm -f "$work/plain.pgn"
done
if [ "$two_cores" != 0 ] && ! printf '%s\n' $sizes | grep -qx "$two_cores"; then
    make_collection "$work/plain.pgn" "$(rounds_for "$two_cores")" "$work/round.pgn"
    run_two_cores "plain, ${two_cores}M" "$work/plain.pgn"
    rm -f "$work/plain.pgn"
fi
for m in $decorated_sizes; do
    make_collection "$work/decorated.pgn" "$(rounds_for "$m")" "$work/round-decorated.pgn"
    run_collection "decorated, ${m}M" "$work/decorated.pgn" decorated "$m"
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
        timed "$program" --makebook --jobs "$j" --memory 64 --min-game 1 "$work/distinct.pgn" "$work/distinct.bin"
        echo "  bin --memory 64 --min-game 1 --jobs $j: $wall s, largest process $rss MB$([ "$status" = 0 ] || echo ", status $status")"
        tail -1 "$work/run.out" | sed 's/^/    /'
    done
fi
echo
echo "book_scale: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
