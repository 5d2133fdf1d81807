#!/usr/bin/env node
// Opening lines for bench/match.js from a PGN file of short opening lines
// (such as pgn-extract's ECO classification): every distinct line of PLIES
// half-moves or more, cut to PLIES, in a fixed shuffled order, one a line as
// coordinate moves.
//
//   node eco_openings.js ECO.pgn PLIES COUNT > openings.txt
'use strict';
const fs = require('fs');
const { Chess } = require('chess.js');

const [file, pliesText, countText] = process.argv.slice(2);
const plies = parseInt(pliesText, 10);
const count = parseInt(countText, 10);
const text = fs.readFileSync(file, 'latin1');
const seen = new Set();
const lines = [];
// Each entry's movetext is one paragraph that starts with "1.".
for (const para of text.split(/\n\s*\n/)) {
  const body = para.trim();
  if (!/^1\./.test(body)) continue;
  const sans = body.replace(/\{[^}]*\}/g, ' ').split(/\s+/).filter((w) => w && !/^\d+\.+$/.test(w) && !/^(\*|1-0|0-1|1\/2-1\/2)$/.test(w))
    .map((w) => w.replace(/^\d+\.+/, '')).filter(Boolean);
  if (sans.length < plies) continue;
  const board = new Chess();
  const out = [];
  try {
    for (const san of sans.slice(0, plies)) {
      const m = board.move(san);
      out.push(m.from + m.to + (m.promotion || ''));
    }
  } catch (e) {
    continue;
  }
  const key = out.join(' ');
  if (!seen.has(key)) { seen.add(key); lines.push(key); }
}
// A fixed shuffle (linear congruential), so the file is the same every run.
let s = 12345;
for (let i = lines.length - 1; i > 0; --i) {
  s = (s * 1103515245 + 12345) % 2147483648;
  const j = s % (i + 1);
  [lines[i], lines[j]] = [lines[j], lines[i]];
}
process.stdout.write(lines.slice(0, count).join('\n') + '\n');
