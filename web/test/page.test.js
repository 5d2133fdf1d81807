#!/usr/bin/env node
// The page in headless Chromium (the system's browser, driven with
// puppeteer-core), against the engine in WebAssembly:
//
//   node page.test.js SITE_FOLDER SERVER_SCRIPT [SCREENSHOT.png]
//
// SITE_FOLDER is what scripts/web.sh builds; SERVER_SCRIPT serves it
// (scripts/web-server.py). Chromium is the one on the PATH, or $CHROMIUM.
// Prints one line per check and exits 1 if any failed.
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { Chess } = require('chess.js');

const [site, serverScript, screenshot] = process.argv.slice(2);
const MIDDLEGAME_FEN = 'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 2 9';

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on the PATH');
}

// Serves the site on a free port; resolves with the server and its address.
function serve() {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [serverScript, site, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    server.stdout.on('data', (d) => {
      const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(d.toString());
      if (m) resolve({ server, url: m[0] });
    });
    server.on('exit', (code) => reject(new Error('the server ended: ' + code)));
  });
}

let failures = 0;
function check(what, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${!ok && detail ? ': ' + detail : ''}`);
  if (!ok) failures += 1;
}

async function main() {
  const { server, url } = await serve();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'skerry-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  // Chromium will not start as root inside its sandbox; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args });
  const errors = [];
  try {
    const page = await browser.newPage();
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(e.message));
    await page.setViewport({ width: 1000, height: 900 });
    await page.goto(url);
    await page.waitForFunction(() => window.skerry && window.skerry.ready, { timeout: 30000 });
    await run(page);
    check('no console error', errors.length === 0, errors.join(' | '));
    if (screenshot) await shoot(page);
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const history = (page) => page.evaluate(() => window.skerry.state.game.history());
const fen = (page) => page.evaluate(() => window.skerry.state.game.fen());

async function select(page, id, value) {
  await page.select('#' + id, value);
}

async function setLevel(page, elo) {
  await page.$eval('#level', (el, v) => { el.value = String(v); el.dispatchEvent(new Event('input')); }, elo);
}

async function clickSquare(page, square) {
  const box = await (await page.$(`#board rect[data-square="${square}"]`)).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  // A person's pace: the board takes two clicks within a few milliseconds
  // as one gesture.
  await new Promise((resolve) => setTimeout(resolve, 120));
}

// Waits until it is the player's move with the engine idle, or the game is over.
async function playersTurn(page) {
  await page.waitForFunction(() => {
    const s = window.skerry.state;
    return document.body.dataset.gameOver === 'true' || (s.inputOpen && s.game.turn() === s.player);
  }, { timeout: 30000 });
}

// Makes one move by clicking its squares: a move that does not promote,
// the first in chess.js's order among the captures, else a seeded pick.
async function clickMove(page, seed) {
  const move = await page.evaluate((n) => {
    const moves = window.skerry.state.game.moves({ verbose: true }).filter((m) => !m.promotion);
    const captures = moves.filter((m) => m.captured);
    return (captures.length && n % 3 === 0 ? captures : moves)[(n * 7919) % (captures.length && n % 3 === 0 ? captures.length : moves.length)];
  }, seed);
  const before = (await history(page)).length;
  await clickSquare(page, move.from);
  await clickSquare(page, move.to);
  await page.waitForFunction((n) => window.skerry.state.game.history().length > n, { timeout: 5000 }, before);
  return move;
}

async function newGameFromFen(page, text) {
  await page.$eval('#pgn-text', (el, v) => { el.value = v; }, text);
  await page.click('#load');
}

async function run(page) {
  await select(page, 'movetime', '500');

  // The engine's first move, as White against a player of Black, is a book move.
  await select(page, 'side-select', 'b');
  await playersTurn(page);
  const first = await page.evaluate(() => window.skerry.state.engineMoves[0]);
  check('the engine\'s first move comes from its book', first && first.book === true, JSON.stringify(first));
  check('the page says the move came from the book', (await page.$eval('#engine-note', (e) => e.textContent)).includes('opening book'));

  // 20 moves by clicks, each answered by a legal move (a finished game starts again).
  await select(page, 'side-select', 'w');
  await playersTurn(page);
  let answered = 0;
  let legal = true;
  for (let i = 0; i < 20; ++i) {
    if (await page.evaluate(() => document.body.dataset.gameOver === 'true')) {
      await page.click('#new-game');
      await playersTurn(page);
    }
    const before = (await history(page)).length;
    const move = await clickMove(page, i + 1);
    await playersTurn(page);
    const after = await history(page);
    const over = await page.evaluate(() => document.body.dataset.gameOver === 'true');
    if (after.length === before + 2 || (over && after.length === before + 1)) answered += 1;
    const replay = new Chess();
    try {
      for (const san of after) replay.move(san);
    } catch {
      legal = false;
    }
    // The clicked move is the one the move list shows.
    const probe = new Chess();
    try {
      for (const san of after.slice(0, before)) probe.move(san);
      if (probe.move({ from: move.from, to: move.to }).san !== after[before]) legal = false;
    } catch {
      legal = false;
    }
  }
  check('20 moves made by clicks got answers', answered === 20, `${answered} answered`);
  check('every move is legal and the clicked ones are in the move list', legal);

  // Take back: the position before the player's move comes back.
  {
    await playersTurn(page);
    if (await page.evaluate(() => document.body.dataset.gameOver === 'true')) await page.click('#new-game');
    await playersTurn(page);
    const before = await fen(page);
    await clickMove(page, 5);
    await playersTurn(page);
    await page.click('#take-back');
    await playersTurn(page);
    const boardFen = await page.evaluate(() => window.skerry.board.getPosition());
    check('take back restores the position', (await fen(page)) === before && before.startsWith(boardFen + ' '),
      `${await fen(page)} against ${before}`);
  }

  // The exported PGN parses and replays with chess.js.
  {
    await page.click('#copy-pgn');
    const pgn = await page.$eval('#pgn-text', (e) => e.value);
    const moves = await history(page);
    const game = new Chess();
    let ok = true;
    try {
      game.loadPgn(pgn);
    } catch (e) {
      ok = false;
    }
    check('the exported PGN parses with chess.js', ok, pgn.slice(0, 200));
    check('it replays to the page\'s game', ok && game.fen() === (await fen(page)) && game.history().join(' ') === moves.join(' '));
  }

  // A pasted FEN starts the game from that position.
  {
    await newGameFromFen(page, MIDDLEGAME_FEN);
    await playersTurn(page);
    const now = await page.evaluate(() => ({ fen: window.skerry.state.game.fen(), board: window.skerry.board.getPosition(),
      start: window.skerry.state.startFen }));
    check('a pasted FEN starts from that position', now.start === MIDDLEGAME_FEN && now.fen === MIDDLEGAME_FEN &&
      MIDDLEGAME_FEN.startsWith(now.board + ' '), JSON.stringify(now));
  }

  // The end of a game is announced: a mate by a click, a stalemate and a
  // draw by the fifty-move rule.
  for (const [fen, move, announced] of [
    ['6k1/5ppp/8/8/8/8/8/R6K w - - 0 1', ['a1', 'a8'], 'Checkmate: White wins'],
    ['7k/8/5QK1/8/8/8/8/8 w - - 0 1', ['f6', 'f7'], 'Stalemate'],
    ['8/8/8/4k3/8/8/4K3/R7 w - - 99 80', ['a1', 'a2'], 'fifty-move rule'],
  ]) {
    await newGameFromFen(page, fen);
    await playersTurn(page);
    const before = (await history(page)).length;
    await clickSquare(page, move[0]);
    await clickSquare(page, move[1]);
    await page.waitForFunction((n) => window.skerry.state.game.history().length > n, { timeout: 5000 }, before);
    const status = await page.$eval('#status', (e) => e.textContent);
    check(`"${announced}" is announced`, status.includes(announced) &&
      (await page.evaluate(() => document.body.dataset.gameOver)) === 'true', status);
  }

  // A promotion asks for the piece; a knight leaves bare kings and a knight.
  {
    await newGameFromFen(page, '8/P6k/8/8/8/8/8/K7 w - - 0 1');
    await playersTurn(page);
    await clickSquare(page, 'a7');
    await clickSquare(page, 'a8');
    await page.waitForSelector('[data-piece="wn"]', { timeout: 5000 });
    const box = await (await page.$('[data-piece="wn"]')).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => window.skerry.state.game.history().length > 0, { timeout: 5000 });
    const status = await page.$eval('#status', (e) => e.textContent);
    check('a promotion takes the piece chosen in its dialog', (await history(page)).join() === 'a8=N' &&
      status.includes('neither side can mate'), status);
  }

  // A low level searches less deep than full strength, in the same time.
  {
    const depths = async (elo) => {
      await setLevel(page, elo);
      await newGameFromFen(page, MIDDLEGAME_FEN);
      for (let i = 0; i < 3; ++i) {
        await playersTurn(page);
        if (await page.evaluate(() => document.body.dataset.gameOver === 'true')) break;
        await clickMove(page, 11 + i);
      }
      await playersTurn(page);
      return page.evaluate(() => window.skerry.state.engineMoves.filter((m) => !m.book).map((m) => m.depth));
    };
    const low = await depths(600);
    const full = await depths(1650);
    check('a low level searches shallower than full strength', low.length > 0 && full.length > 0 &&
      Math.max(...low) < Math.max(...full), `600: ${low} full: ${full}`);
  }

  // Analysis: three lines with depth, score and moves in SAN.
  {
    await page.click('#new-game');
    await playersTurn(page);
    await page.click('#analyse');
    await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 3 &&
      [...document.querySelectorAll('#lines li')].every((li) => /depth [4-9]/.test(li.textContent)), { timeout: 20000 });
    const lines = await page.$$eval('#lines li', (els) => els.map((e) => e.textContent));
    check('analysis shows three lines', lines.length === 3 && lines.every((l) => /^([+-]?\d+\.\d\d|#-?\d+) depth \d+: 1\. [NBRQK]?[a-h]/.test(l)),
      lines.join(' | '));
    const bar = await page.$eval('#eval-fill', (e) => e.style.height);
    check('the evaluation bar shows the score', /%$/.test(bar) && bar !== '', bar);

    // In analysis both sides are moved by hand: the knights out and back
    // twice repeat the start position a third time.
    for (const [from, to] of [['g1', 'f3'], ['g8', 'f6'], ['f3', 'g1'], ['f6', 'g8'],
      ['g1', 'f3'], ['g8', 'f6'], ['f3', 'g1'], ['f6', 'g8']]) {
      const before = (await history(page)).length;
      await page.waitForFunction(() => window.skerry.state.inputOpen, { timeout: 5000 });
      await clickSquare(page, from);
      await clickSquare(page, to);
      await page.waitForFunction((n) => window.skerry.state.game.history().length > n, { timeout: 5000 }, before);
    }
    const status = await page.$eval('#status', (e) => e.textContent);
    check('a threefold repetition is announced', status.includes('threefold repetition'), status);
    await page.click('#analyse');
  }

  // At a phone's width the page fits without sideways scrolling, the board
  // taking the width.
  {
    await page.setViewport({ width: 390, height: 844 });
    await new Promise((resolve) => setTimeout(resolve, 500));  // the board redraws on resize
    const fit = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, width: window.innerWidth,
      board: document.getElementById('board').getBoundingClientRect().width }));
    check('at phone width the page fits and the board fills it', fit.scroll <= fit.width && fit.board > 0.8 * fit.width,
      JSON.stringify(fit));
    await page.setViewport({ width: 1000, height: 900 });
  }
}

async function shoot(page) {
  // A game with an analysis beside it, at a laptop's width, on a fresh page.
  await page.reload();
  await page.waitForFunction(() => window.skerry && window.skerry.ready, { timeout: 30000 });
  for (const [from, to] of [['e2', 'e4'], ['g1', 'f3'], ['f1', 'c4']]) {
    await playersTurn(page);
    const before = (await history(page)).length;
    await clickSquare(page, from);
    await clickSquare(page, to);
    await page.waitForFunction((n) => window.skerry.state.game.history().length > n, { timeout: 5000 }, before);
  }
  await playersTurn(page);
  await page.click('#analyse');
  await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 3 &&
    [...document.querySelectorAll('#lines li')].every((li) => /depth ([7-9]|\d\d)/.test(li.textContent)), { timeout: 30000 });
  await page.screenshot({ path: screenshot });
}

main().then(() => process.exit(failures ? 1 : 0), (e) => {
  console.log('FAIL ' + (e && e.stack ? e.stack : e));
  process.exit(1);
});
