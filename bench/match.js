#!/usr/bin/env node
// A small match runner for calibrating playing levels: it plays a schedule of
// games between UCI and xboard engines at a Fischer time control, with
// chess.js judging every move and ending the games (mate, stalemate, the
// three repetitions, fifty moves, too little material, a move cap), keeps
// the clocks itself (an engine over its time loses, an illegal move or a
// silent engine loses), and writes one PGN per pairing and one result line
// per game (JSON) as the games end, so that a fit can run while games go on.
//
//   node match.js SCHEDULE.json OUT_DIR [--concurrency N]
//
// SCHEDULE.json: { "tc": [10000, 100], "openings": "FILE", "players": {
//   "NAME": { "proto": "uci"|"xboard", "cmd": ["/path", "args"...],
//             "options": { "UCI_Elo": "1350", ... } }, ... },
//   "matches": [ { "a": "NAME", "b": "NAME", "games": N }, ... ] }
// The openings file holds one opening a line, as coordinate moves; game 2k
// and 2k+1 of a pairing play opening k with the colours swapped. Games of all
// pairings run interleaved, at most N (default 5) at a time. A pairing whose
// games are already in OUT_DIR/results.jsonl is resumed, not replayed.
//
// Needs chess.js (npm install chess.js@1.4.0 into a folder outside the
// repository, found through NODE_PATH).
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const { Chess } = require('chess.js');

const args = process.argv.slice(2);
if (args.length < 2) {
  console.error('usage: match.js SCHEDULE.json OUT_DIR [--concurrency N]');
  process.exit(2);
}
const schedule = JSON.parse(fs.readFileSync(args[0], 'utf8'));
const outDir = args[1];
const ci = args.indexOf('--concurrency');
const concurrency = ci >= 0 ? parseInt(args[ci + 1], 10) : 5;
fs.mkdirSync(outDir, { recursive: true });
const [baseMs, incMs] = schedule.tc;
const MOVE_CAP = 400; // plies: a draw after this many
const openings = fs.readFileSync(schedule.openings, 'utf8').split('\n').map((l) => l.trim()).filter(Boolean)
  .map((l) => l.split(/\s+/));

// ---- Engine processes -----------------------------------------------------

class Engine {
  constructor(name, spec) {
    this.name = name;
    this.spec = spec;
    this.proc = spawn(spec.cmd[0], spec.cmd.slice(1), { stdio: ['pipe', 'pipe', 'ignore'], cwd: spec.cwd || '/tmp' });
    this.queue = [];
    this.waiter = null;
    this.dead = false;
    this.proc.on('exit', () => { this.dead = true; if (this.waiter) this.waiter(); });
    this.proc.stdin.on('error', () => { this.dead = true; });
    readline.createInterface({ input: this.proc.stdout }).on('line', (l) => {
      this.queue.push(l);
      if (this.waiter) this.waiter();
    });
  }
  send(text) { if (!this.dead) this.proc.stdin.write(text + '\n'); }
  // The first line `test` accepts (its result), or null at the deadline.
  async expect(test, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      while (this.queue.length) {
        const m = test(this.queue.shift());
        if (m) return m;
      }
      const left = deadline - Date.now();
      if (left <= 0 || this.dead) return null;
      await new Promise((resolve) => {
        const t = setTimeout(resolve, left);
        this.waiter = () => { clearTimeout(t); this.waiter = null; resolve(); };
      });
    }
  }
  kill() {
    try { this.send('quit'); } catch (e) { /* gone */ }
    setTimeout(() => { try { this.proc.kill('SIGKILL'); } catch (e) { /* gone */ } }, 500);
  }
}

// UCI: a fresh process per game, so no game inherits another's table.
class UciPlayer {
  constructor(name, spec) { this.name = name; this.spec = spec; }
  async start() {
    this.e = new Engine(this.name, this.spec);
    this.e.send('uci');
    if (!(await this.e.expect((l) => l === 'uciok', 10000))) throw new Error(this.name + ': no uciok');
    for (const [k, v] of Object.entries(this.spec.options || {})) this.e.send(`setoption name ${k} value ${v}`);
    this.e.send('ucinewgame');
    this.e.send('isready');
    if (!(await this.e.expect((l) => l === 'readyok', 10000))) throw new Error(this.name + ': no readyok');
  }
  // The move for the game so far, or null when none came in `limitMs`.
  async move(moves, wtime, btime) {
    this.e.send(`position startpos${moves.length ? ' moves ' + moves.join(' ') : ''}`);
    this.e.send(`go wtime ${Math.max(1, Math.round(wtime))} btime ${Math.max(1, Math.round(btime))} winc ${incMs} binc ${incMs}`);
    const limit = Math.max(wtime, btime) + 5000;
    const m = await this.e.expect((l) => { const r = /^bestmove\s+(\S+)/.exec(l); return r ? r[1] : null; }, limit);
    return m;
  }
  stop() { this.e.kill(); }
}

// xboard: force mode for the moves so far, then "go"; each later move of the
// opponent is sent with both clocks, and the engine answers it.
class XboardPlayer {
  constructor(name, spec) { this.name = name; this.spec = spec; }
  async start() {
    this.e = new Engine(this.name, this.spec);
    this.e.send('xboard');
    this.e.send('protover 2');
    await this.e.expect((l) => /done=1/.test(l), 3000);
    this.e.send('new');
    this.e.send('easy');
    this.e.send('nopost');
    this.e.send(`level 0 ${Math.floor(baseMs / 60000)}:${String(Math.floor(baseMs / 1000) % 60).padStart(2, '0')} ${incMs / 1000}`);
    this.e.send('force');
    this.sent = 0;      // moves of the game the engine has
    this.going = false; // it plays its side after "go"
  }
  async move(moves, wtime, btime, myColour) {
    const mine = myColour === 'w' ? wtime : btime;
    const theirs = myColour === 'w' ? btime : wtime;
    const clocks = () => { this.e.send(`time ${Math.max(1, Math.round(mine / 10))}`); this.e.send(`otim ${Math.max(1, Math.round(theirs / 10))}`); };
    if (!this.going) {
      for (; this.sent < moves.length; ++this.sent) this.e.send(moves[this.sent]);
      clocks();
      this.e.send('go');
      this.going = true;
    } else {
      clocks();
      for (; this.sent < moves.length; ++this.sent) this.e.send(moves[this.sent]);
    }
    const m = await this.e.expect((l) => {
      const r = /^(?:move\s+|\d+\.\s*\.\.\.\s*)(\S+)/.exec(l.trim());
      return r ? r[1] : null;
    }, mine + 5000);
    if (m) ++this.sent;
    return m;
  }
  stop() { this.e.kill(); }
}

const makePlayer = (name) => {
  const spec = schedule.players[name];
  if (!spec) throw new Error('no player ' + name);
  return spec.proto === 'xboard' ? new XboardPlayer(name, spec) : new UciPlayer(name, spec);
};

// ---- One game -------------------------------------------------------------

function toUci(m) { return m.from + m.to + (m.promotion || ''); }

async function playGame(whiteName, blackName, opening, round) {
  const board = new Chess();
  const moves = [];
  for (const u of opening) {
    const m = board.move({ from: u.slice(0, 2), to: u.slice(2, 4), promotion: u[4] });
    moves.push(toUci(m));
  }
  const white = makePlayer(whiteName);
  const black = makePlayer(blackName);
  let result = '*';
  let reason = '';
  const clock = { w: baseMs, b: baseMs };
  const times = [];
  try {
    await white.start();
    await black.start();
    for (;;) {
      if (board.isCheckmate()) { result = board.turn() === 'w' ? '0-1' : '1-0'; reason = 'checkmate'; break; }
      if (board.isStalemate()) { result = '1/2-1/2'; reason = 'stalemate'; break; }
      if (board.isInsufficientMaterial()) { result = '1/2-1/2'; reason = 'insufficient material'; break; }
      if (board.isThreefoldRepetition()) { result = '1/2-1/2'; reason = 'repetition'; break; }
      if (board.isDraw()) { result = '1/2-1/2'; reason = 'fifty moves'; break; }
      if (moves.length >= MOVE_CAP) { result = '1/2-1/2'; reason = 'move cap'; break; }
      const side = board.turn();
      const player = side === 'w' ? white : black;
      const t0 = Date.now();
      const text = await player.move(moves, clock.w, clock.b, side);
      const used = Date.now() - t0;
      times.push(used);
      const loses = side === 'w' ? '0-1' : '1-0';
      if (text === null) { result = loses; reason = `${player.name} no move in time`; break; }
      clock[side] -= used;
      if (clock[side] < 0) { result = loses; reason = `${player.name} lost on time`; break; }
      clock[side] += incMs;
      // Coordinates, or SAN from an xboard engine that writes it (Phalanx).
      let m = null;
      const coordinates = /^[a-h][1-8][a-h][1-8][qrbn]?$/.test(text);
      try {
        m = coordinates ? board.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] }) : board.move(text);
      } catch (e) { m = null; }
      if (!m) { result = loses; reason = `${player.name} illegal move ${text}`; break; }
      moves.push(toUci(m));
    }
  } catch (e) {
    result = '*';
    reason = 'error: ' + e.message;
  }
  white.stop && white.e && white.stop();
  black.stop && black.e && black.stop();
  const tags = { Event: 'calibration', Site: 'local', Round: String(round), White: whiteName, Black: blackName,
    Result: result, TimeControl: `${baseMs / 1000}+${incMs / 1000}`, Termination: reason };
  for (const [k, v] of Object.entries(tags)) board.setHeader(k, v);
  const pgn = board.pgn({ maxWidth: 80 });
  return { result, reason, pgn: pgn.trimEnd().endsWith(result) ? pgn : pgn + ' ' + result, plies: moves.length };
}

// ---- The schedule ---------------------------------------------------------

const resultsFile = path.join(outDir, 'results.jsonl');
const done = new Map();
if (fs.existsSync(resultsFile)) {
  for (const l of fs.readFileSync(resultsFile, 'utf8').split('\n').filter(Boolean)) {
    const r = JSON.parse(l);
    const key = `${r.match}#${r.index}`;
    done.set(key, true);
  }
}
const jobs = [];
// Interleave the pairings so that every pairing has results early.
const maxGames = Math.max(...schedule.matches.map((m) => m.games));
for (let g = 0; g < maxGames; ++g) {
  for (const m of schedule.matches) {
    if (g >= m.games) continue;
    const match = `${m.a}-vs-${m.b}`;
    if (done.has(`${match}#${g}`)) continue;
    const opening = openings[(Math.floor(g / 2) + (m.offset || 0)) % openings.length];
    const [w, b] = g % 2 === 0 ? [m.a, m.b] : [m.b, m.a];
    jobs.push({ match, index: g, white: w, black: b, opening });
  }
}

let next = 0;
async function worker() {
  while (next < jobs.length) {
    const j = jobs[next++];
    const g = await playGame(j.white, j.black, j.opening, j.index + 1);
    fs.appendFileSync(path.join(outDir, j.match + '.pgn'), g.pgn + '\n\n');
    const line = { match: j.match, index: j.index, white: j.white, black: j.black, result: g.result, reason: g.reason, plies: g.plies };
    fs.appendFileSync(resultsFile, JSON.stringify(line) + '\n');
    console.log(`${j.match} #${j.index} ${j.white}-${j.black} ${g.result} (${g.reason}, ${g.plies} plies)`);
  }
}
Promise.all(Array.from({ length: concurrency }, worker)).then(() => console.log('schedule done'));
