#!/usr/bin/env bash
# The exchanges the desktop's chess interfaces start, replayed line by line
# as they send them (recorded from GNOME Chess 43.1), each with a deadline:
#   1. GNOME Chess's xboard entry: "xboard", "random", the level's option
#      line ("strength N"), then "go" with no time control, then for each
#      move "force", the move and "go". A move has to come within the
#      default budget (5 s) and a margin: GNOME Chess gives up after 30 s.
#   2. GNOME Chess's UCI entry: "uci", "ucinewgame", the level's
#      "setoption name Skill Level value N", "isready", the position and
#      "go wtime 30000 btime 30000".
#   3. The console as play.sh starts it, with the default book beside it:
#      the first answer out of the book comes within the default budget.
# Usage: test_desktop_exchanges.sh <program> <source dir> <build dir>
set -u
source "$(dirname "$0")/lib.sh"

program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build_dir=${3:-.}
failures=0
work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_desktop.XXXXXX")
trap 'rm -rf "$work"' EXIT

# feed SECONDS LINE...: the lines one after another, then input kept open
# for SECONDS. A search under way runs to its end after the input has
# ended, so the lines need not wait for the answers.
feed() {
  local wait=$1
  shift
  printf '%s\n' "$@"
  sleep "$wait"
}

# stamped: every output line with the milliseconds since the run began.
stamped() {
  local start=$1 line now
  while IFS= read -r line; do
    now=$(date +%s%3N)
    echo "$((now - start)) $line"
  done
}

# first_ms FILE PATTERN: the stamp of the first line matching PATTERN, or "".
first_ms() { grep -E "^[0-9]+ $2" "$1" | head -1 | cut -d' ' -f1; }

within() { [[ -n $1 && $1 -le $2 ]]; }

# run NAME SECONDS LINE...: the program in its own folder (no book unless
# one is put there), output stamped into $work/NAME.out.
run() {
  local name=$1 wait=$2
  shift 2
  mkdir -p "$work/$name"
  local start
  start=$(date +%s%3N)
  (cd "$work/$name" && feed "$wait" "$@" | timeout 15 "$program" 2>/dev/null | stamped "$start") \
    >"$work/$name.out"
}

# 1. xboard entry, every level; the engine plays White without a book, so
# every move is a search of its own.
for level in 800 1200 1650; do
  run "cecp_$level" 1 xboard random "strength $level" go
  ms=$(first_ms "$work/cecp_$level.out" 'move ')
  check "GNOME Chess xboard entry, strength $level: first move within 6.5 s (${ms:-none} ms)" within "$ms" 6500
done
# A reply after force, a move and go, as GNOME Chess sends each one.
run cecp_reply 1 xboard random "strength 1650" go force e7e5 go
n=$(grep -c ' move ' "$work/cecp_reply.out")
last=$(grep ' move ' "$work/cecp_reply.out" | tail -1 | cut -d' ' -f1)
check "GNOME Chess xboard entry: a second move after force, e7e5, go (${n} moves, last at ${last:-none} ms)" \
  within "$last" 13000
check "GNOME Chess xboard entry: two moves in all" test "$n" -eq 2

# 2. UCI entry, every level.
for skill in 2 10 20; do
  run "uci_$skill" 1 uci ucinewgame "setoption name Skill Level value $skill" isready \
    "position startpos moves a2a4" "go wtime 30000 btime 30000 "
  ms=$(first_ms "$work/uci_$skill.out" 'bestmove ')
  check "GNOME Chess UCI entry, Skill Level $skill: bestmove within 3 s (${ms:-none} ms)" within "$ms" 3000
done

# 3. The console with the default book, as play.sh starts it: the test
# position lies beyond the book.
if [[ -f $build_dir/iccf10k.skb ]]; then
  mkdir -p "$work/console"
  cp "$build_dir/iccf10k.skb" "$work/console/"
  run console 1 bench on
  ms=$(first_ms "$work/console.out" "(Skerryhollow> )*Computer's move: ")
  check "console with the default book: first answer out of the book within 6.5 s (${ms:-none} ms)" within "$ms" 6500
else
  echo "(no default book in $build_dir: the console run is left out)"
fi

if ((failures > 0)); then
  for f in "$work"/*.out; do
    echo "== $f"
    tail -5 "$f"
  done
  exit 1
fi
exit 0
