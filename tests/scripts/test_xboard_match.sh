#!/usr/bin/env bash
# Plays complete games under the real xboard (headless) against HoiChess and
# fails on anything our engine does wrong there: an illegal move, a loss on
# time, a false claim, a crash, a rejected move, a game without a proper result,
# and a first move that did not come from its opening book.
#
# The engine runs as a user would add it, "xboard -fcp <program>", in an empty
# folder: no configuration, no book. It has to find its own book: the build's
# program beside itself, the installed one (cmake --install into a fresh
# prefix) in its data folder.
#
# Usage: test_xboard_match.sh <program> <source dir> <build dir>
# The build dir's deliverable (skerryhollow) is played; <program> is not used.
# Skipped (a failure under CI) when xboard, xvfb-run or the peer is not
# installed, or when the build has no default book (scid-data missing).
set -u
source "$(dirname "$0")/lib.sh"

source_dir=${2:?source dir}
build_dir=${3:-.}

xboard=/usr/games/xboard
peer=/usr/games/hoichess
require_tool "$xboard" xboard
require_tool "$peer" hoichess
require_tool xvfb-run xvfb
require_tool xauth xauth
if [ "${SKERRY_XBOARD_GAMES:-0}" = 1 ]; then
    program=$1
    work=$build_dir  # the inner run gets the work dir in place of the build dir
    installed=$work/prefix/bin/skerryhollow
else
    build_dir=$(cd "$build_dir" && pwd)
    program=$build_dir/skerryhollow
    if [ ! -x "$program" ]; then
        echo "FAIL: program $program not found"
        exit 1
    fi
    if [ ! -f "$build_dir/iccf10k.skb" ]; then
        skip_test "the build has no default opening book (install scid-data and configure again)"
    fi
    work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_xboard_match.XXXXXX")
    echo "work dir: $work"
    if ! cmake --install "$build_dir" --prefix "$work/prefix" > "$work/install.log" 2>&1; then
        echo "FAIL: cmake --install into $work/prefix"
        cat "$work/install.log"
        exit 1
    fi
    installed=$work/prefix/bin/skerryhollow
fi

# One game per match, all three at once on one virtual display.
# name | our colour | which program | time control
games=(
    "tc40-black|black|build|-tc 0:30 -mps 40"
    "tc40-white|white|build|-tc 0:30 -mps 40"
    "inc-white-installed|white|installed|-tc 0:20 -inc 1"
)

# HoiChess is always the first engine: as the second one it may get "black"
# before its features arrive and then never moves.
run_game() {
    local name=$1 colour=$2 which=$3 tc=$4
    local dir=$work/$name
    local engine=$program
    [ "$which" = installed ] && engine=$installed
    # The engine's folder stays empty: it finds its book by itself.
    mkdir -p "$dir/engine" "$dir/peer" "$dir/home"
    local side_args=()
    [ "$colour" = white ] && side_args=(-firstPlaysBlack true)
    # shellcheck disable=SC2086
    HOME=$dir/home timeout -k 5 230 "$xboard" -noGUI \
        -matchGames 1 "${side_args[@]}" \
        -fcp "$peer" -fd "$dir/peer" \
        -scp "$engine" -sd "$dir/engine" \
        $tc -adjudicateDrawMoves 80 \
        -saveGameFile "$dir/game.pgn" -debug -nameOfDebugFile "$dir/debug.txt" \
        -autoCallFlag true -xponder -thinking -matchPause 500 \
        -popupExitMessage false -popupMoveErrors false -saveSettingsOnExit false \
        > "$dir/xboard.out" 2>&1
    echo $? > "$dir/rc"
}

# Inside the virtual display (this script runs itself again under xvfb-run).
if [ "${SKERRY_XBOARD_GAMES:-0}" = 1 ]; then
    for entry in "${games[@]}"; do
        IFS='|' read -r name colour which tc <<< "$entry"
        run_game "$name" "$colour" "$which" "$tc" &
        sleep 1
    done
    wait
    exit 0
fi

started=$(date +%s)
SKERRY_XBOARD_GAMES=1 timeout -k 5 260 xvfb-run -a bash "$0" "$program" "$source_dir" "$work" \
    > "$work/xvfb.out" 2>&1
echo "games took $(( $(date +%s) - started )) s"

failures=0
fail() {
    echo "FAIL [$1]: $2"
    failures=$((failures + 1))
}

for entry in "${games[@]}"; do
    IFS='|' read -r name colour which tc <<< "$entry"
    dir=$work/$name
    pgn=$dir/game.pgn
    rc=$(cat "$dir/rc" 2> /dev/null || echo none)
    if [ ! -s "$pgn" ]; then
        fail "$name" "no game was saved (xboard exit status $rc)"
        tail -5 "$dir/xboard.out" 2> /dev/null
        continue
    fi
    result=$(sed -n 's/^\[Result "\(.*\)"\]$/\1/p' "$pgn" | head -1)
    white=$(sed -n 's/^\[White "\(.*\)"\]$/\1/p' "$pgn" | head -1)
    black=$(sed -n 's/^\[Black "\(.*\)"\]$/\1/p' "$pgn" | head -1)
    # The last comment of the move text gives the reason for the result.
    reason=$(grep -v '^\[' "$pgn" | tr '\n' ' ' | grep -o '{[^}]*}[[:space:]]*\(1-0\|0-1\|1/2-1/2\|\*\)[[:space:]]*$' |
        sed 's/^{\([^}]*\)}.*/\1/')
    moves=$(grep -v '^\[' "$pgn" | tr '\n' ' ' | sed 's/{[^}]*}//g' | grep -oE '(^| )[0-9]+\.' | tail -1 | tr -d '. ')
    ours=$colour
    [ "$ours" = white ] && ours_name=$white || ours_name=$black
    printf '%-11s %-6s %-22s %-8s %3s moves  %s\n' "$name" "$ours" "$tc" "$result" "${moves:-0}" "$reason"

    case "$ours_name" in Skerryhollow*) ;; *) fail "$name" "our engine is not $ours in the game record ($white - $black)" ;; esac
    case "$result" in 1-0 | 0-1 | 1/2-1/2) ;; *) fail "$name" "no proper result: '$result'" ;; esac

    # Who won, from our side.
    outcome=draw
    if [ "$result" = 1-0 ]; then [ "$ours" = white ] && outcome=win || outcome=loss; fi
    if [ "$result" = 0-1 ]; then [ "$ours" = black ] && outcome=win || outcome=loss; fi

    shopt -s nocasematch
    if [[ $reason =~ illegal|invalid|false|forfeit|crash|exit|disconnect ]]; then
        fail "$name" "game ended badly: $reason"
    elif [[ $reason =~ "wins on time" ]]; then
        [ "$outcome" = win ] || fail "$name" "our engine lost on time"
    elif [[ $reason =~ resign ]]; then
        [ "$outcome" = win ] || fail "$name" "our engine resigned"
    elif [[ $reason =~ mate|stalemate|repetition|fifty|50-move|insufficient|trivial\ draw|bare\ king|long\ game ]]; then
        :
    else
        fail "$name" "unexpected reason for the result: '$reason'"
    fi
    shopt -u nocasematch

    # From the engine's side of the conversation: a move of the interface
    # that our engine refused, or a turn without a move.
    debug=$dir/debug.txt
    if [ -f "$debug" ]; then
        refused=$(grep -E '<second: Error \(unknown command\): [a-h][1-8][a-h][1-8]' "$debug" | head -3)
        [ -z "$refused" ] || fail "$name" "our engine refused a move: $refused"
        silent=$(grep -E '<second: \(no legal moves\)' "$debug" | head -1)
        [ -z "$silent" ] || fail "$name" "our engine had no move to send"
        died=$(grep -E 'exited unexpectedly|Illegal move .*second|rejected by' "$debug" | head -3)
        [ -z "$died" ] || fail "$name" "xboard reports: $died"
        # Started in an empty folder, the engine still has its book, and its
        # first move comes from there: the probe's choice line comes before
        # the first move it sends.
        grep -q '<second: Opening book iccf10k.skb loaded!' "$debug" ||
            fail "$name" "our engine did not load its book: $(grep -m1 '<second: .*[Bb]ook' "$debug")"
        first=$(grep -E -m1 '<second: (move [a-h][1-8]|Choosing move)' "$debug")
        case $first in
            *"Choosing move"*) ;;
            *) fail "$name" "our engine's first move did not come from its book: ${first:-none}" ;;
        esac
    else
        fail "$name" "no debug file"
    fi
done

games_played=${#games[@]}
if [ "$failures" -eq 0 ]; then
    echo "xboard match: $games_played games, all ended properly"
    rm -rf "$work"
    exit 0
fi
echo "xboard match: $failures problem(s); logs kept in $work"
exit 1
