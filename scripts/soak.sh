#!/usr/bin/env bash
# Soak test (not part of CI): the engine plays fast games against itself
# through the xboard driver and through the UCI driver, with a referee
# (scripts/soak.py) that relays the moves, interleaves random take-backs,
# force-mode moves and new games, checks every move against a third engine
# process in console mode, and fails on a crash, a hang, an illegal move or a
# desynchronised position. Both engines play from a small opening book.
#
# Usage: scripts/soak.sh [program] [xboard games] [uci games] [workers]
#   defaults: build/skerryhollow, 200, 60, 4 (the games are split between
#   that many referees running at the same time, each with its own seed)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/skerryhollow}
xgames=${2:-200}
ugames=${3:-60}
workers=${4:-4}
[ -x "$program" ] || { echo "FAIL: program $program not found"; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_soak.XXXXXX")
echo "work dir: $work"

(cd "$work" && printf 'makebookpgn\n%s\niccf10k.skb\n20\nexit\n' "$root/tests/fixtures/xboard/openings.pgn" |
    "$program" > make_book.log 2>&1)
[ -s "$work/iccf10k.skb" ] || { echo "FAIL: the opening book could not be compiled"; exit 1; }

pids=()
start=$(date +%s)
for protocol in xboard uci; do
    total=$xgames
    [ "$protocol" = uci ] && total=$ugames
    for ((w = 0; w < workers; w++)); do
        n=$(( total / workers + (w < total % workers ? 1 : 0) ))
        [ "$n" -gt 0 ] || continue
        dir=$work/$protocol-$w
        mkdir -p "$dir"
        cp "$work/iccf10k.skb" "$dir/"
        python3 "$root/scripts/soak.py" --program "$program" --protocol "$protocol" --games "$n" \
            --seed $((1000 * w + ${#protocol})) --workdir "$dir" > "$dir/report.txt" 2>&1 &
        pids+=($!)
    done
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
cat "$work"/*/report.txt
echo "elapsed: $(( $(date +%s) - start )) s"
if [ "$status" != 0 ]; then
    echo "FAIL: see the reports above (work dir $work)"
    exit 1
fi
echo "OK: soak passed"
