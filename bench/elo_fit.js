#!/usr/bin/env node
// Ratings from the result lines bench/match.js writes: a maximum-likelihood
// fit of the logistic Elo model over every game, with some players held at
// known ratings (Stockfish's UCI_Elo levels) and the others free, so that a
// level that never met an anchor is still rated through its neighbours.
// Prints each free player's rating, its 95 % interval (from the inverse of
// the information matrix, that is with the uncertainty of the neighbours it
// is rated through), its games and its score.
//
//   node elo_fit.js RESULTS.jsonl[,MORE.jsonl] ANCHOR=ELO ... [--skip REGEX] [--pairs]
//
// --pairs also prints every pairing's own result: games, score and the Elo
// difference it gives with its 95 % interval (from the score's spread over
// the games, draws included), the step measured between two neighbours.
// A game whose result is "*" (it could not be played) is left out, and so is
// one whose match or reason matches --skip.
'use strict';
const fs = require('fs');

const args = process.argv.slice(2);
const files = args[0].split(',');
const anchors = new Map();
let skip = null;
let pairs = false;
for (let i = 1; i < args.length; ++i) {
  if (args[i] === '--skip') { skip = new RegExp(args[++i]); continue; }
  if (args[i] === '--pairs') { pairs = true; continue; }
  const [name, elo] = args[i].split('=');
  anchors.set(name, parseFloat(elo));
}

const games = [];
for (const f of files) {
  for (const l of fs.readFileSync(f, 'utf8').split('\n').filter(Boolean)) {
    const g = JSON.parse(l);
    if (g.result === '*') continue;
    if (skip && (skip.test(g.match) || skip.test(g.reason))) continue;
    const s = g.result === '1-0' ? 1 : g.result === '0-1' ? 0 : 0.5;
    games.push({ w: g.white, b: g.black, s });
  }
}
const names = [...new Set(games.flatMap((g) => [g.w, g.b]))];
const free = names.filter((n) => !anchors.has(n));
const index = new Map(free.map((n, i) => [n, i]));
const rating = new Map(names.map((n) => [n, anchors.has(n) ? anchors.get(n) : 1200]));
const K = Math.log(10) / 400;
// A weak prior (a standard deviation of 1000 about 1200) keeps a player with
// a perfect score finite; it moves ratings with a few games by a few points.
const PRIOR_VAR = 1000 * 1000;
const PRIOR_MEAN = 1200;
const expected = (a, b) => 1 / (1 + Math.pow(10, (rating.get(b) - rating.get(a)) / 400));

// Newton's method on the log-likelihood in the free ratings.
const n = free.length;
let H = null;
for (let iter = 0; iter < 100; ++iter) {
  const grad = new Array(n).fill(0);
  H = Array.from({ length: n }, () => new Array(n).fill(0));
  for (const g of games) {
    const p = expected(g.w, g.b);
    const d = K * (g.s - p);
    const h = K * K * p * (1 - p);
    const iw = index.get(g.w);
    const ib = index.get(g.b);
    if (iw !== undefined) { grad[iw] += d; H[iw][iw] += h; }
    if (ib !== undefined) { grad[ib] -= d; H[ib][ib] += h; }
    if (iw !== undefined && ib !== undefined) { H[iw][ib] -= h; H[ib][iw] -= h; }
  }
  for (let i = 0; i < n; ++i) {
    grad[i] -= (rating.get(free[i]) - PRIOR_MEAN) / PRIOR_VAR;
    H[i][i] += 1 / PRIOR_VAR;
  }
  const step = solve(H, grad);
  let largest = 0;
  for (let i = 0; i < n; ++i) {
    const st = Math.max(-200, Math.min(200, step[i]));
    rating.set(free[i], rating.get(free[i]) + st);
    largest = Math.max(largest, Math.abs(st));
  }
  if (largest < 0.01) break;
}
const cov = invert(H);

// Score and games of each player.
const tally = new Map(names.map((x) => [x, { games: 0, points: 0 }]));
for (const g of games) {
  tally.get(g.w).games += 1; tally.get(g.w).points += g.s;
  tally.get(g.b).games += 1; tally.get(g.b).points += 1 - g.s;
}
console.log('player            rating   95% interval    games  score');
for (const name of names.sort()) {
  const t = tally.get(name);
  if (anchors.has(name)) {
    console.log(`${name.padEnd(16)} ${String(anchors.get(name)).padStart(7)}   (anchor)        ${String(t.games).padStart(5)}  ${t.points}/${t.games}`);
    continue;
  }
  const i = index.get(name);
  const r = rating.get(name);
  const half = 1.96 * Math.sqrt(cov[i][i]);
  console.log(`${name.padEnd(16)} ${r.toFixed(0).padStart(7)}   ${(r - half).toFixed(0).padStart(5)}-${(r + half).toFixed(0).padEnd(5)}     ${String(t.games).padStart(5)}  ${t.points}/${t.games}`);
}
console.log(`games: ${games.length}`);

if (pairs) {
  // Each pairing from the first-named player's side.
  const byPair = new Map();
  for (const g of games) {
    const [a, b] = [g.w, g.b].sort();
    const key = `${a} ${b}`;
    if (!byPair.has(key)) byPair.set(key, { a, b, scores: [] });
    byPair.get(key).scores.push(g.w === a ? g.s : 1 - g.s);
  }
  const elo = (p) => -400 * Math.log10(1 / Math.min(Math.max(p, 1e-3), 1 - 1e-3) - 1);
  console.log('\npairing                      games  score   Elo difference (95% interval)');
  for (const { a, b, scores } of [...byPair.values()].sort((x, y) => (x.a + x.b).localeCompare(y.a + y.b))) {
    const n = scores.length;
    const mean = scores.reduce((x, y) => x + y, 0) / n;
    const sd = Math.sqrt(scores.reduce((x, y) => x + (y - mean) * (y - mean), 0) / Math.max(1, n - 1));
    const half = 1.96 * sd / Math.sqrt(n);
    console.log(`${(a + ' - ' + b).padEnd(28)} ${String(n).padStart(5)}  ${(100 * mean).toFixed(1).padStart(5)}%  ${elo(mean).toFixed(0).padStart(5)} (${elo(mean - half).toFixed(0)} to ${elo(mean + half).toFixed(0)})`);
  }
}

function solve(A, b) {
  const m = A.length;
  const M = A.map((row, i) => [...row, b[i]]);
  for (let c = 0; c < m; ++c) {
    let p = c;
    for (let r = c + 1; r < m; ++r) if (Math.abs(M[r][c]) > Math.abs(M[p][c])) p = r;
    [M[c], M[p]] = [M[p], M[c]];
    for (let r = 0; r < m; ++r) {
      if (r === c) continue;
      const f = M[r][c] / M[c][c];
      for (let k = c; k <= m; ++k) M[r][k] -= f * M[c][k];
    }
  }
  return M.map((row, i) => row[m] / row[i]);
}

function invert(A) {
  const m = A.length;
  return Array.from({ length: m }, (_, j) => solve(A, Array.from({ length: m }, (_, i) => (i === j ? 1 : 0))));
}
