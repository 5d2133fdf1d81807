#!/usr/bin/env bash
# Calibration games for the playing levels at 10 s + 0.1 s, anchored on
# Stockfish 15.1: every tested level from 1000 up plays Stockfish's
# UCI_LimitStrength level at its own number (1000, below Stockfish's lowest
# level, plays Stockfish 1350, about 12 % expected), full strength plays
# Stockfish 1650; no level is rated through another of ours. Below 1000 the
# levels are chained: 800 against 1000, 600 against 800 (the chain phase).
# Each edition plays with its own book and its own defaults (5.05's Move
# Overhead among them); the games of both editions run interleaved, so both
# see the same load. Then the rating fit, Stockfish's levels held at their
# UCI_Elo.
#
# Usage: bench/calibrate.sh PROGRAM[,PROGRAM...] OUT_DIR [GAMES [CONCURRENCY [PHASE]]]
#   PROGRAM      an engine build (skerryhollow_504, skerryhollow_505), its
#                book (iccf10k.skb) beside it; the edition is the name's suffix
#   OUT_DIR      games and results, outside the repository (resumed if present)
#   GAMES        per pairing, default 200 (even: each opening with both colours)
#   CONCURRENCY  games at a time, default 9
#   PHASE        anchored (default), chain, or all
# LEVELS="1000 1350 1500" overrides the tested levels of the anchored phase;
# CHAIN_GAMES (default GAMES / 2) sets the games of each chain pairing.
#
# Installs what it needs: stockfish (apt) and chess.js (npm, into
# OUT_DIR/node_modules). The openings are the 8-half-move lines of
# pgn-extract's ECO classification in the shared data folder (or ECO=FILE).
# Time-based Stockfish loses strength under load: the script logs `uptime`
# every minute to OUT_DIR/load.txt, to be reported beside the figures.
set -euo pipefail
usage="usage: calibrate.sh PROGRAM[,PROGRAM...] OUT_DIR [GAMES [CONCURRENCY [PHASE]]]"
programs=${1:?$usage}
out=$(mkdir -p "${2:?$usage}" && readlink -f "$2")
games=${3:-200}
concurrency=${4:-9}
phase=${5:-anchored}
levels=${LEVELS:-1000 1350 1500}
chain_games=${CHAIN_GAMES:-$((games / 2))}
here=$(dirname "$(readlink -f "$0")")
eco=${ECO:-$here/../../shared/data/pgn/eco-classification.pgn}

[ -x /usr/games/stockfish ] || apt-get install -y stockfish >/dev/null
[ -d "$out/node_modules/chess.js" ] || (cd "$out" && npm install --silent chess.js@1.4.0 >/dev/null)
export NODE_PATH=$out/node_modules

# Each engine plays from a folder of its own holding its book, as installed.
specs=()
for p in ${programs//,/ }; do
    p=$(readlink -f "$p")
    ed=${p##*_}
    mkdir -p "$out/engine-$ed"
    cp "$(dirname "$p")/iccf10k.skb" "$out/engine-$ed/"
    specs+=("$ed=$p")
done
[ -s "$out/openings.txt" ] || node "$here/eco_openings.js" "$eco" 8 600 >"$out/openings.txt"

node - "$out" "$games" "$chain_games" "$phase" "$levels" "${specs[@]}" >"$out/schedule-$phase.json" <<'EOF'
const [out, games, chainGames, phase, levelText, ...specs] = process.argv.slice(2);
const n = parseInt(games, 10);
const nChain = parseInt(chainGames, 10);
const levels = levelText.split(/\s+/).filter(Boolean).map(Number);
const players = {};
const matches = [];
const stockfish = (elo) => ({ proto: 'uci', cmd: ['/usr/games/stockfish'],
  options: { Threads: '1', Hash: '16', UCI_LimitStrength: 'true', UCI_Elo: String(elo) } });
const anchor = (elo) => Math.max(1350, elo);  // Stockfish's lowest level is 1350
let offset = 0;
const match = (a, b, g = n) => { matches.push({ a, b, games: g, offset }); offset += 10; };
for (const spec of specs) {
  const [ed, program] = spec.split('=');
  const level = (elo) => ({ proto: 'uci', cmd: [program], cwd: `${out}/engine-${ed}`,
    options: elo ? { UCI_LimitStrength: 'true', UCI_Elo: String(elo) } : {} });
  if (phase !== 'chain') {
    for (const e of levels) {
      players[`${ed}-L${e}`] = level(e);
      players[`SF${anchor(e)}`] = stockfish(anchor(e));
      match(`${ed}-L${e}`, `SF${anchor(e)}`);
    }
    players[`${ed}-FULL`] = level(0);
    players.SF1650 = stockfish(1650);
    match(`${ed}-FULL`, 'SF1650');
  }
  if (phase !== 'anchored') {
    for (const e of [600, 800, 1000]) players[`${ed}-L${e}`] = level(e);
    match(`${ed}-L800`, `${ed}-L1000`, nChain);
    match(`${ed}-L600`, `${ed}-L800`, nChain);
  }
}
console.log(JSON.stringify({ tc: [10000, 100], openings: `${out}/openings.txt`, players, matches }, null, 1));
EOF

(while sleep 60; do echo "$(date +%T) $(uptime)"; done) >>"$out/load.txt" &
logger=$!
trap 'kill $logger' EXIT
nice -n 0 node "$here/match.js" "$out/schedule-$phase.json" "$out/games" --concurrency "$concurrency"
anchors=()
for e in 1350 1500 1600 1650 1800; do anchors+=("SF$e=$e"); done
node "$here/elo_fit.js" "$out/games/results.jsonl" "${anchors[@]}" --pairs
