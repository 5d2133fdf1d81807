#!/usr/bin/env node
// Drives the engine from an independent UCI client library (node-uci) and
// checks every reply with an independent move generator (chess.js):
// handshake and options, bad option values, a pondering game (go ponder,
// ponderhit, stop), a MultiPV 3 analysis, searchmoves, and a whole game at
// a short time control against Stockfish.
//
//   node uci_client.js ENGINE [PEER]
// NODE_PATH must reach node-uci and chess.js. Prints "ok"/"FAIL" lines; the
// exit status is the number of failures (capped at 100).
'use strict';
const { Engine } = require('node-uci');
const { Chess } = require('chess.js');

const [enginePath, peerPath] = process.argv.slice(2);
let failures = 0;
function check(what, ok, detail) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${!ok && detail !== undefined ? ': ' + JSON.stringify(detail) : ''}`);
  if (!ok) failures++;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every line the engine writes, for the replies the library does not return.
function recordLines(engine) {
  const lines = [];
  let partial = '';
  engine.proc.stdout.on('data', (chunk) => {
    partial += chunk;
    let nl;
    while ((nl = partial.indexOf('\n')) >= 0) {
      lines.push(partial.slice(0, nl).replace(/\r$/, ''));
      partial = partial.slice(nl + 1);
    }
  });
  return lines;
}

// Whether `moves` (coordinate text) can be played one after another from `fen`.
function playable(fen, moves) {
  const game = new Chess(fen);
  for (const m of moves) {
    try {
      game.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
    } catch (e) {
      return false;
    }
  }
  return true;
}

// Every info line with a pv must hold a line playable from `fen`.
function checkInfos(what, fen, info) {
  const lines = info.filter((i) => i.pv);
  const bad = lines.filter((i) => !playable(fen, i.pv.split(' ')));
  check(`${what}: every pv is playable (${lines.length} lines)`, lines.length > 0 && bad.length === 0, bad[0]);
}

async function handshakeAndOptions() {
  const engine = new Engine(enginePath);
  await engine.init();
  const lines = recordLines(engine);
  check('handshake: id name', /^Skerryhollow \d\.\d\d RZ$/.test(engine.id.name), engine.id);
  check('handshake: id author', engine.id.author === 'the Skerryhollow developers', engine.id);
  const expected = {
    Hash: { type: 'spin', default: 4, min: 1, max: 4096 },
    OwnBook: { type: 'check', default: true },
    'Clear Hash': { type: 'button' },
    Ponder: { type: 'check', default: false },
    MultiPV: { type: 'spin', default: 1, min: 1, max: 64 },
    'Move Overhead': { type: 'spin', min: 0, max: 10000 },
    UCI_LimitStrength: { type: 'check', default: false },
    UCI_Elo: { type: 'spin', default: 1650, min: 600, max: 1650 },
    'Skill Level': { type: 'spin', default: 20, min: 0, max: 20 },
    BookFile: { type: 'string' },
  };
  check('handshake: exactly the ten options', engine.options.size === 10, [...engine.options.keys()]);
  for (const [name, want] of Object.entries(expected)) {
    const got = engine.options.get(name);
    const same = got && Object.entries(want).every(([k, v]) => got[k] === v);
    check(`option ${name} declared as ${JSON.stringify(want)}`, !!same, got);
  }
  // Every option set to a good value: no complaint, and the engine still answers.
  for (const [name, value] of [['Hash', 16], ['OwnBook', false], ['Clear Hash', undefined], ['Ponder', true],
    ['MultiPV', 2], ['Move Overhead', 100]]) {
    const before = lines.length;
    await engine.setoption(name, value);
    const said = lines.slice(before).filter((l) => l.startsWith('info string'));
    check(`setoption ${name}${value === undefined ? '' : ' ' + value}: accepted silently`, said.length === 0, said);
  }
  // Bad values: a clear info string each, and the setting kept.
  for (const [name, value, reply] of [
    ['Hash', 0, 'info string Hash must be 1 to 4096 MB: kept 16'],
    ['MultiPV', 65, 'info string MultiPV must be 1 to 64: kept 2'],
    ['Move Overhead', -5, 'info string Move Overhead must be 0 to 10000 ms: kept 100'],
    ['UCI_Elo', 100, 'info string UCI_Elo must be 600 to 1650: kept 1650'],
    ['Skill Level', 21, 'info string Skill Level must be 0 to 20: kept 20'],
    ['Ponder', 'maybe', 'info string Ponder must be true or false: kept'],
    ['Contempt', 10, 'info string unknown option: Contempt'],
  ]) {
    const before = lines.length;
    await engine.setoption(name, value);
    const said = lines.slice(before).filter((l) => l.startsWith('info string'));
    check(`setoption ${name} ${value}: refused`, said.length === 1 && said[0] === reply, said);
  }
  // The new values are the ones offered by the next handshake.
  const before = lines.length;
  engine.write('uci');
  await engine.getBufferUntil((l) => l === 'uciok');
  const offered = lines.slice(before).filter((l) => l.startsWith('option'));
  check('a second handshake offers the values set', offered.includes('option name Hash type spin default 16 min 1 max 4096') &&
    offered.includes('option name MultiPV type spin default 2 min 1 max 64') &&
    offered.includes('option name Move Overhead type spin default 100 min 0 max 10000') &&
    offered.includes('option name Ponder type check default true'), offered);
  await engine.quit();
}

async function ponderingGame() {
  const engine = new Engine(enginePath);
  await engine.init();
  await engine.setoption('OwnBook', false);
  await engine.setoption('Ponder', true);
  await engine.ucinewgame();
  await engine.isready();
  const game = new Chess();
  const moves = [];
  // A few moves where the engine ponders on the reply it expects, and the
  // opponent plays that reply (ponderhit) or another one (stop, then a new search).
  for (let turn = 0; turn < 6; turn++) {
    await engine.position('startpos', moves);
    const result = await engine.go({ wtime: 3000, btime: 3000, winc: 100, binc: 100 });
    check(`game move ${turn + 1}: bestmove ${result.bestmove} is legal`, playable(game.fen(), [result.bestmove]), result.bestmove);
    checkInfos(`game move ${turn + 1}`, game.fen(), result.info);
    check(`game move ${turn + 1}: ponder move ${result.ponder} legal after it`,
      !!result.ponder && playable(game.fen(), [result.bestmove, result.ponder]), result);
    game.move({ from: result.bestmove.slice(0, 2), to: result.bestmove.slice(2, 4), promotion: result.bestmove[4] });
    moves.push(result.bestmove);
    if (!result.ponder) break;
    // Ponder on the expected reply.
    await engine.position('startpos', [...moves, result.ponder]);
    if (turn % 2 === 0) {
      const search = engine.go({ ponder: true, wtime: 3000, btime: 3000, winc: 100, binc: 100 });
      await sleep(300);
      const started = Date.now();
      await engine.ponderhit();
      const hit = await search;
      const ms = Date.now() - started;
      check(`ponderhit ${turn + 1}: the timed search ends by itself (${ms} ms)`, ms < 3000, ms);
      const after = new Chess(game.fen());
      after.move({ from: result.ponder.slice(0, 2), to: result.ponder.slice(2, 4), promotion: result.ponder[4] });
      check(`ponderhit ${turn + 1}: bestmove ${hit.bestmove} legal`, playable(after.fen(), [hit.bestmove]), hit);
      game.move({ from: result.ponder.slice(0, 2), to: result.ponder.slice(2, 4), promotion: result.ponder[4] });
      moves.push(result.ponder);
    } else {
      // The opponent plays something else: stop the ponder search, which still answers.
      const emitter = engine.goInfinite({ ponder: true });
      await sleep(300);
      const stopped = await engine.stop();
      emitter.removeAllListeners();
      check(`stop during ponder ${turn + 1}: a best move`, !!stopped.bestmove, stopped);
      const other = game.moves({ verbose: true }).find((m) => m.lan !== result.ponder);
      game.move(other.san);
      moves.push(other.lan);
    }
  }
  await engine.quit();
}

async function multiPvAnalysis() {
  const engine = new Engine(enginePath);
  await engine.init();
  await engine.setoption('OwnBook', false);
  await engine.setoption('MultiPV', 3);
  await engine.isready();
  const fen = 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3';
  await engine.position(fen);
  const result = await engine.go({ depth: 5 });
  checkInfos('MultiPV 3', fen, result.info);
  let ordered = true;
  let distinct = true;
  for (let d = 1; d <= 5; d++) {
    const lines = result.info.filter((i) => i.depth === d && i.pv);
    if (lines.length !== 3 || lines.some((l, k) => l.multipv !== k + 1)) ordered = false;
    for (let k = 1; k < lines.length; k++) if (lines[k].score.value > lines[k - 1].score.value) ordered = false;
    if (new Set(lines.map((l) => l.pv.split(' ')[0])).size !== lines.length) distinct = false;
  }
  check('MultiPV 3: three lines per depth, numbered 1 to 3, best first', ordered, result.info.slice(-3));
  check('MultiPV 3: three different first moves per depth', distinct);
  const best = result.info.filter((i) => i.depth === 5 && i.multipv === 1)[0];
  check('MultiPV 3: bestmove is the first line\'s', best && best.pv.split(' ')[0] === result.bestmove, result.bestmove);
  check('MultiPV 3: hashfull reported', result.info.every((i) => !i.pv || (i.hashfull >= 0 && i.hashfull <= 1000)));
  await engine.quit();
}

async function searchMoves() {
  const engine = new Engine(enginePath);
  await engine.init();
  await engine.isready();
  await engine.position('startpos');
  const list = ['a2a3', 'h2h4', 'b1a3'];
  const result = await engine.go({ searchmoves: list, depth: 4 });
  check(`searchmoves ${list.join(' ')}: bestmove ${result.bestmove} from the list`, list.includes(result.bestmove), result.bestmove);
  check('searchmoves: every line starts with a listed move',
    result.info.filter((i) => i.pv).every((i) => list.includes(i.pv.split(' ')[0])), result.info);
  check('searchmoves: four iterations (the list ends before "depth")', result.info.filter((i) => i.pv).length === 4);
  await engine.quit();
}

async function wholeGame() {
  const ours = new Engine(enginePath);
  const peer = new Engine(peerPath);
  await ours.init();
  await peer.init();
  const lines = recordLines(ours);
  await peer.setoption('Threads', 1);
  await peer.setoption('Hash', 16);
  await ours.setoption('Ponder', true);
  for (const e of [ours, peer]) {
    await e.ucinewgame();
    await e.isready();
  }
  const game = new Chess();
  const moves = [];
  const clock = { w: 10000, b: 10000 };
  const inc = 100;
  const oursIs = 'w';
  let oursMoves = 0;
  let illegal = null;
  let flagged = false;
  while (!game.isGameOver() && moves.length < 400) {
    const side = game.turn();
    const engine = side === oursIs ? ours : peer;
    await engine.position('startpos', moves);
    const started = Date.now();
    const result = await engine.go({ wtime: clock.w, btime: clock.b, winc: inc, binc: inc });
    clock[side] -= Date.now() - started;
    if (clock[side] < 0) flagged = side;
    clock[side] += inc;
    if (side === oursIs) {
      oursMoves++;
      if (!playable(game.fen(), [result.bestmove]) || (result.ponder && !playable(game.fen(), [result.bestmove, result.ponder])))
        illegal = illegal || { fen: game.fen(), result };
      const bad = result.info.filter((i) => i.pv && !playable(game.fen(), i.pv.split(' ')));
      if (bad.length) illegal = illegal || { fen: game.fen(), bad };
    }
    try {
      game.move({ from: result.bestmove.slice(0, 2), to: result.bestmove.slice(2, 4), promotion: result.bestmove[4] });
    } catch (e) {
      illegal = illegal || { fen: game.fen(), result };
      break;
    }
    moves.push(result.bestmove);
    if (flagged) break;
  }
  const end = game.isCheckmate() ? 'checkmate' : game.isStalemate() ? 'stalemate' : game.isThreefoldRepetition() ? 'repetition'
    : game.isInsufficientMaterial() ? 'insufficient material' : game.isDraw() ? 'fifty moves' : 'unfinished';
  console.log(`     game: ${moves.length} half-moves, ${end}; our clock at the end ${clock.w} ms`);
  check(`whole game at 10 s + 0.1 s: ended (${end})`, end !== 'unfinished', moves.join(' '));
  check(`whole game: all ${oursMoves} of our moves, their ponder moves and lines legal`, illegal === null, illegal);
  check('whole game: our engine never lost on time', flagged !== oursIs, clock);
  check('whole game: no complaint from our engine', !lines.some((l) => l.startsWith('info string') && !l.includes('book')),
    lines.filter((l) => l.startsWith('info string')));
  await ours.quit();
  await peer.quit();
}

(async () => {
  try {
    await handshakeAndOptions();
    await ponderingGame();
    await multiPvAnalysis();
    await searchMoves();
    if (peerPath) await wholeGame();
  } catch (e) {
    check('the client ran to its end', false, String(e && e.stack ? e.stack : e));
  }
  console.log(failures === 0 ? 'all checks passed' : `${failures} check(s) failed`);
  process.exit(Math.min(failures, 100));
})();
