#!/usr/bin/env bash
# Both engine-list entries of an installation under the real xboard, each
# started as xboard starts the entry (the command line of its .eng file, with
# -fUCI for the one in the uci folder, which xboard runs through polyglot),
# from an engine folder whose configuration names a book that does not exist:
#   1. the xboard entry plays a whole game against HoiChess: xboard never
#      sees the line that says the book is missing (it reads standard error
#      through the same pipe as the output, and would take the engine for
#      one that failed to start);
#   2. the UCI entry plays a game from a FEN position (xboard sends it as
#      setboard, as after Edit Position);
#   3. the UCI entry analyses a FEN position in Analysis mode.
# Usage: test_xboard_entries.sh <program> <source dir> <build dir>
# The build is installed into a fresh prefix and played from there.
# Skipped (a failure under CI) when xboard, xvfb-run, polyglot or HoiChess is
# not installed.
set -u
source "$(dirname "$0")/lib.sh"

build_dir=${3:-.}
xboard=/usr/games/xboard
peer=/usr/games/hoichess
require_tool "$xboard" xboard
require_tool "$peer" hoichess
require_tool /usr/games/polyglot polyglot
require_tool xvfb-run xvfb
require_tool xauth xauth

# White to move mates with Qxf7#; Black's defence went wrong on move 3.
fen='r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4'
# A middlegame that needs a game to be played out.
game_fen='r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8'

if [ "${SKERRY_ENTRY_RUNS:-0}" = 1 ]; then
    work=$build_dir  # the inner run gets the work dir in place of the build dir
else
    build_dir=$(cd "$build_dir" && pwd)
    work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_xboard_entries.XXXXXX")
    echo "work dir: $work"
    if ! cmake --install "$build_dir" --prefix "$work/prefix" > "$work/install.log" 2>&1; then
        echo "FAIL: cmake --install into $work/prefix"
        cat "$work/install.log"
        exit 1
    fi
fi
plugins=$work/prefix/share/games/plugins
# The command line of an entry: its second line.
entry_command() { sed -n 2p "$1"; }

# Inside the virtual display: the three runs at once. The installed program
# is found by name, as xboard finds an installed one; polyglot lives in /usr/games.
if [ "${SKERRY_ENTRY_RUNS:-0}" = 1 ]; then
    export PATH="$work/prefix/bin:/usr/games:$PATH"
    xboard_cmd=$(entry_command "$plugins/xboard/skerryhollow.eng")
    uci_cmd=$(entry_command "$plugins/uci/skerryhollow.eng")
    common=(-noGUI -saveSettingsOnExit false -popupExitMessage false -popupMoveErrors false -autoCallFlag true)
    for run in xboard-game uci-fen-game uci-analysis; do
        mkdir -p "$work/$run/engine" "$work/$run/peer" "$work/$run/home"
        printf '#OPENING_BOOK_FILENAME mybook.skb\n' > "$work/$run/engine/skerryhollow_5_00.ini"
    done
    printf '%s\n' "$game_fen" > "$work/game.fen"
    printf '%s\n' "$fen" > "$work/analysis.fen"
    adapter() { echo "polyglot -noini -log true -lf \"$work/$1/polyglot.log\" -ec \"%fcp\" -ed \"%fd\""; }

    # HoiChess first: as the second engine it may get "black" before its features arrive.
    d=$work/xboard-game
    HOME=$d/home timeout -k 5 200 "$xboard" "${common[@]}" -matchGames 1 \
        -fcp "$peer" -fd "$d/peer" -scp "$xboard_cmd" -sd "$d/engine" \
        -tc 0:10 -mps 40 -adjudicateDrawMoves 30 -saveGameFile "$d/game.pgn" \
        -debug -nameOfDebugFile "$d/debug.txt" > "$d/xboard.out" 2>&1 &

    d=$work/uci-fen-game
    HOME=$d/home timeout -k 5 200 "$xboard" "${common[@]}" -matchGames 1 \
        -fcp "$uci_cmd" -fUCI -fd "$d/engine" -adapterCommand "$(adapter uci-fen-game)" \
        -scp "$peer" -sd "$d/peer" -loadPositionFile "$work/game.fen" \
        -tc 0:10 -mps 40 -adjudicateDrawMoves 30 -saveGameFile "$d/game.pgn" \
        -debug -nameOfDebugFile "$d/debug.txt" > "$d/xboard.out" 2>&1 &

    # Analysis never ends by itself: it is stopped after some seconds.
    d=$work/uci-analysis
    HOME=$d/home timeout -k 5 8 "$xboard" "${common[@]}" \
        -fcp "$uci_cmd" -fUCI -fd "$d/engine" -adapterCommand "$(adapter uci-analysis)" \
        -loadPositionFile "$work/analysis.fen" -initialMode Analysis \
        -debug -nameOfDebugFile "$d/debug.txt" > "$d/xboard.out" 2>&1 &
    wait
    exit 0
fi

SKERRY_ENTRY_RUNS=1 timeout -k 5 260 xvfb-run -a bash "$0" "$1" "$2" "$work" > "$work/xvfb.out" 2>&1

failures=0
fail() {
    echo "FAIL [$1]: $2"
    failures=$((failures + 1))
}
check() {  # run description command...
    local run=$1 what=$2
    shift 2
    if "$@"; then echo "ok   [$run]: $what"; else fail "$run" "$what"; fi
}
# The result tag, and the reason in the last comment of the move text.
result_of() { sed -n 's/^\[Result "\(.*\)"\]$/\1/p' "$1" | head -1; }
reason_of() {
    grep -v '^\[' "$1" | tr '\n' ' ' | grep -o '{[^}]*}[[:space:]]*\(1-0\|0-1\|1/2-1/2\|\*\)[[:space:]]*$' |
        sed 's/^{\([^}]*\)}.*/\1/'
}
proper_end() {  # pgn: a result, for a reason that is no fault of a program
    local result reason
    result=$(result_of "$1")
    reason=$(reason_of "$1")
    echo "     result $result {$reason}"
    [[ $result =~ ^(1-0|0-1|1/2-1/2)$ ]] || return 1
    ! [[ $reason =~ [Ii]llegal|[Ff]orfeit|crash|exit|disconnect|[Ff]alse|on\ time ]]
}

run=xboard-game
d=$work/$run
check "$run" "xboard started the engine (its features arrived)" grep -q '<second: feature myname="Skerryhollow' "$d/debug.txt"
check "$run" "... and never reported a failed start" bash -c "! grep -qi 'failed to start' '$d/xboard.out' '$d/debug.txt'"
# xboard reads the engine's standard error through its output pipe: the
# line that says the book is missing must reach it by neither.
check "$run" "the engine started without its book" bash -c \
    "grep -q '<second: Book size: 1' '$d/debug.txt' && ! grep -q '<second: Opening book .* loaded' '$d/debug.txt'"
check "$run" "... and no line of its said 'not found'" bash -c "! grep -q '<second: .*not found' '$d/debug.txt'"
check "$run" "the engine moved" grep -Eq '<second: move [a-h][1-8][a-h][1-8]' "$d/debug.txt"
check "$run" "the game ended properly" proper_end "$d/game.pgn"

run=uci-fen-game
d=$work/$run
check "$run" "the game record starts from the FEN" grep -qF "[FEN \"${game_fen% *} " "$d/game.pgn"
check "$run" "polyglot set the position up from it" grep -qF "Adapter->Engine: position fen ${game_fen% * *}" "$d/polyglot.log"
check "$run" "the engine answered every search" bash -c \
    "[ \$(grep -c 'Adapter->Engine: go ' '$d/polyglot.log') -eq \$(grep -c 'Engine->Adapter: bestmove ' '$d/polyglot.log') ]"
check "$run" "the engine moved" grep -q 'Engine->Adapter: bestmove [a-h][1-8][a-h][1-8]' "$d/polyglot.log"
check "$run" "no input was refused" bash -c "! grep -q 'Engine->Adapter: info string \\(unknown\\|illegal\\|malformed\\)' '$d/polyglot.log'"
check "$run" "the game ended properly" proper_end "$d/game.pgn"

run=uci-analysis
d=$work/$run
check "$run" "polyglot set the analysed position up" grep -qF "Adapter->Engine: position fen ${fen% * *}" "$d/polyglot.log"
check "$run" "... and searched it without limits" grep -q 'Adapter->Engine: go infinite' "$d/polyglot.log"
check "$run" "the engine's analysis reached xboard, mate in one found" \
    grep -Eq '<first : [0-9]+ \+?1000[0-9]+ [0-9]+ [0-9]+ Qxf7#' "$d/debug.txt"

if [ "$failures" -eq 0 ]; then
    echo "xboard engine-list entries: all checks passed"
    rm -rf "$work"
    exit 0
fi
echo "xboard engine-list entries: $failures problem(s); logs kept in $work"
exit 1
