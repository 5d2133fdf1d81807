#!/usr/bin/env bash
# Plays complete games under the real xboard (headless) against HoiChess and
# fails on anything our engine does wrong there: an illegal move, a loss on
# time, a false claim, a crash, a rejected move, a game without a proper result.
#
# Usage: test_xboard_match.sh <program> <source dir> <build dir>
# Skipped (a failure under CI) when xboard, xvfb-run or the peer is not
# installed.
set -u
source "$(dirname "$0")/lib.sh"

program=${1:?program}
source_dir=${2:?source dir}
build_dir=${3:-.}

xboard=/usr/games/xboard
peer=/usr/games/hoichess
require_tool "$xboard" xboard
require_tool "$peer" hoichess
require_tool xvfb-run xvfb
require_tool xauth xauth
if [ ! -x "$program" ]; then
    echo "FAIL: program $program not found"
    exit 1
fi
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

if [ "${SKERRY_XBOARD_GAMES:-0}" = 1 ]; then
    work=$build_dir  # the inner run gets the work dir in place of the build dir
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_xboard_match.XXXXXX")
    echo "work dir: $work"
fi
book_dir=$work/book

# xboard 4.9 takes any engine line containing "not found" for a failed start,
# and the engine reports a missing book file that way: give it a small book,
# compiled by the engine itself from a few opening lines.
if [ "${SKERRY_XBOARD_GAMES:-0}" != 1 ]; then
    mkdir -p "$book_dir"
    (cd "$book_dir" && printf 'makebookpgn\n%s\niccf10k.skb\n20\nexit\n' \
        "$source_dir/tests/fixtures/xboard/openings.pgn" | "$program" > make_book.log 2>&1)
    if [ ! -s "$book_dir/iccf10k.skb" ]; then
        echo "FAIL: the engine could not compile its opening book"
        cat "$book_dir/make_book.log"
        exit 1
    fi
fi

# One game per match, all three at once on one virtual display.
# name | our colour | time control
games=(
    "tc40-black|black|-tc 0:30 -mps 40"
    "tc40-white|white|-tc 0:30 -mps 40"
    "inc-white|white|-tc 0:20 -inc 1"
)

# HoiChess is always the first engine: as the second one it may get "black"
# before its features arrive and then never moves.
run_game() {
    local name=$1 colour=$2 tc=$3
    local dir=$work/$name
    mkdir -p "$dir/engine" "$dir/peer" "$dir/home"
    cp "$book_dir/iccf10k.skb" "$dir/engine/"
    local side_args=()
    [ "$colour" = white ] && side_args=(-firstPlaysBlack true)
    # shellcheck disable=SC2086
    HOME=$dir/home timeout -k 5 230 "$xboard" -noGUI \
        -matchGames 1 "${side_args[@]}" \
        -fcp "$peer" -fd "$dir/peer" \
        -scp "$program" -sd "$dir/engine" \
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
        IFS='|' read -r name colour tc <<< "$entry"
        run_game "$name" "$colour" "$tc" &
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
    IFS='|' read -r name colour tc <<< "$entry"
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
