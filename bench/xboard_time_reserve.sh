#!/usr/bin/env bash
# Losses on time under the real xboard at a fast sudden-death control, for
# several MOVE_OVERHEAD_MS settings: plays GAMES games per setting against
# HoiChess (half with each colour) and prints, per setting, the games, the
# losses on time with the move they came at, and the average game length.
#
# Usage: bench/xboard_time_reserve.sh PROGRAM [GAMES [TC [SETTING ...]]]
#   PROGRAM  the engine (its book found beside it, as a user's would be)
#   GAMES    games per setting (default 6)
#   TC       xboard's -tc, sudden death without increment (default 0:10)
#   SETTING  MOVE_OVERHEAD_MS values (default: none, i.e. the edition's, then 100 200 400)
# LAG_MS=N in the environment delays each of the engine's moves by N ms on
# its way to xboard, as a slower machine or interface would (the round trip
# xboard counts is then N ms longer).
# Needs xboard, xvfb-run and hoichess (Debian packages xboard, xvfb, xauth, hoichess).
set -u
program=$(realpath "${1:?program}")
games=${2:-6}
tc=${3:-0:10}
shift $(($# < 3 ? $# : 3))
settings=("$@")
((${#settings[@]} > 0)) || settings=(edition 100 200 400)
xboard=/usr/games/xboard
peer=/usr/games/hoichess
for tool in "$xboard" "$peer" xvfb-run; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 2; }
done

# The run inside the virtual display is this script again, in the same work dir.
work=${SKERRY_RESERVE_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/skerry_time_reserve.XXXXXX")}
lag=${LAG_MS:-0}
engine=$program
if [ "$lag" != 0 ]; then
    # The engine behind a relay that holds each "move" line back.
    engine=$work/lagged.sh
    seconds=$(awk "BEGIN { print $lag / 1000 }")
    printf '#!/usr/bin/env bash\n%q | while IFS= read -r line; do\n' "$program" > "$engine"
    printf '    case $line in move*) sleep %s ;; esac\n    printf "%%s\\n" "$line"\ndone\n' "$seconds" >> "$engine"
    chmod +x "$engine"
fi

# One game; our colour alternates. HoiChess stays the first engine (as the
# second it may get "black" before its features arrive and never move).
run_game() {
    local dir=$1 colour=$2 setting=$3
    mkdir -p "$dir/engine" "$dir/peer" "$dir/home"
    [ "$setting" = edition ] || printf '#MOVE_OVERHEAD_MS %s\n' "$setting" > "$dir/engine/skerryhollow_5_00.ini"
    local side=()
    [ "$colour" = white ] && side=(-firstPlaysBlack true)
    HOME=$dir/home timeout -k 5 300 "$xboard" -noGUI -matchGames 1 "${side[@]}" \
        -fcp "$peer" -fd "$dir/peer" -scp "$engine" -sd "$dir/engine" \
        -tc "$tc" -inc 0 -adjudicateDrawMoves 0 -saveGameFile "$dir/game.pgn" \
        -autoCallFlag true -xponder -thinking -matchPause 500 -debug -nameOfDebugFile "$dir/debug.txt" \
        -popupExitMessage false -popupMoveErrors false -saveSettingsOnExit false > "$dir/xboard.out" 2>&1
}

if [ "${SKERRY_RESERVE_GAMES:-0}" = 1 ]; then
    # Inside the virtual display: three games at a time, so that no engine waits for a processor.
    running=0
    for setting in "${settings[@]}"; do
        for ((g = 1; g <= games; g++)); do
            colour=black
            ((g % 2 == 0)) && colour=white
            run_game "$work/$setting/$g" "$colour" "$setting" &
            running=$((running + 1))
            if ((running >= 3)); then
                wait -n
                running=$((running - 1))
            fi
            sleep 0.5
        done
    done
    wait
    exit 0
fi

echo "work dir: $work; $games games per setting at -tc $tc -inc 0 (sudden death), moves delayed by $lag ms"
SKERRY_RESERVE_GAMES=1 SKERRY_RESERVE_WORK=$work xvfb-run -a bash "$0" "$program" "$games" "$tc" "${settings[@]}" \
    > "$work/xvfb.out" 2>&1

printf '%-10s %6s %13s %12s  %s\n' setting games "lost on time" "lowest clock" "at moves; average game length"
for setting in "${settings[@]}"; do
    played=0 flagged=0 at="" total_moves=0 lowest=""
    for ((g = 1; g <= games; g++)); do
        pgn=$work/$setting/$g/game.pgn
        [ -s "$pgn" ] || continue
        played=$((played + 1))
        moves=$(grep -v '^\[' "$pgn" | tr '\n' ' ' | sed 's/{[^}]*}//g' | grep -oE '(^| )[0-9]+\.' | tail -1 | tr -d '. ')
        total_moves=$((total_moves + ${moves:-0}))
        white=$(sed -n 's/^\[White "\(.*\)"\]$/\1/p' "$pgn")
        comment=$(grep -v '^\[' "$pgn" | tr '\n' ' ' | grep -o '{[^}]*}[[:space:]]*\(1-0\|0-1\|1/2-1/2\|\*\)[[:space:]]*$')
        ours=black
        case $white in Skerryhollow*) ours=white ;; esac
        # The lowest clock xboard gave our engine before one of its moves (centiseconds).
        low=$(grep -o '>second: time -\?[0-9]*' "$work/$setting/$g/debug.txt" 2> /dev/null | awk '{print $3}' | sort -n | head -1)
        if [ -n "$low" ] && { [ -z "$lowest" ] || ((low < lowest)); }; then lowest=$low; fi
        if { [ $ours = white ] && [[ $comment == *"Black wins on time"* ]]; } ||
            { [ $ours = black ] && [[ $comment == *"White wins on time"* ]]; }; then
            flagged=$((flagged + 1))
            at="$at ${moves:-?}"
        fi
    done
    average=0
    ((played > 0)) && average=$((total_moves / played))
    printf '%-10s %6d %13d %10s ms  %s; %d\n' "$setting" "$played" "$flagged" "$((${lowest:-0} * 10))" "${at:- -}" "$average"
done
echo "games kept in $work"
