#!/usr/bin/env bash
# Complete games under a real interface with the engine in UCI mode: xboard
# runs it through polyglot (-firstIsUCI true) against another engine, at fast
# time controls (moves-to-go and increment). Fails on illegal moves, lost time
# forfeits, crashes, games without a proper result, and on any "info string"
# complaint of the engine about what polyglot sent it (its own news, such as
# the exit lines, is no complaint).
# Usage: bash test_uci_polyglot.sh <program> <source dir> <build dir>
# Skipped (a failure under CI) when xboard, xvfb-run, polyglot or an opponent
# engine is missing.
set -u
source "$(dirname "$0")/lib.sh"

program=$1
build_dir=${3:-$(pwd)}
export PATH="/usr/games:$PATH"

require_tool xboard xboard
require_tool xvfb-run xvfb
require_tool polyglot polyglot
require_tool timeout coreutils

# HoiChess is the steadier opponent; Fairy-Max needs its "computer" line off.
opponent_args=()
if command -v hoichess >/dev/null 2>&1; then
  opponent_args=(-scp hoichess)
elif command -v fairymax >/dev/null 2>&1; then
  opponent_args=(-scp fairymax -secondComputerString "")
else
  skip_test "no opponent engine: hoichess or fairymax is not installed (Debian package: hoichess)"
fi

work=$(mktemp -d "$build_dir/uci-polyglot.XXXXXX")
echo "work directory: $work"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# play NAME TIME-CONTROL-ARGS...: two games, one with each colour.
play() {
  local name=$1
  shift
  local dir="$work/$name"
  mkdir -p "$dir"
  # xboard never exits when an engine does not start: hence the hard limit.
  # It lies above the longest two games the clocks allow (at 4 s + 0.5 s a
  # move, 80 moves before the draw adjudication take up to 88 s a game), so
  # that only a hang reaches it, never a long game.
  timeout -k 5 240 xvfb-run -a xboard -noGUI \
    -firstIsUCI true \
    -adapterCommand "polyglot -noini -log true -lf \"$dir/polyglot.log\" -ec \"%fcp\" -ed \"%fd\"" \
    -fcp "$program" -fd "$dir" "${opponent_args[@]}" -sd "$dir" \
    -matchGames 2 "$@" \
    -adjudicateDrawMoves 80 -materialDraws true -trivialDraws true \
    -saveGameFile "$dir/games.pgn" -autoCallFlag true -xponder -thinking -matchPause 500 \
    -popupExitMessage false -popupMoveErrors false -saveSettingsOnExit false \
    >"$dir/xboard.out" 2>&1
  local rc=$?
  if ((rc != 0)); then
    fail "$name: xboard ended with status $rc (124: the match hung)"
  fi
  check_games "$name" "$dir"
}

check_games() {
  local name=$1 dir=$2
  local pgn="$dir/games.pgn" log="$dir/polyglot.log"
  if [[ ! -s $pgn ]]; then
    fail "$name: no games saved"
    return
  fi
  local games
  games=$(grep -c '^\[Result ' "$pgn")
  if ((games < 2)); then
    fail "$name: $games complete games instead of 2"
  fi
  if grep -q '^\[Result "\*"\]' "$pgn"; then
    fail "$name: a game ended without a result"
  fi
  # One game at a time: its colours, its result and the closing comment.
  awk '
    /^\[White / { white = $0 }
    /^\[Black / { black = $0 }
    /^\[Result / { result = $2; gsub(/[]"]/, "", result) }
    /\{[^}]*\} *(1-0|0-1|1\/2-1\/2|\*) *$/ {
      comment = $0; sub(/^.*\{/, "", comment); sub(/\}.*$/, "", comment)
      us = (white ~ /Skerryhollow/) ? "White" : "Black"
      printf "%s|%s|%s\n", us, result, comment
    }' "$pgn" >"$dir/results.txt"
  while IFS='|' read -r us result comment; do
    echo "$name: Skerryhollow as $us: $result {$comment}"
    case $result in
      1-0 | 0-1 | 1/2-1/2) ;;
      *) fail "$name: game without a proper result: $result {$comment}" ;;
    esac
    if grep -qiE 'illegal|disconnect|crash|exit|abort|error|resign|forfeit' <<<"$comment"; then
      fail "$name: abnormal end: {$comment}"
    fi
    if grep -qi 'on time' <<<"$comment"; then
      # "White wins on time" is a loss on time for Black, and the reverse.
      if { [[ $us == White ]] && grep -q 'Black wins' <<<"$comment"; } ||
        { [[ $us == Black ]] && grep -q 'White wins' <<<"$comment"; }; then
        fail "$name: Skerryhollow lost on time: {$comment}"
      fi
    fi
  done <"$dir/results.txt"
  if [[ ! -s $log ]]; then
    fail "$name: no polyglot log"
    return
  fi
  # What the engine says of itself is no refusal: a missing book, its
  # book's choice, and the exit actions' lines.
  local said='Engine->Adapter: info string (Book file .* not found\.|Choosing move .*|Book memory freed\.|Transposition table memory freed\.)$'
  if grep 'Engine->Adapter: info string' "$log" | grep -Evq "$said"; then
    fail "$name: the engine refused input:"
    grep 'Engine->Adapter: info string' "$log" | grep -Ev "$said" | head -5
  fi
  local gos bests
  gos=$(grep -c 'Adapter->Engine: go ' "$log")
  bests=$(grep -c 'Engine->Adapter: bestmove ' "$log")
  echo "$name: $gos searches, $bests best moves"
  if ((gos == 0)); then
    fail "$name: the engine was never asked to move"
  fi
  # A game can end while the engine still thinks; then polyglot stops it and
  # the best move still comes, so the two counts match exactly.
  if ((gos != bests)); then
    fail "$name: $gos searches but $bests best moves"
  fi
}

play moves-to-go -tc 0:06 -mps 20
play increment -tc 0:04 -inc 0.5

if ((failures > 0)); then
  echo "$failures failure(s); logs in $work"
  exit 1
fi
echo "all games complete"
rm -rf "$work"
exit 0
