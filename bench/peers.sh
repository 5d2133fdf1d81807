#!/usr/bin/env bash
# Search speed beside other engines: each engine found here thinks for a
# fixed time on the start position and on one middle-game position, over
# the xboard protocol with "post", and the script prints the nodes per
# second of its last thinking line (depth, score, time in centiseconds,
# nodes, ...): nodes / time, the engine's own count over its own clock.
#
# Usage: bench/peers.sh [PROGRAM [SECONDS]]
#   PROGRAM   our engine program (default ./build/skerryhollow)
#   SECONDS   thinking time per position ("st"), default 10
#
# Every engine runs in an empty temporary folder, so ours finds no book or
# configuration there and searches from the first move; HoiChess's book is
# closed with its own command. An engine that is not installed is skipped;
# one that shows no thinking line (it played a book move, or does not
# speak the protocol as sent) is reported as such. Node counts are each
# engine's own and are counted differently from one engine to another;
# hash sizes are each engine's default. Run it under "nice" on a shared
# machine.
set -u

program=${1:-./build/skerryhollow}
seconds=${2:-10}
grace=3  # beyond the thinking time, before "quit"; then a hard limit of 5 more
case $seconds in '' | *[!0-9]* | 0) echo "peers: SECONDS must be a whole number from 1 up" >&2; exit 2 ;; esac

# The middle game: a sharp Sicilian line after 13 moves each, White to move,
# given as moves so that every engine can be set up the same way.
middlegame_moves="e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1e3 e7e5 d4b3 c8e6 f2f3 f8e7 d1d2 e8g8 e1c1 b8d7 g2g4 b7b5 g4g5 b5b4 c3e2 f6e8"

# name|program and options|commands sent after "protover 2" (";" between them)
# Only the commands below are sent: some engines stop or crash on words
# they do not know.
engines=(
    "skerryhollow|$program|"
    "hoichess|hoichess -x|book close"
    "gnuchess|gnuchess --xboard|book off"
    "phalanx|phalanx|"
    "sjeng|sjeng|"
    "fairymax|fairymax|"
)

find_program() {  # NAME: on the PATH, else in /usr/games
    if [ -x "$1" ]; then echo "$1"; return 0; fi
    command -v "$1" 2>/dev/null && return 0
    [ -x "/usr/games/$1" ] && { echo "/usr/games/$1"; return 0; }
    return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/peers.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# One search: prints "DEPTH NODES CENTISECONDS" of the last thinking line
# with a time above zero, or nothing.
search() {  # PROGRAM... (commands in $setup, moves in $moves)
    local dir log
    dir=$(mktemp -d "$work/run.XXXXXX")
    log=$dir/out.log
    (
        printf 'xboard\nprotover 2\n'
        [ -n "$setup" ] && printf '%s\n' "$setup" | tr ';' '\n' | sed 's/^ *//'
        printf 'new\nforce\n'
        for m in $moves; do printf '%s\n' "$m"; done
        printf 'st %d\npost\ngo\n' "$seconds"
        sleep $((seconds + grace))
        printf 'quit\n'
    ) | (cd "$dir" && timeout -k 2 $((seconds + grace + 5)) "$@" >"$log" 2>&1)
    awk '$1 ~ /^[0-9]+[.&]?$/ && $2 ~ /^-?[0-9]+$/ && $3 ~ /^[0-9]+$/ && $4 ~ /^[0-9]+$/ && $3 > 0 {
        d = $1; sub(/[.&]$/, "", d); last = d " " $4 " " $3 }
        END { if (last != "") print last }' "$log"
    cp "$log" "$work/last.log"
}

printf "peers: %d s per position; nodes/s from each engine's last thinking line\n" "$seconds"
printf "ours: %s (%s)\n\n" "$program" "$("$program" --version 2>/dev/null | head -1)"
printf "%-13s %-11s %5s %12s %8s %10s\n" "engine" "position" "depth" "nodes" "seconds" "nodes/s"
for entry in "${engines[@]}"; do
    IFS='|' read -r name command setup <<<"$entry"
    read -r exe args <<<"$command"
    if ! path=$(find_program "$exe"); then
        printf "%-13s skipped: %s not installed\n" "$name" "$exe"
        continue
    fi
    [ "$name" = skerryhollow ] && path=$(cd "$(dirname "$path")" && pwd)/$(basename "$path")
    for position in start middlegame; do
        if [ "$position" = start ]; then moves=""; else moves=$middlegame_moves; fi
        # shellcheck disable=SC2086  # the options are words
        r=$(search "$path" $args)
        if [ -z "$r" ]; then
            printf "%-13s %-11s no thinking line (book move, or no search shown): %s\n" "$name" "$position" \
                "$(grep -m1 -i -e '^move' -e 'illegal' -e 'error' "$work/last.log" || echo 'no move either')"
            continue
        fi
        read -r depth nodes centis <<<"$r"
        awk -v n="$name" -v p="$position" -v d="$depth" -v nodes="$nodes" -v cs="$centis" 'BEGIN {
            printf "%-13s %-11s %5d %12d %8.2f %10.0f\n", n, p, d, nodes, cs / 100, nodes * 100 / cs }'
        if grep -q -i -e '^illegal' -e '^error' "$work/last.log"; then
            echo "  $name said: $(grep -m1 -i -e '^illegal' -e '^error' "$work/last.log")"
        fi
    done
done
