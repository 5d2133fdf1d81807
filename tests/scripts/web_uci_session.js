#!/usr/bin/env node
// One scripted UCI session, run against a command, for comparing the
// browser build (under node, through its input queue) with the native
// program: each step sends lines and waits for the reply that ends it, so
// that no line arrives during a search unless the step means it to.
//
//   node web_uci_session.js TRANSCRIPT COMMAND [ARGS...]
//
// Writes the session's lines to TRANSCRIPT, with the timing fields (time,
// nps) taken out of "info" lines, and the lines of the one step whose
// depth depends on time ("go infinite" ended by "stop") left out. What that
// step must do is checked here: "isready" is answered during the search,
// and "stop" brings the best move. Exit status 1 on a failed check or a
// reply that never came.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');

const [transcriptPath, command, ...args] = process.argv.slice(2);
const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'] });
const lines = [];     // every line of standard output, in order
const kept = [];      // the transcript
let keeping = true;
let partial = '';
let waiter = null;
let stderr = '';

child.stdout.on('data', (chunk) => {
  partial += chunk.toString();
  let nl;
  while ((nl = partial.indexOf('\n')) >= 0) {
    const line = partial.slice(0, nl).replace(/\r$/, '');
    partial = partial.slice(nl + 1);
    lines.push(line);
    if (keeping) kept.push(line.startsWith('info ') ? line.replace(/ (time|nps) \d+/g, '') : line);
    if (waiter && waiter.test(line)) {
      const w = waiter;
      waiter = null;
      w.resolve(line);
    }
  }
});
child.stderr.on('data', (chunk) => { stderr += chunk.toString(); });
const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));

function send(...text) {
  for (const t of text) child.stdin.write(t + '\n');
}
// Resolves with the first line from now on that `pattern` matches.
function reply(pattern, ms = 20000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no reply matching ${pattern} within ${ms} ms`)), ms);
    waiter = { test: (l) => pattern.test(l), resolve: (l) => { clearTimeout(timer); resolve(l); } };
  });
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let failures = 0;
function check(what, ok) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

async function main() {
  let r = reply(/^uciok$/);
  send('uci');
  await r;
  r = reply(/^readyok$/);
  send('isready');
  await r;
  r = reply(/^bestmove /);
  send('position startpos moves e2e4 e7e5', 'go depth 5');
  await r;
  // "stop" with no search running is ignored.
  r = reply(/^readyok$/);
  send('stop', 'isready');
  await r;
  r = reply(/^bestmove /);
  send('ucinewgame', 'position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 2 9', 'go depth 5');
  await r;
  r = reply(/^bestmove /);
  send('setoption name MultiPV value 3', 'position startpos moves d2d4', 'go depth 4');
  await r;
  r = reply(/^bestmove /);
  // (A limited strength draws its move at random: no step of this session.)
  send('setoption name MultiPV value 1', 'setoption name Hash value 8', 'position startpos moves g1f3',
    'go nodes 30000 searchmoves d7d5 g8f6');
  await r;

  // A search only "stop" ends: input reaches it while it runs.
  keeping = false;
  const bestMoves = () => lines.filter((l) => l.startsWith('bestmove ')).length;
  const before = bestMoves();
  send('position startpos', 'go infinite');
  await reply(/^info depth 4 /);
  const ready = reply(/^readyok$/, 5000);
  send('isready');
  await ready;
  check('"isready" is answered during a search', bestMoves() === before);
  await sleep(300);
  check('the search runs on until "stop"', bestMoves() === before);
  const best = reply(/^bestmove /, 5000);
  send('stop');
  await best;  // a timeout fails the run
  check('"stop" brings the best move', bestMoves() === before + 1);
  keeping = true;

  r = reply(/^readyok$/);
  send('isready');
  await r;
  send('quit');
  const code = await exited;
  check('the session ends with status 0', code === 0);
  fs.writeFileSync(transcriptPath, kept.join('\n') + '\n' + '-- standard error --\n' + stderr);
}

main().then(() => process.exit(failures ? 1 : 0), (e) => {
  console.log('FAIL ' + e.message);
  child.kill();
  process.exit(1);
});
