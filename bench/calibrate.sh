#!/usr/bin/env bash
# Calibration games for the playing levels at 10 s + 0.1 s: each level
# against its neighbours and the levels Stockfish can rate against
# Stockfish's UCI_Elo levels, full strength and the top levels also against
# Fairy-Max and Phalanx; then the rating fit, anchored at Stockfish's levels.
#
# Usage: bench/calibrate.sh PROGRAM OUT_DIR [GAMES_PER_PAIRING [CONCURRENCY]]
#   PROGRAM      the engine (its book, iccf10k.skb, must lie beside it)
#   OUT_DIR      games and results, outside the repository (resumed if present)
#   GAMES        per pairing, default 20 (even: each opening with both colours)
#   CONCURRENCY  games at a time, default 5
#
# Installs what it needs: stockfish, fairymax and phalanx (apt), chess.js
# (npm, into OUT_DIR/node_modules). The openings are the 8-half-move lines of
# pgn-extract's ECO classification in the shared data folder (or ECO=FILE).
set -euo pipefail
program=$(readlink -f "${1:?usage: calibrate.sh PROGRAM OUT_DIR [GAMES [CONCURRENCY]]}")
out=$(mkdir -p "${2:?usage: calibrate.sh PROGRAM OUT_DIR [GAMES [CONCURRENCY]]}" && readlink -f "$2")
games=${3:-20}
concurrency=${4:-5}
here=$(dirname "$(readlink -f "$0")")
eco=${ECO:-$here/../../shared/data/pgn/eco-classification.pgn}

for tool in stockfish fairymax phalanx; do
    [ -x /usr/games/$tool ] || apt-get install -y $tool >/dev/null
done
[ -d "$out/node_modules/chess.js" ] || (cd "$out" && npm install --silent chess.js@1.4.0 >/dev/null)
export NODE_PATH=$out/node_modules

# The engine plays from a folder of its own holding its book, as installed.
mkdir -p "$out/engine"
cp "$(dirname "$program")/iccf10k.skb" "$out/engine/"
[ -s "$out/openings.txt" ] || node "$here/eco_openings.js" "$eco" 8 600 >"$out/openings.txt"

node - "$program" "$out" "$games" >"$out/schedule.json" <<'EOF'
const [program, out, games] = process.argv.slice(2);
const n = parseInt(games, 10);
const players = {};
const level = (elo) => ({ proto: 'uci', cmd: [program], cwd: `${out}/engine`,
  options: elo ? { UCI_LimitStrength: 'true', UCI_Elo: String(elo) } : {} });
const stockfish = (elo) => ({ proto: 'uci', cmd: ['/usr/games/stockfish'],
  options: { Threads: '1', Hash: '16', UCI_LimitStrength: 'true', UCI_Elo: String(elo) } });
const levels = [600, 800, 1000, 1200, 1350, 1500];
for (const e of levels) players[`L${e}`] = level(e);
players.FULL = level(0);
for (const e of [1350, 1500, 1600, 1800]) players[`SF${e}`] = stockfish(e);
players.FM = { proto: 'xboard', cmd: ['/usr/games/fairymax'] };
players.PH = { proto: 'xboard', cmd: ['/usr/games/phalanx', '-b-'] };
const matches = [];
let offset = 0;
const match = (a, b, g = n) => { matches.push({ a, b, games: g, offset }); offset += 10; };
for (let i = 0; i + 1 < levels.length; ++i) match(`L${levels[i]}`, `L${levels[i + 1]}`);
match('L1500', 'FULL');
match('L1200', 'SF1350'); match('L1350', 'SF1350'); match('L1350', 'SF1500'); match('L1500', 'SF1500');
match('L1500', 'SF1600'); match('FULL', 'SF1600'); match('FULL', 'SF1800');
match('L1500', 'FM', n / 2); match('FULL', 'FM', n / 2); match('FULL', 'PH', n / 2);
console.log(JSON.stringify({ tc: [10000, 100], openings: `${out}/openings.txt`, players, matches }, null, 1));
EOF

node "$here/match.js" "$out/schedule.json" "$out/games" --concurrency "$concurrency"
node "$here/elo_fit.js" "$out/games/results.jsonl" SF1350=1350 SF1500=1500 SF1600=1600 SF1800=1800
