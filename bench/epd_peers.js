#!/usr/bin/env node
// Runs an EPD test suite (bm / am records) through another engine, to put the
// engine's own --epd counts beside them. UCI engines get "go movetime"; the
// xboard engines get a fixed time per move ("st") and the position by
// "setboard" or, for an engine without it, by "edit".
//
//   node epd_peers.js uci|xboard|xboard-edit SECONDS SUITE.epd COMMAND [ARGS...]
//
// Needs chess.js (npm install chess.js@1.4.0 into a git-ignored folder, found
// through NODE_PATH) to write the engine's move as SAN. Prints one line per
// record and "solved S/T" at the end. SECONDS 0 sends no time limit, for an
// engine whose command line sets its time per move.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const readline = require('readline');
const { Chess } = require('chess.js');

const [mode, seconds, suite, command, ...args] = process.argv.slice(2);
if (!command) {
  console.error('usage: epd_peers.js uci|xboard|xboard-edit SECONDS SUITE.epd COMMAND [ARGS...]');
  process.exit(2);
}
const ms = Math.round(parseFloat(seconds) * 1000);

const engine = spawn(command, args, { stdio: ['pipe', 'pipe', 'ignore'] });
const lines = readline.createInterface({ input: engine.stdout });
let waiter = null;
const queue = [];
lines.on('line', (l) => {
  queue.push(l);
  if (waiter) waiter();
});
const send = (t) => engine.stdin.write(t + '\n');
// The next line that `test` accepts; lines before it are dropped.
async function expect(test, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    while (queue.length) {
      const l = queue.shift();
      const m = test(l);
      if (m) return m;
    }
    const left = deadline - Date.now();
    if (left <= 0) return null;
    await new Promise((resolve) => {
      const t = setTimeout(resolve, left);
      waiter = () => { clearTimeout(t); waiter = null; resolve(); };
    });
  }
}

const strip = (san) => san.replace(/[+#!?]/g, '');

function parseRecord(text) {
  const fields = text.trim().split(/\s+/);
  if (fields.length < 5) return null;
  const fen = fields.slice(0, 4).join(' ');
  const ops = text.trim().split(/\s+/).slice(4).join(' ');
  const get = (op) => {
    const m = ops.match(new RegExp('(?:^|;)\\s*' + op + '\\s+([^;]*);'));
    return m ? m[1].replace(/"/g, '').trim() : null;
  };
  return { fen, bm: get('bm'), am: get('am'), id: get('id') || '?' };
}

// The xboard edit sequence for a position (no castling or en-passant detail:
// an editing engine assumes rights from the men on their home squares).
function editCommands(chess) {
  const out = [];
  if (chess.turn() === 'b') out.push('black');  // protocol 1: the side to move before "edit"
  out.push('edit', '#');
  const board = chess.board();
  const put = (colour) => {
    for (const row of board)
      for (const sq of row)
        if (sq && sq.color === colour) out.push(sq.type.toUpperCase() + sq.square);
  };
  put('w');
  out.push('c');
  put('b');
  out.push('.');
  return out;
}

async function main() {
  if (mode === 'uci') {
    send('uci');
    await expect((l) => l === 'uciok', 10000);
    send('setoption name Threads value 1');
    send('setoption name Hash value 16');
    send('isready');
    await expect((l) => l === 'readyok', 10000);
  } else {
    send('xboard');
    send('protover 2');
    send('easy');
    send('post');
  }
  const records = fs.readFileSync(suite, 'utf8').split('\n').filter((l) => l.trim());
  let solved = 0;
  let total = 0;
  const start = Date.now();
  for (const text of records) {
    const r = parseRecord(text);
    if (!r || (!r.bm && !r.am)) continue;
    total++;
    const chess = new Chess(r.fen + ' 0 1');
    let move = null;
    if (mode === 'uci') {
      send('ucinewgame');
      send('position fen ' + r.fen + ' 0 1');
      send('go movetime ' + ms);
      const m = await expect((l) => l.match(/^bestmove (\S+)/), ms + 10000);
      if (m) move = m[1];
    } else {
      send('new');
      send('force');
      if (mode === 'xboard') send('setboard ' + r.fen + ' 0 1');
      else for (const c of editCommands(chess)) send(c);
      // SECONDS 0: the engine's own command line fixes its time per move.
      if (ms > 0) send('st ' + Math.max(1, Math.round(ms / 1000)));
      send('go');
      const m = await expect((l) => l.match(/^move (\S+)/) || l.match(/^\d+\.\s*\.\.\.\s*(\S+)$/), ms * 3 + 60000);
      if (m) move = m[1];
      send('force');
    }
    let san = '-';
    if (move) {
      try {
        const played = chess.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] });
        san = played.san;
      } catch (e) {
        san = move + '(illegal)';
      }
    }
    const bm = r.bm ? r.bm.split(/\s+/).map(strip) : null;
    const am = r.am ? r.am.split(/\s+/).map(strip) : null;
    const ok = san !== '-' && (bm ? bm.includes(strip(san)) : !am.includes(strip(san)));
    if (ok) solved++;
    console.log(`${r.id} ${san} ${ok ? 'solved' : 'not solved'} (${r.bm ? 'bm ' + r.bm : 'am ' + r.am})`);
  }
  console.log(`solved ${solved}/${total} in ${((Date.now() - start) / 1000).toFixed(1)} s`);
  send('quit');
  setTimeout(() => { engine.kill(); process.exit(0); }, 500);
}
main();
